// The compiled steps of a bound chain (see chain_steps.h).
#include "formula/chain_steps.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/eval_internal.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

// A record location packed as page * 16384 + offset.
constexpr uint32_t pack(CellLocation l) { return static_cast<uint32_t>(l.page) * kPageSize + static_cast<uint32_t>(l.offset); }
constexpr CellLocation unpack(uint32_t loc) { return CellLocation{static_cast<int>(loc >> 14), static_cast<int>(loc & 0x3FFF)}; }
static_assert(kPageSize == 1 << 14);

enum Oper : uint8_t { kPushRecord, kPushConstant, kAdd, kSub, kMul, kDiv, kSwap, kNeg, kSum };

struct Operation {
  Oper code;
  bool integer = false;  // kPushConstant: an integer constant
  uint32_t loc = 0;      // kPushRecord: the record; kSum: first entry of its runs
  uint32_t count = 0;    // kSum: runs of records (first record, records side by side)
  double value = 0;      // kPushConstant
};

constexpr int kMaxDepth = 8;          // stack levels a compiled formula may use
constexpr uint32_t kMaxSumRecords = 1u << 16;  // records one compiled @SUM may list

struct Step {
  int code_page = 0, code_offset = 0;  // the formula header
  uint32_t loc = 0;                    // the formula cell's record (compiled steps)
  int16_t col = 0, row = 0;            // its address, 1-based
  bool compiled = false;
  bool sets_range = false;             // its @SUM leaves `range` in the current range register
  uint32_t first_op = 0, op_count = 0;
  RangeRegister range;
  ScanSummary box;
};

// The hot part of a step, for the common shapes of a compiled formula: one operand, a ⊕ b,
// (a ⊕1 b) ⊕2 c, a ⊕2 (b ⊕1 c), or one @SUM, over numbers (operands x, y, z: record locations,
// or kConstant + an index into the constants). Integer operands, and every other shape, take
// the general operations; their failure takes the interpreter.
enum Shape : uint8_t { kShapeNone, kShapeOne, kShapeTwo, kShapeLeft, kShapeRight, kShapeSum };
constexpr uint32_t kConstant = 0x80000000u;
constexpr uint32_t kIntegerConstant = 0x40000000u;
constexpr uint32_t kGroupLoop = 8;  // steps of one shape that full passes run in a loop of their own

struct Hot {
  uint32_t loc = 0;       // the formula cell's record
  int32_t code_page = 0;  // the page of its header
  uint8_t shape = kShapeNone;
  uint8_t op1 = 0, op2 = 0;  // kAdd .. kDiv
  bool compiled = false;
  uint32_t x = 0, y = 0, z = 0;
};

// The box index: buckets of a column and a band of 64 rows, each listing (in chain order)
// the steps whose box meets it; boxes over more than kMaxBoxBuckets buckets are listed apart.
constexpr int kBandShift = 6;
constexpr int kBandsPerColumn = 32768 >> kBandShift;
constexpr int kBuckets = 256 * kBandsPerColumn;
constexpr int kMaxBoxBuckets = 16;

int band_of(int row) { return std::clamp(row, 0, 32767) >> kBandShift; }
int bucket_of(int col0, int row) { return std::clamp(col0, 0, 255) * kBandsPerColumn + band_of(row); }

struct StepsState {
  bool built = false;                // steps stand for `generation`
  bool usable = false;               // the chain's structure was sound: steps exist
  uint32_t generation = 0;
  std::vector<Step> steps;
  std::vector<Hot> hot;              // by step
  std::vector<uint32_t> group_end;   // by step: the step after the run of steps of its shape and operators
  std::vector<double> constants;     // of the shapes
  std::vector<Operation> ops;
  std::vector<uint32_t> records;     // the compiled @SUM ranges' records: runs (location, count)
  std::vector<uint32_t> bucket_start;  // kBuckets + 1 offsets into bucket_steps
  std::vector<uint32_t> bucket_steps;
  std::vector<uint32_t> unindexed;   // always scanned, or boxes too wide for the buckets
  int mark_page = -1, mark_offset = -1, mark_step = -1;  // the mark's step, found once
  bool running = false;              // a pass over the steps is under way
  std::size_t compiled = 0;
};
StepsState g_steps;

// ---- reading and writing records by location ----

[[gnu::always_inline]] inline const uint8_t* read_at(uint32_t loc) {
  const int page = static_cast<int>(loc >> 14);
  const uint8_t* p = vm_detail::direct[page];
  if (__builtin_expect(p == nullptr, 0)) {
    p = vm_page_read(page);
    if (!p) return nullptr;
  }
  return p + (loc & 0x3FFF);
}

[[gnu::always_inline]] inline uint8_t* write_at(uint32_t loc) {
  const int page = static_cast<int>(loc >> 14);
  uint8_t* p = vm_detail::direct[page];
  if (__builtin_expect(p == nullptr, 0)) {
    p = vm_page(page);
    if (!p) return nullptr;
  }
  return p + (loc & 0x3FFF);
}

// ---- building ----

class Compiler {
 public:
  Compiler(StepsState& st, Step& step) : st_(st), step_(step), first_(st.ops.size()), records_first_(st.records.size()) {}

