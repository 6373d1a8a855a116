// Brace items and argument lists of macro text.
#include "core/macro_text.h"

namespace quire {
namespace {

// Only a to z change, whatever the locale; bytes above 127 pass through.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The closing "}" of an argument text starting at `from`, honouring double quotes; npos
// when there is none (*open_quote says whether the text ended inside quotes).
std::size_t closing_brace(std::string_view text, std::size_t from, bool* open_quote) {
  // A doubled quote flips the state twice and so leaves it as it was. The out parameter is written
  // only on failure, so the caller initialises it.
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == '}' && !quoted) return i;
  }
  *open_quote = quoted;
  return std::string_view::npos;
}

bool fail(BraceError* error, BraceError why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

bool scan_brace_item(std::string_view text, std::size_t open, BraceItem* item, BraceError* error) {
  if (error != nullptr) *error = BraceError::None;
  *item = BraceItem();
  // A failed scan can leave the item partly filled, so its fields count only when the result is
  // true.
  item->open = open;
  const std::size_t first = open + 1;
  if (first >= text.size()) return fail(error, BraceError::MissingBrace);
  const char c = text[first];
  auto single = [&](BraceItem::Kind kind) {
    item->kind = kind;
    item->end = first + 1;
    return true;
  };
  if (c == '}') {
    // Tested before the empty item, which would otherwise match first. For "{}}" at index 0 the
    // end is 2, the second brace.
    if (first + 1 < text.size() && text[first + 1] == '}') {
      item->kind = BraceItem::CloseBrace;
      item->end = first + 1;
      return true;
    }
    item->kind = BraceItem::Empty;
    item->end = first;
    return true;
  }
  if (c == ';') {
    // Quotes have no meaning in a comment: the first "}" ends it.
    const std::size_t end = text.find('}', first);
    if (end == std::string_view::npos) return fail(error, BraceError::MissingBrace);
    item->kind = BraceItem::Comment;
    item->end = end;
    return true;
  }
  // These characters stand alone only when "}" follows at once; "{?X}" goes on to the keyword
  // branch and is spelled "?X".
  if (first + 1 < text.size() && text[first + 1] == '}') {
    if (c == '?') return single(BraceItem::Pause);
    if (c == '~') return single(BraceItem::Tilde);
    if (c == '{') return single(BraceItem::OpenBrace);
  }
  std::size_t after;  // the first character after the keyword
  if (c == 1 || c == 2) {
    if (first + 3 > text.size()) return fail(error, BraceError::MissingBrace);
    item->kind = BraceItem::Compiled;
    // Low byte first: 144 then 1 give 144 + 256 = 400. Both bytes are taken by position, so a code
    // byte equal to "}" does not end the item.
    item->code = static_cast<uint8_t>(text[first + 1]) | static_cast<uint8_t>(text[first + 2]) << 8;
    item->repeatable = c == 2;
    after = first + 3;
  } else {
    item->kind = BraceItem::Spelled;
    after = first;
    while (after < text.size() && text[after] != ' ' && text[after] != '}') item->keyword.push_back(upper(text[after++]));
  }
  if (after >= text.size()) return fail(error, BraceError::MissingBrace);
  if (text[after] == '}') {
    item->end = after;
    return true;
  }
  if (text[after] != ' ') return fail(error, BraceError::MissingBrace);  // a compiled code not followed by a blank
  bool open_quote = false;
  const std::size_t end = closing_brace(text, after + 1, &open_quote);
  if (end == std::string_view::npos) return fail(error, open_quote ? BraceError::OpenQuote : BraceError::MissingBrace);
  item->end = end;
  // A view into the caller's text, valid only as long as that text. In "{DOWN 3}" after is 5 and
  // end is 7, which leaves "3".
  item->args = text.substr(after + 1, end - after - 1);
  return true;
}

ArgSuffix take_arg_suffix(std::string* text) {
  const std::size_t colon = text->rfind(':');
  if (colon == std::string::npos) return ArgSuffix::None;
  const std::size_t length = text->size() - colon;
  // The length includes the colon, so a lone trailing colon stays in the text.
  if (length < 2) return ArgSuffix::None;
  auto prefix_of = [&](std::string_view word) {
    if (length > word.size()) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (upper((*text)[colon + i]) != word[i]) return false;
    return true;
  };
  ArgSuffix suffix = ArgSuffix::None;
  if (prefix_of(":VALUE")) suffix = ArgSuffix::Value;
  else if (prefix_of(":STRING")) suffix = ArgSuffix::String;
  if (suffix != ArgSuffix::None) text->resize(colon);
  return suffix;
}

std::string unquote_macro_text(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    // Skips the second quote of a pair, so "a""b" becomes a"b; a single inner quote is kept.
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

int split_macro_args(std::string_view text, char separator, MacroArg* out, int keep_quoted) {
  if (text.empty()) return 0;
  int count = 0;
  bool quoted = false;
  int depth = 0;
  std::size_t start = 0;
  // Each argument is cut from the text, its suffix taken off and its quoting removed in place.
  auto cut = [&](std::size_t end) {
    MacroArg& a = out[count];
    a.text.assign(text.data() + start, end - start);
    // The suffix goes first, since it stands behind the closing quote: "A":V becomes "A" with
    // Value, and only then do the quotes enclose the whole text. In "A:V" the final quote prevents
    // a match.
    a.suffix = take_arg_suffix(&a.text);
    if (count != keep_quoted && a.text.size() >= 2 && a.text.front() == '"' && a.text.back() == '"')
      a.text = unquote_macro_text(a.text);
    ++count;
    start = end + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // A stray ")" is ignored; a negative depth would stop later separators from splitting.
        if (depth > 0) --depth;
      } else if (depth == 0 && (c == ';' || c == separator)) {
        cut(i);
        // Returns before a ninth cut could write past the array, so out needs room for
        // kMaxMacroArgs entries.
        if (count == kMaxMacroArgs) return count;
      }
    }
  }
  // The last argument has no separator behind it; after a trailing separator it is empty, so "A;"
  // counts as two.
  cut(text.size());
  return count;
}

}  // namespace quire
