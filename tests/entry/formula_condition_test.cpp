// Template conditions that run formulas: a ":" range evaluated row by row with the work
// cell's new value, and a formula in the condition cell itself.
#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

#include "entry/entry_fixture.h"
#include "formula/parser.h"
#include "parser/parser_fixture.h"

namespace quire::entry_test {
namespace {

constexpr uint16_t kTemplate = 0x8000;

class FormulaConditionTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    ca_set_unbind_hook(unbind_chain);
  }
  // Loads the formulas as the chain, in the order given; flags: extra bits of each cell.
  void load_chain(const std::vector<std::pair<std::string, std::string>>& formulas, uint16_t flags = 0) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
    for (const auto& [cell, text] : formulas) {
      std::vector<uint8_t> body;
      ASSERT_EQ(compile_formula_body(text, current_parse_options(), &body).error, 0) << text;
      int col = 0, row = 0;
      test::cell_address(cell, &col, &row);
      test::cell_at(cell);
      ASSERT_TRUE(cell_find(col, row));
      cell_set_flags(static_cast<uint16_t>(current_cell().flags | kFlagFormula | flags | general));
      records.emplace_back(cell, test::formula_code(cell, body));
    }
    const auto section = test::chain_section(records);
    ASSERT_EQ(chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(formulas.size())), ChainLoad::Ok);
  }
};

TEST_F(FormulaConditionTest, RangeConditionEvaluatesRowByRow) {
  // J4 is the work cell; K20 doubles it and K21, a template cell, says whether it is too big.
  templates(10, 5, {{23, "A1", "", ":K20..K21"}});
  load_chain({{"K20", "J4*2"}, {"K21", "@IF(K20>10,1,0)"}});
  ASSERT_TRUE(cell_find(11, 21));
  cell_set_flags(static_cast<uint16_t>(current_cell().flags | kTemplate));
  EXPECT_EQ(enter(1, 1, "7~{BS}3~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 3);
  EXPECT_EQ(value_of(11, 20), 6);
  EXPECT_EQ(beeps(), 1);  // the refusal of 7
}

TEST_F(FormulaConditionTest, FormulaInTheConditionCell) {
  templates(10, 5, {{0, "A1", "", ""}});
  load_chain({{"M5", "@IF(J4<0,1,0)"}}, kTemplate);
  EXPECT_EQ(enter(1, 1, "-2~{BS}{BS}2~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 2);
  EXPECT_EQ(value_of(13, 5), 0);
  EXPECT_EQ(beeps(), 1);
}

}  // namespace
}  // namespace quire::entry_test