  // Compiles the body [p, end) (after the folded reference, when there is one); false leaves
  // the formula to the interpreter.
  bool body(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
      const std::size_t len = instruction_length(p, static_cast<std::size_t>(end - p));
      if (len == 0) return false;
      const unsigned o = rd16(p);
      const uint8_t* a = p + 2;
      switch (o) {
        case op::NUMBER: if (!constant(rdf64(a), false)) return false; break;
        case op::SHORT: if (!constant(rdi16(a), true)) return false; break;
        case op::LONG: if (!constant(rdi32(a), true)) return false; break;
        case op::CELL_B: case op::NCELL_B: if (!bound(a)) return false; break;
        case op::ADD: case op::SUB: case op::MUL: case op::DIV:
          if (!binary(o)) return false;
          break;
        case op::ADD_N: case op::SUB_N: case op::MUL_N: case op::DIV_N:
          if (!constant(rdf64(a), false) || !binary(plain_of(o))) return false;
          break;
        case op::ADD_L: case op::SUB_L: case op::MUL_L: case op::DIV_L:
          if (!constant(rdi32(a), true) || !binary(plain_of(o))) return false;
          break;
        case op::ADD_S: case op::SUB_S: case op::MUL_S: case op::DIV_S:
          if (!constant(rdi16(a), true) || !binary(plain_of(o))) return false;
          break;
        case op::ADD_B: case op::SUB_B: case op::MUL_B: case op::DIV_B:
          if (!bound(a) || !binary(plain_of(o))) return false;
          break;
        case op::RSUB: case op::RDIV:
          if (!swap() || !binary(o == op::RSUB ? op::SUB : op::DIV)) return false;
          break;
        case op::RSUB_S: case op::RDIV_S:
          if (!constant(rdi16(a), true) || !swap() || !binary(o == op::RSUB_S ? op::SUB : op::DIV)) return false;
          break;
        case op::RSUB_L: case op::RDIV_L:
          if (!constant(rdi32(a), true) || !swap() || !binary(o == op::RSUB_L ? op::SUB : op::DIV)) return false;
          break;
        case op::RSUB_N: case op::RDIV_N:
          if (!constant(rdf64(a), false) || !swap() || !binary(o == op::RSUB_N ? op::SUB : op::DIV)) return false;
          break;
        case op::RSUB_B: case op::RDIV_B:
          if (!bound(a) || !swap() || !binary(o == op::RSUB_B ? op::SUB : op::DIV)) return false;
          break;
        case op::NEG:
          if (depth_ < 1) return false;
          emit({kNeg});
          break;
        case op::NEG_B:
          if (!bound(a)) return false;
          emit({kNeg});
          break;
        case op::PAREN: case op::UPLUS: case op::NORMALIZE: break;
        case op::ACC_START: {
          const uint8_t* q = sum(p + len, end);
          if (!q) return false;
          p = q;
          continue;
        }
        default: return false;
      }
      p += len;
    }
    if (depth_ != 1) return false;
    step_.first_op = static_cast<uint32_t>(first_);
    step_.op_count = static_cast<uint32_t>(st_.ops.size() - first_);
    return true;
  }

  bool folded(const uint8_t* a) { return bound(a); }

  void undo() {
    st_.ops.resize(first_);
    st_.records.resize(records_first_);
  }

 private:
  static unsigned plain_of(unsigned o) {
    switch (o) {
      case op::ADD_N: case op::ADD_L: case op::ADD_S: case op::ADD_B: return op::ADD;
      case op::SUB_N: case op::SUB_L: case op::SUB_S: case op::SUB_B: return op::SUB;
      case op::MUL_N: case op::MUL_L: case op::MUL_S: case op::MUL_B: return op::MUL;
      default: return op::DIV;
    }
  }

  void emit(Operation o) { st_.ops.push_back(o); }

  bool push() { return ++depth_ <= kMaxDepth; }

  bool constant(double v, bool integer) {
    if (!push()) return false;
    Operation o{kPushConstant};
    o.integer = integer;
    o.value = v;
    emit(o);
    return true;
  }

  bool bound(const uint8_t* a) {
    const CellLocation l = bound_location(a[0], rd16(a + 1));
    if (!ca_is_slot(l) || !push()) return false;
    Operation o{kPushRecord};
    o.loc = pack(l);
    emit(o);
    return true;
  }

  bool swap() {
    if (depth_ < 2) return false;
    emit({kSwap});
    return true;
  }

  bool binary(unsigned o) {
    if (depth_ < 2) return false;
    --depth_;
    emit({o == op::ADD ? kAdd : o == op::SUB ? kSub : o == op::MUL ? kMul : kDiv});
    return true;
  }

  // ACC_START, then ranges added by ACC_SUM_R, then F_SUM: the ranges' records listed now.
  // Returns the position after F_SUM, nullptr for any other form.
  const uint8_t* sum(const uint8_t* p, const uint8_t* end) {
    Operation o{kSum};
    o.loc = static_cast<uint32_t>(st_.records.size());
    records_ = 0;
    bool any_range = false;
    while (p < end) {
      const std::size_t len = instruction_length(p, static_cast<std::size_t>(end - p));
      if (len == 0) return nullptr;
      const unsigned c = rd16(p);
      if (c == op::F_SUM) {
        if (!any_range || !push()) return nullptr;
        o.count = static_cast<uint32_t>((st_.records.size() - o.loc) / 2);
        emit(o);
        return p + len;
      }
      if (c != op::RANGE || len != 8) return nullptr;
      const uint8_t* q = p + len;
      if (static_cast<std::size_t>(end - q) < 2 || rd16(q) != op::ACC_SUM_R) return nullptr;
      // A last row of 0 or less is read from the application when the range is set: left to
      // the interpreter.
      if (rdi16(p + 6) <= 0) return nullptr;
      RangeRegister r;
      set_range_register(&r, p + 2, 0, false);
      if (!r.valid()) return nullptr;
      CaRangeScan scan;
      ca_scan_first(&scan, r.col1, r.row1, r.col2, r.row2);
      int col = 0, row = 0;
      while (ca_scan_next(&scan, &col, &row)) {
        // The scan has just passed the record: its place is the one before its cursor.
        const CellPos pos = cell_index_pos(scan.index - 1);
        const CellLocation l{pos.page, pos.offset};
        if (!ca_is_slot(l) || ++records_ > kMaxSumRecords) return nullptr;
        // Records side by side in one page make one run.
        const std::size_t n = st_.records.size();
        if (n >= o.loc + 2 && unpack(st_.records[n - 2]).page == l.page &&
            unpack(st_.records[n - 2]).offset + kRecordSize * static_cast<int>(st_.records[n - 1]) == l.offset) {
          ++st_.records[n - 1];
        } else {
          st_.records.push_back(pack(l));
          st_.records.push_back(1);
        }
      }
      step_.sets_range = true;
      step_.range = r;
      any_range = true;
      p = q + 2;
    }
    return nullptr;
  }

  StepsState& st_;
  Step& step_;
  std::size_t first_;
  std::size_t records_first_;
  uint32_t records_ = 0;  // records listed for the @SUM being compiled
  int depth_ = 0;
};

