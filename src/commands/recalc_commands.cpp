// The recalculation group's commands (see recalc_commands.h).
#include "commands/recalc_commands.h"

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/main_loop_actions.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "storage/cell_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Puts prompts in front of the recalculation and protection functions and registers them with the
// dispatcher. A cancelled prompt returns kStay before anything is changed.
constexpr int kStay = 2;

int protect_range_command(int number) {
  ViewRange r;
  // Both commands share this handler; 1049 selects the prompt text here and the protecting
  // direction in the call below.
  if (!prompt_range(number == 1049 ? 250 : 251, &r)) return kStay;
  protect_range(r.col1, r.row1, r.col2, r.row2, number == 1049);
  return 0;
}

int clear_formulas_command(int) {
  ViewRange r;
  if (!prompt_range(201, &r)) return kStay;
  clear_formulas(r.col1, r.row1, r.col2, r.row2);
  return 0;
}

}  // namespace

int iteration_command(int) {
  int n = iteration_count();
  // The current count is passed in as the starting value, and the prompt is given the limits 1 to
  // 50.
  if (!prompt_number(62, 1, 50, &n)) return kStay;
  set_iteration_count(n);
  return 0;
}

void recalc_register() {
  // Registers a span of numbers from first to last for one handler, which tells them apart by the
  // number it receives.
  register_commands(cmd::recalc_automatic, cmd::recalc_manual, recalculation_mode_command);
  register_commands(cmd::range_protect, cmd::range_unprotect, protect_range_command);
  register_command(cmd::formulas_clear, clear_formulas_command);
  // Formulas typed at run time name ranges through the cell store's table.
  set_name_lookup(cell_store_name_lookup);
  // The main loop reaches recalculation only through these three entries, so they must be filled
  // before it uses them.
  MainLoopActions& a = main_loop_actions();
  a.recalculate = recalculate;
  a.recalculate_if_automatic = recalculate_if_automatic;
  a.pending_recalculation = recalculation_pending;
  register_recalc_display();
}

}  // namespace quire
