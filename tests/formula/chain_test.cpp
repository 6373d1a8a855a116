// The formula chain: loading into code records and pages, trailers, binding and unbinding,
// formula headers (skipping, pending values, folded references, break), result storage and
// the selective pass.
#include <cstring>
#include <string>
#include <vector>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"
#include "screen/keyboard.h"

namespace quire::test {
namespace {

struct Loaded {
  int page = -1, offset = -1, length = -1;
};

// Where the code record of a formula cell says its code lies.
Loaded code_of(std::string_view cell) {
  int col, row;
  parse_cell(cell, &col, &row);
  Loaded l;
  CellLocation w;
  if (!ca_find(col + kCodeColumnOffset, row, &w)) return l;
  const uint8_t* r = ca_record(w);
  l.length = rd16(r + 4);
  l.offset = rd16(r + 8);
  l.page = rd16(r + 10);
  return l;
}

std::vector<uint8_t> bytes_at(int page, int offset, int n) {
  const uint8_t* p = ca_page(page) + offset;
  return std::vector<uint8_t>(p, p + n);
}

// Loads formulas (each in its cell, which gets the formula bit) and returns the section.
Code load(const std::vector<SectionFormula>& formulas, uint32_t count = 0, int mark_col = 0, int mark_row = 0) {
  for (auto& f : formulas) set_formula_flag(f.cell);
  Code s = chain_section(formulas);
  EXPECT_EQ(chain_load(std::span<const uint8_t>(s), count ? count : static_cast<uint32_t>(formulas.size()),
                       mark_col, mark_row),
            ChainLoad::Ok);
  return s;
}

void run_full() {
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
}

// A body of about `bytes` bytes that sums 1.0 repeatedly.
std::string long_body(int pairs) {
  std::string t = "0.5";
  for (int i = 0; i < pairs; ++i) t += " 1.0 +";
  return t;
}

class Chain : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
};

TEST_F(Chain, FormulasFollowEachOtherAndTheLastEndsTheChain) {
  Code f1 = formula("A1", assemble("1 2 +")), f2 = formula("A2", assemble("A1 10 *")),
       f3 = formula("A3", assemble("\"t\""));
  load({{"A1", f1}, {"A2", f2}, {"A3", f3}});
  const ChainState& c = chain_state();
  ASSERT_NE(c.start_page, 0);
  Loaded l1 = code_of("A1"), l2 = code_of("A2"), l3 = code_of("A3");
  EXPECT_EQ(l1.page, c.start_page);
  EXPECT_EQ(l1.offset, c.start_offset);
  EXPECT_EQ(l1.length, static_cast<int>(f1.size()));
  EXPECT_EQ(l2.offset, l1.offset + l1.length);  // the trailer of A1 was overwritten
  EXPECT_EQ(l3.offset, l2.offset + l2.length);
  // The headers are bound to their cells (A2's reference too); the other bytes are the file
  // form.
  auto tail = [](const std::vector<uint8_t>& v) { return std::vector<uint8_t>(v.begin() + 5, v.end()); };
  EXPECT_EQ(rd16(ca_page(l1.page) + l1.offset), op::HEADER_B);
  EXPECT_EQ(tail(bytes_at(l1.page, l1.offset, l1.length)), tail(f1));
  EXPECT_EQ(tail(bytes_at(l3.page, l3.offset, l3.length)), tail(f3));
  EXPECT_EQ(rd16(ca_page(l3.page) + l3.offset + l3.length), op::END);
  EXPECT_TRUE(c.bound);
  run_full();
  EXPECT_EQ(describe(read_cell("A1")), "L 3");
  EXPECT_EQ(describe(read_cell("A2")), "L 30");
  EXPECT_EQ(describe(read_cell("A3")), "T \"t\"");
  EXPECT_FALSE(ca_page_locked(c.start_page));
}

TEST_F(Chain, FullPagesContinueThroughPageTrailers) {
  // Each formula is about 4.8 KB: three fit a page, the fourth starts the next one.
  std::vector<SectionFormula> fs;
  const char* cells[] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7"};
  for (const char* cell : cells) fs.push_back({cell, formula(cell, assemble(long_body(400)))});
  load(fs);
  std::vector<Loaded> at;
  for (const char* cell : cells) at.push_back(code_of(cell));
  EXPECT_EQ(at[0].page, at[2].page);
  ASSERT_NE(at[3].page, at[2].page);
  EXPECT_EQ(at[3].offset, 0);
  // The trailer after the third formula jumps to the page of the fourth.
  const uint8_t* t = ca_page(at[2].page) + at[2].offset + at[2].length;
  EXPECT_EQ(rd16(t), op::PAGE);
  EXPECT_EQ(rd16(t + 2), at[3].page);
  for (const Loaded& l : at) EXPECT_LE(l.offset + l.length + 4, kPageUsable);
  run_full();
  for (const char* cell : cells) EXPECT_EQ(describe(read_cell(cell)), "N 400.5") << cell;
  for (const Loaded& l : at) EXPECT_FALSE(ca_page_locked(l.page));
}

TEST_F(Chain, StartMovesWithAFirstFormulaThatNeedsANewPage) {
  const int page = ca_new_data_page();
  ca_set_data_fill(page, 16370);
  load({{"C1", formula("C1", assemble("7"))}, {"C2", formula("C2", assemble("8"))}});
  const ChainState& c = chain_state();
  EXPECT_NE(c.start_page, page);
  EXPECT_EQ(c.start_offset, 0);
  EXPECT_EQ(code_of("C1").page, c.start_page);
  run_full();
  EXPECT_EQ(describe(read_cell("C2")), "L 8");
}

TEST_F(Chain, CountAndSectionEndDecideWhatLoads) {
  // No formulas counted: no chain at all.
  Code s = chain_section({{"D1", formula("D1", assemble("1"))}});
  EXPECT_EQ(chain_load(std::span<const uint8_t>(s), 0), ChainLoad::Ok);
  EXPECT_EQ(chain_state().start_page, 0);
  evaluate_chain();  // nothing to do
  // Two counted, one present: the one loaded ends the chain.
  reset_all();
  load({{"D1", formula("D1", assemble("5"))}}, 2);
  Loaded l = code_of("D1");
  EXPECT_EQ(rd16(ca_page(l.page) + l.offset + l.length), op::END);
  run_full();
  EXPECT_EQ(describe(read_cell("D1")), "L 5");
  // A damaged record (no header) is reported.
  reset_all();
  Code bad = chain_section({{"D1", assemble("1 2 +")}});
  EXPECT_EQ(chain_load(std::span<const uint8_t>(bad), 1), ChainLoad::Damaged);
  Code cut(s.begin(), s.begin() + 8);
  EXPECT_EQ(chain_load(std::span<const uint8_t>(cut), 1), ChainLoad::Damaged);
}

TEST_F(Chain, TheMarkIsTheNamedFormulaOrTheChainEnd) {
  load({{"E1", formula("E1", assemble("1"))}, {"E2", formula("E2", assemble("2"))}}, 0, 5, 2);
  EXPECT_EQ(chain_state().mark_page, code_of("E2").page);
  EXPECT_EQ(chain_state().mark_offset, code_of("E2").offset);
  reset_all();
  load({{"E1", formula("E1", assemble("1"))}});
  Loaded l = code_of("E1");
  EXPECT_EQ(chain_state().mark_offset, l.offset + l.length);
}

TEST_F(Chain, SkippedFormulasPassExactlyTheirLength) {
  // A1's record loses its formula bit, A2 has no record at all; the bodies contain bytes
  // that would mean something else if they were run from the wrong place.
  load({{"A1", formula("A1", assemble("\"abc\" 1 +"))},
        {"A2", formula("A2", assemble("op259 op3 s9999"))},
        {"A3", formula("A3", assemble("41"))}});
  uint8_t* r = ca_record(cell_at("A1"));
  wr16(r, static_cast<uint16_t>(rd16(r) & ~kCellFormula));
  unbind_chain();
  ca_delete(1, 2);
  bind_chain();
  set_number("A1", -5);
  run_full();
  EXPECT_EQ(describe(read_cell("A1")), "N -5");
  EXPECT_EQ(read_cell("A2").type, "S");  // no record: reads as 0
  EXPECT_EQ(describe(read_cell("A3")), "L 41");
  EXPECT_EQ(eval_state().guarded, 0);
}

TEST_F(Chain, FoldedFirstReferencesArePushedBeforeTheBody) {
  set_number("F1", 6);
  load({{"F2", formula("F2", assemble("F1 2 *"), false, true)},
        {"F3", formula("F3", assemble("F9 1 +"), false, true)}});  // F9 has no record
  Loaded l = code_of("F2");
  const uint16_t w = rd16(ca_page(l.page) + l.offset + 5);
  EXPECT_EQ(w & 0xC000, 0xC000);  // folded and bound
  run_full();
  EXPECT_EQ(describe(read_cell("F2")), "N 12");
  EXPECT_EQ(describe(read_cell("F3")), "L 1");
  unbind_chain();
  EXPECT_EQ(bytes_at(l.page, l.offset, l.length), formula("F2", assemble("F1 2 *"), false, true));
  run_full();
  EXPECT_EQ(describe(read_cell("F2")), "N 12");
}

TEST_F(Chain, ExtraValuesStoreErrAndAnEmptyStackStoresErr) {
  load({{"G1", formula("G1", assemble("1 2"))}, {"G2", formula("G2", assemble("3"))}});
  run_full();
  EXPECT_EQ(read_cell("G1").type, "ERR");
  EXPECT_EQ(describe(read_cell("G2")), "L 3");
  EXPECT_EQ(eval_state().level, 0);
  set_number("G3", 1);
  store_result(cell_at("G3"));
  EXPECT_EQ(read_cell("G3").type, "ERR");
}

bool g_break_after_first = false;
int g_break_calls = 0;
bool break_check() { return g_break_after_first && ++g_break_calls >= 2; }

TEST_F(Chain, ABreakEndsThePassAfterStoringThePreviousResult) {
  load({{"H1", formula("H1", assemble("1"))}, {"H2", formula("H2", assemble("2"))},
        {"H3", formula("H3", assemble("3"))}});
  set_number("H2", -1);
  set_number("H3", -1);
  g_break_after_first = true;
  g_break_calls = 0;
  set_break_check(break_check);
  run_full();
  set_break_check(nullptr);
  g_break_after_first = false;
  EXPECT_EQ(describe(read_cell("H1")), "L 1");
  EXPECT_EQ(describe(read_cell("H2")), "N -1");
  EXPECT_EQ(describe(read_cell("H3")), "N -1");
  EXPECT_EQ(eval_state().level, 0);
  EXPECT_FALSE(ca_page_locked(chain_state().start_page));
}

TEST_F(Chain, ResultStorageKeepsOtherFlagBits) {
  set_text("J1", "a long text of many characters");
  uint8_t* r = ca_record(cell_at("J1"));
  wr16(r, static_cast<uint16_t>(rd16(r) | 0x0800 | kCellFormula));
  load({{"J1", formula("J1", assemble("2.5"))}});
  run_full();
  r = ca_record(cell_at("J1"));
  EXPECT_EQ(rd16(r) & (0x0800 | kCellFormula | kCellText | kCellLong | kCellStateMask), 0x0800 | kCellFormula);
  EXPECT_EQ(describe(read_cell("J1")), "N 2.5");
  // NA, then a number again: the state bits come and go.
  const struct { const char* code; uint16_t state; const char* got; } steps[] = {
      {"@NA", kCellNa, "NA"}, {"7", 0, "L 7"}, {"@ERR", kCellErr, "ERR"}, {"\"x\"", 0, "T \"x\""}, {"1.5", 0, "N 1.5"}};
  for (auto& s : steps) {
    reset_all();
    set_text("J1", "a long text of many characters");
    load({{"J1", formula("J1", assemble(s.code))}});
    run_full();
    EXPECT_EQ(rd16(ca_record(cell_at("J1"))) & kCellStateMask, s.state) << s.code;
    EXPECT_EQ(describe(read_cell("J1")), s.got) << s.code;
  }
}

TEST_F(Chain, BindingFollowsRecordsAndUnbindingRestoresTheFileForm) {
  set_number("K1", 3);
  set_long("K2", 4);
  set_run("K3", "---", 5);  // a run record: never bound
  set_formula_flag("K9");
  const Code body = assemble("K1 op256 cK2 + op265 cK1 + op284 cK2 op307 cK1 op309 cK1 op310 cK1 "
                             "op1 cK3 + op1 cK50 + op454 op457 cK1 @SUM +");
  const Code f = formula("K9", body);
  load({{"K9", f}});
  Loaded l = code_of("K9");
  const uint8_t* p = ca_page(l.page) + l.offset;
  EXPECT_EQ(rd16(p), op::HEADER_B);
  // Walk the bound code: which opcodes became bound.
  std::vector<unsigned> ops;
  for (size_t i = 7; i < static_cast<size_t>(l.length);) {
    ops.push_back(rd16(p + i));
    i += instruction_length(p + i, static_cast<size_t>(l.length) - i);
  }
  const std::vector<unsigned> want = {263, 267, 9, 264, 9, 488, 311, 313, 314, 1, 9, 1, 9, 454, 457, 80, 9};
  EXPECT_EQ(ops, want);
  run_full();
  const Got bound_result = read_cell("K9");
  unbind_chain();
  EXPECT_FALSE(chain_state().bound);
  EXPECT_EQ(bytes_at(l.page, l.offset, l.length), f);
  unbind_chain();  // guarded by the flag: nothing changes
  EXPECT_EQ(bytes_at(l.page, l.offset, l.length), f);
  run_full();
  EXPECT_EQ(describe(read_cell("K9")), describe(bound_result));
  bind_chain();
  EXPECT_TRUE(chain_state().bound);
  EXPECT_EQ(rd16(ca_page(l.page) + l.offset), op::HEADER_B);
  // Creating a record in the worksheet unbinds the chain (records may move).
  set_number("K20", 1);
  EXPECT_FALSE(chain_state().bound);
  EXPECT_EQ(bytes_at(l.page, l.offset, l.length), f);
}

TEST_F(Chain, AStoreThatCreatesACellUnbindsTheRunningChain) {
  set_number("A1", 5);
  set_number("B1", 7);
  // P1 stores A1's value into C50, which does not exist: creating it moves records, so the
  // chain is unbound in the middle of the pass and the following formulas run by address.
  load({{"P1", formula("P1", assemble("A1 op505 cC50"))}, {"P2", formula("P2", assemble("B1 1 +"))},
        {"P3", formula("P3", assemble("C50 2 *"))}});
  ASSERT_TRUE(chain_state().bound);
  run_full();
  EXPECT_FALSE(chain_state().bound);
  EXPECT_EQ(describe(read_cell("C50")), "N 5");
  EXPECT_EQ(describe(read_cell("P1")), "N 5");
  EXPECT_EQ(describe(read_cell("P2")), "N 8");
  EXPECT_EQ(describe(read_cell("P3")), "N 10");
  EXPECT_FALSE(ca_page_locked(chain_state().start_page));
  // Bound again, the same results.
  bind_chain();
  run_full();
  EXPECT_EQ(describe(read_cell("P3")), "N 10");
  // A row covered by a run of an earlier row is not a cell of its own: nothing is stored.
  set_run("D1", "--", 5);
  EXPECT_EQ(describe(eval_text("3 op505 cD3")), "S 3");
  EXPECT_EQ(describe(read_cell("D3")), "T \"--\"");
}

TEST_F(Chain, RegistrationHooksUnbindingIntoTheCellStore) {
  ca_set_unbind_hook(nullptr);
  formula_register_startup_hooks();
  set_number("R1", 1);
  load({{"R2", formula("R2", assemble("R1 1 +"))}});
  ASSERT_TRUE(chain_state().bound);
  ca_delete(18, 1);  // deleting moves records too
  EXPECT_FALSE(chain_state().bound);
  run_full();
  EXPECT_EQ(describe(read_cell("R2")), "L 1");
  // The keyboard's break flag stops a pass at its first header; an error branch's 2 does not.
  set_number("R2", -1);
  set_break_flag(-1);
  run_full();
  EXPECT_EQ(describe(read_cell("R2")), "N -1");
  set_break_flag(2);
  run_full();
  EXPECT_EQ(describe(read_cell("R2")), "L 1");
  set_break_flag(0);
  set_break_check(nullptr);
}

// --- the selective pass ---

struct ScanCase {
  const char* cell;
  const char* code;
  bool evaluated;  // with B1 changed
};

TEST_F(Chain, ScanModeEvaluatesOnlyFormulasThatReadAChangedCell) {
  const ScanCase cases[] = {
      {"M1", "B1 1 +", true},
      {"M2", "B2 1 +", false},
      {"M3", "op256 cB1", true},
      {"M4", "op265 cB1", true},
      {"M5", "1 op284 cB1", true},
      {"M6", "1 op307 cB1", true},
      {"M7", "SUM{ A1..C3 }", true},
      {"M8", "SUM{ C1..C3 }", false},
      {"M9", "op454 op457 cB1 @SUM", true},
      {"M10", "op448 rA1..B2 @ISERR", true},
      {"M11", "op450 rB1..B1 1", true},
      {"M12", "op260 cB1", true},           // record offset 0
      {"M13", "1 op433 cB2 +", false},      // record-relative B2 (offset 0)
      {"M14", "@RAND 0 *", true},           // volatile
      {"M15", "@NOW 0 *", true},
      {"M16", "M1 1 +", true},              // reads a formula that was recalculated
      {"M17", "M2 1 +", false},
      {"M18", "\"B1\" op304 1", false},     // a range by text is not a reference
      {"M19", "1 CHOOSE{ 2 | B1 }", true},  // every branch is scanned
      {"M20", "B2 op452 j5 op1 cB1", true},   // jumped over, still scanned
  };
  set_number("B1", 10);
  set_number("B2", 20);
  std::vector<SectionFormula> fs;
  for (auto& c : cases) fs.push_back({c.cell, formula(c.cell, assemble(c.code))});
  load(fs);
  for (Dispatch d : {Dispatch::ComputedGoto, Dispatch::Switch}) {
    set_dispatch(d);
    for (auto& c : cases) set_number(c.cell, -99);
    bind_chain();
    changed_cells_reset();
    changed_cells_add(1, 1, cell_at("B1", false));
    eval_state().mode = EvalMode::Scan;
    evaluate_chain();
    for (auto& c : cases) {
      Got g = read_cell(c.cell);
      const bool evaluated = !(g.type == "N" && g.number == -99);
      EXPECT_EQ(evaluated, c.evaluated) << c.cell << " " << c.code << " gave " << describe(g);
    }
    EXPECT_EQ(eval_state().level, 0);
  }
  set_dispatch(Dispatch::ComputedGoto);
}

TEST_F(Chain, ASelectivePassGoesFullWhenTheChangedListOverflows) {
  // n formulas read B1, then one reads nothing. Each recalculated formula joins the changed
  // list (B1 is its first entry); its 32nd entry overflows it, and from then on every
  // formula is evaluated.
  for (int n : {30, 31}) {
    reset_all();
    set_number("B1", 1);
    std::vector<SectionFormula> fs;
    for (int i = 1; i <= n; ++i) fs.push_back({"S" + std::to_string(i), formula("S" + std::to_string(i), assemble("B1"))});
    fs.push_back({"T1", formula("T1", assemble("5"))});
    load(fs);
    set_number("T1", -1);
    changed_cells_reset();
    changed_cells_add(1, 1, cell_at("B1", false));
    eval_state().mode = EvalMode::Scan;
    evaluate_chain();
    EXPECT_EQ(describe(read_cell("S" + std::to_string(n))), "N 1") << n;
    EXPECT_EQ(describe(read_cell("T1")), n == 31 ? "L 5" : "N -1") << n;
  }
}

TEST_F(Chain, ScanModeSwitchesToFullAtTheMark) {
  load({{"N1", formula("N1", assemble("1"))}, {"N2", formula("N2", assemble("2"))},
        {"N3", formula("N3", assemble("3"))}},
       0, 14, 2);
  for (const char* c : {"N1", "N2", "N3"}) set_number(c, -1);
  bind_chain();
  changed_cells_reset();
  eval_state().mode = EvalMode::Scan;
  evaluate_chain();
  EXPECT_EQ(describe(read_cell("N1")), "N -1");
  EXPECT_EQ(describe(read_cell("N2")), "L 2");
  EXPECT_EQ(describe(read_cell("N3")), "L 3");
}

}  // namespace
}  // namespace quire::test