// The shape of a compiled step's operations (kShapeNone: the general operations).
Hot shape_of(const Step& step) {
  StepsState& st = g_steps;
  Hot h;
  h.loc = step.loc;
  h.code_page = step.code_page;
  h.compiled = step.compiled;
  if (!step.compiled) return h;
  const Operation* o = st.ops.data() + step.first_op;
  const uint32_t n = step.op_count;
  // Operands: record locations or constants (integer constants marked).
  auto operand = [&](const Operation& op, uint32_t* ref, bool* integer) {
    if (op.code == kPushRecord) {
      *ref = op.loc;
      *integer = false;
      return true;
    }
    if (op.code != kPushConstant || st.constants.size() >= kIntegerConstant) return false;
    *ref = kConstant | (op.integer ? kIntegerConstant : 0) | static_cast<uint32_t>(st.constants.size());
    st.constants.push_back(op.value);
    *integer = op.integer;
    return true;
  };
  auto binary = [](const Operation& op) { return op.code >= kAdd && op.code <= kDiv; };
  bool ia = false, ib = false, ic = false;
  const std::size_t mark = st.constants.size();
  Hot r = h;
  if (n == 1 && o[0].code == kSum) {
    r.shape = kShapeSum;
    r.x = o[0].loc;
    r.y = o[0].count;
    return r;
  }
  if (n == 1 && o[0].code == kPushRecord) {
    r.shape = kShapeOne;
    r.x = o[0].loc;
    return r;
  }
  if (n == 3 && binary(o[2]) && operand(o[0], &r.x, &ia) && operand(o[1], &r.y, &ib)) {
    r.shape = kShapeTwo;
    r.op1 = o[2].code;
    return r;
  }
  st.constants.resize(mark);
  if (n == 5 && binary(o[2]) && binary(o[4]) && operand(o[0], &r.x, &ia) && operand(o[1], &r.y, &ib) &&
      operand(o[3], &r.z, &ic)) {
    r.shape = kShapeLeft;  // (x op1 y) op2 z
    r.op1 = o[2].code;
    r.op2 = o[4].code;
    return r;
  }
  st.constants.resize(mark);
  if (n == 5 && binary(o[3]) && binary(o[4]) && operand(o[0], &r.x, &ia) && operand(o[1], &r.y, &ib) &&
      operand(o[2], &r.z, &ic)) {
    r.shape = kShapeRight;  // x op2 (y op1 z)
    r.op1 = o[3].code;
    r.op2 = o[4].code;
    return r;
  }
  st.constants.resize(mark);
  return h;
}

// Locks a code page while the build reads it (page requests for the boxes may come between).
struct BuildLock {
  int page = -1;
  bool taken = false;
  void take(int p) {
    drop();
    page = p;
    taken = !ca_page_locked(p);
    if (taken) ca_lock_page(p);
  }
  void drop() {
    if (taken) ca_unlock_page(page);
    taken = false;
  }
  ~BuildLock() { drop(); }
};

