// Numbered message texts. The built-in table answers first; every other number is asked of
// the message source that the loaded resource file installs (its index, resident texts and
// cache). Without one, or for a number the file does not hold, the text is empty.
//
// Global state (owned here, reset with messages_reset): the installed message source.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quire {

constexpr int kMessageMaxLength = 79;

// The text of message n, at most 79 characters; nullopt when no text exists.
std::optional<std::string> find_message(int number);
// The text of message n, or an empty text.
std::string message_text(int number);

using MessageSource = std::function<std::optional<std::string>(int number)>;
void set_message_source(MessageSource source);

void messages_reset();

}  // namespace quire
