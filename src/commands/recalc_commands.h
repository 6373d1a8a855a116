// The recalculation group's commands with their prompts: 1002 and 1003 (automatic and manual),
// 5030 (the iteration count), 1049 and 1050 (protect and unprotect a range), 2004 (clear
// formulas); the main loop's recalculation actions and how a recalculation shows on the screen.
//
// Global state: none of its own (the recalculation's is formula/recalc.h's).
#pragma once

namespace quire {

// Command 5030: the iteration count through its prompt (the output group's table registers it).
int iteration_command(int number);

// Registers the commands, the main loop's recalculation actions (F9, Enter), the
// pending-recalculation value and the display of a recalculation (register_recalc_display).
void recalc_register();

}  // namespace quire
