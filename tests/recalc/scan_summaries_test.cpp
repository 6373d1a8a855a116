// Selective passes answered from the evaluator's scan summaries: across passes with
// different changed cells, exactly the formulas that read a changed cell (directly, through a
// range, or through a formula recalculated earlier in the pass) are evaluated, also when a
// changed cell lies inside a formula's box without being read, and after records moved.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "parser/parser_fixture.h"
#include "startup/resident_commands.h"
#include "storage/cell_store.h"

namespace quire::test {
namespace {

struct Formula {
  std::string cell, text;
  std::function<double(const std::map<std::string, double>&)> value;
};

void load(const std::vector<Formula>& formulas) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
  for (const Formula& f : formulas) {
    std::vector<uint8_t> body;
    ASSERT_EQ(compile_formula_body(f.text, current_parse_options(), &body).error, 0) << f.text;
    uint8_t* r = ca_record(cell_at(f.cell));
    wr16(r, static_cast<uint16_t>(rd16(r) | kCellFormula));
    records.emplace_back(f.cell, formula_code(f.cell, body));
  }
  const auto section = chain_section(records);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(formulas.size())), ChainLoad::Ok);
  recalc_after_chain_load();
}

double number(const std::string& cell) {
  const Got g = read_cell(cell);
  return g.number;
}

TEST(ScanSummaries, EachPassEvaluatesExactlyTheReaders) {
  reset_sheet();
  recalc_reset();
  recalculation_switch() = true;
  const std::vector<std::string> inputs = {"A1", "A2", "A3", "A4", "A5", "C1", "C2", "C3", "D7"};
  std::map<std::string, double> in;
  for (size_t i = 0; i < inputs.size(); ++i) {
    in[inputs[i]] = static_cast<double>(i + 1);
    set_number(inputs[i], in[inputs[i]]);
  }
  std::map<std::string, double> out;  // formula values as last computed
  auto v = [&](const std::string& c) { return in.count(c) ? in.at(c) : out.at(c); };
  const std::vector<Formula> formulas = {
      {"B1", "A1+1", [&](auto&) { return v("A1") + 1; }},
      {"B2", "@SUM(A2..A4)", [&](auto&) { return v("A2") + v("A3") + v("A4"); }},
      {"B3", "A5*2", [&](auto&) { return v("A5") * 2; }},
      {"B4", "@SUM(C3..C1)", [&](auto&) { return v("C1") + v("C2") + v("C3"); }},
      {"B5", "A1+A5", [&](auto&) { return v("A1") + v("A5"); }},      // its box holds A2..A4 too
      {"B6", "B1*3", [&](auto&) { return v("B1") * 3; }},             // a formula recalculated before it
      {"B7", "@IF(D7>0,C1,A4)", [&](auto&) { return v("D7") > 0 ? v("C1") : v("A4"); }},
  };
  load(formulas);
  recalculate();  // full
  for (const Formula& f : formulas) {
    out[f.cell] = f.value(in);
    ASSERT_EQ(number(f.cell), out[f.cell]) << f.cell;
  }

  struct Step {
    const char* noted;
    std::set<std::string> evaluated;
    bool move_records;  // a cell is created first: records move and the chain unbinds
  };
  const Step steps[] = {
      {"A1", {"B1", "B5", "B6"}, false},
      {"A3", {"B2"}, false},
      {"C2", {"B4"}, false},
      {"A5", {"B3", "B5"}, false},
      {"D7", {"B7"}, false},
      {"A3", {"B2"}, true},
      {"A1", {"B1", "B5", "B6"}, false},
      {"C1", {"B4", "B7"}, true},
      {"A4", {"B2", "B7"}, false},
  };
  int k = 0;
  for (const Step& s : steps) {
    ++k;
    if (s.move_records) set_number("A" + std::to_string(20 + k), 0);  // a new record in column A
    // Every input changes, only one with a note: a formula shows the other changes only when
    // it is evaluated.
    for (const std::string& c : inputs) {
      in[c] += 100;
      set_number(c, in[c]);
    }
    int col = 0, row = 0;
    cell_address(s.noted, &col, &row);
    note_changed_cell(col, row);
    recalculate();
    for (const Formula& f : formulas) {
      const bool evaluated = s.evaluated.count(f.cell) > 0;
      if (evaluated) out[f.cell] = f.value(in);
      EXPECT_EQ(number(f.cell), out[f.cell]) << "step " << k << " " << f.cell << (evaluated ? " not evaluated" : " evaluated");
    }
  }

  // A chain loaded again with other references at the same code positions: what was learned
  // about the old chain does not carry over.
  std::vector<uint8_t> old_body, new_body;
  ASSERT_EQ(compile_formula_body("A1+1", current_parse_options(), &old_body).error, 0);
  ASSERT_EQ(compile_formula_body("A2+1", current_parse_options(), &new_body).error, 0);
  ASSERT_EQ(old_body.size(), new_body.size());
  load({{"B1", "A2+1", nullptr}, {"B2", "A1+1", nullptr}});
  recalculate();  // full
  EXPECT_EQ(number("B1"), in["A2"] + 1);
  set_number("A1", 5000);
  set_number("A2", 7000);
  int col = 0, row = 0;
  cell_address("A2", &col, &row);
  note_changed_cell(col, row);
  recalculate();
  EXPECT_EQ(number("B1"), 7001);
  EXPECT_EQ(number("B2"), in["A1"] + 1);
}

}  // namespace
}  // namespace quire::test
