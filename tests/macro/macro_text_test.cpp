// The syntax of macro text: brace items and argument lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/macro_text.h"

namespace quire {
namespace {

// One row of the scanner table: the text, whether the scan succeeds, and the fields expected from
// it. When ok is false only error is compared, so kind, args and end in such a row are fillers.
struct BraceCase {
  std::string text;
  bool ok;
  BraceItem::Kind kind;
  std::string keyword;  // Spelled
  // The two code bytes are stored low byte first: \xE0\x01 gives 0x01E0, which is 480.
  int code;             // Compiled
  std::string args;
  // Index of the closing brace itself, not the position after it: in "{DOWN 3}x" the brace is
  // character 7.
  std::size_t end;
  // Stays last with a default, so rows that succeed can leave it out.
  BraceError error = BraceError::None;
};

TEST(MacroText, BraceItems) {
  const BraceCase cases[] = {
      {"{DOWN 3}x", true, BraceItem::Spelled, "DOWN", 0, "3", 7},
      {"{down}", true, BraceItem::Spelled, "DOWN", 0, "", 5},
      {"{}", true, BraceItem::Empty, "", 0, "", 1},
      {"{}}", true, BraceItem::CloseBrace, "", 0, "", 2},
      {"{;a note, with } }", true, BraceItem::Comment, "", 0, "", 15},
      {"{?}", true, BraceItem::Pause, "", 0, "", 2},
      {"{~}", true, BraceItem::Tilde, "", 0, "", 2},
      {"{{}", true, BraceItem::OpenBrace, "", 0, "", 2},
      {"{? x}", true, BraceItem::Spelled, "?", 0, "x", 4},  // no pause: a call of "?"
      {"{LET A1,\"a}b\"}~", true, BraceItem::Spelled, "LET", 0, "A1,\"a}b\"", 13},
      {"{LET A1,\"a}", false, BraceItem::Empty, "", 0, "", 0, BraceError::OpenQuote},
      {"{LET A1,1", false, BraceItem::Empty, "", 0, "", 0, BraceError::MissingBrace},
      {"{GOTO", false, BraceItem::Empty, "", 0, "", 0, BraceError::MissingBrace},
      {"{", false, BraceItem::Empty, "", 0, "", 0, BraceError::MissingBrace},
      {std::string("{\x02\xE0\x01 3}", 7), true, BraceItem::Compiled, "", 480, "3", 6},
      // A code byte that reads as "}" or a blank belongs to the code.
      {std::string("{\x01\x7D\x20}", 5), true, BraceItem::Compiled, "", 0x207D, "", 4},
      {std::string("{\x01\x10", 3), false, BraceItem::Empty, "", 0, "", 0, BraceError::MissingBrace},
      {std::string("{\x01\x10\x01x}", 6), false, BraceItem::Empty, "", 0, "", 0, BraceError::MissingBrace},
  };
  for (const BraceCase& c : cases) {
    BraceItem item;
    BraceError error = BraceError::None;
    // A wrong outcome ends the test here, so the item is not examined after a scan that should
    // have succeeded but did not.
    ASSERT_EQ(scan_brace_item(c.text, 0, &item, &error), c.ok) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(item.kind, c.kind) << c.text;
    EXPECT_EQ(item.keyword, c.keyword) << c.text;
    // The code is compared for compiled items only; the 0 in the other rows is not checked.
    if (c.kind == BraceItem::Compiled) {
      EXPECT_EQ(item.code, c.code) << c.text;
    }
    EXPECT_EQ(std::string(item.args), c.args) << c.text;
    EXPECT_EQ(item.end, c.end) << c.text;
  }
  BraceItem item;
  // The byte after the brace decides: with the same code 480, a leading 2 marks the item as
  // repeatable and a leading 1 does not.
  ASSERT_TRUE(scan_brace_item(std::string("{\x02\xE0\x01}", 5), 0, &item));
  EXPECT_TRUE(item.repeatable);
  ASSERT_TRUE(scan_brace_item(std::string("{\x01\xE0\x01}", 5), 0, &item));
  EXPECT_FALSE(item.repeatable);
}

struct SplitCase {
  std::string text;
  char separator;
  // Zero-based index of the argument that keeps its quotes, or -1 for none: with 1, A1,"x" gives
  // "x" with the quotes still on.
  int keep_quoted;
  // Expected text and suffix. A recognized suffix is cut from the text (a:V gives a), an unknown
  // one stays in it (e:x).
  std::vector<std::pair<std::string, ArgSuffix>> args;
};

TEST(MacroText, ArgumentLists) {
  using S = ArgSuffix;
  // A semicolon separates whatever the separator is, while a comma is plain text when the
  // separator is a point: 1,5;2.5 gives 1,5 then 2 then 5. Of ten arguments the first eight are
  // returned.
  const SplitCase cases[] = {
      {"", ',', -1, {}},
      {"a,b", ',', -1, {{"a", S::None}, {"b", S::None}}},
      {"a;b", ',', -1, {{"a", S::None}, {"b", S::None}}},
      {"a,", ',', -1, {{"a", S::None}, {"", S::None}}},
      {"@SUM(A1,B1),c", ',', -1, {{"@SUM(A1,B1)", S::None}, {"c", S::None}}},
      {")a,(b,c", ',', -1, {{")a", S::None}, {"(b,c", S::None}}},  // the depth never goes below 0
      {"\"x,y\",z", ',', -1, {{"x,y", S::None}, {"z", S::None}}},
      {"\"say \"\"hi\"\"\"", ',', -1, {{"say \"hi\"", S::None}}},
      {"a\"b\"", ',', -1, {{"a\"b\"", S::None}}},  // quoting only around the whole argument
      {"a:V,b:str,c:VALUE,d:s,e:x,f:,g:valuex", ',', -1,
       {{"a", S::Value}, {"b", S::String}, {"c", S::Value}, {"d", S::String}, {"e:x", S::None}, {"f:", S::None},
        {"g:valuex", S::None}}},
      {"\"a\":string", ',', -1, {{"a", S::String}}},
      {"A1,\"x\"", ',', 1, {{"A1", S::None}, {"\"x\"", S::None}}},
      {"1,5;2.5", '.', -1, {{"1,5", S::None}, {"2", S::None}, {"5", S::None}}},
      {"1,2,3,4,5,6,7,8,9,10", ',', -1,
       {{"1", S::None}, {"2", S::None}, {"3", S::None}, {"4", S::None}, {"5", S::None}, {"6", S::None},
        {"7", S::None}, {"8", S::None}}},
  };
  for (const SplitCase& c : cases) {
    MacroArg out[kMaxMacroArgs];
    const int n = split_macro_args(c.text, c.separator, out, c.keep_quoted);
    // Must stop the test on a mismatch, because the loop below indexes the expected list by n.
    ASSERT_EQ(n, static_cast<int>(c.args.size())) << c.text;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].text, c.args[static_cast<std::size_t>(i)].first) << c.text << " #" << i;
      EXPECT_EQ(out[i].suffix, c.args[static_cast<std::size_t>(i)].second) << c.text << " #" << i;
    }
  }
}

}  // namespace
}  // namespace quire
