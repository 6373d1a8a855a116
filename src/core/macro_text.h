// The syntax of macro text, shared by the macro engine and the authoring tool's checks: the
// brace items of a cell text ("{DOWN 3}", "{;comment}", "{?}", compiled keywords) and the
// splitting of a command's argument text into at most 8 arguments with their type suffixes.
//
// Global state: none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quire {

// One brace item of a cell text, from its "{" to its "}".
struct BraceItem {
  enum Kind : uint8_t {
    Empty,       // {} : skipped
    Comment,     // {; ...} : skipped
    Pause,       // {?}
    Tilde,       // {~} : the character ~
    OpenBrace,   // {{} : the character {
    CloseBrace,  // {}} : the character } (the same as {} followed by })
    Compiled,    // byte 1 or 2 and a 16-bit code: a keyword stored in compiled form
    Spelled,     // a keyword written out
  };
  Kind kind = Empty;
  std::size_t open = 0;        // index of the "{"
  std::size_t end = 0;         // index of the closing "}"
  std::string keyword;         // Spelled: the keyword in upper case
  int code = 0;                // Compiled: the key or command code
  bool repeatable = false;     // Compiled: byte 2 (the key takes a repeat count)
  std::string_view args;       // the argument text: after the blank behind the keyword, up to "}"
};

// Why a brace item could not be read.
enum class BraceError : uint8_t {
  None,
  MissingBrace,    // the text ends before the closing "}"
  OpenQuote,       // the text ends inside double quotes of the arguments
};

// Reads the brace item whose "{" is at text[open]. Inside double quotes of the argument text
// a "}" does not end the item. False (with *error) when the item has no closing brace.
bool scan_brace_item(std::string_view text, std::size_t open, BraceItem* item, BraceError* error = nullptr);

// Type suffixes of arguments: ":VALUE" (or a prefix of it such as ":V") and ":STRING" (":S",
// ":str" ...), in either case.
enum class ArgSuffix : uint8_t { None = 0, Value = 1, String = 2 };

struct MacroArg {
  std::string text;                  // unquoted unless kept (see split_macro_args)
  ArgSuffix suffix = ArgSuffix::None;
};

constexpr int kMaxMacroArgs = 8;

// Splits an argument text: double quotes toggle a quoted state; outside quotes, parentheses
// nest and, at depth 0, a semicolon or `separator` ends an argument. At most 8 arguments
// are taken (text after the eighth is ignored); an empty text has none. Each argument loses
// a trailing type suffix (recorded), then its quoting: an argument that starts and ends with
// a double quote loses both, and doubled quotes inside become one — except the argument
// with index `keep_quoted` (LET's value), which keeps its quotes. Returns the count.
int split_macro_args(std::string_view text, char separator, MacroArg* out, int keep_quoted = -1);

// The type suffix at the end of an argument (the text from its last colon), and the
// argument without it.
ArgSuffix take_arg_suffix(std::string* text);
// Quoting removed as split_macro_args does it.
std::string unquote_macro_text(std::string_view text);

}  // namespace quire
