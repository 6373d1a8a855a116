// Benchmark support, included by path ("../support/formula_sheet.h"): a worksheet built from
// number cells and formula texts, compiled by the parser and loaded as the formula chain in
// the order given, with automatic recalculation over a loaded state block.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/settings_layout.h"
#include "files/resource.h"
#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "startup/resident_commands.h"
#include "storage/cell_store.h"
#include "view/worksheet_view.h"

namespace quire::bench {

struct FormulaSource {
  int col, row;
  std::string text;
};

inline void sheet_number(int col, int row, double v) {
  CellLocation w;
  if (!ca_find(col, row, &w)) ca_create(col, row, &w);
  uint8_t* r = ca_record(w);
  wr16(r, static_cast<uint16_t>(rd16(r) & kCellFormula));
  std::memcpy(r + 4, &v, 8);
}

inline double sheet_value(int col, int row) {
  CellLocation w;
  if (!ca_find(col, row, &w)) return -1e300;
  const uint8_t* r = ca_record(w);
  return (rd16(r) & kCellLong) ? rdi32(r + 4) : rdf64(r + 4);
}

// A clean store with the row limit, evaluator, chain and state block; automatic recalculation.
inline void sheet_reset(int row_limit) {
  ca_reset_for_tests(row_limit);
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  ca_set_unbind_hook(unbind_chain);
  loaded_state_block() = state_initial_block();
  field_set(loaded_state_block(), state_field::RowLimit, row_limit);
  worksheet_view_reset();
  load_view_state(loaded_state_block());
  recalculation_switch() = true;
}

// Compiles the formulas and loads them as the chain (their cells get the formula bit, the code
// records are made by the loader). Exits with a message when a text does not compile.
inline void sheet_load_formulas(const std::vector<FormulaSource>& sources) {
  const ParseOptions o = current_parse_options();
  std::vector<uint8_t> section, body;
  auto put = [&](unsigned v) {
    section.push_back(static_cast<uint8_t>(v & 0xFF));
    section.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  for (const FormulaSource& s : sources) {
    body.clear();
    if (compile_formula_body(s.text, o, &body).error != 0) {
      std::fprintf(stderr, "does not compile: %s\n", s.text.c_str());
      std::exit(1);
    }
    CellLocation w;
    if (!ca_find(s.col, s.row, &w)) ca_create(s.col, s.row, &w);
    uint8_t* r = ca_record(w);
    wr16(r, static_cast<uint16_t>(rd16(r) | kCellFormula));
    put(static_cast<unsigned>(s.col + kCodeColumnOffset));
    put(static_cast<unsigned>(s.row));
    put(static_cast<unsigned>(body.size() + 7));
    put(op::HEADER);
    section.push_back(static_cast<uint8_t>(s.col - 1));
    put(static_cast<unsigned>(s.row));
    put(static_cast<unsigned>(body.size()));
    section.insert(section.end(), body.begin(), body.end());
  }
  put(0);
  put(0xFFFF);
  const auto count = static_cast<uint32_t>(sources.size());
  if (chain_load(std::span<const uint8_t>(section), count) != ChainLoad::Ok) {
    std::fprintf(stderr, "chain did not load\n");
    std::exit(1);
  }
  field_set(loaded_state_block(), state_field::FormulaCount, static_cast<int32_t>(count));
  recalc_after_chain_load();
}

inline double full_recalculation() {
  changed_cells_overflow();
  recalculate();
  return 0;
}

}  // namespace quire::bench
