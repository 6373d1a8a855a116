#include "files/messages.h"

#include "startup/builtin_messages.h"

namespace quire {
namespace {
MessageSource g_source;  // the loaded application's messages, empty when none is loaded
}

std::optional<std::string> find_message(int number) {
  if (auto builtin = builtin_message(number)) return std::string(*builtin);
  if (!g_source) return std::nullopt;
  auto text = g_source(number);
  if (text && text->size() > static_cast<size_t>(kMessageMaxLength)) text->resize(kMessageMaxLength);
  return text;
}

std::string message_text(int number) { return find_message(number).value_or(std::string()); }

void set_message_source(MessageSource source) { g_source = std::move(source); }

void messages_reset() { g_source = nullptr; }

}  // namespace quire
