// The main loop's actions and switches: the actions behind the keys belong to other
// subsystems, which register them in MainLoopActions; an action not registered yet makes its
// key behave as a key without meaning (a beep), except where noted. The main loop itself
// (startup/main_loop.h) reads them.
//
// Global state (owned here, reset with main_loop_reset): the MainLoopActions record, the
// input restriction flags, the slash-key-disabled switch.
#pragma once
#include <functional>

#include "core/keys.h"

namespace quire {

// Input restriction bits: set by the macro commands that restrict input.
enum : int {
  kRestrictPointer = 2,  // the cell pointer is confined (worksheet view)
  kRestrictEsc = 4,      // PAUSE
  kRestrictPage = 8,     // PAUSEPG
};

struct MainLoopActions {
  // Evaluation stack between keys (must be 0).
  std::function<int()> value_stack_level;
  std::function<void()> clear_value_stack;
  std::function<void()> clear_macro_started;
  std::function<void()> clear_macro_arguments;
  std::function<void()> redraw_screen;
  // Cell entry: a first character, or −44 for F2 (edit the current cell).
  std::function<void(int first)> begin_entry;
  // The menu engine on the application's main menu: returns the chosen macro item's cell
  // through start_macro_item, commands run inside it.
  std::function<void()> run_main_menu;
  // Esc and the restricted range.
  std::function<bool()> macro_subroutine_active;
  std::function<void()> macro_return;
  std::function<void()> store_pending_return;
  std::function<bool()> restricted_range_active;
  std::function<void()> leave_restricted_range;
  std::function<void()> restore_cell_pointer;
  std::function<void(const char* name)> start_macro_named;
  // Enter: the pending-recalculation value and the automatic recalculation.
  std::function<int()> pending_recalculation;
  std::function<void()> recalculate_if_automatic;
  std::function<void()> start_cell_macro;
  // Function keys.
  std::function<void()> goto_cell;         // F5
  std::function<void()> repeat_query;      // F7
  std::function<void()> data_table;        // F8
  std::function<void()> recalculate;       // F9
  std::function<void()> show_graph;        // F10
  std::function<void()> run_named_macro;   // Alt-F3
  std::function<void()> erase_current_cell;  // Del
  // Navigation: true when the worksheet view took the key.
  std::function<bool(KeyCode key)> navigate;
  // Command 2000 chose another application: free the interface records and messages.
  std::function<void()> free_interface;
  // Rerun the second initialisation after a switch of application.
  std::function<void()> second_initialisation;
  std::function<void()> rebuild_menu_bar;
};

MainLoopActions& main_loop_actions();
int& input_restrictions();
bool& slash_key_disabled();

void main_loop_reset();

}  // namespace quire
