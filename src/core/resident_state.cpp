// The state of the resident commands (see resident_state.h).
#include "core/resident_state.h"

namespace quire {
namespace {

struct ResidentState {
  bool recalculation = true;              // read by recalculation; commands 1002/1003 set it
  QuitConfirmation confirm = nullptr;     // the "VQ" menu
  UnsavedChanges unsaved = nullptr;       // the worksheet has unsaved changes
};
ResidentState g_resident;

}  // namespace

bool& recalculation_switch() { return g_resident.recalculation; }
void set_quit_confirmation(QuitConfirmation ask) { g_resident.confirm = ask; }
QuitConfirmation quit_confirmation() { return g_resident.confirm; }
void set_unsaved_changes_test(UnsavedChanges test) { g_resident.unsaved = test; }
UnsavedChanges unsaved_changes_test() { return g_resident.unsaved; }
void resident_commands_reset() { g_resident = ResidentState(); }

}  // namespace quire
