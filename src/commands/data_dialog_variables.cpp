// The data commands' dialog variables bound to their state-block fields.
#include "commands/data_dialog_variables.h"

#include <utility>

#include "commands/data_sort.h"
#include "core/settings_layout.h"
#include "storage/cell_store.h"
#include "ui/dialog_variables.h"

namespace quire {
namespace {

namespace dv = dialog_variable;
namespace sf = state_field;

// A sort key is its column; the text shows it as a range of row 1 ("B1..B1"). An empty text
// removes the key; a text that names no cell leaves it.
template <const LayoutField& Column, const LayoutField& Text>
DialogVariableBinding sort_key_binding() {
  // The two number accessors stay null because a key is exchanged as text. Reading returns the
  // stored text field, not the column, so the two fields must be kept in step by the setter.
  return {nullptr, nullptr, [] { return field_text(loaded_state_block(), Text); },
          [](std::string_view t) {
            CellRange r;
            // Blank text skips parse_range and goes on with column 0, which stands for no key.
            // Text that fails to parse returns before anything is stored.
            if (t.find_first_not_of(' ') == std::string_view::npos) r.col1 = 0;
            else if (!parse_range(t, &r, kParseSilent)) return;
            // Only the leftmost column counts, whichever corner was typed first: "C1..B1" stores
            // 2. The rows are dropped.
            field_set(loaded_state_block(), Column, std::min(r.col1, r.col2));
            // Must follow the store, as the texts the getter returns are made again from the
            // columns.
            rebuild_sort_key_texts();
          }};
}

// An order: 2 ascending, 1 descending; other values leave it.
template <const LayoutField& F>
DialogVariableBinding order_binding() {
  return {[] { return static_cast<std::int16_t>(field_get(loaded_state_block(), F)); },
          [](std::int16_t v) {
            // A dialog may hand over some other number, such as 0; the field then keeps its last
            // valid order.
            if (v == 1 || v == 2) field_set(loaded_state_block(), F, v);
          }};
}

}  // namespace

// Ties each dialog variable number to accessors that look up the loaded state block when they are
// called, so a dialog and the commands share one set of values.
void register_data_dialog_variables() {
  // Ranges, numbers, keys and orders each have their own kind of binding. The zero-intercept entry
  // is written out by hand because it turns any nonzero value into 1, both when read and when
  // stored.
  const std::pair<int, DialogVariableBinding> bindings[] = {
      {dv::SortRange, state_range_binding<sf::SortRange>()},
      {dv::SortPrimaryKey, sort_key_binding<sf::SortPrimaryColumn, sf::SortPrimaryText>()},
      {dv::SortPrimaryOrder, order_binding<sf::SortPrimaryOrder>()},
      {dv::SortSecondaryKey, sort_key_binding<sf::SortSecondaryColumn, sf::SortSecondaryText>()},
      {dv::SortSecondaryOrder, order_binding<sf::SortSecondaryOrder>()},
      {dv::FillRange, state_range_binding<sf::FillRange>()},
      {dv::FillStart, state_number_binding<sf::FillStart>()},
      {dv::FillStep, state_number_binding<sf::FillStep>()},
      {dv::FillStop, state_number_binding<sf::FillStop>()},
      {dv::DistributionValues, state_range_binding<sf::DistributionValues>()},
      {dv::DistributionBins, state_range_binding<sf::DistributionBins>()},
      {dv::QueryInput, state_range_binding<sf::QueryInput>()},
      {dv::QueryCriteria, state_range_binding<sf::QueryCriteria>()},
      {dv::QueryOutput, state_range_binding<sf::QueryOutput>()},
      {dv::ParseInput, state_range_binding<sf::ParseInput>()},
      {dv::ParseOutput, state_range_binding<sf::ParseOutput, true>()},
      {dv::MatrixInvertSource, state_range_binding<sf::MatrixInvertSource>()},
      {dv::MatrixInvertOutput, state_range_binding<sf::MatrixInvertOutput, true>()},
      {dv::MatrixFactor1, state_range_binding<sf::MatrixFactor1>()},
      {dv::MatrixFactor2, state_range_binding<sf::MatrixFactor2>()},
      {dv::MatrixProduct, state_range_binding<sf::MatrixProduct, true>()},
      {dv::RegressionX, state_range_binding<sf::RegressionX>()},
      {dv::RegressionY, state_range_binding<sf::RegressionY>()},
      {dv::RegressionOutput, state_range_binding<sf::RegressionOutput, true>()},
      {dv::RegressionZeroIntercept,
       {[] { return static_cast<std::int16_t>(field_get(loaded_state_block(), sf::RegressionZeroIntercept) != 0); },
        [](std::int16_t v) { field_set(loaded_state_block(), sf::RegressionZeroIntercept, v != 0 ? 1 : 0); }}},
  };
  for (const auto& [number, binding] : bindings) register_dialog_variable(number, binding);
}

}  // namespace quire
