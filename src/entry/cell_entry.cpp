// Cell entry: the entry loop, the classification of the accepted text, the template
// condition and the type check (see cell_entry.h).
#include "entry/cell_entry.h"

#include <algorithm>
#include <optional>

#include "files/resource.h"
#include "core/settings_layout.h"
#include "entry/cell_entry_dates.h"
#include "entry/cell_entry_internal.h"
#include "formula/evaluator.h"
#include "format/format_number.h"
#include "format/format_state.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "platform/clock.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "ui/entry_line.h"

namespace quire {
namespace {

constexpr int kEditKey = -44;
constexpr int kMsgFormulaCell = 420;  // the cell holds a formula (automatic recalculation)
constexpr int kEditBoxCells = 78;  // the edit box is cut at the menu width

bool is_label_record(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool is_prefix(char c) { return label_prefix_alignment(c) >= 0; }

char prefix_of_alignment(int align) {
  switch (align & kLabelAlignMask) {
    case 0x10: return '"';
    case 0x20: return '^';
    case 0x30: return '\\';
    case 0x40: return '|';
    default: return '\'';
  }
}

char default_prefix() { return default_label_prefix(); }

bool cell_holds_text(int col, int row) { return cell_find(col, row) && (current_cell().flags & kFlagText); }

// Compiles and evaluates an expression; false with the 0-based failing position.
bool evaluate_text(const std::string& text, EntryValue* out, int* position) {
  const ParseResult p = compile_expression(text);
  if (p.error != 0) {
    *position = std::max(p.error - 1, 0);
    return false;
  }
  const bool ok = evaluate_scratch();
  EntryValue v = pop_entry_value();
  if (!ok) {
    *position = static_cast<int>(text.size());
    return false;
  }
  *out = v;
  return true;
}

// Reads a date or time text by the rules of @DATEVALUE and @TIMEVALUE; false when it gives
// no number.
bool read_date_time(const std::string& text, bool date, EntryValue* out) {
  const FormatSettings& s = format_settings();
  if (date) {
    const auto serial = read_date_text(text, effective_date_setting(s), clock_now().year);
    if (!serial) return false;
    out->kind = EntryValue::Integer;
    out->integer = static_cast<int32_t>(*serial);
    return true;
  }
  const auto time = read_time_text(text, effective_time_setting(s));
  if (!time) return false;
  out->kind = EntryValue::Number;
  out->number = *time;
  return true;
}

bool value_start(char c) {
  const std::string& currency = format_settings().currency;
  if (c >= '0' && c <= '9') return true;
  if (!currency.empty() && c == currency[0]) return true;
  return std::string_view(".+-$(,#@").find(c) != std::string_view::npos;
}

bool is_logical_entry(const EntryContext& ctx) {
  if (ctx.mask.kind == MaskKind::Logical || ctx.mask.text == "L") return true;
  const bool found = cell_find(ctx.col, ctx.row);
  const WindowRecord& w = view().win[static_cast<size_t>(std::clamp(view().current, 0, 1))];
  const CellFormatDescriptor d = prepare_cell_format(found, found ? current_cell().flags : 0, w.default_format);
  return decode_number_format(d.word1, d.word2).logical;
}

// May the cell change between text and number (no template, type changes not locked)?
bool may_change_type(const EntryContext& ctx) { return !ctx.tmpl.found && !type_change_locked(); }

// Evaluates the formulas of a range row by row and reads its last cell as a short integer.
// -1: NA or ERR; otherwise the short integer.
int last_cell_condition(const CellRange& range) {
  for (int r = range.row1; r <= range.row2; ++r)
    for (int c = range.col1; c <= range.col2; ++c)
      if (cell_find(c, r) && (current_cell().flags & kFlagFormula)) evaluate_from(c, r);
  CellLocation where;
  if (!ca_find(range.col2, range.row2, &where)) return -1;
  push_cell_value(where);
  convert_top_short();
  const StackValue top = eval_state().stack[eval_state().level];
  pop_value();
  if (top.type != kShort) return -1;
  return top.i == 0 ? 0 : 1;
}

// A formula of the chain computes the cell: with automatic recalculation a typed value would
// be overwritten before the user saw it.
bool formula_overwrites(int col, int row) { return recalculation_automatic() && cell_has_chain_formula(col, row); }

ConditionResult refuse_331() {
  show_message_and_wait(331);
  return ConditionResult::Reopen;
}

}  // namespace

// The value on top of the stack as an entry value; the stack is popped.
EntryValue pop_entry_value() {
  EntryValue v;
  EvalState& s = eval_state();
  if (s.level < 1) return v;
  const StackValue& top = s.stack[s.level];
  switch (top.type) {
    case kShort: case kLongInt: v.kind = EntryValue::Integer; v.integer = top.i; break;
    case kNumber: case kWorking: v.kind = EntryValue::Number; v.number = top.d; break;
    case kString: v.kind = EntryValue::Text; v.text = std::string(string_of(top)); break;
    case kNa: v.kind = EntryValue::Na; break;
    default: v.kind = EntryValue::Err; break;
  }
  pop_value();
  return v;
}

char default_label_prefix() {
  const int p = field_get(loaded_state_block(), state_field::LabelPrefix);
  return p == '^' || p == '"' ? static_cast<char>(p) : '\'';
}

int entry_change_refusal(int col, int row) {
  const int refusal = entry_protection_check(col, row);
  if (refusal != 0) return refusal;
  return formula_overwrites(col, row) ? kMsgFormulaCell : 0;
}

EntryContext entry_context(int col, int row, bool edit_key) {
  EntryContext ctx;
  ctx.col = col;
  ctx.row = row;
  ctx.tmpl = find_entry_template(col, row);
  ctx.mask = entry_mask(col, row, ctx.tmpl);
  ctx.edit_key = edit_key;
  ctx.prefix_kept_off = edit_key && cell_find(col, row) && (current_cell().flags & kFlagText) &&
                        !is_label_record(current_cell().flags);
  return ctx;
}

std::string edit_text_of_cell(int col, int row, MaskKind kind) {
  if (!cell_find(col, row)) return "";
  const uint16_t flags = current_cell().flags;
  switch (flags & kFlagStateMask) {
    case kFlagNa: return "@NA";
    case kFlagErr: return "@ERR";
    case kFlagEmpty: return "";
    default: break;
  }
  if (is_label_record(flags)) return std::string(1, prefix_of_alignment(flags)) + cell_text();
  if (flags & kFlagText) return cell_text();
  const double value = cell_value_as_double();
  if (kind == MaskKind::Logical || kind == MaskKind::Date || kind == MaskKind::Time) {
    const WindowRecord& w = view().win[static_cast<size_t>(std::clamp(view().current, 0, 1))];
    const CellFormatDescriptor d = prepare_cell_format(true, flags, w.default_format);
    if (kind != MaskKind::Logical) {
      // Not the display text: it may carry a four-digit year or be asterisks in a narrow column.
      const std::string text = date_time_edit_text(value, decode_number_format(d.word1, d.word2).form_code(), format_settings());
      if (!text.empty()) return text;
    }
    CellValue v;
    v.number = value;
    v.long_value = static_cast<int32_t>(value);
    return format_for_edit_masked(d, v, column_width(view().current, col), format_settings());
  }
  return format_for_edit(value, format_settings());
}

Classified classify_entry(const std::string& accepted, const EntryContext& ctx) {
  Classified out;
  std::string text = accepted;
  const bool holds_text = cell_holds_text(ctx.col, ctx.row);
  // 1. Logical entries: Y and T are 1, N and F are 0.
  if (is_logical_entry(ctx) && (!holds_text || may_change_type(ctx)) && !text.empty()) {
    const int c = upper(static_cast<unsigned char>(text[0]));
    if (c == 'Y' || c == 'T') text = "1";
    else if (c == 'N' || c == 'F') text = "0";
  }
  // 2. Numeric masks: thousands characters and blanks go.
  if (ctx.mask.kind == MaskKind::Numeric) {
    const char th = format_settings().thousands;
    std::erase_if(text, [th](char c) { return c == th || c == ' '; });
    if (text.empty()) {
      out.reopen = true;
      return out;
    }
  }
  // 3. Date and time masks.
  if (ctx.mask.kind == MaskKind::Date || ctx.mask.kind == MaskKind::Time) {
    std::string t = text;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    if (!read_date_time(t, ctx.mask.kind == MaskKind::Date, &out.value)) {
      out.reopen = true;
      out.cursor = 0;
    }
    return out;
  }
  // 4. Value candidates, evaluated once as scratch expressions.
  const bool candidate = !text.empty() && !(ctx.edit_key && ctx.prefix_kept_off) &&
                         (ctx.mask.kind == MaskKind::Numeric || !holds_text || may_change_type(ctx)) &&
                         value_start(text[0]);
  if (candidate) {
    int position = 0;
    if (!evaluate_text(text, &out.value, &position)) {
      beep();
      out.reopen = true;
      out.cursor = position;
      return out;
    }
    if (out.value.kind == EntryValue::Text) {
      out.value.text.insert(out.value.text.begin(), '\'');
      out.value.label = true;
    }
    return out;
  }
  // 5. Labels: a typed prefix sets the alignment; an edited text cell keeps its own.
  out.value.kind = EntryValue::Text;
  if (!text.empty() && is_prefix(text[0])) {
    out.value.text = text;
    out.value.label = true;
  } else if (ctx.prefix_kept_off) {
    out.value.text = text;
    out.value.label = false;
  } else {
    out.value.text = std::string(1, default_prefix()) + text;
    out.value.label = true;
  }
  return out;
}

ConditionResult check_template_condition(const EntryContext& ctx, const EntryValue& v) {
  if (!ctx.tmpl.found) return ConditionResult::Pass;
  const int cond_col = ctx.tmpl.table_col + 3;
  const int cond_row = ctx.tmpl.row;
  if (!cell_find(cond_col, cond_row)) return ConditionResult::Pass;
  const uint16_t cond_flags = current_cell().flags;
  if ((cond_flags & kFlagStateMask) == kFlagEmpty) return ConditionResult::Pass;
  const bool cond_text = (cond_flags & kFlagText) != 0;
  const std::string text = cond_text ? cell_text() : std::string();
  if (cond_text && text.empty()) return ConditionResult::Pass;
  // 1. The work cell receives the value.
  if (ctx.tmpl.table_row1 <= 1) {
    show_message_and_wait(332);
    return ConditionResult::Refuse;
  }
  CellLocation work;
  if (!ca_create(ctx.tmpl.table_col, ctx.tmpl.table_row1 - 1, &work)) return refuse_331();
  {
    EntryValue w = v;
    if (w.kind == EntryValue::Text && w.label && !w.text.empty()) w.text.erase(0, 1);
    switch (w.kind) {
      case EntryValue::Number: push_number(w.number); break;
      case EntryValue::Integer: push_long(w.integer); break;
      case EntryValue::Text: push_string(w.text.data(), static_cast<int>(w.text.size())); break;
      case EntryValue::Na: push_na(); break;
      case EntryValue::Err: push_err(); break;
    }
    if (!ca_find(ctx.tmpl.table_col, ctx.tmpl.table_row1 - 1, &work)) return refuse_331();
    store_result(work);
  }
  int result = 0;  // 0 passes, 1 refuses
  if (cond_text && text[0] != ':') {
    // 2. An expression: 0 passes, anything else (NA and ERR too) refuses.
    if (compile_expression(text).error != 0) return refuse_331();
    if (!evaluate_scratch()) {
      pop_value();
      return refuse_331();
    }
    convert_top_short();
    const StackValue top = eval_state().stack[eval_state().level];
    pop_value();
    result = top.type == kShort && top.i == 0 ? 0 : 1;
  } else {
    CellRange range;
    if (cond_text) {
      // 3. ":" and a range whose last cell is a template cell.
      if (!parse_range(text.substr(1), &range, kParseSilent)) return refuse_331();
      range = range.normalised();
    } else {
      // 4. A formula condition in the condition cell itself.
      range = CellRange{cond_col, cond_row, cond_col, cond_row};
    }
    if (!cell_find(range.col2, range.row2) || !(current_cell().flags & kFlagTemplate)) return refuse_331();
    result = last_cell_condition(range);
    if (result < 0) return refuse_331();
  }
  if (result == 0) return ConditionResult::Pass;
  // 5. Refused by the condition: beep and the row's help topic.
  beep();
  if (cell_find(ctx.tmpl.table_col, ctx.tmpl.row)) {
    const uint16_t f = current_cell().flags;
    if (!(f & kFlagText) && (f & kFlagStateMask) == 0 && entry_help_hook() != nullptr)
      entry_help_hook()(static_cast<int>(cell_value_as_double()));
  }
  return ConditionResult::Reopen;
}

bool type_check(const EntryContext& ctx, const EntryValue& v) {
  if (ctx.tmpl.found || !type_change_locked()) return true;
  if (!cell_find(ctx.col, ctx.row)) return true;
  const uint16_t f = current_cell().flags;
  if ((f & kFlagStateMask) == kFlagEmpty && !(f & kFlagText)) return true;
  const bool holds_text = (f & kFlagText) != 0;
  if ((v.kind == EntryValue::Text) != holds_text) {
    beep();
    return false;
  }
  return true;
}

void begin_entry(int first) {
  const int col = view().pointer_col;
  const int row = view().pointer_row;
  const bool edit_key = first == kEditKey;
  const EntryContext ctx = entry_context(col, row, edit_key);
  const int refusal = entry_protection_check(col, row);
  if (refusal != 0) {
    show_message_and_wait(refusal);
    set_last_entry_outcome(EntryOutcome::Refused);
    return;
  }
  EntryLine line;
  EntryLineOptions& o = line.options;
  o.mask = ctx.mask.text;
  o.numeric_mask = ctx.mask.kind == MaskKind::Numeric;
  o.decimal = format_settings().decimal;
  o.moves_accept = !edit_key;
  o.overwrite = &panel_indicators().overwrite;
  // Panel row 2, or in the pull-down style the edit box as wide as the menu allows.
  const PromptArea area = open_prompt_area(kEditBoxCells);
  o.row = area.row + 1;
  o.column = area.column + 1;
  o.width = area.width;
  o.attr = area.attr;
  o.evaluate = [](std::string* text, int* cursor) {
    EntryValue v;
    if (!evaluate_text(*text, &v, cursor)) {
      beep();
      return false;
    }
    switch (v.kind) {
      case EntryValue::Number: *text = format_for_edit(v.number, format_settings()); break;
      case EntryValue::Integer: *text = std::to_string(v.integer); break;
      case EntryValue::Text: *text = v.text; break;
      case EntryValue::Na: *text = "@NA"; break;
      case EntryValue::Err: *text = "@ERR"; break;
    }
    return true;
  };
  entry_line_start(&line, edit_key ? edit_text_of_cell(col, row, ctx.mask.kind) : std::string());
  // F2 and Enter on a date or time keep the cell's exact value: the edit text leaves out what
  // the form does not show (a day-month date's year, the time of a date, the date of a time).
  const std::string offered = entry_line_text(line);
  std::optional<EntryValue> kept;
  if (edit_key && (ctx.mask.kind == MaskKind::Date || ctx.mask.kind == MaskKind::Time) && cell_find(col, row) &&
      !(current_cell().flags & kFlagText) && (current_cell().flags & kFlagStateMask) == 0) {
    EntryValue v;
    v.number = cell_value_as_double();
    v.kind = (current_cell().flags & kFlagLong) ? EntryValue::Integer : EntryValue::Number;
    v.integer = static_cast<int32_t>(v.number);
    kept = v;
  }
  const int saved_mode = current_mode();
  set_mode(kModeEdit);
  if (!edit_key && first >= 32 && first <= 255) entry_line_key(&line, static_cast<KeyCode>(first));
  EntryOutcome outcome = EntryOutcome::Abandoned;
  KeyCode move = kKeyNone;
  for (;;) {
    const EntryLineResult r = entry_line_run(&line);
    if (r.end != EntryEnd::Accepted) break;
    if (formula_overwrites(col, row)) {
      show_message_and_wait(kMsgFormulaCell);
      outcome = EntryOutcome::Refused;
      break;
    }
    Classified c;
    if (kept && entry_line_text(line) == offered)
      c.value = *kept;
    else
      c = classify_entry(entry_line_text(line), ctx);
    if (c.reopen) {
      entry_line_set_cursor(&line, c.cursor);
      continue;
    }
    const ConditionResult cond = check_template_condition(ctx, c.value);
    if (cond == ConditionResult::Reopen) continue;
    if (cond == ConditionResult::Refuse) {
      outcome = EntryOutcome::Refused;
      break;
    }
    if (!type_check(ctx, c.value)) continue;
    const int message = store_entry(col, row, c.value);
    if (message != 0) {
      show_message_and_wait(message);
      outcome = EntryOutcome::Refused;
      break;
    }
    outcome = EntryOutcome::Stored;
    if (r.key != kKeyEnter) move = r.key;
    break;
  }
  close_prompt_area(area);
  // The box's window gave back the screen as it was before the entry.
  if (area.slot != 0 && panel_settings().worksheet_drawn) redraw_worksheet();
  set_mode(saved_mode);
  draw_panel();
  hide_cursor();
  set_last_entry_outcome(outcome);
  if (move != kKeyNone) move_cell_pointer(move);
  else if (panel_settings().worksheet_drawn) update_cell_line();
}

}  // namespace quire
