// The menus the rest of the program opens: the application's main menu for the main loop's
// open_menu, the quit confirmation of command 1138, and the named system menus "FER", "RO",
// "VQ" and "RSL", each with its fixed pop-up placement in the pull-down style.
//
// Global state (owned here, reset with menu_system_reset): the macro-item starter. The menu
// bar text is kept with the control panel (panel_texts().menu_bar), which shows it.
#pragma once
#include <string>
#include <string_view>

#include "ui/menu.h"

namespace quire {

// Fixed placements (column x, row y of the pop-up root) used in the pull-down style.
struct SystemMenuPlacement {
  const char* name;
  int x, y;
};
inline constexpr SystemMenuPlacement kSystemMenus[] = {
    {"FER", 27, 0},  // the file exists: replace, back up or cancel
    {"RO", 27, 0},   // the data file is in use: open it read-only or cancel
    {"VQ", 10, 0},   // quit confirmation
    {"RSL", 10, 0},  // search and replace
};

// Runs a named menu: in the pull-down style as a pop-up at the placement (root h = 1, x, y),
// in the ring style on the menu lines (h = 0). Gives the chosen record, or -1 for Esc; also
// -1 when no menu of that name exists (*found is then false).
MenuHandle run_named_menu(std::string_view name, int x, int y, bool* found = nullptr);
// Runs the list that starts at a record (a sub-menu of a system menu) the same way.
MenuHandle run_menu_list(MenuHandle first, int x, int y);
// The same with the fixed placement of a system menu of the table above.
MenuHandle run_system_menu(std::string_view name, bool* found = nullptr);

// The quit confirmation: the command number of the answer of "VQ", 0 for Esc, -1 when the
// application has no such menu (quitting then needs no confirmation).
int ask_quit_confirmation();

// The main menu as open_menu runs it; a chosen macro item goes to the macro-item starter
// (without one the choice beeps).
void run_main_menu();
using MacroItemStarter = void (*)(int column, int row);
void set_macro_item_starter(MacroItemStarter start);

// The menu bar text as last rebuilt (after each use of the main menu in the pull-down style,
// and by PULLDOWNMENU); the control panel shows it on its top line.
void rebuild_menu_bar();
const std::string& current_menu_bar();

// Installs run_main_menu and rebuild_menu_bar in the main loop and the quit confirmation in
// the resident commands.
void register_menu_engine();

void menu_system_reset();

}  // namespace quire
