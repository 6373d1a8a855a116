// The data commands of macros that work on cells: PUT, CONTENTS, BLANK, RECALC, RECALCCOL,
// APPENDBELOW, APPENDRIGHT, and the main program's command 1048, the erase of a range.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/data_ranges.h"
#include "commands/range_copy.h"
#include "files/graph_record.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "formula/evaluator.h"
#include "format/format_cell.h"
#include "format/format_state.h"
#include "formula/recalc.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "output/graph_names.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kBlank = 284, kContents = 285, kPut = 287, kRecalc = 288, kRecalcCol = 289;
constexpr int kAppendBelow = 989, kAppendRight = 990;
constexpr int kEnterRange = 201;
constexpr int kMaxIterations = 1000;

// PUT range, column, row, value[:type]: the value goes to the cell at the offsets, which must
// lie inside the range. The value keeps its quotes, as LET's does.
R put(const MacroCommand& c) {
  MacroArg args[kMaxMacroArgs];
  const int argc = split_args(c.arg_text, args, 3);
  if (argc != 4) return R::Failed;
  int32_t row = 0, col = 0;
  if (!arg_number(args[2], &row) || !arg_number(args[1], &col)) return R::Failed;
  CellRange r;
  if (!arg_location(args[0], &r)) return R::Failed;
  if (col < 0 || row < 0 || col > r.col2 - r.col1 || row > r.row2 - r.row1) return R::Failed;
  return store_let_value(r.col1 + col, r.row1 + row, args[3]) ? R::Done : R::Failed;
}

// The text the current window shows for a cell in a column `width` wide.
std::string displayed_text(int col, int row, int width) {
  const bool found = cell_find(col, row);
  const uint16_t flags = found ? current_cell().flags : 0;
  std::string text;
  CellValue v;
  if (found && (flags & kFlagText)) {
    text = cell_text();
    v.text = text;
  } else if (found && (flags & kFlagLong)) {
    v.long_value = static_cast<int32_t>(cell_value_as_double());
  } else if (found) {
    v.number = cell_value_as_double();
  }
  const ViewState& view_state = view();
  const CellFormatDescriptor d =
      prepare_cell_format(found, flags, view_state.win[static_cast<std::size_t>(view_state.current)].default_format);
  return format_cell_for_display(d, v, width, format_settings());
}

// CONTENTS target, source [, width [, format]]: the source as the worksheet shows it in a
// column of the width (0: the source column's width), cut to the width (a text longer than its
// column comes whole from the display format), as a label. The format is accepted and ignored.
R contents(const MacroCommand& c) {
  if (c.argc < 2 || c.argc > 4) return R::Failed;
  int32_t width = 0;
  if (c.argc >= 3) {
    if (!arg_number(c.args[2], &width)) return R::Failed;
    width = std::max(width, 0);
  }
  CellRange source, target;
  if (!arg_location(c.args[1], &source)) return R::Failed;
  if (!arg_location(c.args[0], &target)) return R::NotFound;
  if (width == 0) width = column_width(view().current, source.col1);
  width = std::min(width, static_cast<int32_t>(kMaxString));
  std::string text = displayed_text(source.col1, source.row1, width);
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
  return store_label(target.col1, target.row1, default_label(text)) ? R::Done : R::Failed;
}

// BLANK loc: the erase of the range without the protection test (a macro's stores are the
// application's own logic).
R blank(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  erase_cells(r.col1, r.row1, r.col2, r.row2, false);
  mark_worksheet_for_recalculation();
  return R::Done;
}

// The formula cells of a range, row by row (by_rows) or column by column.
std::vector<std::pair<int, int>> formula_cells(const CellRange& r, bool by_rows) {
  std::vector<std::pair<int, int>> cells;  // (column, row)
  RangeCursor cursor;
  range_first(&cursor, r);
  int col = 0, row = 0;
  while (range_next(&cursor, &col, &row))
    if ((current_cell().flags & kFlagFormula) && row >= r.row1) cells.emplace_back(col, row);
  // The cursor walks column by column, rows ascending.
  if (by_rows)
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return cells;
}

// RECALC and RECALCCOL range [, condition [, n]]: the range's formulas in their own order,
// repeated while the condition is 0 and fewer than n passes ran.
R recalc_range(const MacroCommand& c) {
  if (c.argc < 1 || c.argc > 3) return R::Failed;
  if (c.argc >= 2 && c.args[1].text.empty()) return R::Failed;
  int32_t limit = 1;
  if (c.argc == 3 && !arg_number(c.args[2], &limit)) limit = 1;
  limit = std::clamp<int32_t>(limit, 1, kMaxIterations);
  CellRange r;
  if (!arg_location(c.args[0], &r)) return R::NotFound;
  const std::vector<std::pair<int, int>> cells = formula_cells(r, c.code == kRecalc);
  const int saved_mode = current_mode();
  set_mode(kModeWait);
  for (int pass = 1;; ++pass) {
    for (const auto& [col, row] : cells) evaluate_from(col, row);
    if (c.argc < 2 || pass >= limit) break;
    bool again = false;
    if (macro_evaluate(c.args[1].text)) {
      EvalState& s = eval_state();
      const StackValue t = truth_of(s.stack[s.level]);
      pop_value();
      again = t.type == kShort && t.i == 0;
    }
    if (!again || macro_break_waiting()) break;
  }
  set_mode(saved_mode);
  request_full_redraw();
  return R::Done;
}

