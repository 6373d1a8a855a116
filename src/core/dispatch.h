// Menu command dispatch: five tables, one per thousand of command numbers (1000–1999 the
// resident table, 2000–2999 file and application, 3000–3999 worksheet commands, 4000–4999
// graphs, 5000–5999 output and ranges). Each is an array of handlers indexed by the number
// minus the group's first number; subsystems register their handlers at initialisation.
//
// Global state (owned here, reset with dispatch_reset): the five tables, the current command
// and the command that led to it, the numbers whose second registration was refused.
#pragma once
#include <vector>

namespace quire {

// A handler takes its command number and returns the action code for the menu engine
// (0 done, 1 leave, 2 stay/cancel, 3 and 5 as the menu engine defines).
using CommandHandler = int (*)(int number);

// Registers a handler for one number or an inclusive range; false outside 1000–5999. A number
// that already has another handler keeps it: the registration is refused (false) and noted,
// so two subsystems can never silently take the same command.
bool register_command(int number, CommandHandler handler);
bool register_commands(int first, int last, CommandHandler handler);
// Sets the handler whatever the entry holds (tests that stand in for a subsystem's command).
void replace_command(int number, CommandHandler handler);
// The numbers refused so far, in order.
const std::vector<int>& refused_command_registrations();
CommandHandler command_handler(int number);

// Calls the handler of the number; 0 when its entry is empty or the number has no table.
int dispatch_command(int number);

// The number of the menu command being carried out, 0 when none.
int& current_command();
// The current command as it stood when the menu engine started the command being carried
// out: a recording command (1000, 1018–1025) whose sub-menu led to it, else what ran before.
// The display formats read it to choose their target.
int& leading_command();

void dispatch_reset();

}  // namespace quire
