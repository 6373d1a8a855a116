// The statistical accumulators (@SUM, @AVG, @COUNT, @VAR, @STD, @MAX, @MIN) and the
// range-walking financial functions @NPV and @IRR.
#include <climits>
#include <cmath>
#include <cstring>

#include "formula/eval_internal.h"
#include "formula/functions.h"
#include "formula/opcodes.h"

namespace quire {
namespace {

// Computes the statistical functions in place on the evaluation stack, and @NPV and @IRR over the
// current range. For the statistics, acc_start pushes an accumulator, the cell, range and value
// calls feed it, and acc_finish turns that slot into the result. The slot holds the sums or the
// best value so far, while a parallel entry at the same level holds the count and the sum of
// squares. An NA or ERR met on the way replaces the accumulator and carries through to the result.
enum Kind { kSum = 0, kCount = 1, kMax = 2, kMin = 3, kVar = 4 };

// Adds an integer to the long sum; on overflow both move into the number sum.
void add_long(StackValue& a, int32_t v) {
  // The 64-bit sum cannot overflow. With aux at 2147483647 and v = 1, d grows by 2147483648 and
  // aux restarts at 0, so the total of both parts is kept.
  int64_t r = int64_t{a.aux} + v;
  if (r > INT32_MAX || r < INT32_MIN) {
    a.d += static_cast<double>(a.aux) + v;
    a.aux = 0;
  } else {
    a.aux = static_cast<int32_t>(r);
  }
}

// NA or ERR met by an accumulator.
void acc_error(StackValue& a, int32_t e) {
  // ERR is final, while NA can still turn into ERR, so the order of the cells does not matter.
  if (a.type == kErr) return;
  a = make_type(e == kErr ? kErr : kNa);
}

// One numeric value (is_long: v is an int32 in iv) into a sum / count / variance accumulator.
void add_numeric(StackValue& a, AccFields& f, int kind, bool is_long, int32_t iv, double dv, int times) {
  if (a.type != kSumAcc) {
    if (a.type != kNa && a.type != kErr) a = make_type(kErr);
    return;
  }
  // Counted before the kind test because every kind needs the count, and @COUNT needs nothing
  // more.
  f.count += times;
  if (kind == kCount) return;
  double x = is_long ? iv : dv;
  for (int t = 0; t < times; ++t) {
    if (is_long) add_long(a, iv);
    else a.d += dv;
    f.sumsq += x * x;
  }
}

// Keeps the better of the accumulator and a value (maximum or minimum).
void add_extreme(StackValue& a, int kind, const StackValue& v) {
  if (a.type == kNa || a.type == kErr) return;
  if (a.type != kEmptyAcc && !is_int_type(a.type) && !is_num_type(a.type)) {
    a = make_type(kErr);
    return;
  }
  // The first value is taken as it is, so the maximum of -5 and -3 is -3 and not a starting zero.
  if (a.type == kEmptyAcc) {
    a = v;
    return;
  }
  double x = is_int_type(a.type) ? a.i : a.d;
  double y = is_int_type(v.type) ? v.i : v.d;
  // The comparison is strict, so on a tie the earlier value stays, with its own type.
  if (kind == kMax ? y > x : y < x) a = v;
}

StackValue& top() { return eval_state().stack[eval_state().level]; }

// One record of the cell store into the accumulator at the top; `rows` is how many rows of
// the range it stands for (a run record).
void add_record(int kind, const uint8_t* rec, int rows) {
  EvalState& s = eval_state();
  StackValue& a = s.stack[s.level];
  AccFields& f = s.acc[s.level];
  uint16_t flags = rd16(rec);
  // The common case first: a number into a running sum.
  if ((flags & (kCellStateMask | kCellText | kCellLong)) == 0 && a.type == kSumAcc && rows == 1 && kind != kMax &&
      kind != kMin) {
    // Must give the same count, sum and squares as add_numeric would for one double.
    ++f.count;
    if (kind == kCount) return;
    const double x = rdf64(rec + 4);
    a.d += x;
    f.sumsq += x * x;
    return;
  }
  switch (flags & kCellStateMask) {
    case kCellEmpty: return;
    case kCellNa: acc_error(a, kNa); return;
    case kCellErr: acc_error(a, kErr); return;
    default: break;
  }
  if (flags & kCellText) {
    // Text leaves a maximum or minimum alone but raises the count of the others: 4, 8 and one
    // label give a count of 3 and an average of 4.
    if (kind == kMax || kind == kMin) return;
    if (a.type == kSumAcc) f.count += rows;
    return;
  }
  bool is_long = flags & kCellLong;
  int32_t iv = is_long ? rdi32(rec + 4) : 0;
  double dv = is_long ? 0 : rdf64(rec + 4);
  if (kind == kMax || kind == kMin) {
    add_extreme(a, kind, is_long ? make_long(iv) : make_number(dv, kNumber));
    return;
  }
  add_numeric(a, f, kind, is_long, iv, dv, rows);
}

// Visits every record of a valid range register; fn(record, column, first_row,
// rows_in_range). The record is valid during the call only: fn requests no pages.
template <typename Fn>
void each_record(const RangeRegister& r, Fn fn) {
  CaRangeScan scan;
  ca_scan_first(&scan, r.col1, r.row1, r.col2, r.row2);
  int col, row;
  int lo = r.row1 < r.row2 ? r.row1 : r.row2, hi = r.row1 < r.row2 ? r.row2 : r.row1;
  while (const uint8_t* rec = ca_scan_next(&scan, &col, &row)) {
    const uint16_t flags = rd16(rec);
    if ((flags & kCellLabel) == kCellLabel && (flags & kLabelRun)) {
      // A run record stands for count rows starting at its own row, and is clipped to the range. A
      // run at row 3 with count 10 in a range of rows 5 to 8 gives first = 5, last = 8 and 4 rows.
      int count = rdi16(rec + 6);
      int first = row > lo ? row : lo;
      int last = row + count - 1 < hi ? row + count - 1 : hi;
      const int rows = last >= first ? last - first + 1 : 0;
      if (rows == 0) continue;
      fn(rec, col, first, rows);
    } else {
      fn(rec, col, row, 1);
    }
  }
}

}  // namespace

void acc_start(int opcode) {
  EvalState& s = eval_state();
  ++s.level;
  StackValue& a = s.stack[s.level];
  // The sum form starts at zero; the other starts as empty, so that acc_finish can tell "no value
  // seen" from a real zero.
  if (opcode == op::ACC_START) {
    a.type = kSumAcc;
    a.aux = 0;
    a.d = 0.0;
  } else {
    a = make_type(kEmptyAcc);
  }
  s.acc[s.level] = AccFields{0, 0.0};
}

void acc_cell(int kind, CellLocation where, bool invalid) {
  StackValue& a = top();
  if (invalid) {
    acc_error(a, kErr);
    return;
  }
  if (!where.found()) return;  // no record: skipped
  if (const uint8_t* rec = ca_record_read(where)) add_record(kind, rec, 1);
}

void acc_range(int kind) {
  EvalState& s = eval_state();
  if (!s.current.valid()) {
    acc_error(top(), kErr);
    return;
  }
  each_record(s.current, [&](const uint8_t* rec, int, int, int rows) { add_record(kind, rec, rows); });
}

void acc_value(int kind) {
  EvalState& s = eval_state();
  // The value lies above its accumulator, so it is copied and popped before the accumulator
  // becomes the top.
  StackValue v = s.stack[s.level];
  --s.level;
  StackValue& a = s.stack[s.level];
  AccFields& f = s.acc[s.level];
  if (v.type == kErr || v.type == kNa) {
    acc_error(a, v.type);
    return;
  }
  if (kind == kMax || kind == kMin) {
    if (is_int_type(v.type) || is_num_type(v.type)) add_extreme(a, kind, is_num_type(v.type) ? make_number(v.d, kNumber) : v);
    else if (a.type != kNa && a.type != kErr && a.type != kEmptyAcc && !is_int_type(a.type) && !is_num_type(a.type))
      a = make_type(kErr);
    return;
  }
  if (is_int_type(v.type)) add_numeric(a, f, kind, true, v.i, 0, 1);
  else if (is_num_type(v.type)) add_numeric(a, f, kind, false, 0, v.d, 1);
  else if (a.type == kSumAcc) ++f.count;  // strings and others count only
  else if (a.type != kNa && a.type != kErr) a = make_type(kErr);
}

void acc_finish(int opcode) {
  EvalState& s = eval_state();
  StackValue& a = s.stack[s.level];
  const AccFields f = s.acc[s.level];
  if (a.type == kNa || a.type == kErr) return;
  if (opcode == op::F_MAX || opcode == op::F_MIN) {
    // A maximum or minimum that met no number ends as ERR.
    if (a.type == kEmptyAcc || (!is_int_type(a.type) && !is_num_type(a.type))) a = make_type(kErr);
    else if (is_num_type(a.type)) set_numeric_result(&a, a.d);
    return;
  }
  if (a.type != kSumAcc) {
    a = make_type(kErr);
    return;
  }
  double lsum = a.aux, nsum = a.d, total = lsum + nsum;
  switch (opcode) {
    case op::F_SUM:
      // When all of the sum sits in the long part, the result stays a long integer; a double part
      // that is not zero makes it a number.
      if (a.aux == 0) set_numeric_result(&a, nsum);
      else if (nsum == 0) a = make_long(a.aux);
      else set_numeric_result(&a, total);
      return;
    case op::F_AVG:
      if (f.count == 0) a = make_type(kErr);
      else set_numeric_result(&a, total / f.count);
      return;
    case op::F_COUNT:
      a = make_long(f.count);
      return;
    default: {  // @VAR, @STD
      if (f.count == 0) {
        a = make_type(kErr);
        return;
      }
      double n = f.count;
      // Population variance from running totals: 1, 2 and 3 give n = 3, total = 6 and sumsq = 14,
      // so (42 - 36) / 9 = 0.667.
      double var = (n * f.sumsq - total * total) / (n * n);
      // Rounding can push a variance near zero slightly below it, and the square root would then
      // be NaN.
      if (var < 0) var = 0;
      set_numeric_result(&a, opcode == op::F_VAR ? var : std::sqrt(var));
      return;
    }
  }
}

// Walks every address of the current range in column-major order; fn(kind, value) with kind
// 0 missing/empty/text, 1 number, 2 NA, 3 ERR. Returns false when fn stops the walk.
template <typename Fn>
static bool walk_addresses(const RangeRegister& r, Fn fn) {
  int c1 = std::min(r.col1, r.col2), c2 = std::max(r.col1, r.col2);
  int r1 = std::min(r.row1, r.row2), r2 = std::max(r.row1, r.row2);
  for (int c = c1; c <= c2; ++c) {
    // next_row is the first row not yet reported, which lets gaps between records be filled in. In
    // rows 1 to 5 with one record at row 3, fn gets kind 0 for rows 1 and 2, the value, then kind
    // 0 for rows 4 and 5.
    int next_row = r1;
    bool ok = true;
    RangeRegister one{c, r1, c, r2};
    each_record(one, [&](const uint8_t* rec, int, int row, int rows) {
      // each_record cannot be stopped early, so after a stop the remaining records of the column
      // are passed over.
      if (!ok) return;
      for (; next_row < row; ++next_row) if (!fn(0, 0.0)) { ok = false; return; }
      uint16_t flags = rd16(rec);
      int kind = 0;
      double v = 0;
      switch (flags & kCellStateMask) {
        case kCellNa: kind = 2; break;
        case kCellErr: kind = 3; break;
        case kCellEmpty: kind = 0; break;
        default:
          if (flags & kCellText) kind = 0;
          else if (flags & kCellLong) { kind = 1; v = rdi32(rec + 4); }
          else { kind = 1; v = rdf64(rec + 4); }
      }
      for (int k = 0; k < rows; ++k, ++next_row) if (!fn(kind, v)) { ok = false; return; }
    });
    if (!ok) return false;
    for (; next_row <= r2; ++next_row) if (!fn(0, 0.0)) return false;
  }
  return true;
}

void acc_npv() {
  EvalState& s = eval_state();
  StackValue& slot = s.stack[s.level];
  if (slot.type == kErr || slot.type == kNa) return;
  double rate;
  if (!number_of(slot, &rate) || !s.current.valid()) {
    slot = make_type(kErr);
    return;
  }
  const RangeRegister& r = s.current;
  double one = 1 + rate;
  long cells = static_cast<long>(std::abs(r.col2 - r.col1) + 1) * (std::abs(r.row2 - r.row1) + 1);
  // Limits the power of two that the discount factor can reach over the whole range. A rate of 1
  // makes one = 2 with exponent 1, so up to 2048 cells pass; rates from 0 to below 1 have exponent
  // 0 and pass at any size.
  if (one == 0 || !std::isfinite(one) || cells * std::abs(std::ilogb(one)) > 2048) {
    slot = make_type(kErr);
    return;
  }
  // The first cell is already discounted by one period: at a rate of 0.1 it is multiplied by 1 /
  // 1.1.
  double x = 1 / one, p = x, sum = 0;
  bool na = false, err = false;
  walk_addresses(r, [&](int kind, double v) {
    if (kind == 2) na = true;
    else if (kind == 3) err = true;
    else if (kind == 1) sum += v * p;
    // Advances for blank and text cells too, since a cell's position sets its period.
    p *= x;
    return true;
  });
  if (err) slot = make_type(kErr);
  else if (na) slot = make_type(kNa);
  else if (!std::isfinite(sum) || (sum != 0 && std::ilogb(sum) > 1022)) fp_fault(&slot);
  else set_numeric_result(&slot, sum);
}

void acc_irr() {
  EvalState& s = eval_state();
  StackValue& slot = s.stack[s.level];
  if (slot.type == kErr || slot.type == kNa) return;
  double guess;
  if (!number_of(slot, &guess) || !s.current.valid()) {
    slot = make_type(kErr);
    return;
  }
  if (guess < -1) guess = 0;
  // The cash flows are packed into the free part of the string area.
  int used = 0;
  // The nearest string below this slot marks the end of the used string area; with no string
  // there, all of it counts as free.
  for (int l = s.level - 1; l >= 1; --l)
    if (s.stack[l].type == kString) { used = s.stack[l].aux + s.stack[l].length; break; }
  const size_t capacity = static_cast<size_t>(kStringArea - used) / sizeof(double);
  double* flows = reinterpret_cast<double*>(0);
  static double list[kStringArea / sizeof(double)];
  flows = list;
  size_t n = 0;
  int32_t result_error = 0;
  bool first = true, too_long = false;
  walk_addresses(s.current, [&](int kind, double v) {
    // The first flow must be a number other than zero. NA there gives NA, anything else gives ERR,
    // and the walk stops.
    if (first) {
      first = false;
      if (kind == 2) result_error = kNa;
      else if (kind == 3 || kind == 0 || v == 0) result_error = kErr;
      if (result_error) return false;
    } else if (kind == 3) {
      result_error = kErr;
    } else if (kind == 2 && result_error != kErr) {
      result_error = kNa;
    }
    if (n >= capacity) {
      too_long = true;
      return false;
    }
    // Blank and text cells are stored as zero flows so that later flows keep their period.
    flows[n++] = kind == 1 ? v : 0.0;
    return true;
  });
  if (result_error || too_long) {
    slot = make_type(too_long ? kErr : result_error);
    return;
  }
  // Turns the series so that it starts with an outflow: 100, -60, -60 becomes -100, 60, 60.
  // Changing every sign leaves the rate of return the same.
  if (flows[0] > 0)
    for (size_t k = 0; k < n; ++k) flows[k] = -flows[k];
  bool flat = false;
  auto r = irr_iterate(guess, std::span<const double>(flows, n), &flat);
  if (!r) slot = make_type(kErr);
  else if (flat) slot = make_short(-1);
  else set_numeric_result(&slot, *r);
}

}  // namespace quire
