// The last resort: no failure ends the run in an abort. A failed allocation takes the
// out-of-memory path (message 261 and the orderly shutdown, through the allocation handler
// of platform/allocation.h); an exception that escapes the run is reported with its text
// (message 381) before the orderly shutdown; std::terminate (an exception where none may
// pass) gives the terminal back, says so on standard error and shuts down in order, or, when
// that fails too, leaves with status 70.
//
// Global state (owned here, reset with last_resort_reset): whether an escaped exception is
// being reported.
#pragma once
#include <exception>

namespace quire {

// Installs the allocation handler and the std::terminate handler.
void install_last_resort();
// For the run's outermost catch: reports the exception and ends the program in order.
[[noreturn]] void end_after_escaped_exception(std::exception_ptr exception);

void last_resort_reset();

}  // namespace quire
