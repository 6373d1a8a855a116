// Range names.
#include "commands/range_names.h"

#include <algorithm>

#include "commands/range_cells.h"
#include "ui/file_prompt.h"
#include "files/messages.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

// Carries out the range name commands on the name table in the cell store. range_name_command
// sends create, delete, reset and table to their own functions, and treats the remaining numbers
// as naming from labels after asking for a range. Typed names and label texts both pass through
// range_name_of, so they compare in one form, and both ways of defining a name end in
// define_range_name, which checks the limit. Names starting with "!" can be stored but are kept
// out of the lists.
constexpr int kMsgRange = 201;
constexpr int kMsgCreate = 202;
constexpr int kMsgDelete = 203;
constexpr int kMsgNoSuchName = 204;
constexpr int kMsgNoNames = 209;
constexpr int kMsgNameTable = 225;
constexpr int kErrTooManyNames = 8;   // message 357
constexpr int kTableColumn = 16;      // the name and the range each take 16 characters

bool listed(const std::string& name) { return !name.empty() && name[0] != '!'; }

// Widens but never cuts, so a longer text is kept whole and pushes the entry past its column.
std::string padded(std::string s, std::size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

// The names on the panel's third line while a name is asked for (new names may be typed).
void show_name_line() {
  std::string line;
  for (const std::string& n : listed_range_names()) {
    // The test leaves out the trailing blank: 70 characters plus a name of 10 pass and make 81,
    // and the resize below cuts the blank off. The first name that does not fit ends the line.
    if (line.size() + n.size() > 80) break;
    line += n + " ";
  }
  line.resize(80, ' ');
  write_text(3, 1, line, colour(kColourPanel));
}

// Asks for a name with the names shown; false for Esc or an empty answer.
bool ask_name(int message, std::string* name) {
  show_name_line();
  std::string text;
  const bool ok = prompt_line(message_text(message), &text, 40) && !text.empty();
  // Drawn again before the result is looked at, so the line of names is replaced after Esc as
  // well.
  draw_panel();
  if (!ok) return false;
  *name = range_name_of(text);
  return !name->empty();
}

int create_name() {
  std::string name;
  if (!ask_name(kMsgCreate, &name)) return kCommandCancelled;
  CellRange old;
  ViewRange r, offered;
  const bool exists = name_range(name, &old);
  if (exists) {
    old = old.normalised();
    // The corners are put in order first, so that the prompt can offer the name's present range
    // for editing.
    offered = ViewRange{old.col1, old.row1, old.col2, old.row2};
  }
  if (!prompt_range(kMsgRange, &r, exists ? &offered : nullptr)) return kCommandCancelled;
  define_range_name(name, CellRange{r.col1, r.row1, r.col2, r.row2});
  redraw_changed_cells();
  return kCommandDone;
}

int delete_name() {
  std::string name;
  if (!ask_name(kMsgDelete, &name)) return kCommandCancelled;
  if (!name_delete(name)) {
    start_message(kMsgNoSuchName);
    append_text(": " + name);
    acknowledge();
    return kCommandCancelled;
  }
  redraw_changed_cells();
  return kCommandDone;
}

int reset_names() {
  CellStoreState& cs = cell_store_state();
  // Names occupy rows 1 to name_count of the name column. With no names the block would run from
  // row 1 to row 0, hence the test.
  if (cs.name_count > 0) cells_delete(kNameColumn, 1, kNameColumn, cs.name_count);
  cs.name_count = 0;
  redraw_changed_cells();
  return kCommandDone;
}

int name_table() {
  const std::vector<std::string> entries = range_name_table();
  // The table is also empty when every stored name starts with "!".
  if (entries.empty()) {
    show_message_and_wait(kMsgNoNames);
    return kCommandCancelled;
  }
  show_list_box(message_text(kMsgNameTable), entries, 2 * kTableColumn);
  return kCommandDone;
}

}  // namespace

// Only a to z are raised; other characters stay as they are. "Gross margin 2019" becomes "GROSS
// MARGIN 20".
std::string range_name_of(const std::string& text) {
  std::string name = text.substr(0, kMaxRangeName);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return name;
}

void define_range_name(const std::string& name, const CellRange& range) {
  if (name.empty()) return;
  // The limit applies to new names only: with a full table, a name that is found can still be
  // given another range.
  if (cell_store_state().name_count >= kMaxRangeNames && name_find(name) <= 0) vm_fatal(kErrTooManyNames);
  name_define(name, range.normalised());
}

void name_from_labels(const CellRange& range, int number) {
  static constexpr int kDc[] = {1, 0, -1, 0};   // 5085 right, 5086 below, 5087 left, 5088 above
  static constexpr int kDr[] = {0, 1, 0, -1};
  // Index into the two step tables, clamped so that a number outside 5085 to 5088 cannot read past
  // them.
  const int k = std::clamp(number - 5085, 0, 3);
  const CellStoreState& cs = cell_store_state();
  for (const CellAddress& a : range_records(range)) {
    if (!cell_find(a.col, a.row) || !is_text_cell(current_cell().flags)) continue;
    const std::string name = range_name_of(cell_text());
    if (name.empty()) continue;
    // With 5087, k is 2 and the step is (-1, 0): a label in column 2, row 3 names the cell in
    // column 1, row 3. A label in column 1 would give column 0, which beeps, and the loop goes on
    // with the next cell.
    const int c = a.col + kDc[k], w = a.row + kDr[k];
    if (c < 1 || w < 1 || c > cs.column_limit || w > cs.row_limit) {
      beep();
      continue;
    }
    define_range_name(name, CellRange{c, w, c, w});
  }
}

std::vector<std::string> listed_range_names() {
  std::vector<std::string> out;
  for (int i = 1; i <= cell_store_state().name_count; ++i) {
    std::string name;
    CellRange r;
    // Table positions count from 1, and one that name_at cannot read is skipped without ending the
    // list.
    if (name_at(i, &name, &r) && listed(name)) out.push_back(name);
  }
  return out;
}

std::vector<std::string> range_name_table() {
  std::vector<std::string> out;
  for (int i = 1; i <= cell_store_state().name_count; ++i) {
    std::string name;
    CellRange r;
    if (!name_at(i, &name, &r) || !listed(name)) continue;
    r = r.normalised();
    out.push_back(padded(name, kTableColumn) + padded(format_range(r), kTableColumn));
  }
  return out;
}

int range_name_command(int number) {
  switch (number) {
    case 5083: return create_name();
    case 5084: return delete_name();
    case 5089: return reset_names();
    case 5090: return name_table();
    default: break;
  }
  ViewRange r;
  if (!prompt_range(kMsgRange, &r)) return kCommandCancelled;
  name_from_labels(CellRange{r.col1, r.row1, r.col2, r.row2}, number);
  redraw_changed_cells();
  return kCommandDone;
}

}  // namespace quire
