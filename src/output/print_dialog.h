// The print-settings dialog: the print settings as dialog variables (docs/dialogs.md, numbers
// 200-235), and the dialog's own destination. A dialog open for editing that holds a control
// of the dialog's destination (PrintDialogDestination) or print file (PrintFile) is the
// print-settings dialog: while it is open, printing commands run from it (Go, Line, Page)
// print to its destination (print_dialog_open_destination), which stays open for more until
// the dialog closes (print_dialog_closed); choosing another destination or print file in it
// closes the one that is open.
//
// Global state (owned here, reset with print_dialog_reset): how many print-settings dialogs
// are open (nested dialogs count each).
#pragma once
#include <string>

#include "view/worksheet_view.h"

namespace quire {

// Binds the variables and watches the dialogs (called by register_print_commands).
void register_print_dialog();

bool print_dialog_is_open();

// A range of the settings as the dialog's fields show it ("A1..D20"), "" when not set.
std::string print_range_text(const ViewRange& range, bool set);

void print_dialog_reset();

}  // namespace quire
