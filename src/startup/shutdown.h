// The orderly shutdown: every way out of the program goes through terminate, which undoes
// start-up in reverse order and runs the registered exit actions, then exits with code 0.
//
// Global state (owned here, reset with shutdown_reset): the exit actions (in registration
// order, run last-registered first), the test hook that replaces the process exit.
#pragma once
#include <functional>

namespace quire {

[[noreturn]] void terminate();
// The same, ending with another exit status (a command-line job that failed).
[[noreturn]] void terminate(int status);

// Exit actions run by terminate after the files are closed (return to the starting
// directory, delete the swap file and free memory). Run in reverse order of registration.
void add_exit_action(std::function<void()> action);

// Tests replace the final process exit (the hook must not return; it may throw).
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

void shutdown_reset();

}  // namespace quire
