// The program launcher: finds a program by its DOS or host name and runs it as a child
// process with the terminal handed over, waiting for it to end.
//
// Global state: none (the child inherits the current directory; the environment is the
// given list or the program's own; in a headless run its standard input is /dev/null).
//
// Finding a program (launcher_find_program):
// - A name with an extension must exist under that name; for ".COM" and ".EXE" the name
//   without the extension is tried next (host programs have none). A name without an
//   extension is tried as given, then with ".COM", then with ".EXE".
// - Each try resolves the name through the DOS layer (case-insensitively, relative to the
//   current directory); a name beginning with "/" is first taken as a host path. Only
//   regular files the user may execute count.
// - Not found and no drive or directory in the name: each directory of PATH in turn, the
//   directories separated by ";" or by ":" (a ":" after a single drive letter belongs to
//   the directory); a directory beginning with "/" is a host directory.
// - The empty program is COMSPEC, else SHELL, else /bin/sh. A program named COMMAND.COM
//   that does not exist stands for SHELL, else /bin/sh.
#pragma once
#include <string>
#include <vector>

namespace quire {

enum LaunchResult : int {
  kLaunchNoResources = 256,        // the child could not be started (no process, no memory)
  kLaunchNotFound = 512,           // no such program, or not executable
  kLaunchEnvironmentFailed = 1024  // the environment strings could not be copied
};

// Runs program with the argument text args and waits for it. Result: the child's exit code
// (0 to 255; a child killed by signal s gives 128 + s, at most 255) or a LaunchResult.
// env: the child's whole environment as "NAME=value" strings (nullptr: the program's own).
// The swap mode and the paragraphs the child needs are accepted and not used: the host has
// the memory, nothing is swapped out.
// Arguments: for a shell, "/c command" (or "/C") becomes "-c" and the command as one
// argument; otherwise args is split at blanks and tabs (no quoting, no expansion).
int launch_program(const std::string& program, const std::string& args, const std::vector<std::string>* env,
                   int swap_mode, int paragraphs);

// The host path launch_program would run ("" when not found).
std::string launcher_find_program(const std::string& program);
// The argument vector it would pass to the host program found (argv[0] is host_program).
std::vector<std::string> launcher_arguments(const std::string& host_program, bool shell, const std::string& args);
// A host program taken as a POSIX shell: sh, bash, dash, zsh, ksh, mksh, ash, yash, csh, tcsh.
bool launcher_is_shell(const std::string& host_program);

}  // namespace quire
