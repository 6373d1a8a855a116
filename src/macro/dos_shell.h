// The DOS shell: the program hands the terminal over to a command interpreter or another
// program and takes it back. run_dos has three forms:
//   - the interactive shell (as_program false, command empty): the user's shell (COMSPEC,
//     else SHELL, else /bin/sh) after message 9 ("Type exit to return to") and the program's name; typing
//     exit comes back;
//   - a command (as_program false): the shell runs it as one argument ("-c" and the text,
//     never pasted into another command line) and comes back;
//   - a program with its argument text (as_program true; printing through the external print
//     program uses it): WAIT is shown while it runs.
// Around the child the mouse is set aside, the screen cleared (shell forms), the terminal
// given back (platform/host.h) and taken again; afterwards the screen shows what it showed
// before, the whole worksheet is redrawn at the next key, and the current directory is the
// one before (a child's change of directory never reaches this program anyway). A headless
// run hands no terminal over: the child's standard input is /dev/null, so an interactive
// shell ends at once.
//
// Global state: none.
#pragma once
#include <string>

namespace quire {

// The child's exit code (0..255), or the launcher's failure codes 256 (it could not be
// started) and 512 (not found); a shell form that failed so shows message 410 or 10 with the
// program's name as an operation's error (the ONERROR trap takes it in a macro).
int run_dos(const std::string& command, bool as_program, const std::string& arguments);

// {SYSTEM [command]} and command 1137 (the interactive shell; result 2).
void register_dos_shell_commands();
int dos_shell_command(int number);

}  // namespace quire
