// The value stack, its string area, cell values, result storage, conversions, comparison and
// the operators of formula code.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "formula/eval_internal.h"
#include "formula/opcodes.h"

namespace quire {
namespace {

// The one evaluator state, shared by everything here. Levels count from 1, and level is the index
// of the top slot, 0 when the stack is empty. A string slot holds only an offset (aux) and a
// length into the strings area, where texts lie packed in stack order; acc runs parallel to the
// stack.
EvalState g_state;

// Finds where the text of a level must begin: right after the text of the nearest string below it,
// or at 0. With "abc" at level 1 and a number at level 2, a string at level 3 starts at offset 3.
// Popping therefore frees text space without any bookkeeping.
int string_start_for(int level) {
  const EvalState& s = g_state;
  for (int l = level - 1; l >= 1; --l)
    if (s.stack[l].type == kString) return s.stack[l].aux + s.stack[l].length;
  return 0;
}

uint8_t upper_az(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// Numbers that memory_numbers_near accepts count as equal, so tiny rounding differences do not
// decide a comparison. compare_values uses this only when both sides are kNumber.
int compare_memory_numbers(double a, double b) {
  if (a == b || memory_numbers_near(a, b)) return 0;
  return a < b ? -1 : 1;
}

bool add_overflows(int64_t r) { return r > INT32_MAX || r < INT32_MIN; }

}  // namespace

// Only a to z are folded to upper case; other bytes compare by unsigned code. When one text is a
// prefix of the other the shorter sorts first, so "ab" comes before "ABC", and "ab" equals "AB".
int compare_strings(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = upper_az(static_cast<uint8_t>(a[i])), y = upper_az(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

EvalState& eval_state() { return g_state; }

// Returns false with the stack unchanged when it is full. A string value is copied into the new
// level's own place in the strings area, so the slot never shares the source's offset by accident.
bool push_value(const StackValue& v) {
  EvalState& s = g_state;
  if (s.level >= kStackLevels) return false;
  ++s.level;
  s.stack[s.level] = v;
  s.acc[s.level] = AccFields{0, 0.0};
  if (v.type == kString) {
    std::string_view text = string_of(v);
    return set_string_at(s.level, text.data(), static_cast<int>(text.size()));
  }
  return true;
}

bool push_short(int v) { return push_value(make_short(v)); }
bool push_long(int32_t v) { return push_value(make_long(v)); }
bool push_number(double v) { return push_value(make_number(v, kNumber)); }
bool push_na() { return push_value(make_type(kNa)); }
bool push_err() { return push_value(make_type(kErr)); }

// Fails in two ways: a full stack leaves the level alone, while a full strings area leaves a new
// slot holding ERR.
bool push_string(const char* text, int length) {
  EvalState& s = g_state;
  if (s.level >= kStackLevels) return false;
  ++s.level;
  s.acc[s.level] = AccFields{0, 0.0};
  return set_string_at(s.level, text, length);
}

void pop_value() {
  if (g_state.level > 0) --g_state.level;
}

// The view points into the shared strings area, so it is valid only until that text is
// overwritten. Non-strings and offsets outside the area give an empty view.
std::string_view string_of(const StackValue& v) {
  if (v.type != kString || v.aux < 0 || v.length < 0 || v.aux + v.length > kStringArea) return {};
  return std::string_view(g_state.strings + v.aux, static_cast<size_t>(v.length));
}

// Overlong text is cut to kMaxString and a negative length becomes 0. The slot's old contents do
// not matter, as the start is worked out from the levels below; strings above this level must be
// rebuilt afterwards if the length changes.
bool set_string_at(int level, const char* text, int length) {
  EvalState& s = g_state;
  if (length > kMaxString) length = kMaxString;
  if (length < 0) length = 0;
  int start = string_start_for(level);
  StackValue& v = s.stack[level];
  if (start + length > kStringArea) {
    v = make_type(kErr);
    return false;
  }
  // The source may itself lie in the strings area and overlap the target, which memcpy would not
  // allow.
  if (length) std::memmove(s.strings + start, text, static_cast<size_t>(length));
  v.type = kString;
  v.aux = start;
  v.length = length;
  return true;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. On false, *out is untouched.
bool round_to_long(double x, int32_t* out) {
  if (!std::isfinite(x)) return false;
  double a = std::fabs(x);
  if (a >= 2147483648.0) return false;  // binary exponent 31 or more
  if (a < 0.5) {
    *out = 0;
    return true;
  }
  double r = std::floor(a + 0.5);
  if (x < 0) r = -r;
  // Rounding can still leave the range after the first test: 2147483647.5 becomes 2147483648 and
  // is refused, while -2147483647.5 becomes -2147483648, which fits.
  if (r > 2147483647.0 || r < -2147483648.0) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

// A string counts as 0. For NA, ERR and other types it returns false and leaves *out alone, which
// is why callers start their variables at 0.
bool number_of(const StackValue& v, double* out) {
  switch (v.type) {
    case kShort: case kLongInt: *out = v.i; return true;
    case kNumber: case kWorking: *out = v.d; return true;
    case kString: *out = 0; return true;
    default: return false;
  }
}

// A floating-point fault spoils more than the current result: every kWorking value up to the top
// becomes ERR, while integers, strings and kNumber values survive. The restart field tells the
// evaluator to go on after the operator.
void fp_fault(StackValue* slot) {
  EvalState& s = g_state;
  ++s.faults;
  for (int l = 1; l <= s.level; ++l)
    if (s.stack[l].type == kWorking) s.stack[l] = make_type(kErr);
  *slot = make_type(kErr);
  s.restart = Restart::AfterOperator;
}

void set_numeric_result(StackValue* slot, double value) {
  if (!std::isfinite(value)) {
    fp_fault(slot);
    return;
  }
  // In integer mode each result is rounded to a long, so 2.5 is stored as 3 and 3e9 becomes ERR.
  // Otherwise it stays a kWorking value, which a later fault can still turn into ERR.
  if (g_state.integer_mode) {
    int32_t l;
    *slot = round_to_long(value, &l) ? make_long(l) : make_type(kErr);
    return;
  }
  *slot = make_number(value, kWorking);
}

// --- cell values ---

bool push_cell_value(CellLocation where, bool numeric) {
  // A missing record reads as short 0. With numeric set, text also reads as 0; without it, an
  // empty cell with the text flag gives "" rather than 0. The state bits are tested before the
  // value, since an NA, ERR or empty cell has no value to read.
  EvalState& s = g_state;
  if (s.level >= kStackLevels) return false;
  const uint8_t* rec = where.found() ? ca_record_read(where) : nullptr;
  StackValue v;
  if (!rec) return push_short(0);
  uint16_t flags = rd16(rec);
  switch (flags & kCellStateMask) {
    case kCellNa: return push_na();
    case kCellErr: return push_err();
    case kCellEmpty:
      if ((flags & kCellText) && !numeric) return push_string("", 0);
      return push_short(0);
    default: break;
  }
  if (flags & kCellText) {
    if (numeric) return push_short(0);
    char buf[kMaxString];
    int n = ca_get_text(where, buf, kMaxString);
    return push_string(buf, n);
  }
  // Integers from cells are pushed as longs even when small, so they do not take the short-only
  // paths in binary_op.
  if (flags & kCellLong) return push_long(rdi32(rec + 4));
  double d = rdf64(rec + 4);
  if (s.integer_mode && !numeric) {
    int32_t l;
    if (!round_to_long(d, &l)) return push_err();
    return push_long(l);
  }
  v = make_number(d, kNumber);
  return push_value(v);
}

// Pops the top value into the record. An empty stack stores ERR, and a missing record still costs
// the value its slot, so the stack stays balanced.
void store_result(CellLocation where) {
  EvalState& s = g_state;
  // The common case first: a number into a record without separate text storage.
  if (s.level > 0 && (s.stack[s.level].type == kNumber || s.stack[s.level].type == kWorking)) {
    if (uint8_t* rec = ca_record(where)) {
      const uint16_t flags = rd16(rec);
      // The word at offset 4 is the text length when the text flag is set. Above 6 the text has
      // separate storage that must be freed first, so such cells take the long way below.
      if (!(flags & kCellText) || rd16(rec + 4) <= 6) {
        wr16(rec, static_cast<uint16_t>(flags & ~(kCellText | kCellLong | kCellStateMask)));
        std::memcpy(rec + 4, &s.stack[s.level].d, 8);
        --s.level;
        return;
      }
    }
  }
  uint8_t* rec = where.found() ? ca_record(where) : nullptr;
  StackValue v = s.level > 0 ? s.stack[s.level] : make_type(kErr);
  char text[kMaxString];
  int text_len = 0;
  if (v.type == kString) {
    std::string_view t = string_of(v);
    text_len = static_cast<int>(t.size());
    std::memcpy(text, t.data(), t.size());
  }
  if (s.level > 0) pop_value();
  if (!rec) return;
  uint16_t flags = rd16(rec);
  // The length is zeroed once the storage is freed. An NA or ERR result keeps the text flag, and a
  // leftover length would make the next store free the same text again.
  if ((flags & kCellText) && rd16(rec + 4) > 6) {
    ca_free_text(where);
    wr16(rec + 4, 0);
  }
  flags = rd16(rec);
  switch (v.type) {
    case kShort: case kLongInt:
      flags = static_cast<uint16_t>((flags & ~(kCellText | kCellStateMask)) | kCellLong);
      std::memcpy(rec + 4, &v.i, 4);
      // A long fills only four of the eight value bytes; the other four are cleared so nothing of
      // an earlier number remains.
      std::memset(rec + 8, 0, 4);
      break;
    case kNumber: case kWorking:
      flags = static_cast<uint16_t>(flags & ~(kCellText | kCellLong | kCellStateMask));
      std::memcpy(rec + 4, &v.d, 8);
      break;
    case kString:
      // The long-integer bit goes too: with the text bit it would make a label record.
      flags = static_cast<uint16_t>((flags & ~(kCellLong | kCellStateMask)) | kCellText);
      // Flags and a zero length are written before ca_set_text, so it starts from a text record
      // with no old text. It then completes the record, hence the return past the common write at
      // the end.
      wr16(rec, flags);
      wr16(rec + 4, 0);
      ca_set_text(where, text, text_len);
      return;
    case kNa:
      flags = static_cast<uint16_t>(flags | kCellNa);
      break;
    default:  // ERR, and anything that is not a value
      flags = static_cast<uint16_t>((flags & ~kCellStateMask) | kCellErr);
      break;
  }
  wr16(rec, flags);
}


// how: 0 general reference, 1 numeric reference, 2 truth value.
static bool push_from(CellLocation where, bool exists, int how) {
  EvalState& s = g_state;
  // A truth value is always a short 0 or 1, or the cell's own NA or ERR. Empty cells, text and
  // missing records are false.
  if (how == 2) {
    if (s.level >= kStackLevels) return false;
    const uint8_t* rec = exists ? ca_record_read(where) : nullptr;
    if (!rec) return push_short(0);
    uint16_t flags = rd16(rec);
    switch (flags & kCellStateMask) {
      case kCellNa: return push_na();
      case kCellErr: return push_err();
      case kCellEmpty: return push_short(0);
      default: break;
    }
    if (flags & kCellText) return push_short(0);
    if (flags & kCellLong) return push_short(rdi32(rec + 4) != 0);
    return push_short(rdf64(rec + 4) != 0.0);
  }
  if (!exists) return push_short(0);
  return push_cell_value(where, how == 1);
}

void push_address(int col0, int row, int how) {
  if (row > 32000 || row < 1) {
    push_err();
    return;
  }
  CellLocation where;
  bool exists = ca_find(col0 + 1, row, &where);
  push_from(where, exists, how);
}

void push_bound(uint8_t b, uint16_t w, int how) {
  CellLocation where = bound_location(b, w);
  push_from(where, ca_record_read(where) != nullptr, how);
}

// Reads two 0-based column bytes and two row words. With relative set the offset is added to the
// rows, so rows -2 and 3 with offset 5 become 3 and 8. An open end is any negative second row when
// relative, and 0 or below when absolute, and takes the last used row.
void set_range_register(RangeRegister* reg, const uint8_t* p, int row_offset, bool relative) {
  int c1 = p[0], c2 = p[1];
  int r1 = rdi16(p + 2), r2 = rdi16(p + 4);
  if (relative) {
    r1 += row_offset;
    if (r2 < 0) r2 = ca_last_row();
    else r2 += row_offset;
  } else if (r2 <= 0) {
    r2 = ca_last_row();
  }
  // An invalid range resets the whole register, so no corner of the range it held before can
  // remain.
  if (r1 < 1 || r1 > 32000 || r2 > 32000) {
    *reg = RangeRegister{};
    return;
  }
  reg->col1 = c1 + 1;
  reg->col2 = c2 + 1;
  reg->row1 = r1;
  reg->row2 = r2;
}

// --- conversions, truth values, comparison ---

void convert_top_long() {
  EvalState& s = g_state;
  if (s.level < 1) return;
  StackValue& v = s.stack[s.level];
  switch (v.type) {
    case kShort: v.type = kLongInt; break;
    case kLongInt: break;
    case kNumber: case kWorking: {
      int32_t l;
      v = round_to_long(v.d, &l) ? make_long(l) : make_type(kErr);
      break;
    }
    case kString: v = make_long(0); break;
    case kNa: case kErr: break;
    default: v = make_type(kErr); break;
  }
}

void convert_top_number() {
  EvalState& s = g_state;
  if (s.level < 1) return;
  StackValue& v = s.stack[s.level];
  double d;
  if (v.type == kNa || v.type == kErr) return;
  if (is_num_type(v.type)) return;
  if (number_of(v, &d)) v = make_number(d, kNumber);
  else v = make_type(kErr);
}

void convert_top_short() {
  EvalState& s = g_state;
  if (s.level < 1) return;
  StackValue& v = s.stack[s.level];
  int64_t x;
  switch (v.type) {
    case kShort: return;
    case kLongInt: x = v.i; break;
    case kNumber: case kWorking:
      // The magnitude is checked before the cast, because converting a double too large for the
      // integer type is undefined.
      if (!std::isfinite(v.d) || std::fabs(v.d) >= 2147483648.0) { v = make_type(kErr); return; }
      x = static_cast<int64_t>(std::trunc(v.d));
      break;
    case kString: v = make_short(0); return;
    case kNa: case kErr: return;
    default: v = make_type(kErr); return;
  }
  // Longs and truncated numbers share this range test: 40000 becomes ERR, while 32767.9 was
  // already cut to 32767 and fits.
  v = (x < -32768 || x > 32767) ? make_type(kErr) : make_short(static_cast<int>(x));
}

// Strings are false whatever they contain. NA and ERR come back unchanged, so a caller must check
// the type before using the integer field.
StackValue truth_of(const StackValue& v) {
  switch (v.type) {
    case kShort: case kLongInt: return make_short(v.i != 0);
    case kNumber: case kWorking: return make_short(v.d != 0.0);
    case kNa: case kErr: return v;
    default: return make_short(0);
  }
}

// Strings are compared as text only when both sides are strings; against a number a string counts
// as 0, so "abc" equals 0. If either number is a kWorking value the comparison is exact, without
// the tolerance given to two kNumber values.
int compare_values(const StackValue& a, const StackValue& b) {
  if (a.type == kString && b.type == kString) return compare_strings(string_of(a), string_of(b));
  if (is_int_type(a.type) && is_int_type(b.type)) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  if (a.type == kNumber && b.type == kNumber) return compare_memory_numbers(a.d, b.d);
  double x = 0, y = 0;
  number_of(a, &x);
  number_of(b, &y);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

void swap_top() {
  EvalState& s = g_state;
  if (s.level < 2) return;
  StackValue& a = s.stack[s.level - 1];
  StackValue& b = s.stack[s.level];
  if (a.type == kString || b.type == kString) {
    // Texts stay packed in stack order: rebuild both.
    char ta[kMaxString], tb[kMaxString];
    int la = 0, lb = 0;
    bool sa = a.type == kString, sb = b.type == kString;
    if (sa) { auto t = string_of(a); la = static_cast<int>(t.size()); std::memcpy(ta, t.data(), t.size()); }
    if (sb) { auto t = string_of(b); lb = static_cast<int>(t.size()); std::memcpy(tb, t.data(), t.size()); }
    std::swap(a, b);
    // The lower slot must be rebuilt first, because the start of the upper text depends on the
    // length of the lower one. Both texts were copied out beforehand, as these writes go over
    // their old places.
    if (sb) set_string_at(s.level - 1, tb, lb);
    if (sa) set_string_at(s.level, ta, la);
    return;
  }
  std::swap(a, b);
}

// --- operators ---

void unary_minus() {
  EvalState& s = g_state;
  StackValue& v = s.stack[s.level];
  switch (v.type) {
    case kShort: v = v.i == -32768 ? make_long(32768) : make_short(-v.i); break;
    case kLongInt:
      if (v.i == INT32_MIN) v = s.integer_mode ? make_type(kErr) : make_number(2147483648.0);
      else v.i = -v.i;
      break;
    case kNumber: case kWorking: v = make_number(-v.d); break;
    case kString: v = make_number(0.0); break;
    case kNa: case kErr: break;
    default: v = make_type(kErr); break;
  }
}

void logical_not() {
  EvalState& s = g_state;
  StackValue& v = s.stack[s.level];
  StackValue t = truth_of(v);
  // Only a real truth value is flipped; NA and ERR pass through as they are.
  if (t.type == kShort) t.i = !t.i;
  v = t;
}

// Needs two values on the stack. The left operand's slot is overwritten with the result, while the
// right one is copied out before its level is dropped. The level goes down first so that fp_fault
// sees the result slot as the top.
void binary_op(BinOp op) {
  EvalState& s = g_state;
  StackValue& a = s.stack[s.level - 1];
  StackValue b = s.stack[s.level];
  --s.level;
  if (a.type == kRangeValue || b.type == kRangeValue || a.type >= kSumAcc || b.type >= kSumAcc) {
    a = make_type(kErr);
    return;
  }
  // Error operands settle the result before any operator runs, so the branches below can treat
  // both sides as numbers or strings.
  if (int32_t e = error_of(a.type, b.type)) {
    a = make_type(e);
    return;
  }
  const bool ints = is_int_type(a.type) && is_int_type(b.type);
  const bool shorts = a.type == kShort && b.type == kShort;
  double x = 0, y = 0;
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul: {
      if (ints) {
        // The 64-bit result holds any sum, difference or product of two 32-bit integers exactly,
        // so the range is tested afterwards. Shorts 32767 + 1 give long 32768; longs 2147483647 +
        // 1 give the number 2147483648, or ERR in integer mode.
        int64_t r = op == BinOp::Add ? int64_t{a.i} + b.i : op == BinOp::Sub ? int64_t{a.i} - b.i : int64_t{a.i} * b.i;
        if (shorts) {
          if (r >= -32768 && r <= 32767) a = make_short(static_cast<int>(r));
          else if (!add_overflows(r)) a = make_long(static_cast<int32_t>(r));
          else a = make_number(static_cast<double>(r));  // only a short product can reach here: never
          return;
        }
        if (!add_overflows(r)) a = make_long(static_cast<int32_t>(r));
        else if (s.integer_mode) a = make_type(kErr);
        else a = make_number(static_cast<double>(r));
        return;
      }
      number_of(a, &x);
      number_of(b, &y);
      double r = op == BinOp::Add ? x + y : op == BinOp::Sub ? x - y : x * y;
      if (!std::isfinite(r)) fp_fault(&a);
      else a = make_number(r);
      return;
    }
    case BinOp::Div: {
      number_of(a, &x);
      number_of(b, &y);
      if (y == 0) {
        a = make_type(kErr);
        return;
      }
      // Integer mode truncates towards zero, so 7/2 gives 3 and -7/2 gives -3; otherwise integers
      // divide as doubles and 7/2 gives 3.5. Two shorts can still yield a long: -32768 / -1 is
      // 32768.
      if (ints && s.integer_mode) {
        if (a.i == INT32_MIN && b.i == -1) {  // the integer divide fault
          fp_fault(&a);
          return;
        }
        int32_t q = a.i / b.i;
        a = (shorts && q >= -32768 && q <= 32767) ? make_short(q) : make_long(q);
        return;
      }
      double r = x / y;
      if (!std::isfinite(r)) fp_fault(&a);
      else a = make_number(r);
      return;
    }
    case BinOp::Pow: {
      number_of(a, &x);
      double r;
      // Short exponents from 0 to 4 are multiplied out, so x^3 is three multiplications and x^0 is
      // 1, even for x = 0. Longs, such as exponents read from integer cells, go through pow.
      if (b.type == kShort && b.i >= 0 && b.i <= 4) {
        r = 1.0;
        for (int k = 0; k < b.i; ++k) r *= x;
      } else {
        number_of(b, &y);
        r = std::pow(x, y);
      }
      if (!std::isfinite(r)) fp_fault(&a);
      else a = make_number(r);
      return;
    }
    case BinOp::Eq: case BinOp::Ne: case BinOp::Le: case BinOp::Ge: case BinOp::Lt: case BinOp::Gt: {
      int c = compare_values(a, b);
      bool t = op == BinOp::Eq ? c == 0 : op == BinOp::Ne ? c != 0 : op == BinOp::Le ? c <= 0
             : op == BinOp::Ge ? c >= 0 : op == BinOp::Lt ? c < 0 : c > 0;
      a = make_short(t);
      return;
    }
    case BinOp::And: case BinOp::Or: {
      // Both sides are evaluated already, so nothing is skipped here. Errors were handled above,
      // which leaves both truth values as shorts.
      StackValue ta = truth_of(a), tb = truth_of(b);
      a = make_short(op == BinOp::And ? (ta.i && tb.i) : (ta.i || tb.i));
      return;
    }
    case BinOp::Cat: {
      if (a.type != kString || b.type != kString) {
        a = make_type(kErr);
        return;
      }
      // The right text normally lies directly behind the left one, so the join mostly extends the
      // left length. The result is cut at kMaxString: only as much of the right text is taken as
      // still fits, and a full left text stays as it is.
      std::string_view tb = string_of(b);
      int la = a.length;
      int lb = std::min(static_cast<int>(tb.size()), kMaxString - la);
      if (lb > 0) {
        if (a.aux + la + lb > kStringArea) {
          a = make_type(kErr);
          return;
        }
        std::memmove(s.strings + a.aux + la, tb.data(), static_cast<size_t>(lb));
        a.length = la + lb;
      }
      return;
    }
    default: {
      // @ATAN2, @MOD, @ROUND: numbers on both sides.
      number_of(a, &x);
      number_of(b, &y);
      double r;
      if (op == BinOp::Atan2) {
        // The first operand is x and the second y, the reverse of the order std::atan2 takes them
        // in.
        r = std::atan2(y, x);
      } else if (op == BinOp::Mod) {
        if (y == 0) {
          a = make_type(kErr);
          return;
        }
        // The quotient is truncated, so the result takes the sign of x: -7 and 3 give -7 - 3 * -2
        // = -1.
        r = x - y * std::trunc(x / y);
      } else {
        // The digit count is truncated before the test, so 15.9 counts as 15. Writing the test as
        // a negated range also sends a NaN to ERR.
        double n = std::trunc(y);
        if (!(n >= -15 && n <= 15)) {
          a = make_type(kErr);
          return;
        }
        int k = static_cast<int>(n);
        double scale = std::pow(10.0, k), unit = std::pow(10.0, -k);
        double h = 0.5 * unit;
        if (!(std::fabs(x) * scale < 4503599627370496.0)) {
          // 2^52 or more units of 10^-n: x has no digits below that place to round away (and
          // the scaled value could overflow a double where the extended registers did not).
          r = x;
        } else {
          // Half a unit is added to the magnitude before truncating, so halves go away from zero.
          // For -1270 with n = -2, unit is 100 and h is 50: 1320 * 0.01 = 13.2 is cut to 13,
          // giving 1300, and the sign makes it -1300.
          r = unit * std::trunc((std::fabs(x) + h) * scale);
          if (x < 0) r = -r;
        }
      }
      // These three go through set_numeric_result, so in integer mode their results are rounded to
      // longs, unlike those of the arithmetic branches above.
      set_numeric_result(&a, r);
      return;
    }
  }
}

}  // namespace quire
