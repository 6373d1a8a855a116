// Formatting messages with arguments, and showing them on the panel, at a position or in a box.
#include <gtest/gtest.h>

#include "resource/resource_fixture.h"
#include "screen/window.h"
#include "view/message_show.h"

namespace quire::resource_test {
namespace {

TEST(MessageFormat, ConversionsTakeOnlyMatchingArguments) {
  struct Case { const char* format; std::vector<MessageArg> args; std::string out; } cases[] = {
      {"%d cells", {42LL}, "42 cells"},
      {"%5d|%-4d|%03d", {7LL, 8LL, 9LL}, "    7|8   |009"},
      {"%ld %u %x", {-3LL, 5LL, 255LL}, "-3 5 ff"},
      {"%s and %s", {std::string("A1"), std::string("B2")}, "A1 and B2"},
      {"[%-6s]", {std::string("ab")}, "[ab    ]"},
      {"%.2f%%", {12.345}, "12.35%"},
      {"%c!", {65LL}, "A!"},
      {"%d", {2.9}, "2"},                               // a double where an integer is wanted
      {"%s", {12LL}, "12"},
      {"%d %d", {1LL}, "1 "},                           // a missing argument shows nothing
      {"%d", {std::string("text")}, ""},                // a text cannot be a number
      {"%n%p%*d", {1LL, 2LL, 3LL}, "d"},                // unknown conversions show nothing
      {"%999999d", {1LL}, std::string(98, ' ') + "1"},  // widths stop at two digits
      {"100%", {}, "100"},                              // a lone % at the end
      {"no conversions", {1LL}, "no conversions"},
  };
  for (const Case& c : cases) {
    std::string got;
    switch (c.args.size()) {
      case 0: got = format_message(c.format, {}); break;
      case 1: got = format_message(c.format, {c.args[0]}); break;
      case 2: got = format_message(c.format, {c.args[0], c.args[1]}); break;
      default: got = format_message(c.format, {c.args[0], c.args[1], c.args[2]}); break;
    }
    EXPECT_EQ(got, c.out) << c.format;
  }
}

class MessageShowTest : public ResourceTest {};

TEST_F(MessageShowTest, ShowsAtAPositionOnThePanelOrInABox) {
  set_message_source([](int n) -> std::optional<std::string> {
    if (n == 500) return std::string("Row %d of %s");
    return std::nullopt;
  });
  auto text_at = [](int row, int col, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(text_screen_get(row - 1, col - 1 + i) & 0xFF));
    return out;
  };
  MessagePlacement at;
  at.row = 5;
  at.column = 10;
  at.attribute = 0x4E;
  EXPECT_EQ(message_show(500, {3LL, std::string("LOAN")}, at), "Row 3 of LOAN");
  EXPECT_EQ(text_at(5, 10, 13), "Row 3 of LOAN");
  EXPECT_EQ(text_screen_get(4, 9) >> 8, 0x4E);

  message_show(500, {1LL, std::string("X")});  // the panel's message line, no wait
  EXPECT_EQ(text_at(1, 1, 11), "Row 1 of X ");

  int slot = 0;
  MessagePlacement box;
  box.boxed = true;
  box.box_slot = &slot;
  message_show(500, {2LL, std::string("BOX")}, box);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(window_count(), 1);
  EXPECT_EQ(text_at(kMessageBoxRow + 2, (80 - 12) / 2 + 2, 12), "Row 2 of BOX");
  window_close(slot);
  box.wait = true;  // waits (no key in a unit test) and closes the box again
  message_show(500, {2LL, std::string("BOX")}, box);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(window_count(), 0);
  window_reset();
}

}  // namespace
}  // namespace quire::resource_test
