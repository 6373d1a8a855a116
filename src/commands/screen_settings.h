// The screen settings commands of the worksheet-command group (3040-3087): which colour set is
// used and edited, the colours of each entry of the active table (two pickers, background then
// foreground), the blink bit, the colour sets saved to and loaded from "VID" files, the mouse
// setting, the mouse arrow column, the screen rows and the two menu options of the settings
// block (offsets 216 and 218). Every change is drawn at once.
//
// The three colour sets live in default_colour_tables() (screen/colour_table.h) and in the
// loaded settings block (ColourSet1, ColourSet2, ColourSetMono), which is written back with
// the application; an edit of the active table is copied into the set chosen for editing.
//
// VID file: one compressed stream (files/lzw.h) of 102 bytes, the first (colour), second
// (black and white) and third (monochrome) sets of 34 attribute bytes, written without the
// end-of-data code. A file whose stream breaks off or holds a bad code before 102 bytes is
// refused with message 323 and changes nothing.
//
// Messages: 11 and 12 the two pickers, 14 rows the adapter cannot show, 17 and 20 the file
// questions, 323 a damaged colour file, 390 the mouse setting.
//
// Global state (owned here, reset with screen_settings_reset): the edited set (the command
// 3040, 3041 or 3042 that chose it; 0 none) and the edited entry (0-31).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/keys.h"

namespace quire {

constexpr int kColourFileBytes = 102;

struct ScreenSettingsState {
  int edited_set = 0;    // 3040, 3041, 3042: the set edits are copied into; 0 none
  int edited_entry = 0;  // the entry of the active table the colour commands change
};
ScreenSettingsState& screen_settings_state();
void screen_settings_reset();

// 3040-3087: the action code for the menu engine.
int screen_settings_command(int number);
// The active-table entry a colour command (3054-3085) edits; -1 for other numbers.
int colour_command_entry(int number);

// The picker: `count` numbered lines (8 backgrounds or 16 foregrounds) in a box at the right
// edge with the prompt message, starting on `current`. Line i shows six "X" in the attribute
// sample(i). Returns the chosen line, or -1 when cancelled. Keys come from next_key unless a
// source is given.
using PickerSample = uint8_t (*)(int line, int other);
int pick_colour_line(int count, int current, int message, PickerSample sample, int other,
                     KeyCode (*source)() = nullptr);

// Edits one entry of the active table with the two pickers; true when both were chosen.
bool edit_colour_entry(int entry, KeyCode (*source)() = nullptr);

// The three sets as a VID file's bytes, and a file's bytes read into the three sets (false,
// nothing changed: the stream is damaged or short).
std::string colour_file_bytes();
bool read_colour_file_bytes(std::span<const uint8_t> file);
// 3043 (load) and 3044 (save): 2 when the file question is cancelled, else 1.
int colour_file_command(int number);

// Writes the three colour sets into the loaded settings block.
void store_colour_sets_in_settings();
// Takes the three colour sets the loaded settings block holds (a set of zeros is left out:
// a settings block too short to hold it).
void load_colour_sets_from_settings();

// Draws the whole screen again after a change of colours, rows or the mouse; a full redraw
// also follows the menu.
void redraw_after_screen_change();

void register_screen_settings_commands();

}  // namespace quire
