// Allocation failures. The program installs one handler for a failed operator new: it gives
// back an emergency reserve (so that the report itself can allocate) and calls the program's
// out-of-memory path, which ends the run in order. Code that handles a failed allocation
// itself (a nothrow new, a catch of std::bad_alloc) marks its scope with
// AllocationFailureHandled; inside it the handler lets std::bad_alloc through as usual. After
// the reserve is spent, a further failure throws std::bad_alloc for the last-resort handler.
//
// Global state (owned here, reset with allocation_reset): the out-of-memory path, the
// reserve, the depth of the AllocationFailureHandled scopes.
#pragma once
#include <cstddef>

namespace quire {

using OutOfMemoryPath = void (*)();  // must not return

// Takes a reserve of reserve_bytes and installs the new-handler.
void install_allocation_failure_handler(OutOfMemoryPath path, std::size_t reserve_bytes = 256 * 1024);

class AllocationFailureHandled {
 public:
  AllocationFailureHandled();
  ~AllocationFailureHandled();
  AllocationFailureHandled(const AllocationFailureHandled&) = delete;
  AllocationFailureHandled& operator=(const AllocationFailureHandled&) = delete;
};

// An AllocationFailureHandled scope is open (a failure now throws std::bad_alloc).
bool allocation_failure_handled();

// Removes the handler and frees the reserve.
void allocation_reset();

}  // namespace quire