bool build_steps() {
  StepsState& st = g_steps;
  st.steps.clear();
  st.hot.clear();
  st.group_end.clear();
  st.constants.clear();
  st.ops.clear();
  st.records.clear();
  st.unindexed.clear();
  st.compiled = 0;
  st.mark_page = st.mark_offset = st.mark_step = -1;
  const ChainState& chain = chain_state();
  int page = chain.start_page, offset = chain.start_offset;
  if (page <= 0 || page >= kPageCount || offset < 0 || offset >= kPageSize) return false;
  std::bitset<kPageCount> seen;
  seen.set(static_cast<std::size_t>(page));
  BuildLock lock;
  lock.take(page);
  for (;;) {
    const uint8_t* base = ca_page(page);
    if (!base) return false;
    const uint8_t* p = base + offset;
    const uint8_t* end = base + kPageSize;
    const std::size_t len = instruction_length(p, static_cast<std::size_t>(end - p));
    if (len == 0) return false;
    const unsigned o = rd16(p);
    if (o == op::END) break;
    if (o == op::PAGE) {
      const int next = rd16(p + 2);
      if (next <= 0 || next >= kPageCount || seen.test(static_cast<std::size_t>(next)) || !ca_page(next)) return false;
      seen.set(static_cast<std::size_t>(next));
      page = next;
      offset = 0;
      lock.take(page);
      continue;
    }
    if (!is_header_opcode(static_cast<int>(o))) return false;
    const uint16_t w = rd16(p + 5);
    const uint8_t* body = p + len;
    const uint8_t* fend = body + (w & 0x3FFF);
    if (fend > end) return false;
    Step step;
    step.code_page = page;
    step.code_offset = offset;
    step.box = summarize_formula(p, end);
    base = ca_page(page);  // the summary may have requested pages (this one stays locked)
    p = base + offset;
    body = p + len;
    fend = body + (w & 0x3FFF);
    const bool bound_header = o == op::HEADER_B || o == op::HEADER_BI;
    const CellLocation cell = bound_location(p[2], rd16(p + 3));
    int col = p[2] + 1, row = rdi16(p + 3);
    if (bound_header && !(ca_is_slot(cell) && ca_address_of(cell, &col, &row))) col = row = 0;
    step.col = static_cast<int16_t>(col);
    step.row = static_cast<int16_t>(row);
    if (o == op::HEADER_B && col > 0) {
      step.loc = pack(cell);
      Compiler c(st, step);
      // A folded reference by address names a cell that had no record: left to the interpreter.
      const bool folded_ok = !(w & 0x8000) || ((w & 0x4000) && c.folded(p + 7));
      step.compiled = folded_ok && c.body(body, fend);
      if (!step.compiled) {
        c.undo();
        step.sets_range = false;
      }
      base = ca_page(page);
    }
    st.compiled += step.compiled;
    st.steps.push_back(step);
    st.hot.push_back(shape_of(step));
    offset = static_cast<int>(fend - base);
    if (offset >= kPageSize) return false;
  }
  // Runs of steps of one shape with the same operators, which full passes run in a loop of
  // their own.
  st.group_end.assign(st.hot.size(), 0);
  for (std::size_t i = st.hot.size(); i-- > 0;) {
    const Hot& h = st.hot[i];
    const bool same = i + 1 < st.hot.size() && st.hot[i + 1].shape == h.shape && st.hot[i + 1].op1 == h.op1 &&
                      st.hot[i + 1].op2 == h.op2;
    st.group_end[i] = same ? st.group_end[i + 1] : static_cast<uint32_t>(i + 1);
  }
  // The box index.
  st.bucket_start.assign(kBuckets + 1, 0);
  auto each_bucket = [](const ScanSummary& b, auto fn) {
    for (int c = b.col_lo; c <= b.col_hi; ++c)
      for (int band = band_of(b.row_lo); band <= band_of(b.row_hi); ++band) fn(std::clamp(c, 0, 255) * kBandsPerColumn + band);
  };
  auto indexed = [](const ScanSummary& b) {
    if (b.always || !b.any) return false;
    const long buckets = static_cast<long>(b.col_hi - b.col_lo + 1) * (band_of(b.row_hi) - band_of(b.row_lo) + 1);
    return b.col_lo >= 0 && b.col_hi <= 255 && buckets <= kMaxBoxBuckets;
  };
  for (std::size_t i = 0; i < st.steps.size(); ++i) {
    const ScanSummary& b = st.steps[i].box;
    if (indexed(b)) each_bucket(b, [&](int k) { ++st.bucket_start[static_cast<std::size_t>(k) + 1]; });
    else if (b.always || b.any) st.unindexed.push_back(static_cast<uint32_t>(i));
  }
  for (int k = 0; k < kBuckets; ++k) st.bucket_start[static_cast<std::size_t>(k) + 1] += st.bucket_start[static_cast<std::size_t>(k)];
  st.bucket_steps.assign(st.bucket_start[kBuckets], 0);
  std::vector<uint32_t> fill(st.bucket_start.begin(), st.bucket_start.end() - 1);
  for (std::size_t i = 0; i < st.steps.size(); ++i) {
    const ScanSummary& b = st.steps[i].box;
    if (indexed(b)) each_bucket(b, [&](int k) { st.bucket_steps[fill[static_cast<std::size_t>(k)]++] = static_cast<uint32_t>(i); });
  }
  return true;
}

// ---- running ----

struct Value {
  double d;
  bool integer;  // an integer (exact in d)
};

// @SUM over listed records, as the sum accumulator adds: numbers into the number sum,
// integers into a 32-bit long sum (moving into the number sum on overflow); empty cells and
// texts add nothing; NA and ERR (and a sum that is not finite) are the interpreter's. The
// sum is an integer when only integers were added.
inline bool sum_records(const uint32_t* run, uint32_t runs, Value* out) {
  double nsum = 0;
  int32_t lsum = 0;
  for (uint32_t k = 0; k < runs; ++k, run += 2) {
    const uint8_t* r = read_at(run[0]);
    if (!r) return false;
    for (const uint8_t* const end = r + kRecordSize * run[1]; r < end; r += kRecordSize) {
      const uint16_t f = rd16(r);
      if ((f & (kCellStateMask | kCellText | kCellLong)) == 0) {
        nsum += rdf64(r + 4);
        continue;
      }
      const uint16_t state = f & kCellStateMask;
      if (state == kCellEmpty) continue;
      if (state != 0) return false;
      if (f & kCellText) continue;
      const int32_t x = rdi32(r + 4);
      const int64_t t = int64_t{lsum} + x;
      if (t > INT32_MAX || t < INT32_MIN) {
        nsum += static_cast<double>(lsum) + x;
        lsum = 0;
      } else {
        lsum = static_cast<int32_t>(t);
      }
    }
  }
  if (lsum != 0 && nsum == 0) {
    *out = Value{static_cast<double>(lsum), true};
    return true;
  }
  const double r = lsum == 0 ? nsum : static_cast<double>(lsum) + nsum;
  *out = Value{r, false};
  return std::isfinite(r);
}

