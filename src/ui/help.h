// Help: the application's help file (files/help_file.h) opened at start-up, the topic store,
// and the help window with its link lines, the keys and the mouse. F1 and Ctrl-F1 reach it
// through the key source's help hook; cell entry shows the help topic of a template row
// through show_help (installed from above, cell entry being the higher layer).
//
// The window spans screen columns 5 to 70 (0-based) from the configured top row (default 3),
// with the configured number of lines (default 18) between its frame lines; colour entries 19
// (text and frame), 20 (link lines), 21 (the selected link line) and 22 (shadow).
//
// Global state (owned here, reset with help_reset): the open help file (name, handle,
// header), topic 1 and the topic being shown with their numbers, the topic shown last,
// whether the window is up, and the settings of the macro language: the fixed help topic
// (CONTEXT), the help table (HELPTABLE), the window's top row and lines (HELPBOX).
#pragma once
#include <string>

#include "files/help_file.h"
#include "storage/cell_store.h"

namespace quire {

constexpr int kHelpNotFoundMessage = 7;
constexpr int kHelpLeft = 5;           // 0-based columns of the window's frame
constexpr int kHelpWidth = 66;         // the frame and 64 columns of text
constexpr int kHelpDefaultTop = 3;
constexpr int kHelpDefaultLines = 18;

struct HelpSettings {
  int context = 0;          // the fixed topic (CONTEXT); 0: chosen by the table or the menu
  bool table_set = false;   // the help table (HELPTABLE)
  CellRange table;
  int box_top = kHelpDefaultTop;      // 0-based top row of the window
  int box_lines = kHelpDefaultLines;  // lines between the frame lines
};
HelpSettings& help_settings();

// Opens the application's help file (the settings block's help file name; "CUSTOMIZ.HLP" or
// an empty name means no help): looked for in the resource file's directory, then in the
// current directory and along PATH. Message 7 when it is not found; a file whose header does
// not fit is reported as not a valid input file. The help settings start afresh with the
// help table the application brings (state block HelpTable). True when help is on.
bool open_help_file(const std::string& name);
void close_help_file();
bool help_available();
const std::string& help_file_name();  // the DOS name opened, "" when none

// The topic F1 asks for: the fixed topic, else the help table's topic for the cell pointer's
// cell (the smallest listed range that holds it), else in MENU mode the highlighted item's
// help context; 0 when none.
int help_topic_for_f1();
// The help table's topic for a cell (0 when no range holds it or the entry is not a number).
int help_table_topic(int col, int row);

// Runs the help window on a topic until the user leaves. Without a help file it beeps; while
// the window is already up it does nothing.
void show_help(int topic);
bool help_showing();

// The key source's hook: 0 is F1 (the topic of the context), 1 Ctrl-F1 (the index).
void help_key(int which);

// Installs the key source's help hook and the start-up hook that opens the help file.
void register_help();

void help_reset();

}  // namespace quire
