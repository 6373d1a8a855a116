// The last resort: a failed allocation takes the out-of-memory path unless its scope handles
// the failure itself, and an escaped exception is reported before the orderly shutdown.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "platform/allocation.h"
#include "platform/keyboard_bios.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "startup/last_resort.h"
#include "core/shutdown.h"
#include "support/sanitizer.h"

namespace quire {
namespace {

using test::kAddressSanitizer;

struct OutOfMemoryTaken {};
[[noreturn]] void take_out_of_memory() { throw OutOfMemoryTaken{}; }

struct Terminated {};
[[noreturn]] void throw_on_exit(int) { throw Terminated{}; }

// More than any address space holds: operator new fails at once.
constexpr std::size_t kImpossible = std::size_t{1} << 62;

TEST(AllocationFailure, TakesTheOutOfMemoryPathUnlessItsScopeHandlesIt) {
  // The sanitizer's allocator reports such a request itself instead of failing it.
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reports impossible allocations itself";
  install_allocation_failure_handler(take_out_of_memory);
  {
    const AllocationFailureHandled handled;
    EXPECT_THROW(static_cast<void>(::operator new(kImpossible)), std::bad_alloc);
    EXPECT_EQ(::operator new(kImpossible, std::nothrow), nullptr);
  }
  EXPECT_THROW(static_cast<void>(::operator new(kImpossible)), OutOfMemoryTaken);
  // The reserve is spent: a failure while the report runs goes on as std::bad_alloc.
  EXPECT_THROW(static_cast<void>(::operator new(kImpossible)), std::bad_alloc);
  allocation_reset();
}

TEST(LastResort, AnEscapedExceptionIsShownThenTheProgramEndsInOrder) {
  kbd_bios_reset();
  keyboard_reset();
  panel_reset();
  shutdown_reset();
  last_resort_reset();
  set_exit_hook(throw_on_exit);
  bool shut_down = false;
  add_exit_action([&] { shut_down = true; });
  EXPECT_THROW(end_after_escaped_exception(std::make_exception_ptr(std::runtime_error("the sky fell"))), Terminated);
  EXPECT_NE(message_being_built().find("the sky fell"), std::string::npos) << message_being_built();
  EXPECT_TRUE(shut_down);
  shutdown_reset();
  last_resort_reset();
}

}  // namespace
}  // namespace quire
