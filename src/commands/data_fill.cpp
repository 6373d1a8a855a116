// Data fill and frequency distribution: the questions, the fill of a range with a sequence,
// the counting by bins, commands 3003 and 3024.
#include "commands/data_fill.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/data_ranges.h"
#include "core/commands.h"
#include "files/messages.h"
#include "files/resource.h"
#include "entry/cell_entry.h"
#include "formula/evaluator.h"
#include "format/format_state.h"
#include "formula/parser.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/dispatch.h"

namespace quire {
namespace {

namespace sf = state_field;

// Asks the questions of data fill and frequency distribution, keeps the answers in the loaded
// state block and writes the results into cells. The command functions do the asking and the
// screen work, while fill_cells and frequency_distribution do the cell work and hand back a
// refusal code. Numbers go through number_refusal and store_entry_value, so a protected cell is
// reported instead of overwritten. A fill carries on past a refused cell; a distribution stops
// when a count cell is refused.
constexpr int kStay = 2;
constexpr int kMsgFillRange = 190;
constexpr int kMsgStart = 191;
constexpr int kMsgStep = 192;
constexpr int kMsgStop = 193;
constexpr int kMsgValues = 235;
constexpr int kMsgBins = 236;
constexpr double kStopTolerance = 1e-9;   // of the step: a value this near the stop is the stop
constexpr int kAnswerLength = 80;

// 0 when the cell takes a number, else the refusal's message.
int number_refusal(int col, int row) {
  if (const int refusal = entry_protection_check(col, row)) return refusal;
  return entry_store_refusal(col, row, false);
}

EntryValue number_value(double v) {
  EntryValue e;
  e.kind = EntryValue::Number;
  e.number = v;
  return e;
}

EntryValue count_value(int32_t n) {
  EntryValue e;
  e.kind = EntryValue::Integer;
  e.integer = n;
  return e;
}

// The number as the answer line offers it, with the decimal character of the settings.
std::string number_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = format_settings().decimal;
  return text;
}

// A number question offering the field's value: the answer is a number or a formula,
// evaluated once; one that gives no number beeps and is asked again. False on Esc.
bool ask_number(int message, const LayoutField& field) {
  // Set once, outside the loop, so a rejected answer does not bring the field's old value back
  // into the line.
  std::string text = number_text(field_number(loaded_state_block(), field));
  for (;;) {
    if (!prompt_line(message_text(message), &text, kAnswerLength)) return false;
    if (compile_expression(text).error == 0) {
      EvalState& s = eval_state();
      // The evaluator leaves its result one level above where it started. The value is copied out
      // and the level put back, so repeated questions do not pile results on the stack.
      const int level = s.level;
      evaluate_scratch();
      const StackValue v = s.stack[s.level];
      s.level = level;
      double number = 0;
      bool ok = true;
      if (is_int_type(v.type)) number = v.i;
      else if (is_num_type(v.type)) number = v.d;
      else ok = false;
      // Infinite and NaN results are turned down like text: the field keeps its old value and the
      // question is asked again.
      if (ok && std::isfinite(number)) {
        field_set_number(loaded_state_block(), field, number);
        return true;
      }
    }
    beep();
  }
}

int fill_command() {
  CellRange range;
  int question = 0;
  // Esc steps back one question, so Esc at the stop value asks for the step again. Esc at the
  // range leaves the command, and answers already stored stay in the state block.
  while (question < 4) {
    bool answered = false;
    switch (question) {
      case 0:
        if (!ask_data_range(kMsgFillRange, sf::FillRange, &range)) return kStay;
        answered = true;
        break;
      case 1: answered = ask_number(kMsgStart, sf::FillStart); break;
      case 2: answered = ask_number(kMsgStep, sf::FillStep); break;
      default: answered = ask_number(kMsgStop, sf::FillStop); break;
    }
    question += answered ? 1 : -1;
  }
  const StateBlock& s = loaded_state_block();
  int refusal = 0;
  {
    // The inner block ends the wait indicator before a message is shown.
    WaitIndicator wait;
    refusal = fill_cells(range, field_number(s, sf::FillStart), field_number(s, sf::FillStep),
                         field_number(s, sf::FillStop));
  }
  show_data_message(refusal);
  data_command_done();
  return 0;
}

int distribution_command() {
  ViewState& v = view();
  const int saved_col = v.pointer_col, saved_row = v.pointer_row;
  CellRange values, bins;
  if (!ask_data_range(kMsgValues, sf::DistributionValues, &values)) return kStay;
  int code = 0;
  // Esc at the bins leaves code at 0 and still passes through the pointer restore and the closing
  // steps below.
  if (ask_data_range(kMsgBins, sf::DistributionBins, &bins)) {
    WaitIndicator wait;
    code = frequency_distribution(values, bins);
  }
  if (code < 0) beep();
  show_data_message(code);
  v.pointer_col = saved_col;
  v.pointer_row = saved_row;
  ensure_pointer_visible();
  data_command_done();
  return 0;
}

}  // namespace

