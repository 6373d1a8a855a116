/*
 * Compiles expression text and runs the result in one of two ways. The scratch path evaluates the
 * compiled expression directly and takes the answer from the evaluation stack. The formula path
 * wraps the compiled body in a header, packs it into a chain section, loads and evaluates that,
 * then reads the answer from cell Z100. Both use the shared sheet and evaluator state, so
 * reset_sheet must run before a test builds its worksheet. A parse error fails the test and
 * returns a marker value without evaluating anything.
 */
#include "parser/parser_fixture.h"

#include <gtest/gtest.h>

#include <span>

#include "formula/chain.h"
#include "formula/opcodes.h"
#include "formula/parser.h"

namespace quire::test {

void reset_sheet() {
  sheet::reset();
  parser_reset();
}

Got eval_expression(std::string_view text) {
  const ParseResult r = compile_expression(text);
  EXPECT_EQ(r.error, 0) << text;
  if (r.error != 0) return Got{"parse error", 0, ""};
  EvalState& s = eval_state();
  const int before = s.level;
  evaluate_scratch();
  // The result lies at the current level, so it is read before the level is put back.
  Got g = got_of(s.stack[s.level]);
  s.level = before;
  return g;
}

std::vector<uint8_t> formula_code(std::string_view cell, const std::vector<uint8_t>& body, bool integer) {
  int col, row;
  cell_address(cell, &col, &row);
  // The seven header bytes are the opcode word, the column less one in one byte, the row word and
  // the word for the body length; the body follows.
  std::vector<uint8_t> c(7);
  wr16(c.data(), integer ? op::HEADER_I : op::HEADER);
  c[2] = static_cast<uint8_t>(col - 1);
  wr16(c.data() + 3, static_cast<uint16_t>(row));
  wr16(c.data() + 5, static_cast<uint16_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

std::vector<uint8_t> chain_section(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& formulas) {
  std::vector<uint8_t> s;
  // Words go out low byte first, so the closing -1 becomes FF FF.
  auto put = [&](int v) {
    s.push_back(static_cast<uint8_t>(v & 0xFF));
    s.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  for (const auto& [cell, code] : formulas) {
    int col, row;
    cell_address(cell, &col, &row);
    put(col + kCodeColumnOffset);
    put(row);
    put(static_cast<int>(code.size()));
    s.insert(s.end(), code.begin(), code.end());
  }
  put(0);
  put(-1);
  return s;
}

Got eval_as_formula(std::string_view text, bool integer) {
  std::vector<uint8_t> body;
  const ParseResult r = compile_formula_body(text, current_parse_options(), &body);
  EXPECT_EQ(r.error, 0) << text;
  if (r.error != 0) return Got{"parse error", 0, ""};
  // Z100 is flagged as a formula cell before the chain that refers to it is loaded.
  sheet::set_flags("Z100", kCellFormula);
  const auto section = chain_section({{"Z100", formula_code("Z100", body, integer)}});
  chain_load(std::span<const uint8_t>(section), 1);
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
  return read_cell("Z100");
}

}  // namespace quire::test
