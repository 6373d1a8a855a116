/*
 * Runs assembled postfix text through the evaluator, either as a scratch expression whose value is
 * taken off the stack, or as a one-formula chain whose result is read back from its cell.
 */
#include "formula/formula_fixture.h"

#include "formula/opcodes.h"

namespace quire::test {

void set_run(std::string_view cell, std::string_view text, int rows) {
  int col, row;
  parse_cell(cell, &col, &row);
  cell_at(cell);
  cell_find(col, row);
  cell_set_flags(kCellLabel);
  cell_set_text(text.data(), static_cast<int>(text.size()), rows);
}

Got eval_text(std::string_view postfix) {
  Code c = assemble_scratch(postfix);
  EvalState& s = eval_state();
  int before = s.level;
  evaluate_code(c.data(), c.size());
  Got g = got_of(s.stack[s.level]);
  // Restoring the saved level, not popping once, keeps the caller's stack depth whatever the code
  // did.
  s.level = before;
  return g;
}

Got eval_formula(std::string_view postfix, bool integer) {
  set_formula_flag("Z100");
  Code section = chain_section({{"Z100", formula("Z100", assemble(postfix), integer)}});
  chain_load(std::span<const uint8_t>(section), 1);
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
  // Formula results are read without the integer conversion of a general reference.
  return read_cell("Z100");
}

}  // namespace quire::test