// The operations of a compiled step; false when an operand or a result is not a plain number
// (or an integer where integers keep their type), which the interpreter then handles.
bool run_ops(const Step& step, Value* out) {
  const StepsState& st = g_steps;
  const Operation* o = st.ops.data() + step.first_op;
  const Operation* const end = o + step.op_count;
  Value v[kMaxDepth];
  int n = 0;
  for (; o < end; ++o) {
    switch (o->code) {
      case kPushRecord: {
        const uint8_t* r = read_at(o->loc);
        if (!r) return false;
        const uint16_t f = rd16(r) & (kCellStateMask | kCellText | kCellLong);
        if (f == 0) v[n++] = Value{rdf64(r + 4), false};
        else if (f == kCellLong) v[n++] = Value{static_cast<double>(rdi32(r + 4)), true};
        else return false;
        break;
      }
      case kPushConstant: v[n++] = Value{o->value, o->integer}; break;
      case kAdd: case kSub: case kMul: {
        const Value b = v[--n];
        Value& a = v[n - 1];
        if (a.integer && b.integer) {
          // Integers keep 32-bit results; a larger one is the exact number.
          const int64_t x = static_cast<int64_t>(a.d), y = static_cast<int64_t>(b.d);
          const int64_t r = o->code == kAdd ? x + y : o->code == kSub ? x - y : x * y;
          a = Value{static_cast<double>(r), r >= INT32_MIN && r <= INT32_MAX};
          break;
        }
        const double r = o->code == kAdd ? a.d + b.d : o->code == kSub ? a.d - b.d : a.d * b.d;
        if (!std::isfinite(r)) return false;
        a = Value{r, false};
        break;
      }
      case kDiv: {
        const Value b = v[--n];
        Value& a = v[n - 1];
        if (b.d == 0) return false;
        const double r = a.d / b.d;
        if (!std::isfinite(r)) return false;
        a = Value{r, false};
        break;
      }
      case kSwap: std::swap(v[n - 1], v[n - 2]); break;
      case kNeg: {
        Value& a = v[n - 1];
        // -(-2147483648) is the number 2147483648; other integers stay integers.
        if (a.integer && a.d == static_cast<double>(INT32_MIN)) a = Value{2147483648.0, false};
        else a.d = -a.d;
        break;
      }
      case kSum: {
        if (!sum_records(st.records.data() + o->loc, o->count, &v[n])) return false;
        ++n;
        break;
      }
    }
  }
  *out = v[0];
  return true;
}

// An operand of a shape; false when a record holds neither a number nor an integer.
[[gnu::always_inline]] inline bool operand_at(uint32_t ref, const double* constants, Value* out) {
  if (ref & kConstant) {
    *out = Value{constants[ref & ~(kConstant | kIntegerConstant)], (ref & kIntegerConstant) != 0};
    return true;
  }
  const uint8_t* r = read_at(ref);
  if (__builtin_expect(!r, 0)) return false;
  const uint16_t f = rd16(r) & (kCellStateMask | kCellText | kCellLong);
  if (f == 0) {
    *out = Value{rdf64(r + 4), false};
    return true;
  }
  if (f != kCellLong) return false;
  *out = Value{static_cast<double>(rdi32(r + 4)), true};
  return true;
}

// a ⊕ b as the operators compute them outside integer formulas: two integers keep 32-bit
// results (a larger one is the exact number) except in division, which gives the number
// quotient; division by 0 and results that are not finite are the interpreter's (ERR).
[[gnu::always_inline]] inline bool apply(uint8_t op, Value a, Value b, Value* out) {
  if (__builtin_expect(a.integer && b.integer && op != kDiv, 0)) {
    const int64_t x = static_cast<int64_t>(a.d), y = static_cast<int64_t>(b.d);
    const int64_t r = op == kAdd ? x + y : op == kSub ? x - y : x * y;
    *out = Value{static_cast<double>(r), r >= INT32_MIN && r <= INT32_MAX};
    return true;
  }
  double r;
  switch (op) {
    case kAdd: r = a.d + b.d; break;
    case kSub: r = a.d - b.d; break;
    case kMul: r = a.d * b.d; break;
    default:
      if (b.d == 0) return false;
      r = a.d / b.d;
      break;
  }
  *out = Value{r, false};
  return std::isfinite(r);
}

// A step of one of the shapes; false sends it to the general operations. The tables are
// passed in: stores through record pointers would make the compiler read them again.
[[gnu::always_inline]] inline bool run_shape(const Hot& h, const double* k, const uint32_t* runs, Value* out) {
  Value a, b, c;
  switch (h.shape) {
    case kShapeOne: return operand_at(h.x, k, out);
    case kShapeTwo: return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && apply(h.op1, a, b, out);
    case kShapeLeft:
      return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && apply(h.op1, a, b, &a) &&
             operand_at(h.z, k, &c) && apply(h.op2, a, c, out);
    case kShapeRight:
      return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && operand_at(h.z, k, &c) &&
             apply(h.op1, b, c, &b) && apply(h.op2, a, b, out);
    case kShapeSum: return sum_records(runs + h.x, h.y, out);
    default: return false;
  }
}

// run_shape with the shape and operators fixed (the loops over runs of such steps).
template <uint8_t S, uint8_t O1, uint8_t O2>
[[gnu::always_inline]] inline bool run_fixed(const Hot& h, const double* k, const uint32_t* runs, Value* out) {
  Value a, b, c;
  if constexpr (S == kShapeOne) {
    return operand_at(h.x, k, out);
  } else if constexpr (S == kShapeTwo) {
    return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && apply(O1, a, b, out);
  } else if constexpr (S == kShapeLeft) {
    return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && apply(O1, a, b, &a) && operand_at(h.z, k, &c) &&
           apply(O2, a, c, out);
  } else if constexpr (S == kShapeRight) {
    return operand_at(h.x, k, &a) && operand_at(h.y, k, &b) && operand_at(h.z, k, &c) && apply(O1, b, c, &b) &&
           apply(O2, a, b, out);
  } else {
    return sum_records(runs + h.x, h.y, out);
  }
}

