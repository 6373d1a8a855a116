/*
 * Reads a key script from left to right and appends one item for each keystroke, mouse event,
 * snapshot or pause. Plain characters go through code page 437, while text in braces is handled by
 * Parser::brace, which deals with its own commands before it looks for a key name. Both paths get
 * their keystroke words from keystroke_for_key. Parsing stops at the first error, and items
 * appended before it stay in the caller's vector.
 */
#include "core/key_script.h"

#include <cctype>
#include <charconv>

#include "core/keywords.h"
#include "platform/cp437.h"

namespace quire {
namespace {

// Scan codes the PC keyboard gives with the control characters that keys produce.
uint8_t scan_for_character(int ch) {
  switch (ch) {
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 13: return 0x1C;
    case 27: return 0x01;
    case ' ': return 0x39;
    default: return 0;
  }
}

// The macro rule for repeat counts: below 1 sends nothing, 32001 or more sends one.
int repeat_count(long n) {
  if (n < 1) return 0;
  if (n >= 32001) return 1;
  return static_cast<int>(n);
}

// The whole of the trimmed text must be a number: "5x", an empty string and a value too large for
// long all fail.
bool parse_int(std::string_view s, long* out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  const char* first = s.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (*first == '+') ++first;
  auto [p, ec] = std::from_chars(first, s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Commas and blanks separate alike and runs of them count as one, so "2,10, 5" gives three parts.
// The loop runs one step past the end to close the last part.
std::vector<std::string_view> split_numbers(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',' || s[i] == ' ') {
      if (i > start) parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Serves one pass over one script. It holds only a view of the text and a pointer to the caller's
// items, so both must outlive it.
class Parser {
 public:
  Parser(std::string_view text, std::vector<ScriptItem>* items) : text_(text), items_(items) {}

  bool run(std::string* error) {
    while (pos_ < text_.size()) {
      size_t at = pos_;
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '\n' || c == '\r') { ++pos_; continue; }
      if (c == '~') { ++pos_; add_key(13, 1); continue; }
      if (c == '{') {
        if (!brace(error)) return false;
        continue;
      }
      Utf8Step step = utf8_decode(text_.substr(pos_));
      if (step.status != Utf8Step::Ok) return fail(error, at, "invalid UTF-8");
      pos_ += static_cast<size_t>(step.length);
      std::optional<uint8_t> byte = unicode_to_cp437(step.code_point);
      // Bytes below 32 are refused here; Enter is written "~", and other control keys need braces.
      if (!byte || *byte < 32) return fail(error, at, "character has no key in code page 437");
      add_key(*byte, 1);
    }
    return true;
  }

 private:
  // The offset counts from 0 and is reported from 1. A caller that wants no message may pass a
  // null error.
  bool fail(std::string* error, size_t at, const std::string& what) {
    if (error) *error = "key script, character " + std::to_string(at + 1) + ": " + what;
    return false;
  }

  // The result of keystroke_for_key is not tested, so callers must pass a code that has a
  // keystroke. The fixed characters do, and brace checks the others first.
  void add_key(int code, int times) {
    uint16_t word = 0;
    keystroke_for_key(code, &word);
    for (int i = 0; i < times; ++i) items_->push_back(ScriptItem{ScriptItem::Key, word});
  }

  bool brace(std::string* error) {
    size_t at = pos_;
    size_t close = text_.find('}', pos_ + 1);
    // "{}}" is the literal closing brace.
    if (text_.substr(pos_, 3) == "{}}") { pos_ += 3; add_key('}', 1); return true; }
    if (close == std::string_view::npos) return fail(error, at, "missing }");
    std::string_view inner = text_.substr(pos_ + 1, close - pos_ - 1);
    // The position moves past the brace before the contents are examined, so the errors below
    // report the saved start instead.
    pos_ = close + 1;
    if (inner == "~") { add_key('~', 1); return true; }
    if (inner == "{") { add_key('{', 1); return true; }
    size_t space = inner.find(' ');
    std::string name(inner.substr(0, space));
    std::string_view arg = space == std::string_view::npos ? std::string_view() : inner.substr(space + 1);
    // Upper-casing lets {down 3} and {snap} match as well.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name.empty() && arg.empty()) return true;  // "{}" is skipped, as in macros
    if (name.empty()) return fail(error, at, "a key name must follow {");

    if (name == "SNAP") {
      items_->push_back(ScriptItem{ScriptItem::Snap});
      return true;
    }
    if (name == "SLEEP") {
      long ms;
      // The range test comes before the narrowing to int, and a missing argument fails in
      // parse_int.
      if (!parse_int(arg, &ms) || ms < 0 || ms > 3600000) return fail(error, at, "{SLEEP ms} needs 0 to 3600000 milliseconds");
      ScriptItem item{ScriptItem::Sleep};
      item.ms = static_cast<int>(ms);
      items_->push_back(item);
      return true;
    }
    if (name == "KEY") {
      auto parts = split_numbers(arg);
      long code, times = 1;
      if (parts.empty() || parts.size() > 2 || !parse_int(parts[0], &code) ||
          (parts.size() == 2 && !parse_int(parts[1], &times)))
        return fail(error, at, "{KEY n} or {KEY n m} needs numbers");
      // The code is checked before add_key: {KEY 506 3} adds word 0x6A00 three times, while {KEY
      // 0} is an error.
      uint16_t word;
      if (code < 0 || code > 32767 || !keystroke_for_key(static_cast<int>(code), &word))
        return fail(error, at, "no keystroke gives key code " + std::string(parts[0]));
      add_key(static_cast<int>(code), repeat_count(times));
      return true;
    }
    // As split_numbers takes blanks too, {MOUSE 2 10 5} equals {MOUSE 2,10,5}.
    if (name == "MOUSE") {
      auto parts = split_numbers(arg);
      long mask, column, row;
      if (parts.size() != 3 || !parse_int(parts[0], &mask) || !parse_int(parts[1], &column) ||
          !parse_int(parts[2], &row) || mask < 0 || mask > 31 || column < 0 || column > 79 ||
          row < 0 || row > 49)
        return fail(error, at, "{MOUSE mask,column,row} needs mask 0-31, column 0-79, row 0-49");
      ScriptItem item{ScriptItem::Mouse};
      item.mask = static_cast<int>(mask);
      item.column = static_cast<int>(column);
      item.row = static_cast<int>(row);
      items_->push_back(item);
      return true;
    }
    const Keyword* k = find_keyword(name);
    uint16_t word;
    if (!k || !keyword_is_key(*k)) return fail(error, at, "{" + name + "} is not a key");
    // Some keywords count as keys but have codes that no keystroke gives. They must stop here, or
    // add_key would append word 0, which means a break.
    if (!keystroke_for_key(k->code, &word)) return fail(error, at, "{" + name + "} cannot be typed at the keyboard");
    int times = 1;
    // The argument is read only for keys that can repeat; other keys ignore it and are sent once.
    // {DOWN 0} is valid and adds nothing.
    if (!arg.empty() && k->kind == KeywordKind::KeyRepeat) {
      long n;
      if (!parse_int(arg, &n)) return fail(error, at, "repeat count is not a number");
      times = repeat_count(n);
    }
    add_key(k->code, times);
    return true;
  }

  std::string_view text_;
  std::vector<ScriptItem>* items_;
  // Offset of the next unread byte.
  size_t pos_ = 0;
};

}  // namespace

// The result tells success, not the word, since 0 is the valid word for a break. Code 13 gives
// 0x1C0D, 65 gives 0x0041 with no scan code, and 506 gives 0x6A00 (scan 106). For other codes the
// word is left unchanged.
bool keystroke_for_key(int code, uint16_t* word) {
  // Must come before the character range, which also contains 3.
  if (code == 3) { *word = 0; return true; }
  if (code >= 1 && code <= 255) {
    *word = static_cast<uint16_t>(scan_for_character(code) << 8 | code);
    return true;
  }
  if (code >= 401 && code <= 655) {
    *word = static_cast<uint16_t>((code - 400) << 8);
    return true;
  }
  return false;
}

bool parse_key_script(std::string_view text, std::vector<ScriptItem>* items, std::string* error) {
  Parser parser(text, items);
  return parser.run(error);
}

}  // namespace quire
