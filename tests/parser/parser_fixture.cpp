#include "parser/parser_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <span>

#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/opcodes.h"
#include "formula/parser.h"

namespace quire::test {

void reset_sheet() {
  ca_reset_for_tests();
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  parser_reset();
  ca_set_unbind_hook(unbind_chain);
}

void cell_address(std::string_view cell, int* col, int* row) {
  int c = 0;
  std::size_t i = 0;
  while (i < cell.size() && std::isalpha(static_cast<unsigned char>(cell[i])))
    c = c * 26 + (std::toupper(static_cast<unsigned char>(cell[i++])) - 'A' + 1);
  *col = c;
  *row = std::stoi(std::string(cell.substr(i)));
}

CellLocation cell_at(std::string_view cell, bool create) {
  int col, row;
  cell_address(cell, &col, &row);
  CellLocation w;
  if (!ca_find(col, row, &w) && create) ca_create(col, row, &w);
  return w;
}

static uint8_t* rec(std::string_view cell) { return ca_record(cell_at(cell)); }

void set_number(std::string_view cell, double v) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>(rd16(r) & kCellFormula));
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

Got got_of(const StackValue& v) {
  Got g;
  switch (v.type) {
    case kShort: g.type = "S"; g.number = v.i; break;
    case kLongInt: g.type = "L"; g.number = v.i; break;
    case kNumber: case kWorking: g.type = "N"; g.number = v.d; break;
    case kString: g.type = "T"; g.text = std::string(string_of(v)); break;
    case kNa: g.type = "NA"; break;
    case kErr: g.type = "ERR"; break;
    default: g.type = "?"; break;
  }
  return g;
}

Got read_cell(std::string_view cell) {
  EvalState& s = eval_state();
  const int before = s.level;
  push_cell_value(cell_at(cell, false));
  Got g = got_of(s.stack[s.level]);
  s.level = before;
  return g;
}

std::string describe(const Got& g) {
  std::ostringstream o;
  o << g.type;
  if (g.type == "T") o << " \"" << g.text << "\"";
  else if (g.type == "S" || g.type == "L" || g.type == "N") o << " " << g.number;
  return o.str();
}

Got eval_expression(std::string_view text) {
  const ParseResult r = compile_expression(text);
  EXPECT_EQ(r.error, 0) << text;
  if (r.error != 0) return Got{"parse error", 0, ""};
  EvalState& s = eval_state();
  const int before = s.level;
  evaluate_scratch();
  Got g = got_of(s.stack[s.level]);
  s.level = before;
  return g;
}

std::vector<uint8_t> formula_code(std::string_view cell, const std::vector<uint8_t>& body, bool integer) {
  int col, row;
  cell_address(cell, &col, &row);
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
  uint8_t* z = rec("Z100");
  wr16(z, static_cast<uint16_t>(rd16(z) | kCellFormula));
  const auto section = chain_section({{"Z100", formula_code("Z100", body, integer)}});
  chain_load(std::span<const uint8_t>(section), 1);
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
  return read_cell("Z100");
}

}  // namespace quire::test
