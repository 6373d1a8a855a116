// Snapshot text of the emulated screen.
#include "platform/snapshot.h"

#include "platform/cp437.h"

namespace quire {

std::string snapshot_header(int number, const TextScreen& s, int beeps, std::string_view mode, int graph) {
  // The cursor also counts as hidden when its position lies outside the grid, so the 1-based row
  // and column printed below are within the screen.
  const bool hidden = (s.cursor_shape & 0x2000) != 0 || s.cursor_row < 0 || s.cursor_row >= s.rows ||
                      s.cursor_column < 0 || s.cursor_column >= kScreenColumns;
  std::string h = "--- screen " + std::to_string(number) + ": " + std::to_string(s.rows) + "x" +
                  std::to_string(kScreenColumns) + " beeps=" + std::to_string(beeps) + " cursor=";
  h += hidden ? std::string("hidden")
              : std::to_string(s.cursor_row + 1) + "," + std::to_string(s.cursor_column + 1);
  if (graph > 0) h += " graph=" + std::to_string(graph);
  h += " mode=";
  h += mode;
  h += " ---";
  return h;
}

std::string snapshot_text(int number, const TextScreen& s, int beeps, std::string_view mode,
                          bool attrs, int graph) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Bounds the loops below: a row count outside 1 to kMaxScreenRows gives a body of 25 rows. The
  // header is built from s.rows itself and keeps the number it finds there.
  const int rows = (s.rows > 0 && s.rows <= kMaxScreenRows) ? s.rows : 25;
  std::string out = snapshot_header(number, s, beeps, mode, graph);
  out += '\n';
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c)
      utf8_append(out, cp437_to_unicode(s.cells[r * kScreenColumns + c] & 0xFF));
    out += '\n';
  }
  if (attrs) {
    out += "--- attrs ---\n";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) {
        // The high byte of a cell is its attribute, printed high digit first: a cell of 0x1F41
        // appears as "A" in the text part and as "1F" here.
        const int a = s.cells[r * kScreenColumns + c] >> 8;
        out += kHex[a >> 4];
        out += kHex[a & 15];
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace quire
