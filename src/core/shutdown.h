// The orderly shutdown: every way out of the program goes through terminate, which undoes
// start-up in reverse order and runs the registered exit actions, then exits with code 0 —
// or, for a start-up that failed, with that failure's status after one line on standard
// error, so that scripts see what the panel showed; a run that --timeout ended exits with
// kTimeoutExitStatus.
//
// Global state (owned here, reset with shutdown_reset): the exit actions (in registration
// order, run last-registered first), the test hook that replaces the process exit, the
// failure status and report line of a failed start-up.
#pragma once
#include <functional>
#include <string>

namespace quire {

// Exit statuses (sysexits-style; docs/harness.md lists them).
enum ExitStatus : int {
  kExitOk = 0,             // an orderly end: quit, end of the key script
  kExitTerminal = 1,       // the terminal could not be used
  kExitUsage = 2,          // the command line: an option error, the usage line
  kExitDataErr = 65,       // the application file exists but cannot be read as one
  kExitNoInput = 66,       // the application file is not found
  kExitSoftware = 70,      // an internal error ended the program
  kExitOsErr = 71,         // the system refused: an unusable directory, no descriptors left
  kExitCantCreate = 73,    // the --screen file cannot be written
  kExitIoErr = 74,         // --help or --version could not write standard output
  kExitTimeout = 124,      // --timeout ended the run (the host's kTimeoutExitStatus)
};

[[noreturn]] void terminate();
// The same, ending with another exit status (a command-line job that failed).
[[noreturn]] void terminate(int status);
// The same orderly shutdown for a failure: `report` (code page 437, as the panel showed it)
// goes to standard error as one line after the terminal is given back, then the process
// exits with `status`.
[[noreturn]] void terminate_failed(int status, const std::string& report);
// Records how the run ends from now on, for a failure whose report still waits for a key:
// when the run ends during that wait (a key script used up), terminate ends with it too.
void set_exit_failure(int status, const std::string& report);
void clear_exit_failure();
bool terminating_now();  // terminate has begun (the exit actions may be running)
int exit_failure_status();  // 0 when none is recorded
// The name standard-error lines begin with ("quire", or a bound program's own name).
void set_program_name(const std::string& name);

// Exit actions run by terminate after the files are closed (return to the starting
// directory, delete the swap file and free memory). Run in reverse order of registration.
void add_exit_action(std::function<void()> action);
// Changes when the actions are cleared (shutdown_reset): an action added once per run is
// added again when the generation it was added in has passed.
int exit_actions_generation();

// Tests replace the final process exit (the hook must not return; it may throw).
using ExitHook = void (*)(int status);  // the status the process would exit with
void set_exit_hook(ExitHook hook);

void shutdown_reset();

}  // namespace quire
