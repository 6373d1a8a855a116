// Texts written over a picture in block symbols: where each lands on the cell grid, how
// texts that would meet are moved apart, and what is cut at the screen's edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_image.h"

namespace quire {
namespace {

// The characters the escapes put on a screen of rows × columns (cursor moves and colours
// followed; the texts here are plain ASCII).
std::vector<std::string> screen_of(const std::string& escapes, int rows, int columns) {
  std::vector<std::string> screen(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), ' '));
  int row = 0, column = 0;
  for (std::size_t i = 0; i < escapes.size();) {
    if (escapes[i] == '\x1b' && i + 1 < escapes.size() && escapes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < escapes.size() && !std::isalpha(static_cast<unsigned char>(escapes[end]))) ++end;
      if (end < escapes.size() && escapes[end] == 'H') {
        const std::string args = escapes.substr(i + 2, end - i - 2);
        row = std::stoi(args.substr(0, args.find(';'))) - 1;
        column = std::stoi(args.substr(args.find(';') + 1)) - 1;
      }
      i = end + 1;
      continue;
    }
    EXPECT_TRUE(row >= 0 && row < rows && column >= 0 && column < columns) << "written outside at " << row << "," << column;
    if (row >= 0 && row < rows && column >= 0 && column < columns)
      screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = escapes[i];
    ++column;
    ++i;
  }
  return screen;
}

using A = CanvasText::Align;

TEST(TerminalImageTexts, TextsLandAtTheirAnchorsCells) {
  // 640 × 480 on 80 × 24 cells of 10 × 20 pixels: a box of 64 columns, 10 pixels a column
  // and 20 a row.
  int box_w = 0, box_h = 0;
  terminal_image_box(640, 480, 80, 24, 10, 20, &box_w, &box_h);
  EXPECT_EQ(box_w, 64);
  EXPECT_EQ(box_h, 24);
  struct Case {
    const char* what;
    CanvasText text;
    int row, column;  // where its first character lands
  } cases[] = {
      {"left end", {100, 40, "Left", 15, A::Left}, 2, 10},
      {"centred", {320, 8, "Title", 15, A::Centre}, 0, 30},
      {"right end", {95, 200, "$40", 15, A::Right}, 10, 7},
      {"left of the box starts at its edge", {-50, 100, "Edge", 15, A::Left}, 5, 0},
      {"running past the screen is cut", {780, 100, "Cut here", 15, A::Left}, 5, 78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto screen = screen_of(terminal_image_texts({c.text}, GraphicsMode::Vga16, 640, 480, 80, 24, 10, 20), 24, 80);
    const std::string shown = c.text.text.substr(0, static_cast<std::size_t>(80 - c.column));
    EXPECT_EQ(screen[static_cast<std::size_t>(c.row)].substr(static_cast<std::size_t>(c.column), shown.size()), shown);
  }
  // Upwards: a character a row, centred on the anchor's row, read from the bottom.
  const auto up = screen_of(terminal_image_texts({{20, 240, "Units", 15, A::Upwards}}, GraphicsMode::Vga16, 640, 480,
                                                 80, 24, 10, 20), 24, 80);
  std::string column;
  for (int row = 14; row >= 10; --row) column += up[static_cast<std::size_t>(row)][2];
  EXPECT_EQ(column, "Units");
  // Nothing to write, or no screen: no escapes.
  EXPECT_EQ(terminal_image_texts({}, GraphicsMode::Vga16, 640, 480, 80, 24), "");
  EXPECT_EQ(terminal_image_texts({{0, 0, "x", 15, A::Left}}, GraphicsMode::Vga16, 640, 480, 0, 0), "");
}

TEST(TerminalImageTexts, TextsThatWouldMeetMoveApart) {
  // An X label centred at column 7 and the bottom tick label ending there; legend entries
  // packed closer than their characters are wide.
  const std::vector<CanvasText> texts = {
      {75, 440, "3.0%", 15, A::Centre},   {65, 437, "$40", 15, A::Right},
      {200, 460, "5 years", 15, A::Left}, {260, 460, "10 years", 15, A::Left},
  };
  const auto screen = screen_of(terminal_image_texts(texts, GraphicsMode::Vga16, 640, 480, 80, 24, 10, 20), 24, 80);
  EXPECT_EQ(screen[22].substr(0, 12), " $40 3.0%   ");
  EXPECT_EQ(screen[23].substr(20, 16), "5 years 10 years");
}

}  // namespace
}  // namespace quire