int fill_cells(const CellRange& range, double start, double step, double stop) {
  const CellRange r = range.normalised();
  // Taken from the size of the step, so it suits small and large sequences alike; a step of 0
  // gives a tolerance of 0.
  const double tolerance = std::fabs(step) * kStopTolerance;
  int first_refusal = 0;
  long entered = 0;
  for (int c = r.col1; c <= r.col2; ++c) {
    for (int row = r.row1; row <= r.row2; ++row) {
      // Multiplied out rather than summed, so rounding errors do not build up. Beyond the stop,
      // entered no longer grows, so the remaining cells are erased too: start 1, step 1, stop 3
      // over five cells gives 1, 2, 3 and two erased cells.
      double value = start + static_cast<double>(entered) * step;
      const bool beyond = (step > 0 && value > stop + tolerance) || (step < 0 && value < stop - tolerance);
      int refusal = 0;
      if (beyond) {
        refusal = erase_refusal(c, row, c, row);
        if (refusal == 0) erase_cells(c, row, c, row, false);
      } else {
        // With start 0, step 0.1 and stop 0.3 the fourth value comes out slightly above 0.3; it
        // lies within the tolerance and is stored as 0.3 itself.
        if (step != 0 && std::fabs(value - stop) <= tolerance) value = stop;
        refusal = number_refusal(c, row);
        if (refusal == 0) refusal = store_entry_value(c, row, number_value(value));
        // Counted even when the store was refused: a protected cell uses up its value and the next
        // cell does not take it over.
        ++entered;
      }
      if (first_refusal == 0) first_refusal = refusal;
    }
  }
  return first_refusal;
}

int frequency_distribution(const CellRange& values, const CellRange& bins) {
  const CellRange b = bins.normalised();
  const int bin_col = b.col1, count_col = b.col1 + 1;
  const CellStoreState& limits = cell_store_state();
  // The counts need a column to the right of the bins; -1 tells the caller there is none, and
  // nothing has been written yet.
  if (count_col > limits.column_limit) return -1;
  const int count_last = std::min<int>(b.row2 + 1, limits.row_limit);

  // The counts start at 0, from the first bin row to the row below the bin range.
  for (int row = b.row1; row <= count_last; ++row) {
    if (const int refusal = number_refusal(count_col, row)) return refusal;
    store_entry_value(count_col, row, count_value(0));
  }

  // The bins: down to the row before the first text or ERR cell.
  struct Bin {
    bool usable = true;   // NA bins are passed over
    double value = 0;     // missing and empty bins are 0
  };
  std::vector<Bin> bin_cells;
  for (int row = b.row1; row <= b.row2; ++row) {
    Bin bin;
    if (cell_find(bin_col, row)) {
      const uint16_t f = current_cell().flags;
      const uint16_t state = f & kFlagStateMask;
      if (state == kFlagErr || (state == 0 && (f & kFlagText))) break;
      if (state == kFlagNa) bin.usable = false;
      else if (state == 0) bin.value = cell_value_as_double();
    }
    // An NA bin is kept as an unusable entry, so that index i still means row b.row1 + i.
    bin_cells.push_back(bin);
  }
  const int last_bin_row = b.row1 + static_cast<int>(bin_cells.size()) - 1;

  // One slot for each bin row and one for the row below. Bin rows 1 to 3 give four slots, the last
  // being row 4, which exists here even when the sheet ends at row 3.
  std::vector<int32_t> counts(static_cast<size_t>(b.row2 + 2 - b.row1), 0);
  auto count_at = [&](int row) { ++counts[static_cast<size_t>(row - b.row1)]; };
  RangeCursor cursor;
  range_first(&cursor, values.normalised());
  int c = 0, row = 0;
  while (range_next(&cursor, &c, &row)) {
    const uint16_t f = current_cell().flags;
    const uint16_t state = f & kFlagStateMask;
    if (state == kFlagEmpty || (state == 0 && (f & kFlagText))) continue;
    if (state == kFlagNa) {
      count_at(b.row1);
      continue;
    }
    if (state == kFlagErr) {
      count_at(b.row2 + 1);
      continue;
    }
    const double v = cell_value_as_double();
    // Starts as the row below the last bin read. Bins 10, 20, 30 in rows 1 to 3 send 15 to row 2
    // and 35 to row 4. If the first bin cell is text there are no bins, and the target is the
    // first row.
    int target = last_bin_row + 1;
    for (size_t i = 0; i < bin_cells.size(); ++i) {
      // The first bin that is large enough wins, in sheet order; the bins are not sorted.
      if (bin_cells[i].usable && bin_cells[i].value >= v) {
        target = b.row1 + static_cast<int>(i);
        break;
      }
    }
    count_at(target);
  }
  for (int r = b.row1; r <= count_last; ++r) {
    const int32_t n = counts[static_cast<size_t>(r - b.row1)];
    // Zeros are already in place from the first pass, so only rows that counted something are
    // written again.
    if (n > 0) store_entry_value(count_col, r, count_value(n));
  }
  return 0;
}

int data_fill_command(int number) {
  if (number == cmd::data_fill) return fill_command();
  if (number == cmd::data_distribution) return distribution_command();
  return 0;
}

void register_data_fill() {
  register_command(cmd::data_fill, data_fill_command);
  register_command(cmd::data_distribution, data_fill_command);
}

}  // namespace quire