// ---- APPENDBELOW, APPENDRIGHT ----------------------------------------------------------------

// A stored range grows with an append: one that ends in the row (column) just before the new
// area and shares a column (row) with it ends where the area ends.
struct Growth {
  bool below = true;
  CellRange area;  // the new area
  bool apply(int* col1, int* row1, int* col2, int* row2) const {
    const CellRange r = CellRange{*col1, *row1, *col2, *row2}.normalised();
    if (r.col1 < 1 || r.row1 < 1) return false;
    if (below) {
      if (r.row2 != area.row1 - 1 || r.col2 < area.col1 || r.col1 > area.col2) return false;
      *col1 = r.col1, *row1 = r.row1, *col2 = r.col2, *row2 = area.row2;
    } else {
      if (r.col2 != area.col1 - 1 || r.row2 < area.row1 || r.row1 > area.row2) return false;
      *col1 = r.col1, *row1 = r.row1, *col2 = area.col2, *row2 = r.row2;
    }
    return true;
  }
  bool apply(CellRange* r) const { return apply(&r->col1, &r->row1, &r->col2, &r->row2); }
};

// The ranges of a graph settings record: the X range, the data and the data-label ranges.
bool grow_graph_record(const Growth& g, std::span<uint8_t> record) {
  bool changed = false;
  for (int slot = 0; slot < kGraphRangeSlots; ++slot) {
    GraphRange r = graph_range(record, slot);
    if (r.empty() || !g.apply(&r.col1, &r.row1, &r.col2, &r.row2)) continue;
    set_graph_range(record, slot, r);
    changed = true;
  }
  return changed;
}

// The ranges the data commands remember in the worksheet state block.
constexpr const LayoutField* kCommandRanges[] = {
    &state_field::SortRange,       &state_field::FillRange,          &state_field::DistributionValues,
    &state_field::DistributionBins, &state_field::QueryInput,        &state_field::QueryCriteria,
    &state_field::QueryOutput,     &state_field::MatrixInvertSource, &state_field::MatrixFactor1,
    &state_field::MatrixFactor2,   &state_field::RegressionX,        &state_field::RegressionY,
    &state_field::ParseInput,
};

void grow_stored_ranges(const Growth& g) {
  for (int row = 1; row <= cell_store_state().name_count; ++row) {
    std::string name;
    CellRange r;
    if (name_at(row, &name, &r) && g.apply(&r)) name_define(name, r);
  }
  grow_graph_record(g, current_graph());
  for (const std::string& name : named_graph_names()) {
    std::optional<GraphRecord> record = named_graph(name);
    if (record && grow_graph_record(g, *record)) save_named_graph(name, *record);
  }
  for (const LayoutField* field : kCommandRanges) {
    CellRange r;
    if (data_range(*field, &r) && g.apply(&r)) set_data_range(*field, &r);
  }
}

// A cell without value: no record, or an empty one that is no formula.
bool is_blank(int col, int row) {
  if (!cell_find(col, row)) return true;
  const uint16_t flags = current_cell().flags;
  return (flags & kFlagStateMask) == kFlagEmpty && !(flags & (kFlagFormula | kFlagText));
}

R append(const MacroCommand& c) {
  if (c.argc != 2) return R::Failed;
  CellRange source, target;
  if (!arg_location(c.args[1], &source) || !arg_location(c.args[0], &target)) return R::Failed;
  Growth g;
  g.below = c.code == kAppendBelow;
  const int height = source.row2 - source.row1 + 1, width = source.col2 - source.col1 + 1;
  g.area = g.below ? CellRange{target.col1, target.row2 + 1, target.col2, target.row2 + height}
                   : CellRange{target.col2 + 1, target.row1, target.col2 + width, target.row2};
  const CellStoreState& limits = cell_store_state();
  if (g.area.col2 > limits.column_limit || g.area.row2 > limits.row_limit) return R::Failed;
  for (int col = g.area.col1; col <= g.area.col2; ++col)
    for (int row = g.area.row1; row <= g.area.row2; ++row)
      if (!is_blank(col, row)) return R::Failed;
  // The source cells that fit the area (the target's columns, or rows), from its corner.
  CellRange copied = source;
  copied.col2 = std::min(copied.col2, copied.col1 + (g.area.col2 - g.area.col1));
  copied.row2 = std::min(copied.row2, copied.row1 + (g.area.row2 - g.area.row1));
  if (const int refusal = copy_range(copied, CellRange{g.area.col1, g.area.row1, g.area.col1, g.area.row1})) {
    show_message_and_wait(refusal);  // the ONERROR trap takes it, or it ends the macros
    return R::Failed;
  }
  grow_stored_ranges(g);
  mark_worksheet_for_recalculation();
  return R::Done;
}

}  // namespace

int erase_range_command(int) {
  ViewRange r;
  if (!prompt_range(kEnterRange, &r)) return 2;
  if (erase_range(r.col1, r.row1, r.col2, r.row2)) {
    request_full_redraw();
    recalculate_if_automatic();
  }
  return 0;
}

void register_data_macro_commands() {
  register_macro_command(kPut, put, kMacroUnsplit | kMacroInFunction);
  register_macro_command(kContents, contents);
  register_macro_command(kBlank, blank);
  register_macro_command(kRecalc, recalc_range);
  register_macro_command(kRecalcCol, recalc_range);
  register_macro_command(kAppendBelow, append);
  register_macro_command(kAppendRight, append);
}

}  // namespace quire