// Result storage of a number or an integer, for a record without separate text storage.
inline bool store_value(uint32_t loc, const Value& v) {
  uint8_t* rec = write_at(loc);
  if (!rec) return false;
  const uint16_t flags = rd16(rec);
  if ((flags & kCellText) && rd16(rec + 4) > 6) return false;
  if (v.integer) {
    wr16(rec, static_cast<uint16_t>((flags & ~(kCellText | kCellStateMask)) | kCellLong));
    const int32_t i = static_cast<int32_t>(v.d);
    std::memcpy(rec + 4, &i, 4);
    std::memset(rec + 8, 0, 4);
  } else {
    wr16(rec, static_cast<uint16_t>(flags & ~(kCellText | kCellLong | kCellStateMask)));
    std::memcpy(rec + 4, &v.d, 8);
  }
  return true;
}

// Whether a changed address lies in the box (the summary test of the interpreter's scan).
bool box_hit(const ScanSummary& m) {
  const ChangedCells& c = changed_cells();
  if (c.count > kChangedMax) return m.any;
  if (!m.any || c.count == 0) return false;
  if (m.col_hi < c.cols[0] || m.col_lo > c.cols[c.count - 1]) return false;
  for (int i = 0; i < c.count; ++i)
    if (c.cols[i] >= m.col_lo && c.cols[i] <= m.col_hi && c.rows[i] >= m.row_lo && c.rows[i] <= m.row_hi) return true;
  return false;
}

// Stale: the formula changed the chain's generation (a cell it stored into was created, and
// records moved): the steps no longer hold, and the pass goes on in the interpreter.
enum class StepEnd { Skipped, Evaluated, Break, Corrupt, Stale };

class Pass {
 public:
  Pass() : s_(eval_state()) {}

  ~Pass() {
    if (locked_ >= 0) ca_unlock_page(locked_);
    s_.locked_page = -1;
  }

  // One step in the current mode, as the interpreter runs the formula at its header.
  StepEnd step(std::size_t i) {
    const Hot& h = g_steps.hot[i];
    if (__builtin_expect(h.code_page != locked_, 0)) {
      if (locked_ >= 0) ca_unlock_page(locked_);
      if (!ca_page(h.code_page)) return StepEnd::Corrupt;
      ca_lock_page(h.code_page);
      locked_ = h.code_page;
      s_.locked_page = locked_;
    }
    bool break_checked = false;
    if (h.compiled) {
      const uint8_t* rec = read_at(h.loc);
      if (!rec || !(rd16(rec) & kCellFormula)) return StepEnd::Skipped;
      if (keyboard_ ? keyboard_break_flag() : (checked_ && break_requested())) return StepEnd::Break;
      break_checked = true;
      if (__builtin_expect(s_.mode == EvalMode::Full, 1)) {
        Value v;
        if (h.shape != kShapeNone && run_shape(h, g_steps.constants.data(), g_steps.records.data(), &v) &&
            store_value(h.loc, v)) {
          last_compiled_ = static_cast<long>(i);
          if (h.shape == kShapeSum) set_range(i);
          return StepEnd::Evaluated;
        }
      }
      return slow_step(i, break_checked);
    }
    return slow_step(i, break_checked);
  }

  StepEnd slow_step(std::size_t i, bool break_checked) {
    const Step& step = g_steps.steps[i];
    if (step.compiled) {
      if (s_.mode == EvalMode::Scan) {
        if (static_cast<int>(i) == g_steps.mark_step) {
          s_.mode = EvalMode::Full;
        } else {
          if (!step.box.always && !box_hit(step.box)) return StepEnd::Skipped;
          const uint8_t* base = ca_page(step.code_page);
          if (!formula_reads_changed(base + step.code_offset, base + kPageSize)) return StepEnd::Skipped;
          s_.mode = EvalMode::Evaluating;
        }
      }
      Value v;
      if (run_ops(step, &v) && store_value(step.loc, v)) {
        set_range(i);
        last_compiled_ = static_cast<long>(i);
        if (s_.mode == EvalMode::Evaluating) {
          changed_cells_add(step.col - 1, step.row, unpack(step.loc));
          s_.mode = changed_cells().count > kChangedMax ? EvalMode::Full : EvalMode::Scan;
        }
        return StepEnd::Evaluated;
      }
    }
    // The interpreter, for this formula only (the range register as compiled steps left it).
    if (range_set_) {
      s_.current = range_;
      range_set_ = false;
    }
    const FormulaRun r = interpret_formula(step.code_page, step.code_offset, static_cast<long>(i), break_checked);
    if (r == FormulaRun::Break) return StepEnd::Break;
    if (r == FormulaRun::Corrupt) return StepEnd::Corrupt;
    const bool stale = !chain_state().bound || chain_generation() != g_steps.generation;
    if (s_.level < s_.base_level) return stale ? StepEnd::Stale : StepEnd::Skipped;
    last_compiled_ = -1;
    store_pending_value();
    return stale ? StepEnd::Stale : StepEnd::Evaluated;
  }

  // The formulas after step i by the interpreter, to the end of the chain (code does not
  // move when the chain is unbound: the next header is where the steps say).
  void rest(std::size_t i) {
    last_compiled_ = -1;
    if (i + 1 >= g_steps.steps.size()) return;
    const Step& next = g_steps.steps[i + 1];
    if (range_set_) {
      s_.current = range_;
      range_set_ = false;
    }
    if (next.code_page != locked_) {
      if (locked_ >= 0) ca_unlock_page(locked_);
      if (!ca_page(next.code_page)) {
        locked_ = -1;
        return;
      }
      ca_lock_page(next.code_page);
      locked_ = next.code_page;
      s_.locked_page = locked_;
    }
    int end_page = locked_;
    interpret_formula(next.code_page, next.code_offset, static_cast<long>(i + 1), false, true, &end_page);
    locked_ = end_page;
  }

  // What storing an inline step's result came to: stored (or the cell holds no formula, and
  // the step does nothing), the break, or the general path (text storage to release first).
  enum class Inline { Done, Break, Slow };

