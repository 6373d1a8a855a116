#include "formula/formula_fixture.h"

#include <cstring>
#include <sstream>

#include "formula/opcodes.h"

namespace quire::test {

void reset_all() {
  ca_reset_for_tests();
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  ca_set_unbind_hook(unbind_chain);
}

CellLocation cell_at(std::string_view cell, bool create) {
  int col, row;
  parse_cell(cell, &col, &row);
  CellLocation w;
  if (!ca_find(col, row, &w) && create) ca_create(col, row, &w);
  return w;
}

static uint8_t* rec(std::string_view cell) { return ca_record(cell_at(cell)); }

void set_number(std::string_view cell, double v) {
  uint8_t* r = rec(cell);
  uint16_t f = static_cast<uint16_t>(rd16(r) & kCellFormula);
  wr16(r, f);
  std::memcpy(r + 4, &v, 8);
}

void set_long(std::string_view cell, int32_t v) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>((rd16(r) & kCellFormula) | kCellLong));
  std::memset(r + 4, 0, 8);
  std::memcpy(r + 4, &v, 4);
}

void set_text(std::string_view cell, std::string_view text) {
  CellLocation w = cell_at(cell);
  uint8_t* r = ca_record(w);
  wr16(r, static_cast<uint16_t>((rd16(r) & kCellFormula) | kCellText));
  ca_set_text(w, text.data(), static_cast<int>(text.size()));
}

void set_state(std::string_view cell, uint16_t state) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>((rd16(r) & ~kCellStateMask) | state));
}

void set_run(std::string_view cell, std::string_view text, int rows) {
  int col, row;
  parse_cell(cell, &col, &row);
  cell_at(cell);
  cell_find(col, row);
  cell_set_flags(kCellLabel);
  cell_set_text(text.data(), static_cast<int>(text.size()), rows);
}

void set_formula_flag(std::string_view cell) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>(rd16(r) | kCellFormula));
}

Got got_of(const StackValue& v) {
  Got g;
  switch (v.type) {
    case kShort: g.type = "S"; g.number = v.i; break;
    case kLongInt: g.type = "L"; g.number = v.i; break;
    case kNumber: case kWorking: g.type = "N"; g.number = v.d; break;
    case kString: g.type = "T"; g.text = std::string(string_of(v)); break;
    case kNa: g.type = "NA"; break;
    case kErr: g.type = "ERR"; break;
    case kRangeValue: g.type = "R"; break;
    default: g.type = "?"; break;
  }
  return g;
}

Got read_cell(std::string_view cell) {
  EvalState& s = eval_state();
  int before = s.level;
  push_cell_value(cell_at(cell, false));
  Got g = got_of(s.stack[s.level]);
  s.level = before;
  return g;
}

Got eval_text(std::string_view postfix) {
  Code c = assemble_scratch(postfix);
  EvalState& s = eval_state();
  int before = s.level;
  evaluate_code(c.data(), c.size());
  Got g = got_of(s.stack[s.level]);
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

std::string describe(const Got& g) {
  std::ostringstream o;
  o << g.type;
  if (g.type == "T") o << " \"" << g.text << "\"";
  else if (g.type == "S" || g.type == "L" || g.type == "N") o << " " << g.number;
  return o.str();
}

}  // namespace quire::test
