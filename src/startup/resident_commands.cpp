/*
 * Handlers here answer the dispatcher with a small number and, where a later reader needs to know
 * which command ran, leave its number in current_command().
 */
#include "startup/resident_commands.h"

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/shutdown.h"
#include "core/startup_state.h"
#include "view/panel.h"

namespace quire {
namespace {

// Differs from record below only in its result, 2 instead of 0, so moving a command between the
// two changes what the dispatcher is told.
int record_and_stay(int number) {
  current_command() = number;
  return 2;
}

int record(int number) {
  current_command() = number;
  return 0;
}

int protection_command(int number) {
  // One handler serves both commands: 1004 turns protection on, any other number turns it off.
  panel_settings().protection = number == 1004;
  request_full_redraw();
  return 0;
}

int leave_menu(int) { return 1; }
int action_three(int) { return 3; }

int quit_command(int) {
  const UnsavedChanges unsaved_test = unsaved_changes_test();
  const QuitConfirmation confirm = quit_confirmation();
  bool unsaved = unsaved_test && unsaved_test();
  int mode = current_mode();
  // Without a confirmation hook, or with the setting off, quitting is immediate. Otherwise unsaved
  // changes force the question, as does any mode except 0 and 98: mode 5 asks even with nothing
  // unsaved.
  if (application_settings().confirm_quit && confirm && (unsaved || (mode != 0 && mode != 98))) {
    int answer = confirm();
    if (answer == 0) return 2;
    if (answer == 1140) return 0;
  }
  // Any answer but 0 and 1140 arrives here; terminate does not return, so no result is needed.
  terminate();
}

}  // namespace

void register_resident_commands() {
  register_command(cmd::global_format, record_and_stay);
  register_commands(cmd::series_a, cmd::graph_axis_format, record_and_stay);
  register_command(cmd::answer_stay, record_and_stay);
  register_command(cmd::answer_1013, record);
  register_commands(cmd::answer_cancel, cmd::answer_backup, record);
  register_commands(cmd::search_replace_this, cmd::search_quit, record);
  register_command(cmd::quit_yes, record);
  register_command(cmd::quit_no, record);
  register_commands(cmd::protection_on, cmd::protection_off, protection_command);
  register_command(cmd::quit, quit_command);
  register_command(cmd::back, leave_menu);
  register_command(cmd::back_two, action_three);
}

}  // namespace quire