  [[gnu::always_inline]] Inline store_inline(const Hot& h, std::size_t i, const Value& v, bool keyboard, long* last,
                                             bool sum) {
    uint8_t* w = write_at(h.loc);
    const uint16_t flags = w ? rd16(w) : 0;
    if (!(flags & kCellFormula)) return Inline::Done;
    if (keyboard && keyboard_break_flag()) return Inline::Break;
    if ((flags & kCellText) && rd16(w + 4) > 6) return Inline::Slow;
    if (v.integer) {
      wr16(w, static_cast<uint16_t>((flags & ~(kCellText | kCellStateMask)) | kCellLong));
      const int32_t x = static_cast<int32_t>(v.d);
      std::memcpy(w + 4, &x, 4);
      std::memset(w + 8, 0, 4);
    } else {
      wr16(w, static_cast<uint16_t>(flags & ~(kCellText | kCellLong | kCellStateMask)));
      std::memcpy(w + 4, &v.d, 8);
    }
    *last = static_cast<long>(i);
    if (sum) set_range(i);
    return Inline::Done;
  }

  // Steps i .. end − 1, all of shape S with operators O1, O2, in a loop of their own (no
  // dispatch per step); returns the first step it leaves to the general path (end: none).
  // *broke: the break stopped the pass at that step.
  template <uint8_t S, uint8_t O1, uint8_t O2>
  static std::size_t group_run(Pass& p, std::size_t i, std::size_t end, long* last, bool keyboard, bool* broke) {
    const Hot* const hot = g_steps.hot.data();
    const double* const constants = g_steps.constants.data();
    const uint32_t* const runs = g_steps.records.data();
    const int locked = p.locked_;  // in locals: stores through record pointers may alias them
    long stored = *last;
    for (; i < end; ++i) {
      const Hot& h = hot[i];
      if (h.code_page != locked) break;
      Value v;
      if (!run_fixed<S, O1, O2>(h, constants, runs, &v)) break;
      const Inline r = p.store_inline(h, i, v, keyboard, &stored, S == kShapeSum);
      if (r == Inline::Done) continue;
      *broke = r == Inline::Break;
      break;
    }
    *last = stored;
    return i;
  }

  using GroupLoop = std::size_t (*)(Pass&, std::size_t, std::size_t, long*, bool, bool*);
  template <uint8_t S, uint8_t O1>
  static GroupLoop group_loop2(uint8_t o2) {
    switch (o2) {
      case kAdd: return &group_run<S, O1, kAdd>;
      case kSub: return &group_run<S, O1, kSub>;
      case kMul: return &group_run<S, O1, kMul>;
      default: return &group_run<S, O1, kDiv>;
    }
  }
  template <uint8_t S>
  static GroupLoop group_loop1(uint8_t o1, uint8_t o2) {
    switch (o1) {
      case kAdd: return group_loop2<S, kAdd>(o2);
      case kSub: return group_loop2<S, kSub>(o2);
      case kMul: return group_loop2<S, kMul>(o2);
      default: return group_loop2<S, kDiv>(o2);
    }
  }
  static GroupLoop group_loop(const Hot& h) {
    switch (h.shape) {
      case kShapeOne: return &group_run<kShapeOne, kAdd, kAdd>;
      case kShapeTwo: return group_loop1<kShapeTwo>(h.op1, kAdd);
      case kShapeLeft: return group_loop1<kShapeLeft>(h.op1, h.op2);
      case kShapeRight: return group_loop1<kShapeRight>(h.op1, h.op2);
      default: return &group_run<kShapeSum, kAdd, kAdd>;
    }
  }

  // A full pass from step `from`: the shapes inline, each evaluated before its cell's flag
  // word is read (evaluating has no effect of its own), runs of one shape in loops of their
  // own, the rest through step(). *at: the step that ended the pass early.
  StepEnd run_full(std::size_t from, std::size_t* at) {
    const Hot* const hot = g_steps.hot.data();
    const double* const constants = g_steps.constants.data();
    const uint32_t* const runs = g_steps.records.data();
    const uint32_t* const group_end = g_steps.group_end.data();
    const std::size_t n = g_steps.hot.size();
    // A test's break check is asked exactly where the interpreter asks it: through step().
    const bool inline_break = keyboard_ || !checked_;
    const bool keyboard = keyboard_;
    long last = last_compiled_;
    for (std::size_t i = from; i < n; ++i) {
      if (inline_break && hot[i].shape != kShapeNone && group_end[i] - i >= kGroupLoop) {
        bool broke = false;
        const std::size_t end = group_end[i];
        const std::size_t stop = group_loop(hot[i])(*this, i, end, &last, keyboard, &broke);
        if (broke) {
          last_compiled_ = last;
          *at = stop;
          return StepEnd::Break;
        }
        if (stop == end) {
          i = end - 1;
          continue;
        }
        i = stop;  // the general path takes this one
      }
      const Hot& h = hot[i];
      if (__builtin_expect(inline_break && h.code_page == locked_ && h.shape != kShapeNone, 1)) {
        Value v;
        if (run_shape(h, constants, runs, &v)) {
          const Inline r = store_inline(h, i, v, keyboard, &last, h.shape == kShapeSum);
          if (r == Inline::Done) continue;
          if (r == Inline::Break) {
            last_compiled_ = last;
            *at = i;
            return StepEnd::Break;
          }
        }
      }
      last_compiled_ = last;
      const StepEnd e = step(i);
      last = last_compiled_;
      if (e == StepEnd::Break || e == StepEnd::Corrupt || e == StepEnd::Stale || s_.mode != EvalMode::Full) {
        *at = i;
        return e;
      }
    }
    last_compiled_ = last;
    return StepEnd::Evaluated;
  }

  void set_range(std::size_t i) {
    const Step& step = g_steps.steps[i];
    if (step.sets_range) {
      range_ = step.range;
      range_set_ = true;
    }
  }

