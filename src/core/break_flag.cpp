// The break flag (see break_flag.h).
#include "core/break_flag.h"

#include <atomic>

namespace quire {
namespace {

// Written by the Ctrl-Break handler, which runs in signal context: a lock-free atomic.
std::atomic<int16_t> g_break_flag{0};
static_assert(std::atomic<int16_t>::is_always_lock_free);

}  // namespace

int16_t break_flag() { return g_break_flag.load(std::memory_order_relaxed); }
void set_break_flag(int16_t value) { g_break_flag.store(value, std::memory_order_relaxed); }
void break_flag_reset() { g_break_flag.store(0); }

}  // namespace quire
