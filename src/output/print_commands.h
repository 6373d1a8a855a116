// The print commands of the output group: destinations (5031-5038), the printer defaults,
// serial settings and dialog helpers (5104-5138), the print range, line, page, align, go and
// quit commands and the page settings (5139-5173), and the options of the external print
// program (5275-5283); the menu-escape hook that closes the destination when Esc leaves the
// print menu; the print-settings dialog's opening and closing of its destination.
//
// Global state: none of its own (print_settings(), print_run()).
#pragma once

namespace quire {

// Registers the handlers, the loading of the print settings with the application and the
// hand-over of an open job at program end.
void register_print_commands();

// The handler of every number above (0 for a number it does not serve).
int print_command(int number);

// The print-settings dialog: opening its destination (its destination field: indexes 0 and
// 2 the parallel path, 1 and 3 the serial path, 4-7 "PRN1"-"PRN4"; its print file instead
// when it names one) and the closing of the dialog, which closes the destination (a device
// or print file, and the CUPS job of a port, which is handed over then).
bool print_dialog_open_destination();
void print_dialog_closed();

// The hook on Esc in a menu: on a level whose first item is " &Print Settings" it closes the
// destination and removes itself. Returns 1 (back one level).
int print_menu_escape(int level, int first_item);

}  // namespace quire
