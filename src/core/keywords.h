// The macro keyword table (keywords.def) and its two look-ups: keyword → code by binary
// search on the exact upper-case text, and code → key name for macro text.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quire {

enum class KeywordKind : uint8_t { Key, KeyRepeat, Special, Command };

struct Keyword {
  std::string_view name;     // upper case
  int16_t code;              // key code (below 256 or 400–540) or command code
  KeywordKind kind;
  std::string_view effect;
};

constexpr int kKeywordCount = 169;
std::span<const Keyword> keyword_table();

// Exact, case-sensitive look-up of an upper-case keyword.
const Keyword* find_keyword(std::string_view upper_name);
// True for the keywords that stand for keys (Key and KeyRepeat kinds).
inline bool keyword_is_key(const Keyword& k) {
  return k.kind == KeywordKind::Key || k.kind == KeywordKind::KeyRepeat;
}
// The macro text of a key code: the first keyword in table order with that code, in braces;
// a code 0–255 without keyword is the character itself; any other code gives "".
std::string key_name(int code);

}  // namespace quire
