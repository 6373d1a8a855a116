// The data commands' ranges in the state block, their range question, WAIT and the redraw.
#include "commands/data_ranges.h"

#include <algorithm>

#include "files/resource.h"
#include "formula/recalc.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

// Keeps each data command's range as four words of the loaded state block and sets up the screen
// and protection state a command works in. The range question offers the remembered range and
// stores the accepted one, so reader and writer must agree on the order of the words. The two
// guard classes save a setting when built and put it back when destroyed, which covers early
// returns too.
bool data_range(const LayoutField& field, CellRange* range) {
  const StateBlock& s = loaded_state_block();
  const CellRange r = CellRange{field_word(s, field, 0), field_word(s, field, 1), field_word(s, field, 2),
                                field_word(s, field, 3)}
                          .normalised();
  const CellStoreState& limits = cell_store_state();
  // A field of zeros, the mark for no range, fails here as well, and *range is then left as it
  // was.
  if (r.col1 < 1 || r.row1 < 1 || r.col2 > limits.column_limit || r.row2 > limits.row_limit) return false;
  *range = r;
  return true;
}

void set_data_range(const LayoutField& field, const CellRange* range) {
  StateBlock& s = loaded_state_block();
  const CellRange r = range != nullptr ? range->normalised() : CellRange{};
  field_set_word(s, field, 0, static_cast<int16_t>(r.col1));
  field_set_word(s, field, 1, static_cast<int16_t>(r.row1));
  field_set_word(s, field, 2, static_cast<int16_t>(r.col2));
  field_set_word(s, field, 3, static_cast<int16_t>(r.row2));
}

bool ask_data_range(int message, const LayoutField& field, CellRange* range) {
  CellRange old;
  ViewRange offered;
  const bool has_old = data_range(field, &old);
  if (has_old) offered = ViewRange{old.col1, old.row1, old.col2, old.row2};
  ViewRange answer;
  // Esc leaves before anything is stored, so the remembered range survives a cancelled question.
  if (!prompt_range(message, &answer, has_old ? &offered : nullptr)) return false;
  const CellRange r = CellRange{answer.col1, answer.row1, answer.col2, answer.row2}.normalised();
  set_data_range(field, &r);
  *range = r;
  return true;
}

WaitIndicator::WaitIndicator() : saved_mode_(current_mode()) { set_mode(kModeWait); }
WaitIndicator::~WaitIndicator() { set_mode(saved_mode_); }

ProtectionSwitchOff::ProtectionSwitchOff() : saved_(panel_settings().protection) {
  panel_settings().protection = false;
}
ProtectionSwitchOff::~ProtectionSwitchOff() { panel_settings().protection = saved_; }

void data_command_done() {
  if (panel_settings().worksheet_drawn) {
    redraw_worksheet();
    update_cell_line();
  }
  // Runs whether or not the worksheet is drawn, because the cell values must not depend on the
  // display.
  recalculate_if_automatic();
}

void show_data_message(int message) {
  if (message > 0) show_message_and_wait(message);
}

}  // namespace quire
