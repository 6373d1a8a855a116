// Cell values of exports and the stores of imports (see exchange_cells.h).
#include "output/exchange_cells.h"

#include "files/messages.h"
#include "view/message_show.h"
#include "storage/cell_store.h"

namespace quire {

// Carries values between worksheet cells and the exchange formats. An export reads through
// exchange_cell_value, which relies on cell_find having selected the cell that the later calls
// read, and which tests the error states before the number flags. An import gives its values to
// ExchangeStore::put, which converts them with entry_value_of and keeps the tally that
// report_left_out shows at the end.
ExchangeValue exchange_cell_value(int col, int row) {
  ExchangeValue v;
  if (!cell_find(col, row)) return v;
  const uint16_t flags = current_cell().flags;
  if ((flags & kFlagLabel) == kFlagLabel) return ExchangeValue::of_text(cell_text());
  switch (flags & kFlagStateMask) {
    case kFlagEmpty: return v;
    case kFlagErr: v.kind = ExchangeValue::Err; return v;
    case kFlagNa: v.kind = ExchangeValue::Na; return v;
    default: break;
  }
  if (flags & kFlagText) return ExchangeValue::of_text(cell_text());
  if (flags & kFlagLong) return ExchangeValue::of_integer(static_cast<std::int32_t>(cell_value_as_double()));
  return ExchangeValue::of_number(cell_value_as_double());
}

EntryValue entry_value_of(const ExchangeValue& value) {
  EntryValue e;
  switch (value.kind) {
    case ExchangeValue::Number:
      e.kind = EntryValue::Number;
      e.number = value.number;
      break;
    case ExchangeValue::Integer:
      e.kind = EntryValue::Integer;
      e.integer = value.integer;
      break;
    case ExchangeValue::Text:
    case ExchangeValue::Empty:
      e.kind = EntryValue::Text;
      e.label = true;
      // The prefix keeps a text such as "12" a label.
      e.text = std::string(1, default_label_prefix()) + value.text;
      break;
    case ExchangeValue::Na: e.kind = EntryValue::Na; break;
    case ExchangeValue::Err: e.kind = EntryValue::Err; break;
  }
  return e;
}

int ExchangeStore::put(int col, int row, const ExchangeValue& value) {
  // An empty field leaves the cell at its place as it was and is not tallied.
  if (value.kind == ExchangeValue::Empty) return 0;
  const CellStoreState& limits = cell_store_state();
  if (col < 1 || row < 1 || col > limits.column_limit || row > limits.row_limit) {
    ++tally_.beyond;
    // Returns 0 like a success, so only the tally tells the caller that the value was left out.
    return 0;
  }
  int refusal = entry_change_refusal(col, row);
  // Stores only when the change is allowed; either step's refusal is returned, and last_refusal
  // keeps it through later successes.
  if (refusal == 0) refusal = store_entry_value(col, row, entry_value_of(value));
  if (refusal != 0) {
    tally_.last_refusal = refusal;
    return refusal;
  }
  ++tally_.stored;
  // Counted only after storing, so a cut text that was refused or lay beyond the sheet is not
  // reported as cut.
  if (value.cut) note_cut(value.line);
  return 0;
}

void ExchangeStore::note_cut(int line) {
  // The old count is tested, so only the first call sets the line.
  if (tally_.cut++ == 0) tally_.first_cut_line = line;
}

void show_exchange_message(int number, std::initializer_list<MessageArg> args) {
  MessagePlacement acknowledged;
  acknowledged.wait = true;
  message_show(number, args, acknowledged);
}

void report_left_out(const ExchangeTally& t) {
  if (t.beyond > 0) show_exchange_message(kMsgBeyondSheet, {static_cast<long long>(t.beyond)});
  if (t.cut > 0)
    show_exchange_message(kMsgTextsCut, {static_cast<long long>(t.cut), static_cast<long long>(t.first_cut_line)});
}

}  // namespace quire
