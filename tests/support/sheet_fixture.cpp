/*
 * Lets tests place values in worksheet cells by address text and read them back in a simple form.
 * The setters write the cell record directly: a flag word at its start and the value from byte 4.
 * Reading goes through the evaluator's own stack instead. The cell store and evaluator are shared
 * state, so reset() must come before each independent test.
 */
#include "support/sheet_fixture.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/opcodes.h"

namespace quire::test::sheet {
namespace {

uint8_t* rec(std::string_view cell) { return ca_record(cell_at(cell)); }

}  // namespace

void reset() {
  ca_reset_for_tests();
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  ca_set_unbind_hook(unbind_chain);
}

void cell_address(std::string_view cell, int* col, int* row) {
  int c = 0;
  std::size_t i = 0;
  // Letters count in base 26 with A as 1, in either case: "AB12" gives 1*26+2 = 28 and row 12. An
  // address without digits makes stoi throw.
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

void set_number(std::string_view cell, double v) {
  uint8_t* r = rec(cell);
  // Only the formula bit survives, so the type and state left by an earlier value are cleared; a
  // plain number has no type bit of its own.
  wr16(r, static_cast<uint16_t>(rd16(r) & kCellFormula));
  std::memcpy(r + 4, &v, 8);
}

void set_long(std::string_view cell, int32_t v) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>((rd16(r) & kCellFormula) | kCellLong));
  // The long fills four of the eight value bytes, so the rest are zeroed to leave nothing of an
  // earlier double.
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
  // Replaces the state bits and keeps the others, whereas set_flags can only add bits.
  wr16(r, static_cast<uint16_t>((rd16(r) & ~kCellStateMask) | state));
}

void set_flags(std::string_view cell, uint16_t bits) {
  uint8_t* r = rec(cell);
  wr16(r, static_cast<uint16_t>(rd16(r) | bits));
}

Got got_of(const StackValue& v) {
  Got g;
  switch (v.type) {
    case kShort: g.type = "S"; g.number = v.i; break;
    case kLongInt: g.type = "L"; g.number = v.i; break;
    case kNumber: case kWorking: g.type = "N"; g.number = v.d; break;
    // The text is copied, so the result stays valid after the stack entry is reused.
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
  const int before = s.level;
  push_cell_value(cell_at(cell, false));
  Got g = got_of(s.stack[s.level]);
  // Restoring the level drops the pushed value, so a read leaves the stack as deep as it was.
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

}  // namespace quire::test::sheet
