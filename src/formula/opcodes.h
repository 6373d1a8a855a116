// The 512 formula opcodes: numbers, operand lengths, compiler flag bytes, argument counts and
// names, all derived from opcodes.def, plus the instruction-length rule shared by the
// evaluator, the binding passes, the chain loader and the reference adjustment.
//
// Instruction format: a 16-bit little-endian opcode, then its operands (see opcodes.def).
// Variable-length instructions:
//   6, 279   16-bit length n, n text bytes           → 4 + n bytes
//   48       16-bit count n, n + 1 16-bit offsets     → 2n + 6 bytes
//   257, 258, 261, 262   cell (3), W (2), and a further cell (3) when W bit 15 is set
//
// Global state: none (constant tables).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quire {

constexpr int kOpcodeCount = 512;
constexpr int kVarString = -1;
constexpr int kVarChoose = -2;
constexpr int kVarHeader = -3;

namespace op {
enum : uint16_t {
#define OP(n, sym, len, flags, args, pops, name) sym = n,
#include "formula/opcodes.def"
#undef OP
};
}  // namespace op

struct OpcodeInfo {
  int8_t operand_length;  // fixed operand bytes, or kVarString / kVarChoose / kVarHeader
  uint8_t flags;          // compiler flag byte
  int8_t args;            // parser argument count (-1: any number)
  int8_t pops;            // values taken from the stack when run as a function (-1: operand)
  const char* name;       // operator or @function name ("" for system opcodes)
  bool defined;           // listed in opcodes.def
};

constexpr std::array<OpcodeInfo, kOpcodeCount> make_opcode_table() {
  std::array<OpcodeInfo, kOpcodeCount> t{};
  for (auto& e : t) e = OpcodeInfo{0, 0, 0, 0, "", false};
  // 156 to 204 take any number of arguments in the parser's count table.
  for (int i = 156; i <= 204; ++i) t[i].args = -1;
#define OP(n, sym, len, fl, ar, po, nm) t[n] = OpcodeInfo{len, fl, ar, po, nm, true};
#include "formula/opcodes.def"
#undef OP
  return t;
}
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes = make_opcode_table();

// Compiler flag bits.
constexpr uint8_t kFlagNormalizeBefore = 0x20;
constexpr uint8_t kFlagNormalizeArgs = 0x40;

// The table agrees with the encoding rules.
static_assert(kOpcodes[0].operand_length == 8 && kOpcodes[1].operand_length == 3);
static_assert(kOpcodes[2].operand_length == 6 && kOpcodes[7].operand_length == 4);
static_assert(kOpcodes[6].operand_length == kVarString && kOpcodes[279].operand_length == kVarString);
static_assert(kOpcodes[48].operand_length == kVarChoose);
static_assert(kOpcodes[257].operand_length == kVarHeader && kOpcodes[262].operand_length == kVarHeader);
static_assert(kOpcodes[13].flags == 0x20 && kOpcodes[269].flags == 0x20 && kOpcodes[59].flags == 0x40);
static_assert(kOpcodes[76].flags == 0x03 && kOpcodes[113].flags == 0x03 && kOpcodes[106].flags == 0x09);
static_assert(!kOpcodes[25].defined && !kOpcodes[280].defined && !kOpcodes[502].defined);
constexpr bool fused_bound_forms_line_up() {
  // 283..297 and 299 bind to the same opcode + 204, with the same 3-byte operand.
  for (int o = 283; o <= 299; ++o) {
    if (o == 298) continue;
    if (!kOpcodes[o].defined || !kOpcodes[o + 204].defined) return false;
    if (kOpcodes[o].operand_length != 3 || kOpcodes[o + 204].operand_length != 3) return false;
  }
  // the record-relative forms are the cell forms + 150 (283 → 433 ... 299 → 449).
  for (int o = 283; o <= 299; ++o) {
    if (o == 298) continue;
    if (!kOpcodes[o + 150].defined || kOpcodes[o + 150].operand_length != 3) return false;
  }
  return true;
}
static_assert(fused_bound_forms_line_up());
constexpr bool constant_forms_line_up() {
  // Every "with short / long / number" form carries a 2, 4 or 8-byte operand.
  const int s[] = {272, 275, 278, 331, 334, 337, 340, 348, 351, 354, 367, 281, 282, 315, 317, 318};
  const int l[] = {271, 274, 277, 330, 333, 336, 339, 347, 350, 353, 366, 320, 322, 323};
  const int n[] = {270, 273, 276, 329, 332, 335, 338, 346, 349, 352, 365, 324, 326, 327};
  for (int o : s) if (kOpcodes[o].operand_length != 2) return false;
  for (int o : l) if (kOpcodes[o].operand_length != 4) return false;
  for (int o : n) if (kOpcodes[o].operand_length != 8) return false;
  return true;
}
static_assert(constant_forms_line_up());

inline uint16_t rd16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline int16_t rdi16(const uint8_t* p) { int16_t v; std::memcpy(&v, p, 2); return v; }
inline int32_t rdi32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline double rdf64(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The full length in bytes of the instruction at p (opcode included), reading at most the
// `avail` bytes from p; 0 when the instruction does not fit in them or the opcode is not
// below 512.
inline std::size_t instruction_length(const uint8_t* p, std::size_t avail) {
  if (avail < 2) return 0;
  uint16_t o = rd16(p);
  if (o >= kOpcodeCount) return 0;
  int len = kOpcodes[o].operand_length;
  std::size_t total;
  if (len >= 0) {
    total = 2 + static_cast<std::size_t>(len);
  } else {
    if (avail < 4) return 0;
    uint16_t w = rd16(p + 2);
    if (len == kVarString) {
      total = 4 + static_cast<std::size_t>(w);
    } else if (len == kVarChoose) {
      total = 6 + 2 * static_cast<std::size_t>(w);
    } else {  // header: opcode, cell, W
      if (avail < 7) return 0;
      total = (rd16(p + 5) & 0x8000) ? 10 : 7;
    }
  }
  return total <= avail ? total : 0;
}

std::string_view opcode_name(int opcode);
inline bool is_header_opcode(int o) {
  return o == op::HEADER || o == op::HEADER_I || o == op::HEADER_B || o == op::HEADER_BI;
}

}  // namespace quire
