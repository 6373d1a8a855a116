// The opcode tables: operand lengths and the instruction-length rule, no-operation opcodes,
// names, argument counts and compiler flags, checked against the published encoding.
#include <string>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

// Each group here has its own term in the count the test expects: 2 for opcodes 4 and 23, 6 for 25
// to 30, 134 for 122 to 255, 10 for the loose numbers, then 5, 10, 61 and 7. Change both together.
bool listed_as_nothing(int o) {
  if (o == 4 || o == 23 || (o >= 25 && o <= 30) || (o >= 122 && o <= 255)) return true;
  for (int n : {280, 300, 301, 312, 316, 321, 325, 328, 430, 502})
    if (o == n) return true;
  return (o >= 341 && o <= 345) || (o >= 355 && o <= 364) || (o >= 368 && o <= 428) || (o >= 480 && o <= 486);
}

TEST(Opcodes, NoOperationsLeaveTheStackAlone) {
  reset_all();
  int count = 0;
  for (int o = 0; o < kOpcodeCount; ++o) {
    if (!listed_as_nothing(o)) continue;
    ++count;
    EXPECT_EQ(kOpcodes[o].operand_length, 0) << o;
    for (Dispatch d : {Dispatch::ComputedGoto, Dispatch::Switch}) {
      set_dispatch(d);
      // The 1.5 pushed first must come back as the result, so an opcode that pops or alters it
      // fails under either dispatcher.
      EXPECT_EQ(describe(eval_text("1.5 op" + std::to_string(o))), "N 1.5") << o;
    }
  }
  // The dispatcher setting outlives this test, so it is put back for those that run after it.
  set_dispatch(Dispatch::ComputedGoto);
  // 235 in all; a table cut short would skip opcodes silently in the loop, and only this total
  // would show it.
  EXPECT_EQ(count, 2 + 6 + 134 + 10 + 5 + 10 + 61 + 7);
}

TEST(Opcodes, OperandLengthsFollowTheEncoding) {
  // Both ends of a span are included. Opcodes such as 48, 258 and 279 are left to the forms below,
  // as their length depends on the operands.
  struct { int first, last, length; } spans[] = {
      {0, 0, 8},     {1, 1, 3},     {2, 2, 6},     {3, 3, 2},     {5, 5, 2},     {7, 7, 4},
      {256, 256, 3}, {260, 260, 3}, {263, 265, 3}, {267, 267, 3}, {270, 270, 8}, {271, 271, 4},
      {272, 272, 2}, {283, 297, 3}, {299, 299, 3}, {302, 302, 3}, {307, 307, 3}, {309, 311, 3},
      {313, 314, 3}, {315, 315, 2}, {320, 320, 4}, {324, 324, 8}, {429, 429, 3}, {431, 447, 3},
      {448, 448, 6}, {449, 449, 3}, {450, 451, 6}, {452, 453, 2}, {454, 456, 0}, {457, 461, 3},
      {462, 471, 0}, {472, 474, 2}, {475, 476, 0}, {477, 479, 6}, {487, 501, 3}, {503, 503, 3},
      {504, 504, 0}, {505, 505, 3}, {506, 511, 0}, {8, 24, 0},   {31, 47, 0},   {49, 113, 0},
      {115, 121, 0}, {114, 114, 2}};
  for (auto& s : spans)
    for (int o = s.first; o <= s.last; ++o) EXPECT_EQ(kOpcodes[o].operand_length, s.length) << o;
  // Instruction lengths of the variable forms.
  const struct { const char* code; size_t length; } forms[] = {
      {"\"abcde\"", 9},         {"op279 t\"xy\"", 6},      {"op48 j3 j0 j0 j0 j0", 12},
      {"op257 cA1 j5", 7},      {"op258 cA1 j32773 cB2", 10}, {"op261 cA1 j49152 cB2", 10},
      {"op262 cA1 j16389", 7},  {"op0 d1.5", 10},          {"op505 cA1", 5}};
  // The opcode takes two bytes before its operands: op0 is 2 + 8 = 10, and op257 with a cell and a
  // word is 2 + 3 + 2 = 7. In op48 the count 3 is followed by four words: 2 + 2 + 4 × 2 = 12.
  for (auto& f : forms) {
    Code c = assemble(f.code);
    EXPECT_EQ(instruction_length(c.data(), c.size()), f.length) << f.code;
    EXPECT_EQ(instruction_length(c.data(), c.size() - 1), 0u) << f.code;  // one byte short
  }
  // The opcode is complete here, so the zero comes from its number, one past the last span.
  Code high;
  put16(high, 512);
  EXPECT_EQ(instruction_length(high.data(), high.size()), 0u);
}

TEST(Opcodes, NamesCountsAndFlags) {
  const struct { int op; const char* name; int args; } names[] = {
      {0, "REAL#", 0}, {1, "CELL", 0}, {2, "RANGE", 0}, {3, "EOF", 0}, {5, "INT", 0}, {6, "STR", 0},
      {7, "LONG", 0},  {9, "+", 2},    {20, "#AND#", 2}, {24, "&", 2},  {33, "ABS", 1}, {48, "CHOOSE", -1},
      {54, "DATE", 3}, {59, "IF", 3},  {80, "SUM", -1}, {89, "IRR", 2}, {106, "REPLACE", 4},
      {114, "APP", -1}, {115, "@", 1}, {120, "SYD", 4}, {121, "DDB", 4}};
  for (auto& n : names) {
    EXPECT_EQ(opcode_name(n.op), n.name) << n.op;
    EXPECT_EQ(kOpcodes[n.op].args, n.args) << n.op;
  }
  // These are no-operation opcodes too, yet their entries carry -1 and not 0.
  for (int o = 156; o <= 204; ++o) EXPECT_EQ(kOpcodes[o].args, -1) << o;
  const int normalize_before[] = {13, 39, 40, 41, 43, 44, 45, 46, 49, 50, 65, 66, 67, 68, 69, 269};
  const int string_first[] = {70, 73, 75, 76, 77, 78, 79, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 113, 115};
  for (int o = 0; o < kOpcodeCount; ++o) {
    // Flags are compared for every opcode, so a stray bit fails like a missing one: 106 needs 0x01
    // and 0x08 without 0x02, 0x20 or 0x40.
    bool nb = false, sf = false;
    for (int n : normalize_before) nb |= n == o;
    for (int n : string_first) sf |= n == o;
    EXPECT_EQ((kOpcodes[o].flags & 0x20) != 0, nb) << o;
    EXPECT_EQ((kOpcodes[o].flags & 0x01) != 0, sf) << o;
    EXPECT_EQ((kOpcodes[o].flags & 0x02) != 0, o == 76 || o == 113) << o;
    EXPECT_EQ((kOpcodes[o].flags & 0x08) != 0, o == 106) << o;
    EXPECT_EQ((kOpcodes[o].flags & 0x40) != 0, o == 59) << o;
  }
}

}  // namespace
}  // namespace quire::test
