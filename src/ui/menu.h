// The menu engine: run_menu walks a tree of menu records (ui/menu_store.h) in the ring or the
// pull-down style, or as a pop-up box, reading keys through next_key so a macro can drive
// it like a user. Command items run through dispatch_command and steer the menu with their
// action code; macro items end the menu and go back to the caller; sub-menus open levels,
// at most 12 below the first. Dialog records (ui/dialog.h) are shown for viewing while they
// are highlighted and open for editing as a level of their own with Enter, F2 or a click;
// with dialogs off they are navigated like sub-menus.
//
// Placement: ring menus use screen rows 1 and 2 (0-based, the control panel's second and
// third lines) over 80 columns; pull-down menus put the first level on row 0 as the menu
// bar over 72 columns and open framed, shadowed boxes below it. A root whose h is 1 is a
// pop-up: its first level is a box at column x (1 = centred) and row y (0 = centred).
//
// Colour-table entries: menu text 12, menu hot key 10, highlighted item 4, highlighted hot
// key 23, description box 13, shadows 22.
//
// Global state (owned here, reset with menu_engine_reset): the menu-escape hook, the path of
// the innermost running menu (for the help context), the nesting count of running menus, the
// graph-on-screen test, the style override and the key source for tests.
#pragma once
#include <array>

#include "core/keys.h"
#include "ui/menu_store.h"

namespace quire {

constexpr int kMenuLevels = 13;  // levels 0 .. 12
constexpr int kMaxMenuNesting = 16;  // run_menu inside commands of a running menu

// Action codes of commands, as the menu reads them.
enum : int {
  kMenuActionEnd = 0,       // ends the menu with the command's record
  kMenuActionBack = 1,      // back one level (as Esc)
  kMenuActionBackTwo = 3,   // back two levels
  kMenuActionCancel = 5,    // ends the menu with no choice (-1)
};

enum class MenuStyle { Ring, PullDown };

struct MenuLevel {
  MenuHandle head = kNoMenu;     // first record of the list shown at this level
  MenuHandle current = kNoMenu;  // the highlighted record
  int window = 0;                // the window slot showing the level (0: none)
  int left = 0, top = 0, width = 0, height = 0;  // the box of the level, when it has one
  MenuHandle dialog = kNoMenu;   // a dialog open for editing: its record (also on its groups' levels)
  bool group = false;            // the controls of a group inside that dialog
  int option_variable = 0;       // a dialog opened from a type 6 button: the button's variable
};

struct MenuPath {
  std::array<MenuLevel, kMenuLevels> levels{};
  int depth = 0;  // the current level
};

// The style the next run uses: pull-down when the application's menu_style says so.
MenuStyle current_menu_style();
// Tests fix the style; nullptr-like reset with menu_engine_reset.
void set_menu_style_override(bool active, MenuStyle style = MenuStyle::Ring);

// Runs the tree from its root record; gives the record highlighted when the menu ended, or
// -1 (Esc on the first level, a command returning 5, or the menu could not start). With a
// remembered path (a cached macro menu shown again), the levels open when its item was
// chosen are opened again, and the path is stored back when the menu ends.
MenuHandle run_menu(MenuHandle root, MenuPath* remembered = nullptr);

// The menu-escape hook: called on Esc with the level number and the first record of the
// level's list; its result steers as a command's would. nullptr removes it.
using MenuEscapeHook = int (*)(int level, MenuHandle first);
void set_menu_escape_hook(MenuEscapeHook hook);
MenuEscapeHook menu_escape_hook();

// The help context of the highlighted item of the innermost running menu (extra of types 0
// and 1), 0 when no menu runs or the item has none.
int menu_help_context();
// True while a menu runs.
bool menu_running();

// The graph screen: while it shows, the engine draws nothing (as with a frozen panel).
using GraphShownTest = bool (*)();
void set_graph_shown_test(GraphShownTest test);

// The engine reads its keys from next_key; tests may give another source (nullptr: next_key).
using MenuKeySource = KeyCode (*)();
void set_menu_key_source(MenuKeySource source);

void menu_engine_reset();

}  // namespace quire