namespace quire::test {
namespace {

// Few pages in conventional memory, the rest in EMS behind four physical pages: every page
// request may map another page away. The code page the evaluator runs in stays locked, and
// every result must still be right.
TEST(ChainUnderPagePressure, EvaluatesEveryFormulaWhilePagesAreMappedAway) {
  ca_reset_for_tests(32000, 64, 400);
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  ca_set_unbind_hook(unbind_chain);
  constexpr int kRowsHere = 6000;  // 24,000 input records: about 18 cell-area pages
  cells_create(1, 1, 4, kRowsHere, 0);
  for (int r = 1; r <= kRowsHere; ++r)
    for (int c = 1; c <= 4; ++c) {
      CellLocation w;
      ASSERT_TRUE(ca_find(c, r, &w));
      const double v = c * 10000.0 + r;
      std::memcpy(ca_record(w) + 4, &v, 8);
    }
  // Formulas in column F read a cell far away in the sheet and one nearby; 3000 of them
  // fill several code pages.
  std::vector<SectionFormula> fs;
  constexpr int kFormulas = 3000;
  cells_create(6, 1, 6, kFormulas, kCellFormula);
  for (int r = 1; r <= kFormulas; ++r) {
    const int far = kRowsHere - (r * 7) % kRowsHere;
    const std::string code = "D" + std::to_string(far) + " A" + std::to_string(r) + " - " + long_body(20) + " +";
    fs.push_back({"F" + std::to_string(r), formula("F" + std::to_string(r), assemble(code))});
  }
  Code s = chain_section(fs);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(s), kFormulas), ChainLoad::Ok);
  for (int pass = 0; pass < 2; ++pass) {
    eval_state().mode = EvalMode::Full;
    evaluate_chain();
    for (int r = 1; r <= kFormulas; ++r) {
      const int far = kRowsHere - (r * 7) % kRowsHere;
      const double want = (40000.0 + far) - (10000.0 + r) + 20.5;
      Got g = read_cell("F" + std::to_string(r));
      ASSERT_EQ(g.type, "N") << r;
      ASSERT_EQ(g.number, want) << r;
    }
    unbind_chain();  // the second pass runs by address
  }
  EXPECT_GT(vm_state().ems_maps, 100u);
  EXPECT_FALSE(ca_page_locked(chain_state().start_page));
}

}  // namespace
}  // namespace quire::test
