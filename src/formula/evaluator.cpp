// The evaluator: chain and scratch passes over formula code, formula headers with result
// storage, the scan-mode test of a formula, the error trap, and the handler index.
#include "formula/evaluator.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/break_flag.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "core/startup_hooks.h"
#include "formula/chain.h"
#include "formula/chain_steps.h"
#include "formula/changed_cells.h"
#include "formula/eval_internal.h"
#include "formula/opcodes.h"

namespace quire {
namespace {

BreakCheck g_break_check = nullptr;
Dispatch g_dispatch = Dispatch::ComputedGoto;
bool g_index_built = false;
constexpr long kMaxBackJumps = 1L << 16;      // backward jumps allowed in one formula
constexpr long kMaxPassBackJumps = 1L << 22;  // and in one pass

enum class RunEnd { End, Break, Bad, Corrupt };

struct RunContext {
  const uint8_t* pc;
  const uint8_t* region_begin;
  const uint8_t* region_end;
  const uint8_t* f_begin;
  const uint8_t* f_end;
  int floor;
  bool chain;
  int page;
  std::bitset<kPageCount> pages_seen;  // a chain never comes back to a page
  long pass_back_jumps = 0;
  long ordinal = -1;  // place of the next formula in the chain (-1: a pass from elsewhere)
  bool single = false;         // run one formula: the boundary after it ends the run
  bool started = false;        // (single) its header has been passed
  bool break_checked = false;  // the caller polled the break flag for the first header
  const uint8_t* page_begin() const { return region_end - kPageSize; }
};

// A break from the keyboard: the Ctrl-Break interrupt (−1) or a break read as a key (1);
// the value 2 that an error branch leaves is not a request to stop.
bool keyboard_break() {
  const int16_t flag = break_flag();
  return flag == -1 || flag == 1;
}

}  // namespace

bool break_requested() {
  // The keyboard's check is the usual one: read inline, without a call through the pointer.
  if (g_break_check == keyboard_break) return keyboard_break();
  return g_break_check && g_break_check();
}

bool break_check_is_keyboard() { return g_break_check == keyboard_break || g_break_check == nullptr; }
bool break_check_installed() { return g_break_check != nullptr; }

void store_pending_value() {
  EvalState& s = eval_state();
  if (s.level < s.base_level) return;
  if (s.level > s.base_level) {
    for (int l = 1; l <= s.level; ++l)
      if (s.stack[l].type == kWorking) s.stack[l].type = kNumber;
    s.level = s.base_level;
    s.stack[s.level] = make_type(kErr);
  }
  store_result(s.formula_loc);
  if (s.mode == EvalMode::Evaluating) {
    int col = s.formula_col, row = s.formula_row;
    if (col < 0) ca_address_of(s.formula_loc, &col, &row);
    changed_cells_add(col - 1, row, s.formula_loc);
    s.mode = changed_cells().count > kChangedMax ? EvalMode::Full : EvalMode::Scan;
  }
  s.level = s.base_level - 1;
}

namespace {

void finish_pending() { store_pending_value(); }

StackValue criterion_truth(const StackValue& v) {
  if (v.type == kNa) return make_short(1);
  if (v.type == kErr) return make_short(0);
  return truth_of(v);
}

void trim_upper_top() {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  if (v.type != kString) return;
  std::string_view t = string_of(v);
  size_t a = 0, b = t.size();
  while (a < b && t[a] == ' ') ++a;
  while (b > a && t[b - 1] == ' ') --b;
  char buf[kMaxString];
  for (size_t i = a; i < b; ++i) {
    char c = t[i];
    buf[i - a] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  set_string_at(s.level, buf, static_cast<int>(b - a));
}

// Opcode 505: the top value goes into the cell (created when missing) and stays on the stack.
void store_into(int col, int row) {
  EvalState& s = eval_state();
  // Creation may move records (and unbinds the chain): the running formula's cell is found
  // again by its address afterwards.
  if (s.formula_col < 0 && !ca_address_of(s.formula_loc, &s.formula_col, &s.formula_row)) s.formula_col = 0;
  CellLocation where;
  const bool made = ca_create(col, row, &where);
  if (s.formula_col > 0 && !ca_find(s.formula_col, s.formula_row, &s.formula_loc)) s.formula_loc = CellLocation{};
  if (!made) return;
  StackValue copy = s.stack[s.level];
  std::string text(string_of(copy));
  store_result(where);  // pops
  ++s.level;
  s.stack[s.level] = copy;
  if (copy.type == kString) set_string_at(s.level, text.data(), static_cast<int>(text.size()));
}

// What scan mode does with each opcode: skip it, test its cell, record-relative cell, bound
// cell, range or record-relative range, stop at a chain boundary, or answer true for a
// volatile function. `length` is the whole instruction for the fixed-length opcodes.
enum ScanKind : uint8_t { kScanSkip, kScanCell, kScanRel, kScanBound, kScanRange, kScanRelRange, kScanStop, kScanVolatile };
struct ScanInfo {
  uint8_t kind;
  uint8_t length;   // 0: variable length (strings, @CHOOSE, headers)
};
constexpr std::array<ScanInfo, kOpcodeCount> make_scan_table() {
  std::array<ScanInfo, kOpcodeCount> t{};
  for (int o = 0; o < kOpcodeCount; ++o) {
    const int len = kOpcodes[o].operand_length;
    uint8_t kind = kScanSkip;
    switch (o) {
      case op::CELL: case op::TRUTH_C: case op::NCELL: case op::RSUB_C: case op::RDIV_C: case op::RPOW_C:
      case op::ACC_SUM_C: case op::ACC_CNT_C: case op::ACC_MAX_C: case op::ACC_MIN_C: case op::ACC_VAR_C:
        kind = kScanCell;
        break;
      case op::REL_CELL: kind = kScanRel; break;
      case op::CELL_B: case op::NCELL_B: case op::TRUTH_B: case op::RSUB_B: case op::RDIV_B: case op::RPOW_B:
        kind = kScanBound;
        break;
      case op::RANGE: case op::RANGE_VAL: case op::DBIN: case op::DBCRIT: kind = kScanRange; break;
      case op::REL_RANGE: case op::REL_DBIN: case op::REL_DBCRIT: kind = kScanRelRange; break;
      case op::HEADER: case op::HEADER_I: case op::HEADER_B: case op::HEADER_BI: case op::END:
      case op::END_SCRATCH: case op::PAGE:
        kind = kScanStop;
        break;
      default:
        if (o >= 283 && o <= 299 && o != 298) kind = kScanCell;
        else if (o >= 429 && o <= 449 && o != 448 && kOpcodes[o].defined) kind = kScanRel;
        else if (o >= 487 && o <= 503 && kOpcodes[o].defined) kind = kScanBound;
        else if (is_volatile_function(o)) kind = kScanVolatile;
        break;
    }
    t[o] = ScanInfo{kind, static_cast<uint8_t>(len >= 0 ? 2 + len : 0)};
  }
  return t;
}
constexpr std::array<ScanInfo, kOpcodeCount> kScanTable = make_scan_table();

// Scan mode: does the formula at `hdr` read a changed cell or call a volatile function?
// Damaged code answers true, so that the evaluator's guards decide.
bool scan_formula(const uint8_t* hdr, const uint8_t* region_end) {
  EvalState& s = eval_state();
  const uint16_t w = rd16(hdr + 5);
  const uint8_t* p = hdr + 7;
  if (w & 0x8000) {
    if (w & 0x4000) {
      CellLocation l = bound_location(p[0], rd16(p + 1));
      if (changed_match_record(l.page, l.offset)) return true;
    } else if (changed_match_address(p[0], rdi16(p + 1))) {
      return true;
    }
    p += 3;
  }
  const uint8_t* end = p + (w & 0x3FFF);
  if (end > region_end) end = region_end;
  while (p < end) {
    const size_t avail = static_cast<size_t>(end - p);
    if (avail < 2) return true;
    const unsigned o = rd16(p);
    if (o >= kOpcodeCount) return true;
    const ScanInfo info = kScanTable[o];
    size_t len = info.length;
    if (info.kind == kScanSkip && len != 0) {   // most instructions: nothing to test
      if (len > avail) return true;
      p += len;
      continue;
    }
    if (len == 0 || info.kind == kScanStop) {
      len = instruction_length(p, avail);
      if (len == 0) return true;
    } else if (len > avail) {
      return true;
    }
    const uint8_t* a = p + 2;
    switch (info.kind) {
      case kScanSkip: break;
      case kScanCell:
        if (changed_match_address(a[0], rdi16(a + 1))) return true;
        break;
      case kScanRel:
        if (changed_match_address(a[0], rdi16(a + 1) + s.record_offset)) return true;
        break;
      case kScanBound: {
        CellLocation l = bound_location(a[0], rd16(a + 1));
        if (changed_match_record(l.page, l.offset)) return true;
        break;
      }
      case kScanRange:
        if (changed_match_range(a[0], a[1], rdi16(a + 2), rdi16(a + 4))) return true;
        break;
      case kScanRelRange: {
        int r2 = rdi16(a + 4);
        if (changed_match_range(a[0], a[1], rdi16(a + 2) + s.record_offset, r2 < 0 ? 0 : r2 + s.record_offset))
          return true;
        break;
      }
      case kScanStop: return false;
      default: return true;  // volatile
    }
    p += len;
  }
  return false;
}

// Scan summaries: for each formula of the chain, by its place in the chain, the box of
// every cell address it reads (bound references by the address of their record, ranges by
// their corners). A formula whose box holds no changed address cannot match: bound
// references match by record, and the listed records are those of the listed addresses,
// which do not move while the chain is bound. Formulas with record-relative references,
// volatile functions or damaged code are always scanned. The summaries belong to one
// generation of the chain (chain_generation) and are built by the first selective pass
// that meets each formula.
std::vector<ScanSummary> g_summaries;
uint32_t g_summaries_generation = 0;

void box_add(ScanSummary& m, int col0, int row_lo, int row_hi) {
  if (!m.any) {
    m.any = true;
    m.col_lo = m.col_hi = static_cast<int16_t>(col0);
    m.row_lo = static_cast<int16_t>(row_lo);
    m.row_hi = static_cast<int16_t>(row_hi);
    return;
  }
  m.col_lo = static_cast<int16_t>(std::min<int>(m.col_lo, col0));
  m.col_hi = static_cast<int16_t>(std::max<int>(m.col_hi, col0));
  m.row_lo = static_cast<int16_t>(std::min<int>(m.row_lo, row_lo));
  m.row_hi = static_cast<int16_t>(std::max<int>(m.row_hi, row_hi));
}

void box_add_bound(ScanSummary& m, uint8_t b, uint16_t w) {
  const CellLocation where = bound_location(b, w);
  int col = 0, row = 0;
  // A location that holds no record matches no listed record; a run record (never bound,
  // but a record may have become one) stands for more rows than its own: always scanned.
  if (!ca_address_of(where, &col, &row)) return;
  const uint8_t* rec = ca_record_read(where);
  if (rec && (rd16(rec) & 0x0602) == 0x0602) m.always = true;
  box_add(m, col - 1, row, row);
}

}  // namespace

ScanSummary summarize_formula(const uint8_t* hdr, const uint8_t* region_end) {
  ScanSummary m;
  const uint16_t w = rd16(hdr + 5);
  const uint8_t* p = hdr + 7;
  if (w & 0x8000) {
    if (w & 0x4000) box_add_bound(m, p[0], rd16(p + 1));
    else box_add(m, p[0], rdi16(p + 1), rdi16(p + 1));
    p += 3;
  }
  const uint8_t* end = p + (w & 0x3FFF);
  if (end > region_end) end = region_end;
  while (p < end) {
    const size_t len = instruction_length(p, static_cast<size_t>(end - p));
    if (len == 0) { m.always = true; return m; }
    const unsigned o = rd16(p);
    const uint8_t* a = p + 2;
    switch (kScanTable[o].kind) {
      case kScanSkip: break;
      case kScanCell: box_add(m, a[0], rdi16(a + 1), rdi16(a + 1)); break;
      case kScanBound: box_add_bound(m, a[0], rd16(a + 1)); break;
      case kScanRange: {
        const int r1 = rdi16(a + 2), r2 = rdi16(a + 4);
        // A last row of 0 or less is the worksheet's last row, read when the range is tested.
        const int lo = r2 <= 0 ? INT16_MIN : std::min(r1, r2), hi = r2 <= 0 ? INT16_MAX : std::max(r1, r2);
        box_add(m, std::min(a[0], a[1]), lo, hi);
        box_add(m, std::max(a[0], a[1]), lo, hi);
        break;
      }
      case kScanStop: return m;
      default: m.always = true; return m;  // record-relative references, volatile functions
    }
    p += len;
  }
  return m;
}

bool formula_reads_changed(const uint8_t* hdr, const uint8_t* region_end) { return scan_formula(hdr, region_end); }

namespace {

// scan_formula, answered from the formula's summary when the changed addresses all lie
// outside its box.
bool scan_with_summary(const uint8_t* hdr, const uint8_t* region_end, int page, long ordinal) {
  if (ordinal < 0 || !chain_state().bound || page < 0) return scan_formula(hdr, region_end);
  if (g_summaries_generation != chain_generation()) {
    g_summaries.clear();
    g_summaries_generation = chain_generation();
  }
  const int32_t where = page * kPageSize + static_cast<int32_t>(hdr - (region_end - kPageSize));
  if (static_cast<size_t>(ordinal) >= g_summaries.size()) {
    if (ordinal > static_cast<long>(g_summaries.size()) + 1024) return scan_formula(hdr, region_end);
    g_summaries.resize(static_cast<size_t>(ordinal) + 1);
  }
  ScanSummary& m = g_summaries[static_cast<size_t>(ordinal)];
  if (m.where != where) {
    m = summarize_formula(hdr, region_end);
    m.where = where;
  }
  if (m.always) return scan_formula(hdr, region_end);
  const ChangedCells& c = changed_cells();
  if (c.count > kChangedMax) return m.any;   // every reference matches
  if (!m.any || c.count == 0) return false;
  // The addresses are sorted by column: the box's columns against the first and last.
  if (m.col_hi < c.cols[0] || m.col_lo > c.cols[c.count - 1]) return false;
  for (int i = 0; i < c.count; ++i)
    if (c.cols[i] >= m.col_lo && c.cols[i] <= m.col_hi && c.rows[i] >= m.row_lo && c.rows[i] <= m.row_hi)
      return scan_formula(hdr, region_end);
  return false;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-label"
#define QUIRE_COMPUTED_GOTO 1
#define QUIRE_RUN_NAME run_goto
#include "formula/eval_loop.inc"
#undef QUIRE_COMPUTED_GOTO
#undef QUIRE_RUN_NAME
#define QUIRE_COMPUTED_GOTO 0
#define QUIRE_RUN_NAME run_switch
#include "formula/eval_loop.inc"
#undef QUIRE_COMPUTED_GOTO
#undef QUIRE_RUN_NAME
#pragma GCC diagnostic pop

namespace {

RunEnd run(RunContext& ctx) { return g_dispatch == Dispatch::ComputedGoto ? run_goto(ctx) : run_switch(ctx); }

// One chain pass from a code position to 259 (or a break, or damage); from_start: the
// position is the chain start (formulas are then counted for the scan summaries).
void chain_pass(int page, int offset, bool from_start) {
  EvalState& s = eval_state();
  uint8_t* base = ca_page(page);
  if (!base || offset < 0 || offset >= kPageSize) return;
  errortrapon();
  const int entry_level = s.level;
  s.base_level = entry_level + 1;
  ca_lock_page(page);
  s.locked_page = page;
  RunContext ctx;
  ctx.pc = base + offset;
  ctx.region_begin = base;
  ctx.region_end = base + kPageSize;
  ctx.f_begin = ctx.f_end = ctx.pc;
  ctx.floor = entry_level;
  ctx.chain = true;
  ctx.page = page;
  ctx.pages_seen.set(static_cast<size_t>(page));
  ctx.ordinal = from_start ? 0 : -1;
  // Every end (259, a break, a damaged boundary) comes between formulas: the value pending
  // is complete and is stored.
  run(ctx);
  finish_pending();
  s.level = entry_level;
  s.integer_mode = false;
  ca_unlock_page(ctx.page);
  s.locked_page = -1;
  errortrapoff();
}

}  // namespace

void evaluator_reset() {
  g_summaries.clear();
  EvalState& s = eval_state();
  s.level = 0;
  s.current = s.db_input = s.db_criteria = RangeRegister{};
  s.record_offset = 0;
  s.mode = EvalMode::Full;
  s.integer_mode = false;
  s.formula_col = s.formula_row = 0;
  s.formula_loc = CellLocation{};
  s.base_level = 1;
  s.locked_page = -1;
  s.scratch_level = 0;
  s.restart = Restart::Normal;
  s.trap_depth = 0;
  s.range_invalid = false;
  s.faults = 0;
  s.guarded = 0;
  std::memset(s.scratch, 0, sizeof s.scratch);
}

void set_dispatch(Dispatch d) { g_dispatch = d; }
Dispatch dispatch_in_use() { return g_dispatch; }
void set_break_check(BreakCheck check) { g_break_check = check; }

void evaluate_chain() {
  const ChainState& c = chain_state();
  if (c.start_page == 0) return;
  if (chain_steps_pass()) return;  // the compiled steps of a bound chain
  chain_pass(c.start_page, c.start_offset, true);
}

FormulaRun interpret_formula(int page, int offset, long ordinal, bool break_checked, bool to_end, int* end_page) {
  EvalState& s = eval_state();
  uint8_t* base = ca_page(page);
  if (end_page) *end_page = page;
  if (!base || offset < 0 || offset >= kPageSize) return FormulaRun::Corrupt;
  RunContext ctx;
  ctx.pc = base + offset;
  ctx.region_begin = base;
  ctx.region_end = base + kPageSize;
  ctx.f_begin = ctx.f_end = ctx.pc;
  ctx.floor = s.base_level - 1;
  ctx.chain = true;
  ctx.page = page;
  ctx.pages_seen.set(static_cast<size_t>(page));
  ctx.ordinal = ordinal;
  ctx.single = !to_end;
  ctx.break_checked = break_checked;
  const RunEnd end = run(ctx);
  if (end_page) *end_page = ctx.page;
  switch (end) {
    case RunEnd::Break: return FormulaRun::Break;
    case RunEnd::Corrupt: return FormulaRun::Corrupt;
    default: return FormulaRun::End;
  }
}

void evaluate_from_position(int page, int offset) {
  const ChainState& c = chain_state();
  chain_pass(page, offset, page == c.start_page && offset == c.start_offset);
}

bool evaluate_scratch() {
  EvalState& s = eval_state();
  errortrapon();
  const int entry_level = s.level;
  const bool saved_integer = s.integer_mode;
  const int saved_scratch = s.scratch_level;
  s.scratch_level = 1;
  s.integer_mode = false;
  RunContext ctx;
  ctx.pc = s.scratch;
  ctx.region_begin = s.scratch;
  ctx.region_end = s.scratch + kScratchSize;
  ctx.f_begin = s.scratch;
  ctx.f_end = ctx.region_end;
  ctx.floor = entry_level;
  ctx.chain = false;
  ctx.page = -1;
  RunEnd end = run(ctx);
  // Exactly one value is left: any other level becomes that level marked ERR.
  if (s.level != entry_level + 1) {
    s.level = entry_level + 1;
    s.stack[s.level] = make_type(kErr);
  }
  s.scratch_level = saved_scratch;
  s.integer_mode = saved_integer;
  errortrapoff();
  return end == RunEnd::End;
}

bool evaluate_code(const uint8_t* code, std::size_t length) {
  EvalState& s = eval_state();
  if (length > kScratchSize) length = kScratchSize;
  std::memset(s.scratch, 0, sizeof s.scratch);
  std::memcpy(s.scratch, code, length);
  return evaluate_scratch();
}

[[noreturn]] static void trap_fatal(const char* where) {
  report_message(29, where, ReportWait::AnyKey);
  terminate();
}

void errortrapon() {
  EvalState& s = eval_state();
  if (s.trap_depth >= kMaxTrapDepth) trap_fatal(": errortrapon()");
  ++s.trap_depth;
}

void errortrapoff() {
  EvalState& s = eval_state();
  if (s.trap_depth <= 0) trap_fatal(": errortrapoff()");
  --s.trap_depth;
}

void build_handler_index() {
  // Every listed opcode has a label in the dispatch loop (the loop does not compile
  // otherwise); what is left is to make sure each has an operand length we can skip by.
  for (int o = 0; o < kOpcodeCount; ++o)
    if (kOpcodes[o].operand_length < kVarHeader) internal_error("VEVAL", o);
  g_index_built = true;
}

void formula_register_startup_hooks() {
  startup_hooks().build_handler_index = build_handler_index;
  set_break_check(keyboard_break);
  // Records move when cells are created or deleted: the chain unbinds itself first.
  ca_set_unbind_hook(unbind_chain);
}

}  // namespace quire
