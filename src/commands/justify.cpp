// Justify.
#include "commands/justify.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/range_cells.h"
#include "formula/recalc.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

constexpr int kMsgRange = 201;

bool protection_on() { return panel_settings().protection; }

// A text cell with attributes: a record holding a text that is not a label record.
bool is_attributed_text(uint16_t flags) { return is_text_cell(flags) && !is_label_record(flags); }

// A one-row range grows down to the row before the first existing cell of its column that
// is not a text cell with attributes (or is protected while protection is on); when there is
// none, it stays one row.
int extended_last_row(int col, int row) {
  ColumnCursor cursor;
  cell_seek(&cursor, col, row + 1);
  while (cell_next(&cursor)) {
    const CurrentCell& c = current_cell();
    if (!is_attributed_text(c.flags) || (protection_on() && (c.flags & kFlagProtected))) {
      const int stop = static_cast<int>(static_cast<int16_t>(c.record[2] | c.record[3] << 8));
      return std::max(row, stop - 1);
    }
  }
  return row;
}

// The line for a width out of the rest of the paragraph; *rest keeps what follows the break.
std::string next_line(std::string* rest, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (rest->size() <= w) {
    std::string all = std::move(*rest);
    rest->clear();
    return all;
  }
  std::size_t cut = rest->rfind(' ', w);
  if (cut == std::string::npos) cut = rest->find(' ', w);
  if (cut == std::string::npos) {
    std::string all = std::move(*rest);
    rest->clear();
    return all;
  }
  std::string line = rest->substr(0, cut);
  rest->erase(0, cut + 1);
  return line;
}

// Stores a line as a left-aligned text in the value-present state (other attributes stay).
void store_line(int col, int row, const std::string& line) {
  if (!cell_find(col, row)) return;
  AttributeTriple t = current_cell().attr;
  t.w[0] = static_cast<uint16_t>(t.w[0] & ~0x0070);
  if (!set_cell_attributes(col, row, t)) return;
  cell_set_flags(static_cast<uint16_t>(current_cell().flags & ~kFlagStateMask));
  cell_set_text(line.data(), static_cast<int>(line.size()));
  note_changed_cell(col, row);
}

}  // namespace

bool justify_range(const CellRange& range) {
  const CellRange r = range.normalised();
  const int col = r.col1;
  int width = 0;
  for (int c = r.col1; c <= r.col2; ++c)
    if (!is_column_hidden(c)) width += column_width(view().current, c);
  if (width < 1) return false;
  int last = r.row1 == r.row2 ? extended_last_row(col, r.row1) : r.row2;

  // The paragraph: the first row's text and, a blank apart, those of the rows below; each
  // cell whose text is taken is left with an empty text.
  // The first row's cell must take the first line; anything else is refused before a text
  // is taken (the rows would lose the texts taken from them).
  if (!cell_find(col, r.row1) || !is_attributed_text(current_cell().flags)) return false;
  std::string paragraph;
  for (int row = r.row1; row <= last; ++row) {
    const bool found = cell_find(col, row);
    const uint16_t flags = found ? current_cell().flags : 0;
    if (protection_on() && row > r.row1 && (!found || (flags & kFlagProtected) || !is_text_cell(flags))) {
      last = row - 1;
      break;
    }
    if (!found || !is_text_cell(flags)) continue;
    const std::string text = cell_text();
    if (!paragraph.empty() && !text.empty()) paragraph += ' ';
    paragraph += text;
    if (paragraph.size() > static_cast<std::size_t>(kMaxParagraph)) paragraph.resize(kMaxParagraph);
    cell_set_text("", 0);
    note_changed_cell(col, row);
  }

  // The lines, row by row; a row that cannot take one gives the rest to the row above.
  std::string rest = paragraph;
  std::vector<std::pair<int, std::string>> lines;
  bool fitted = true;
  for (int row = r.row1; row <= last && !rest.empty(); ++row) {
    const bool usable = cell_find(col, row) && is_attributed_text(current_cell().flags);
    if (!usable) {
      fitted = false;
      std::string& above = lines.back().second;  // the first row is always usable
      above += (above.empty() ? "" : " ") + rest;
      rest.clear();
      break;
    }
    if (row == last && rest.size() > static_cast<std::size_t>(width)) {
      fitted = false;
      lines.emplace_back(row, std::move(rest));
      rest.clear();
      break;
    }
    lines.emplace_back(row, next_line(&rest, width));
  }
  for (const auto& [row, line] : lines) store_line(col, row, line);
  if (!fitted) beep();
  return fitted;
}

int justify_command(int) {
  ViewRange r;
  if (!prompt_range(kMsgRange, &r)) return kCommandCancelled;
  justify_range(CellRange{r.col1, r.row1, r.col2, r.row2});
  recalculate_if_automatic();
  redraw_changed_cells();
  return kCommandDone;
}

}  // namespace quire
