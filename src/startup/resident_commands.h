// The commands of the resident table that belong to start-up and the main loop: the
// current-command recorders, the protection switch, the two no-op commands and quit. Other
// resident commands are registered by their subsystems (1002/1003, which set the
// recalculation switch and the worksheet's recalculation setting, by recalculation).
//
// Global state (owned here, reset with resident_commands_reset): the recalculation switch,
// the quit-confirmation hook.
#pragma once

namespace quire {

void register_resident_commands();

// The recalculation switch (true: automatic) that commands 1002 (on) and 1003 (off) set.
bool& recalculation_switch();

// Quit with confirmation: the "VQ" menu asks; returns the chosen command number, 0 for Esc.
// Installed by the menu engine; without it quitting needs no confirmation.
using QuitConfirmation = int (*)();
void set_quit_confirmation(QuitConfirmation ask);
// Whether the worksheet has unsaved changes (the data file subsystem installs it).
using UnsavedChanges = bool (*)();
void set_unsaved_changes_test(UnsavedChanges test);

void resident_commands_reset();

}  // namespace quire
