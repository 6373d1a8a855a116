/*
 * Writes test cells into the shared worksheet and turns evaluator results into short strings that
 * a test can compare. A formula is either compiled and evaluated as a scratch expression, whose
 * value comes back as text, or packed with others into a binary chain section that is loaded and
 * evaluated. Both ways of reading a value put the evaluator's stack level back, so calls can
 * follow one another. A reset has to come first, because the settings it clears are shared by the
 * tests of one process.
 */
#include "textfuncs/textfuncs_fixture.h"

#include <sstream>
#include <span>

#include "formula/chain.h"
#include "format/format_state.h"
#include "formula/functions_library.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "view/worksheet_view.h"

namespace quire::test {
namespace {

// Low byte first, so 0x1234 is stored as 34 12 and -1 as FF FF.
void put16(std::vector<uint8_t>& s, int v) {
  s.push_back(static_cast<uint8_t>(v & 0xFF));
  s.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

void reset_sheet() {
  sheet::reset();
  parser_reset();
  format_state_reset();
  worksheet_view_reset();
  functions_library_reset();
  // Comes after the library reset, so that the functions are registered with the freshly reset
  // library.
  register_view_cell_functions();
}

void set_label(std::string_view cell, std::string_view text, uint16_t align) {
  CellLocation w = cell_at(cell);
  // Type and alignment share one 16-bit word. The whole word is overwritten, so flags set on the
  // cell earlier are lost.
  wr16(ca_record(w), static_cast<uint16_t>(kCellLabel | align));
  ca_set_text(w, text.data(), static_cast<int>(text.size()));
}

std::string describe(const StackValue& v) {
  std::ostringstream o;
  switch (v.type) {
    case kShort: o << "S " << v.i; break;
    case kLongInt: o << "L " << v.i; break;
    // At 15 digits 0.1 + 0.2 prints as "N 0.3". A whole number such as 5.0 prints as "N 5", so
    // only the letter tells it from the long integer "L 5".
    case kNumber: case kWorking: o.precision(15); o << "N " << v.d; break;
    case kString: o << "T \"" << string_of(v) << "\""; break;
    case kNa: o << "NA"; break;
    case kErr: o << "ERR"; break;
    default: o << "type " << v.type; break;
  }
  return o.str();
}

std::string read_cell(std::string_view cell) {
  EvalState& s = eval_state();
  const int before = s.level;
  push_cell_value(cell_at(cell, false));
  std::string d = describe(s.stack[s.level]);
  // The push was only for reading; dropping it keeps the level the same for the caller.
  s.level = before;
  return d;
}

std::string eval(std::string_view text) {
  if (compile_expression(text).error != 0) return "parse error";
  EvalState& s = eval_state();
  const int before = s.level;
  evaluate_scratch();
  // A sound expression leaves exactly one value. Otherwise the text gives the change in level,
  // such as "level 2" for two values.
  std::string d = s.level == before + 1 ? describe(s.stack[s.level]) : "level " + std::to_string(s.level - before);
  s.level = before;
  return d;
}

// Each formula becomes column, row and code length, followed by the code: a 7-byte header (opcode
// 2, column 1, row 2, body length 2) and the body. A 10-byte body therefore gives a code length of
// 17. A failed ASSERT leaves only this function, and the calling test goes on.
void run_chain(const std::vector<std::pair<std::string, std::string>>& formulas, bool scan) {
  std::vector<uint8_t> section;
  for (const auto& [cell, text] : formulas) {
    std::vector<uint8_t> body;
    ASSERT_EQ(compile_formula_body(text, current_parse_options(), &body).error, 0) << text;
    int col, row;
    sheet::cell_address(cell, &col, &row);
    set_flags(cell, kCellFormula);
    std::vector<uint8_t> code;
    put16(code, op::HEADER);
    code.push_back(static_cast<uint8_t>(col - 1));
    put16(code, row);
    put16(code, static_cast<int>(body.size()));
    code.insert(code.end(), body.begin(), body.end());
    put16(section, col + kCodeColumnOffset);
    put16(section, row);
    put16(section, static_cast<int>(code.size()));
    section.insert(section.end(), code.begin(), code.end());
  }
  // The end record, column 0 and row -1, has no length and is not counted in the number of
  // formulas passed to the loader.
  put16(section, 0);
  put16(section, -1);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(formulas.size())), ChainLoad::Ok);
  eval_state().mode = scan ? EvalMode::Scan : EvalMode::Full;
  evaluate_chain();
}

// Database A1..C7 (NAME, AGE, CITY; ages as numbers and long integers), criteria blocks in
// rows 10 to 12, lookup tables H2..J5 and L1..O2, strings in A20 and A21.
void standard_sheet() {
  const char* names[] = {"Adams", "baker", "Clark", "alice", "Evans", "Ford"};
  const int ages[] = {30, 45, 25, 52, 38, 61};
  const char* cities[] = {"Boston", "Austin", "Chicago", "Denver", "austin", "Berlin"};
  set_label("A1", "NAME", 0x00);
  set_label("B1", "AGE", 0x10);
  set_label("C1", "CITY", 0x20);
  for (int i = 0; i < 6; ++i) {
    const std::string row = std::to_string(i + 2);
    set_label("A" + row, names[i], 0x00);
    // Odd indexes give long integers: rows 3, 5 and 7 hold 45, 52 and 61 as longs, rows 2, 4 and 6
    // hold 30, 25 and 38 as numbers.
    if (i % 2) set_long("B" + row, ages[i]);
    else set_number("B" + row, ages[i]);
    set_label("C" + row, cities[i], 0x00);
  }
  // criteria blocks
  set_label("A10", "CITY", 0); set_label("A11", "A*", 0);
  set_label("B10", "CITY", 0); set_label("B11", "~A*", 0);
  set_label("C10", "CITY", 0);                                   // C11: no record
  set_label("D10", "AGE", 0); set_number("D11", 38);
  set_label("E10", "AGE", 0); set_label("E11", ">40", 0);
  set_label("F10", "city", 0); set_label("F11", "Boston", 0); set_label("F12", "Berlin", 0);
  // Two conditions side by side, G10..H11: only row 3 (Austin, 45) meets both, as the other austin
  // is 38.
  set_label("G10", "CITY", 0); set_label("H10", "AGE", 0); set_label("G11", "A*", 0); set_label("H11", ">40", 0);
  set_label("I10", "AGE", 0); set_number("I11", 0);              // formula +B2>50 (run_chain)
  set_label("J10", "CITY", 0); set_label("J11", "?ustin", 0);
  set_label("K10", "NOPE", 0); set_label("K11", "x", 0);
  set_label("L10", "CITY", 0); set_label("L11", "AUSTIN", 0);
  set_label("M10", "AGE", 0); set_label("M11", "<=30", 0); set_label("M12", ">60", 0);
  set_label("N10", "CITY", 0); set_label("N11", "<C", 0);
  // vertical lookup table H2..J5, horizontal table L1..O2
  const char* words[] = {"ten", "twenty", "thirty", "forty"};
  for (int i = 0; i < 4; ++i) {
    const std::string row = std::to_string(i + 2);
    set_number("H" + row, 10.0 * (i + 1));
    set_text("I" + row, words[i]);
    set_long("J" + row, i + 1);
  }
  const char* cols[] = {"L", "M", "N", "O"};
  for (int i = 0; i < 4; ++i) {
    set_long(std::string(cols[i]) + "1", i + 1);
    set_text(std::string(cols[i]) + "2", std::string(1, static_cast<char>('a' + i)));
  }
  set_text("A20", std::string(100, 'x'));
  set_text("A21", "  padded  text ");
  set_state("A22", kCellNa);
  set_state("A23", kCellErr);
  set_number("A24", 2.5);
  set_text("P2", "v");
  set_state("P3", kCellNa);  // an NA in a lookup column: P2..Q4
  set_number("P4", 9);
}

}  // namespace quire::test
