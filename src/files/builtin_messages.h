// The messages built into the program, available before the resource file is open or when
// it cannot be read. The message lookup answers these numbers from here, never from a file.
#pragma once
#include <optional>
#include <string_view>

namespace quire {

// The text of a built-in message; number 0 is the reserved entry (an empty text).
std::optional<std::string_view> builtin_message(int number);

}  // namespace quire