  // Leaves the evaluator's registers as the interpreter's pass would.
  void finish() {
    if (range_set_) s_.current = range_;
    if (last_compiled_ >= 0) {
      const Step& step = g_steps.steps[static_cast<std::size_t>(last_compiled_)];
      s_.formula_loc = unpack(step.loc);
      s_.formula_col = s_.formula_row = -1;
      s_.restart = Restart::Normal;
    }
  }

 private:
  EvalState& s_;
  const bool checked_ = break_check_installed();      // formula headers poll a break check
  const bool keyboard_ = checked_ && break_check_is_keyboard();  // which is the flag read
  int locked_ = -1;
  RangeRegister range_;
  bool range_set_ = false;
  long last_compiled_ = -1;
};

// Every step from `from` on, in the current mode.
bool run_linear(Pass& pass, std::size_t from) {
  const std::size_t n = g_steps.steps.size();
  if (eval_state().mode == EvalMode::Full) {
    std::size_t at = n;
    const StepEnd e = pass.run_full(from, &at);
    if (e == StepEnd::Stale) pass.rest(at);
    if (at >= n || e == StepEnd::Break || e == StepEnd::Corrupt || e == StepEnd::Stale) return at >= n;
    from = at + 1;  // the mode left full (an interpreted formula does not do that, but in case)
  }
  for (std::size_t i = from; i < n; ++i) {
    const StepEnd e = pass.step(i);
    if (e == StepEnd::Break || e == StepEnd::Corrupt) return false;
    if (e == StepEnd::Stale) {
      pass.rest(i);
      return false;
    }
  }
  return true;
}

// A selective pass through the index: only the steps whose box may hold a changed cell, the
// unindexed ones and the mark's step are visited; once the mode turns full, every step after.
void run_selective(Pass& pass) {
  const StepsState& st = g_steps;
  std::vector<uint32_t> heap(st.unindexed);
  if (st.mark_step >= 0) heap.push_back(static_cast<uint32_t>(st.mark_step));
  auto add_bucket = [&](int col0, int row, long after) {
    const int k = bucket_of(col0, row);
    const uint32_t* b = st.bucket_steps.data() + st.bucket_start[static_cast<std::size_t>(k)];
    const uint32_t* e = st.bucket_steps.data() + st.bucket_start[static_cast<std::size_t>(k) + 1];
    if (after >= 0) b = std::upper_bound(b, e, static_cast<uint32_t>(after));
    heap.insert(heap.end(), b, e);
  };
  const ChangedCells& c = changed_cells();
  for (int i = 0; i < c.count; ++i) add_bucket(c.cols[i], c.rows[i], -1);
  std::make_heap(heap.begin(), heap.end(), std::greater<>());
  long last = -1;
  EvalState& s = eval_state();
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const uint32_t i = heap.back();
    heap.pop_back();
    if (static_cast<long>(i) <= last) continue;
    last = i;
    const StepEnd e = pass.step(i);
    if (e == StepEnd::Break || e == StepEnd::Corrupt) return;
    if (e == StepEnd::Stale) {
      pass.rest(i);
      return;
    }
    if (s.mode != EvalMode::Scan) {
      run_linear(pass, i + 1u);
      return;
    }
    if (e == StepEnd::Evaluated && st.steps[i].col > 0) {
      const Step& step = st.steps[i];
      const std::size_t before = heap.size();
      add_bucket(step.col - 1, step.row, static_cast<long>(i));
      for (std::size_t k = before; k < heap.size(); ++k) std::push_heap(heap.begin(), heap.begin() + static_cast<long>(k) + 1, std::greater<>());
    }
  }
}

// The mark's step: found again only when the mark moved.
void find_mark() {
  StepsState& st = g_steps;
  const ChainState& chain = chain_state();
  if (chain.mark_page == st.mark_page && chain.mark_offset == st.mark_offset) return;
  st.mark_page = chain.mark_page;
  st.mark_offset = chain.mark_offset;
  st.mark_step = -1;
  if (chain.mark_page < 0) return;
  for (std::size_t i = 0; i < st.steps.size(); ++i)
    if (st.steps[i].code_page == chain.mark_page && st.steps[i].code_offset == chain.mark_offset) {
      st.mark_step = static_cast<int>(i);
      return;
    }
}

}  // namespace

bool chain_steps_pass() {
  const ChainState& chain = chain_state();
  if (!chain.bound || chain.start_page == 0) return false;
  StepsState& st = g_steps;
  // A pass started from inside a formula of a pass runs in the interpreter: the steps of the
  // outer pass stay as they are while it runs.
  if (st.running) return false;
  if (!st.built || st.generation != chain_generation()) {
    st.usable = build_steps();
    st.built = true;
    st.generation = chain_generation();
  }
  if (!st.usable) return false;
  find_mark();
  EvalState& s = eval_state();
  errortrapon();
  const int entry_level = s.level;
  s.base_level = entry_level + 1;
  st.running = true;
  {
    Pass pass;
    // A break check of a test counts its calls: it is asked at every formula, as the
    // interpreter asks it; the keyboard's flag may be read at the visited formulas only.
    if (s.mode == EvalMode::Scan && changed_cells().count <= kChangedMax && break_check_is_keyboard())
      run_selective(pass);
    else
      run_linear(pass, 0);
    pass.finish();
  }
  st.running = false;
  store_pending_value();
  s.level = entry_level;
  s.integer_mode = false;
  errortrapoff();
  return true;
}

ChainStepsInfo chain_steps_info() {
  const StepsState& st = g_steps;
  return ChainStepsInfo{st.steps.size(), st.compiled, st.built && st.usable};
}

void chain_steps_reset() { g_steps = StepsState{}; }

}  // namespace quire
