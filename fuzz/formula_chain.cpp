// Random formula chains, loaded and evaluated: a small worksheet of every cell kind, then
// formulas whose bodies are the input's bytes (as raw code, or as opcode numbers taken modulo
// 512 with operands from the input), loaded as a chain section and run in full and in scan
// mode, bound and unbound, adjusted for inserted and deleted rows, and run as scratch code.
// Any crash, hang, overrun or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"

namespace {

using namespace quire;

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

void put16(std::vector<uint8_t>& c, unsigned v) {
  c.push_back(static_cast<uint8_t>(v));
  c.push_back(static_cast<uint8_t>(v >> 8));
}

void make_sheet(Input& in) {
  ca_reset_for_tests(64);
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  ca_set_unbind_hook(unbind_chain);
  const int cells = in.byte() % 24;
  for (int i = 0; i < cells; ++i) {
    const int col = 1 + in.byte() % 6, row = 1 + in.byte() % 12;
    CellLocation w;
    if (!ca_create(col, row, &w)) continue;
    uint8_t* r = ca_record(w);
    if (rd16(r) & kCellText) ca_free_text(w);  // re-typed: the old text goes first
    std::memset(r + 4, 0, 8);
    wr16(r, 0);
    switch (in.byte() % 7) {
      case 0: { double d = static_cast<int16_t>(in.word()) / 8.0; std::memcpy(r + 4, &d, 8); break; }
      case 1: { int32_t v = static_cast<int32_t>(in.word() << 15); wr16(r, kCellLong); std::memcpy(r + 4, &v, 4); break; }
      case 2: { wr16(r, kCellText); char t[12]; int len = in.byte() % 12; for (int k = 0; k < len; ++k) t[k] = static_cast<char>(in.byte()); ca_set_text(w, t, len); break; }
      case 3: wr16(r, kCellNa); break;
      case 4: wr16(r, kCellErr); break;
      case 5: {  // a run of a label over several rows
        cell_find(col, row);
        cell_set_flags(kCellLabel);
        cell_set_text("-=", 2, 2 + in.byte() % 4);
        break;
      }
      default:  // any flag word without a text reference, any value bytes
        wr16(r, static_cast<uint16_t>(in.word() & ~kCellText));
        std::memcpy(r + 4, in.p, in.n < 8 ? in.n : 8);
        break;
    }
  }
}

// A formula body: raw bytes, or instructions with opcodes modulo 512.
std::vector<uint8_t> body(Input& in, bool structured) {
  std::vector<uint8_t> b;
  const size_t length = in.byte() % 96;
  if (!structured) {
    for (size_t k = 0; k < length && in.n; ++k) b.push_back(in.byte());
    return b;
  }
  while (b.size() < length && in.n) {
    const unsigned o = in.word() % kOpcodeCount;
    put16(b, o);
    int len = kOpcodes[o].operand_length;
    if (len < 0) {  // variable forms: a small count and the bytes it asks for
      const unsigned count = in.byte() % 6;
      put16(b, count);
      len = len == kVarString ? static_cast<int>(count) : len == kVarChoose ? 2 * static_cast<int>(count + 1) : 1;
    }
    for (int k = 0; k < len; ++k) b.push_back(in.byte() % 16 == 0 ? 0xFF : static_cast<uint8_t>(in.byte() % 14));
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = in.byte();
  make_sheet(in);
  std::vector<uint8_t> section;
  std::vector<std::pair<int, int>> formula_cells;
  const int formulas = 1 + in.byte() % 8;
  for (int f = 0; f < formulas; ++f) {
    const int col = 7 + f % 3, row = 1 + in.byte() % 12;
    CellLocation w;
    if (ca_create(col, row, &w)) wr16(ca_record(w), kCellFormula);
    std::vector<uint8_t> code;
    put16(code, in.byte() & 1 ? op::HEADER_I : op::HEADER);
    code.push_back(static_cast<uint8_t>(col - 1));
    put16(code, static_cast<unsigned>(row));
    std::vector<uint8_t> b = body(in, flags & 1);
    const bool fold = in.byte() & 1;
    // W normally tells the length exactly; sometimes it lies.
    unsigned w_word = static_cast<unsigned>(b.size()) - (fold ? 3u : 0u);
    if (fold && b.size() < 3) w_word = 0;
    if (flags & 2) w_word = in.word() & 0x3FFF;
    put16(code, (fold ? 0x8000u : 0u) | (w_word & 0x3FFF));
    code.insert(code.end(), b.begin(), b.end());
    put16(section, static_cast<unsigned>(col + kCodeColumnOffset));
    put16(section, static_cast<unsigned>(row));
    put16(section, static_cast<unsigned>(code.size()));
    section.insert(section.end(), code.begin(), code.end());
    formula_cells.push_back({col, row});
  }
  put16(section, 0);
  put16(section, 0xFFFF);
  const uint32_t count = flags & 4 ? static_cast<uint32_t>(formulas + in.byte() % 3) : static_cast<uint32_t>(formulas);
  if (chain_load(std::span<const uint8_t>(section), count) == ChainLoad::Ok) {
    eval_state().mode = EvalMode::Full;
    evaluate_chain();
    // A selective pass with a changed cell.
    CellLocation w;
    const int col = 1 + in.byte() % 6, row = 1 + in.byte() % 12;
    ca_find(col, row, &w);
    changed_cells_add(col - 1, row, w);
    eval_state().mode = EvalMode::Scan;
    evaluate_chain();
    unbind_chain();
    evaluate_chain();
    const int first = 1 + in.byte() % 12, last = first + in.byte() % 3;
    adjust_chain_rows(in.byte() & 1, first, last);
    bind_chain();
    eval_state().mode = EvalMode::Full;
    evaluate_chain();
  }
  // The same bytes as a scratch expression.
  std::vector<uint8_t> scratch = body(in, flags & 8);
  put16(scratch, op::END_SCRATCH);
  evaluate_code(scratch.data(), scratch.size());
  if (eval_state().level != 1) __builtin_trap();
  eval_state().level = 0;
  if (eval_state().trap_depth != 0) __builtin_trap();
  return 0;
}
