// The lookup @functions: @VLOOKUP, @HLOOKUP, @INDEX, @COLS, @ROWS and @@. Their range
// argument arrives in the current range register.
#include <algorithm>
#include <string>

#include "formula/library_internal.h"
#include "formula/opcodes.h"

namespace quire::lib {
namespace {

// Replaces the n arguments by the value of the cell (general reference); a cell without a
// record or an empty one gives 0.
void finish_with_cell(int n, int col, int row) {
  EvalState& s = eval_state();
  // Dropping the arguments first makes the pushes below land in the slot the first argument held.
  s.level -= n;
  CellLocation where;
  const uint8_t* rec = ca_find(col, row, &where) ? ca_record_read(where) : nullptr;
  if (!rec || (rd16(rec) & kCellStateMask) == kCellEmpty) {
    push_short(0);
    return;
  }
  push_cell_value(where);
}

// One entry of the search column or row, as the search sees it.
struct Entry {
  enum Kind { Missing, Text, Value, Na, Err } kind = Missing;
  StackValue value = make_short(0);  // Value: the number; Missing and empty cells: 0
  std::string text;                  // Text
  int span = 1;                      // positions it stands for (run records)
};

// The state bits are tested before the type bits, so an NA or ERR record never reaches the number
// read at the end. A caller searching for a number passes want_text false: it learns that the
// entry is text without fetching the characters.
Entry entry_of(int col, int row, bool want_text, int span_limit) {
  Entry e;
  CellLocation where;
  int distance = 0;
  if (!ca_find(col, row, &where, &distance)) return e;
  const uint8_t* rec = ca_record_read(where);
  if (!rec) return e;
  const uint16_t flags = rd16(rec);
  switch (flags & kCellStateMask) {
    case kCellNa: e.kind = Entry::Na; return e;
    case kCellErr: e.kind = Entry::Err; return e;
    case kCellEmpty: return e;
    default: break;
  }
  if (flags & kCellText) {
    e.kind = Entry::Text;
    // The cell may lie partway into a run, so the part already passed is taken off: a run of 10
    // entered at distance 3 stands for 7 positions. The lower bound of 1 keeps the search moving,
    // and span_limit keeps it inside the range.
    if ((flags & kCellLabel) == kCellLabel && (flags & kLabelRun))
      e.span = std::max(1, std::min(span_limit, rdi16(rec + 6) - distance));
    if (want_text) {
      char buf[kMaxString];
      e.text.assign(buf, static_cast<std::size_t>(ca_get_text(where, buf, kMaxString)));
    }
    return e;
  }
  e.kind = Entry::Value;
  e.value = (flags & kCellLong) ? make_long(rdi32(rec + 4)) : make_number(rdf64(rec + 4), kNumber);
  return e;
}

// The key and offset are on the stack, while the range opcode has loaded s.current. A text key
// needs an exact match anywhere in the range. A number key expects ascending values and takes the
// last one not above it: with 10, 20, 30, key 25 stops at 30 and settles on position 1, while key
// 5 gives ERR.
void fn_lookup(bool vertical) {
  EvalState& s = eval_state();
  if (const int32_t e = error_among(2)) return finish(2, make_type(e));
  int offset;
  if (!to_short(*arg(2, 1), &offset) || !s.current.valid()) return finish(2, make_type(kErr));
  const RangeRegister r = s.current;
  // The corners may be stored in either order, so they are sorted before lengths and positions are
  // worked out.
  const int col1 = std::min(r.col1, r.col2), col2 = std::max(r.col1, r.col2);
  const int row1 = std::min(r.row1, r.row2), row2 = std::max(r.row1, r.row2);
  const int length = vertical ? row2 - row1 + 1 : col2 - col1 + 1;
  const int across = vertical ? col2 - col1 + 1 : row2 - row1 + 1;
  if (offset < 0 || offset >= across) return finish(2, make_type(kErr));
  const StackValue key = *arg(2, 0);
  const bool text_key = key.type == kString;
  if (!text_key && !is_num_type(key.type) && !is_int_type(key.type)) return finish(2, make_type(kErr));
  const std::string key_text = text_key ? text_of(2, 0) : std::string();
  int found = -1;
  for (int pos = 0; pos < length;) {
    const int col = vertical ? col1 : col1 + pos, row = vertical ? row1 + pos : row1;
    // A row search passes 1, so it moves on a single column at a time even when it meets a run
    // record.
    const Entry e = entry_of(col, row, text_key, vertical ? length - pos : 1);
    if (text_key) {
      if (e.kind == Entry::Text && e.text == key_text) {
        found = pos;
        break;
      }
      pos += e.span;
      continue;
    }
    if (e.kind == Entry::Text) {
      pos += e.span;
      continue;
    }
    // An error counts only if a number search reaches it before stopping; a text search steps over
    // such cells.
    if (e.kind == Entry::Na || e.kind == Entry::Err) return finish(2, make_type(e.kind == Entry::Na ? kNa : kErr));
    const int c = compare_values(e.value, key);
    if (c > 0) {
      if (found < 0) return finish(2, make_type(kErr));
      break;
    }
    found = pos;
    if (c == 0) break;
    ++pos;
  }
  if (found < 0) return finish(2, make_type(kErr));
  // With offset 0 the matching cell would only repeat the key, so the zero-based position is
  // returned instead: a match in the third row gives 2.
  if (text_key && offset == 0) return finish(2, make_short(found));
  if (vertical) finish_with_cell(2, col1 + offset, row1 + found);
  else finish_with_cell(2, col1 + found, row1 + offset);
}

void fn_index() {
  EvalState& s = eval_state();
  if (const int32_t e = error_among(2)) return finish(2, make_type(e));
  int c, r;
  if (!to_short(*arg(2, 0), &c) || !to_short(*arg(2, 1), &r) || !s.current.valid()) return finish(2, make_type(kErr));
  const RangeRegister g = s.current;
  const int col1 = std::min(g.col1, g.col2), row1 = std::min(g.row1, g.row2);
  // Offsets are zero-based from the lowest corner, so the largest one allowed equals the
  // difference of the corners: columns 2 to 4 accept 0, 1 and 2.
  if (c < 0 || r < 0 || c > std::abs(g.col2 - g.col1) || r > std::abs(g.row2 - g.row1)) return finish(2, make_type(kErr));
  EvalState& st = eval_state();
  st.level -= 2;
  CellLocation where;
  if (!ca_find(col1 + c, row1 + r, &where)) where = CellLocation{};
  if (!where.found()) push_short(0);
  else push_cell_value(where);
}

void fn_at() {
  StackValue& v = *arg(1, 0);
  // NA and ERR stay in their slot as the result.
  if (v.type == kNa || v.type == kErr) return;
  int c1, r1, c2, r2;
  if (v.type != kString || !ca_parse_range(string_of(v), &c1, &r1, &c2, &r2)) return finish(1, make_type(kErr));
  EvalState& s = eval_state();
  s.level -= 1;
  CellLocation where;
  // Text naming a range of several cells yields its top left cell.
  if (!ca_find(std::min(c1, c2), std::min(r1, r2), &where)) push_short(0);
  else push_cell_value(where);
}

}  // namespace

void lookup_function(int opcode) {
  EvalState& s = eval_state();
  switch (opcode) {
    case op::F_VLOOKUP: return fn_lookup(true);
    case op::F_HLOOKUP: return fn_lookup(false);
    case op::F_INDEX: return fn_index();
    // These functions have no stack arguments, so finish(0, ...) pushes the result. Both corners
    // count, hence the 1 added: columns 2 to 5 give 4.
    case op::F_COLS: case op::F_ROWS: {
      if (!s.current.valid()) return finish(0, make_type(kErr));
      const RangeRegister& r = s.current;
      finish(0, make_short(opcode == op::F_COLS ? std::abs(r.col2 - r.col1) + 1 : std::abs(r.row2 - r.row1) + 1));
      return;
    }
    case op::F_AT: return fn_at();
    default: return;
  }
}

}  // namespace quire::lib
