// The interface and setting macro commands: what keys work and what they start (the
// function-key families, SETKEY, FORM and its key lists, DRILL and the drill-down table),
// the settings other parts read (Esc and menu keys, borders, bottom line, cell pointer,
// in-cell editing, data-file options, the resource file kept open), the menus (styles,
// APPMENU, DELMENU, HINTTABLE), the texts and boxes of the screen (titles, borders, bottom
// lines, edit box, name box, colours, DISPLAY), the window position, pauses, FATAL and
// NONFATAL, and the file and directory questions. docs/interface-commands.md lists every
// keyword with its setting.
//
// Settings that are stored with the application live in the loaded settings block and state
// block (core/application_state.h) at their layout fields, so the resource write-back saves
// them; the run-time switches other parts read (the panel's bottom line, the main loop's
// menu key, the view's frame) follow them.
//
// Global state (owned here, reset with interface_commands_reset), all in InterfaceState:
//   active            the key table the keyboard path offers keys to (SETKEY, or the
//                     innermost FORM level's call table)
//   list_kind, list   the active FORM key list: 1 include, -1 exclude, 0 none
//   saved_setkey      the SETKEY table the first FORM level saved
//   forms, form_count the FORM levels (at most 8)
//   handler_*         the call-table or SETKEY handler running (its level, 0 none; whether
//                     a FORM's; the pointer to return to)
//   drill             the drill-down table (DRILLDOWN)
//   edit_box_column, edit_box_row   the default edit-box place (EDITBOX without arguments):
//                     the settings block's values when the application loaded
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "core/keys.h"
#include "storage/cell_store.h"

namespace quire {

constexpr int kMaxFormLevels = 8;

struct KeyTable {
  bool set = false;
  CellRange range;       // normalised; the first column lists the keys
};

struct FormLevel {
  CellRange input;                  // the input range (normalised)
  KeyTable call;                    // the call table
  int list_kind = 0;                // 1 include, -1 exclude, 0 none
  CellRange list;                   // the key list
  int macro_level = 0;              // the level of the macro that ran FORM
  int return_level = 0, return_input_mode = 0;  // the return_level active when FORM ran
  int16_t area[4] = {1, 1, 1, 1};   // the window's allowed area before the form confined it
  int window = 0;                   // the window it confined
};

struct InterfaceState {
  KeyTable active;
  int list_kind = 0;
  CellRange list;
  KeyTable saved_setkey;
  std::array<FormLevel, kMaxFormLevels> forms{};
  int form_count = 0;
  int handler_level = 0;
  bool handler_of_form = false;
  int handler_col = 0, handler_row = 0;
  KeyTable drill;
  int edit_box_column = 1, edit_box_row = 2;
};

InterfaceState& interface_state();

// The text of a label cell of a table (a text that is no formula's result, its state clear);
// false, with the text empty, for anything else.
bool table_label(int col, int row, std::string* text);

// ---- The keyboard path (called by the macro engine for every key typed at the keyboard) ----

// Offers a typed key to the active key table (a match starts its handler as a subroutine and
// consumes the key), then to the FORM key list (a refused key beeps), then to the Esc switch
// (ESCAPEOFF: Esc and the right mouse button beep). Returns the key, or 0 when consumed.
KeyCode interface_keyboard_key(KeyCode key);
// Enter or Esc at READY while a FORM waits end its innermost level; true when the key did
// (the engine then delivers one Enter after an Enter, nothing after an Esc).
bool form_key_ends_level(KeyCode key);
// A handler started by a key table returned (its level is being left).
void key_handler_returned(int level);
// QUIT: every FORM level goes and the SETKEY table of the first level comes back.
void drop_form_levels();
bool form_active();

// DRILL and the main loop's Enter and PgDn: the macro of the smallest drill-down range that
// holds the current cell starts as a subroutine (input mode cleared while it runs). Nothing
// happens when the application allows no cell macros or no range holds the cell.
void drill_down();

// At every load of an application: the switches other parts keep follow the loaded blocks,
// and the panel and border texts, key tables, FORM levels and function keys start afresh.
void interface_load_settings();

// Registers every command of this part with the macro engine.
void register_interface_macro_commands();
// The groups (each file registers its own).
void register_interface_switch_commands();
void register_interface_screen_commands();
void register_key_table_commands();
void register_app_menu_commands();

void interface_commands_reset();

}  // namespace quire
