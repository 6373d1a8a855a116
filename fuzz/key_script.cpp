// Fuzzes the key-script reader (--keys, --keys-file) with arbitrary text. A script is read in
// full or refused with the 1-based character position of the fault inside the text; every
// keystroke word it gives is one a key makes (the break is word 0), every mouse event lies on
// a 50-row screen, and a brace can repeat a key at most 32000 times.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptItem> items;
  std::string error;
  if (!parse_key_script(text, &items, &error)) {
    const std::string head = "key script, character ";
    if (error.compare(0, head.size(), head) != 0) std::abort();
    const long at = std::strtol(error.c_str() + head.size(), nullptr, 10);
    if (at < 1 || at > static_cast<long>(size)) std::abort();
    return 0;
  }
  std::size_t braces = 0;
  for (char c : text) braces += c == '{';
  if (items.size() > size + braces * 32000) std::abort();
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case ScriptItem::Key:
        if (item.word != 0 && (item.word & 0xFF) == 0 && (item.word >> 8) == 0) std::abort();
        break;
      case ScriptItem::Mouse:
        if (item.mask < 0 || item.mask > 31 || item.column < 0 || item.column > 79 || item.row < 0 || item.row > 49)
          std::abort();
        break;
      case ScriptItem::Sleep:
        if (item.ms < 0 || item.ms > 3600000) std::abort();
        break;
      case ScriptItem::Snap:
        break;
    }
  }
  return 0;
}
