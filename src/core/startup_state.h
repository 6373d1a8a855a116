// What start-up finds out and keeps for the whole run, and the application settings that
// start-up reads once the resource file is loaded.
//
// Global state (owned here, reset with startup_state_reset): the StartupState and the
// ApplicationSettings records.
#pragma once
#include <string>

namespace quire {

struct StartupState {
  std::string base_name;           // from the program stamp
  int mode = 1;                    // 1 generic, 0 bound
  std::string starting_directory;  // current drive and directory at start (DOS form)
  std::string resource_file_name;  // full name of the resource file
  std::string data_file_name;      // full name of the user's data file
  std::string swap_file_name;      // temporary name with the prefix "QSC"
  int swap_drive = 0;              // 1 = A:
  std::string swap_directory;      // VMPATH, upper-cased ("" when not set)
  bool no_ems = false;             // NOEMS is defined
  bool application_loaded = false; // the second initialisation has run
};

// The settings of the loaded application that start-up and the main loop read. The resource
// reader fills them from the settings block; the defaults are those of an application that
// sets nothing.
struct ApplicationSettings {
  bool colour = true;              // the colour set is chosen on a colour display
  int last_row = 24;               // screen rows − 1 the application asks for
  bool pulldown_menus = false;     // menu_style
  std::string data_extension = "WKQ";
  int start_message_mode = 0;      // 2: message 39 waits at the message position
  int message_column = 0;          // 1–80, 0 = none
  int message_row = 0;             // 1–25
  char label_prefix = '\'';
  int mouse_delay = 80;            // −1: the mouse is not used
  bool confirm_quit = false;
  bool cell_macros = false;        // option bit 0x40: Enter and PgDn start cell macros
  bool break_disabled = false;
  bool beep = true;
  bool status_at_top = false;      // the mode indicator on row 1
  bool messages_at_bottom = false; // acknowledged messages on the status line
};

StartupState& startup_state();
ApplicationSettings& application_settings();
void startup_state_reset();

}  // namespace quire
