// The application workloads through quire-build's code (see workloads.h).
#include "workloads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

#include "../support/formula_sheet.h"
#include "../../tools/quire-build/app_source.h"
#include "../../tools/quire-build/formulas.h"

namespace quire::bench {
// Goes from text to worksheet in two halves: the source is written to a temporary file, read back
// and compiled before the sheet is touched, then the constants, formula cells and chain go in.
void load_workload(Workload w) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("bench_workload_" + std::to_string(::getpid()) + ".toml");
  {
    // The inner block closes the stream, so the text is fully written before read_source opens the
    // file.
    std::ofstream f(path);
    f << workload_source(w);
  }
  std::vector<build::SourceError> errors;
  const build::AppSource source = build::read_source(path.string(), &errors);
  // Removed before the errors are looked at, so that the exit below leaves no file behind.
  fs::remove(path);
  if (!errors.empty()) {
    std::fprintf(stderr, "workload source: line %d: %s\n", errors[0].line, errors[0].message.c_str());
    std::exit(1);
  }
  std::string error;
  const auto chain = build::build_formula_chain(source, &error);
  // No chain at all is a failure; an empty one is valid and is what the constants-only workload
  // gives.
  if (!chain) {
    std::fprintf(stderr, "workload chain: %s\n", error.c_str());
    std::exit(1);
  }
  sheet_reset(32000);
  // The constants as the data file gives them: small whole numbers as integers.
  for (int c = 1; c <= 10; ++c) cells_create(c, 1, c, kWorkloadRows, 0);
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= kWorkloadRows; ++r) {
      const double v = workload_constant(c, r);
      CellLocation at;
      ca_find(c, r, &at);
      uint8_t* rec = ca_record(at);
      // 12 is stored as a 32-bit integer with kCellLong, 12.5 as a double with zero flags. Whole
      // numbers of 32,768 or more in size also stay doubles.
      if (std::fabs(v) < 32768 && v == std::floor(v)) {
        wr16(rec, kCellLong);
        const int32_t i = static_cast<int32_t>(v);
        std::memcpy(rec + 4, &i, 4);
        std::memset(rec + 8, 0, 4);
      } else {
        wr16(rec, 0);
        std::memcpy(rec + 4, &v, 8);
      }
    }
  // Without formulas the constants are the whole worksheet.
  if (chain->empty()) return;
  for (int c = 11; c <= 20; ++c) cells_create(c, 1, c, kWorkloadRows, kCellFormula);
  std::vector<uint8_t> section;
  build::append_chain_records(*chain, &section);
  // The same end mark as column 0, row 0xFFFF, low bytes first.
  section.insert(section.end(), {0, 0, 0xFF, 0xFF});
  const auto count = static_cast<uint32_t>(chain->size());
  if (chain_load(std::span<const uint8_t>(section), count) != ChainLoad::Ok) {
    std::fprintf(stderr, "workload chain did not load\n");
    std::exit(1);
  }
  field_set(loaded_state_block(), state_field::FormulaCount, static_cast<int32_t>(count));
  recalc_after_chain_load();
}

}  // namespace quire::bench
