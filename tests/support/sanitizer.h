// Test support: whether this build runs under AddressSanitizer (which reserves more address
// space than any memory limit of a test leaves, and reports impossible allocations itself).
//
// Global state: none.
#pragma once

namespace quire::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace quire::test
