// The state of the resident commands that subsystems below start-up read or install: the
// recalculation switch of commands 1002 and 1003, and the quit confirmation and the test for
// unsaved changes that quit (1138) asks. The commands are startup/resident_commands.h's.
//
// Global state (owned here, reset with resident_commands_reset): the recalculation switch,
// the quit-confirmation hook, the unsaved-changes test.
#pragma once

namespace quire {

// The recalculation switch (true: automatic) that commands 1002 (on) and 1003 (off) set.
bool& recalculation_switch();

// Quit with confirmation: the "VQ" menu asks; returns the chosen command number, 0 for Esc.
// Installed by the menu engine; without it quitting needs no confirmation.
using QuitConfirmation = int (*)();
void set_quit_confirmation(QuitConfirmation ask);
QuitConfirmation quit_confirmation();
// Whether the worksheet has unsaved changes (the data file subsystem installs it).
using UnsavedChanges = bool (*)();
void set_unsaved_changes_test(UnsavedChanges test);
UnsavedChanges unsaved_changes_test();

void resident_commands_reset();

}  // namespace quire
