// Formula values computed by the run-time's own loading and recalculation (see formula_values.h).
#include "formula_values.h"

#include <cmath>
#include <cstdint>
#include <span>

#include "core/settings_layout.h"
#include "core/shutdown.h"
#include "files/resource.h"
#include "files/resource_reader.h"
#include "format/format_state.h"
#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/functions_library.h"
#include "formula/recalc.h"
#include "storage/cell_store.h"
#include "storage/conventional.h"
#include "storage/page_memory.h"

namespace quire::build {
namespace {

// A fatal report of the run-time (out of pages, an internal error) ends in its orderly
// shutdown; here that ends the evaluation instead of the tool.
struct RunTimeEnded {};
[[noreturn]] void end_evaluation(int) { throw RunTimeEnded{}; }

// No worksheet view exists at build time: @CELL("width") sees every column at the view's
// default width and @CELLPOINTER the pointer where a view starts, at A1.
constexpr int kBuildColumnWidth = 9;

// Puts the run-time's modules back as they were before the evaluation.
struct RunTimeScope {
  RunTimeScope() {
    set_exit_hook(end_evaluation);
    set_cell_view_hooks([](int) { return kBuildColumnWidth; },
                        [](int* column, int* row) {
                          *column = 1;
                          *row = 1;
                        });
  }
  ~RunTimeScope() {
    set_cell_view_hooks(nullptr, nullptr);
    shutdown_reset();
    chain_reset();
    evaluator_reset();
    changed_cells_reset();
    recalc_reset();
    cell_store_reset();
    vm_reset();
    resource_reset();
    format_state_reset();
  }
  RunTimeScope(const RunTimeScope&) = delete;
  RunTimeScope& operator=(const RunTimeScope&) = delete;
};

char prefix_of(std::uint16_t align_bits) {
  switch (align_bits & 0x70) {
    case 0x10: return '"';
    case 0x20: return '^';
    case 0x30: return '\\';
    case 0x40: return '|';
    default: return '\'';
  }
}

// A data value as loading the initial data file stores it: whole numbers of magnitude below
// 32768 come as integer records (long values), the others as number records.
void store_data_value(int col, int row, double v) {
  if (!cell_find(col, row)) return;
  const std::uint16_t kept = static_cast<std::uint16_t>(current_cell().flags & ~(kCellStateMask | kCellLong | kCellText));
  if (std::fabs(v) < 32768 && v == std::floor(v)) {
    cell_set_flags(static_cast<std::uint16_t>(kept | kCellLong));
    cell_set_long(static_cast<std::int32_t>(v));
  } else {
    cell_set_flags(kept);
    cell_set_double(v);
  }
}

FormulaValue read_value(int col, int row) {
  FormulaValue v;
  if (!cell_find(col, row)) return v;
  const CurrentCell& c = current_cell();
  const std::uint16_t state = c.flags & kCellStateMask;
  if (state == kCellEmpty) {
    v.kind = FormulaValue::Kind::Empty;
  } else if (state == kCellErr) {
    v.kind = FormulaValue::Kind::Err;
  } else if (state == kCellNa) {
    v.kind = FormulaValue::Kind::Na;
  } else if (c.flags & kCellText) {
    v.kind = FormulaValue::Kind::Text;
    v.text = std::string(1, prefix_of(c.attr.w[0])) + cell_text();
  } else {
    v.kind = FormulaValue::Kind::Number;
    v.number = cell_value_as_double();
    if (!std::isfinite(v.number)) v.kind = FormulaValue::Kind::Err;
  }
  return v;
}

}  // namespace

std::optional<FormulaValues> evaluate_formulas(const AppSource& source, const BuiltResource& built, std::string* error) {
  FormulaValues values;
  bool any = false;
  for (const auto& [key, cell] : source.cells) any = any || cell.has_formula;
  if (!any) return values;

  ResourceRead read =
      built.interface_file.empty()
          ? read_resource_memory(built.block)
          : read_resource_memory(built.block, std::span<const std::uint8_t>(built.interface_file));
  if (read.failure) {
    *error = "the built resource block does not read back: " + describe_failure(*read.failure);
    return std::nullopt;
  }
  const ResourceImage& image = read.image;
  RunTimeScope scope;
  try {
    // The settings and the worksheet state the evaluator and the recalculation read.
    load_format_settings(image.settings);
    load_attribute_table(image.state);
    loaded_state_block() = image.state;
    // As much page memory as the run-time can have, none of it in a swap file.
    VmConfig config;
    config.conv_kb = kConvMaxKb;
    config.ems_pages = kVmPageCount;
    cell_store_init(config);
    ca_set_unbind_hook(unbind_chain);
    if (!resource_install_cells(image)) {
      *error = "the worksheet does not fit the run-time's page memory";
      return std::nullopt;
    }
    const ChainLoad chain = chain_load(std::span<const std::uint8_t>(image.formula_chain),
                                       static_cast<std::uint32_t>(field_get(image.state, state_field::FormulaCount)),
                                       field_get(image.state, state_field::MarkCellColumn),
                                       field_get(image.state, state_field::MarkCellRow));
    if (chain != ChainLoad::Ok) {
      *error = chain == ChainLoad::NoSpace ? "the formula chain does not fit the run-time's page memory"
                                           : "the built formula chain does not load";
      return std::nullopt;
    }
    for (const auto& [key, cell] : source.cells)
      if (cell.has_value) store_data_value(cell.col, cell.row, cell.value);
    recalc_after_chain_load();
    recalculate();
    for (const auto& [key, cell] : source.cells)
      if (cell.has_formula) values[key] = read_value(cell.col, cell.row);
  } catch (const RunTimeEnded&) {
    *error = "the formulas cannot be evaluated: the run-time ended with a fatal report";
    return std::nullopt;
  }
  return values;
}

}  // namespace quire::build
