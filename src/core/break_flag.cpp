// The break flag (see break_flag.h).
#include "core/break_flag.h"

#include <atomic>

namespace quire {

std::atomic<int16_t> break_detail::flag{0};
static_assert(std::atomic<int16_t>::is_always_lock_free);

void set_break_flag(int16_t value) { break_detail::flag.store(value, std::memory_order_relaxed); }
void break_flag_reset() { break_detail::flag.store(0); }

}  // namespace quire
