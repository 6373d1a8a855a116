// Snapshot text: header, rows of exactly 80 characters, the attribute block.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/snapshot.h"

namespace quire {
namespace {

// getline drops each line end, and the newline that closes the text adds no empty entry, so the
// size is the true number of lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "╔" takes three bytes but
// counts once, which gives the width in characters.
size_t code_points(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen is shared by all tests and AttributeBlock leaves it at 43 rows, so the row count
    // is set afresh.
    text_screen_reset(25);
    screen_ = &text_screen();
  }
  void put(int row, int column, const std::string& bytes, uint8_t attr) {
    for (size_t i = 0; i < bytes.size(); ++i)
      text_screen_put(row, column + static_cast<int>(i), static_cast<uint8_t>(bytes[i]), attr);
  }
  TextScreen* screen_ = nullptr;
};

TEST_F(Snapshot, HeaderAndRows) {
  put(0, 0, "A1: 12", 0x71);
  // Three single-byte line-drawing codes, which the snapshot must turn into the UTF-8 text "╔═╗".
  put(1, 0, "\xC9\xCD\xBB", 0x1F);
  put(2, 77, "end", 0x07);
  text_screen_put(3, 0, 0, 0x07);  // byte 0 shows as a blank
  text_screen_put(3, 1, 0xFA, 0x07);
  screen_->cursor_row = 3;
  screen_->cursor_column = 9;
  const std::string text = snapshot_text(3, *screen_, 2, "READY", false);
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "--- screen 3: 25x80 beeps=2 cursor=4,10 mode=READY ---");
  EXPECT_EQ(lines[1], "A1: 12" + std::string(74, ' '));  // trailing blanks kept
  EXPECT_EQ(lines[2], "╔═╗" + std::string(77, ' '));
  EXPECT_EQ(lines[3], std::string(77, ' ') + "end");
  EXPECT_EQ(lines[4], " ·" + std::string(78, ' '));
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(code_points(lines[i]), 80u) << i;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("--- attrs ---"), std::string::npos);
}

TEST_F(Snapshot, HiddenCursorForms) {
  screen_->cursor_shape = 0x2000;
  EXPECT_EQ(snapshot_header(1, *screen_, 0, "WAIT"), "--- screen 1: 25x80 beeps=0 cursor=hidden mode=WAIT ---");
  // Back to a visible shape, so that only the row can hide the cursor: 25 rows are numbered 0 to
  // 24.
  screen_->cursor_shape = 0x0607;
  screen_->cursor_row = 25;  // parked below the last row
  EXPECT_EQ(snapshot_header(1, *screen_, 0, ""), "--- screen 1: 25x80 beeps=0 cursor=hidden mode= ---");
}

TEST_F(Snapshot, AttributeBlock) {
  text_screen_reset(43);
  put(0, 0, "W", 0xCF);
  put(42, 79, "z", 0x1E);
  std::vector<std::string> lines = lines_of(snapshot_text(1, text_screen(), 0, "READY", true));
  ASSERT_EQ(lines.size(), 1u + 43 + 1 + 43);
  EXPECT_EQ(lines[0].substr(0, 24), "--- screen 1: 43x80 beep");
  // Index 0 is the header and 1 to 43 are the text rows, so the attribute block starts at 44.
  EXPECT_EQ(lines[44], "--- attrs ---");
  std::string first = "CF";
  for (int i = 0; i < 79; ++i) first += "07";
  EXPECT_EQ(lines[45], first);
  EXPECT_EQ(lines.back().size(), 160u);
  // Two digits a cell put column 78 at offset 156: the untouched 07, then 1E for the "z" in column
  // 79.
  EXPECT_EQ(lines.back().substr(156), "071E");  // upper-case hexadecimal
}

}  // namespace
}  // namespace quire
