/*
 * Expands keywords.def into a constant table and checks its size and order while compiling, so a
 * bad edit of the list stops the build. The look-up by name depends on that order; the look-up by
 * code walks the table from the start instead.
 */
#include "core/keywords.h"

#include <algorithm>
#include <array>

namespace quire {
namespace {

constexpr Keyword kTable[] = {
#define QUIRE_KEYWORD(name, code, kind, effect) {name, code, KeywordKind::kind, effect},
#include "core/keywords.def"
#undef QUIRE_KEYWORD
};

static_assert(std::size(kTable) == kKeywordCount, "the keyword table has 169 entries");

constexpr bool table_sorted() {
  // The strict comparison rejects a duplicate name as well as a misplaced one.
  for (size_t i = 1; i < std::size(kTable); ++i)
    if (!(kTable[i - 1].name < kTable[i].name)) return false;
  return true;
}
static_assert(table_sorted(), "keywords must be sorted in byte order for the binary search");

}  // namespace

std::span<const Keyword> keyword_table() { return kTable; }

const Keyword* find_keyword(std::string_view upper_name) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), upper_name,
                             [](const Keyword& k, std::string_view n) { return k.name < n; });
  // The search yields the first name not below the wanted one, which may be another keyword or the
  // end.
  if (it != std::end(kTable) && it->name == upper_name) return it;
  return nullptr;
}

std::string key_name(int code) {
  for (const Keyword& k : kTable)
    if (keyword_is_key(k) && k.code == code) return "{" + std::string(k.name) + "}";
  // Code 0 gives a string holding one NUL character, not an empty string.
  if (code >= 0 && code <= 255) return std::string(1, static_cast<char>(code));
  return {};
}

}  // namespace quire
