// The new-handler: the emergency reserve, then the program's out-of-memory path.
#include "platform/allocation.h"

#include <cstdlib>
#include <new>

namespace quire {
namespace {

struct AllocationState {
  OutOfMemoryPath path = nullptr;  // the program's orderly end for lack of memory
  void* reserve = nullptr;         // given back at the first failure
  int handled_depth = 0;           // AllocationFailureHandled scopes open
};
AllocationState g_alloc;

void on_allocation_failure() {
  if (g_alloc.handled_depth > 0 || !g_alloc.path || !g_alloc.reserve) throw std::bad_alloc();
  std::free(g_alloc.reserve);
  g_alloc.reserve = nullptr;
  g_alloc.path();
  throw std::bad_alloc();  // a path that returned
}

}  // namespace

void install_allocation_failure_handler(OutOfMemoryPath path, std::size_t reserve_bytes) {
  g_alloc.path = path;
  if (!g_alloc.reserve) g_alloc.reserve = std::malloc(reserve_bytes);
  std::set_new_handler(on_allocation_failure);
}

AllocationFailureHandled::AllocationFailureHandled() { ++g_alloc.handled_depth; }
AllocationFailureHandled::~AllocationFailureHandled() { --g_alloc.handled_depth; }
bool allocation_failure_handled() { return g_alloc.handled_depth > 0; }

void allocation_reset() {
  std::set_new_handler(nullptr);
  std::free(g_alloc.reserve);
  g_alloc = AllocationState{};
}

}  // namespace quire
