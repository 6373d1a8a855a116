// The screen colours: the 34-entry active ColourTable, the three default tables (colour,
// black and white, monochrome; they start as the shipped sets of core/colour_sets.h) and the
// 22-byte menu-and-dialog set refilled from them.
//
// Global state (owned here, reset with colour_reset): the active table, the three default
// tables (changeable and saved to "VID" files), the menu-and-dialog set.
#pragma once
#include <array>
#include <cstdint>

#include "core/colour_sets.h"

namespace quire {

// Named entries of the table.
enum ColourEntry : int {
  kColourCells = 0,
  kColourUnprotected = 1,
  kColourPointer = 2,
  kColourPointerUnprotected = 3,
  kColourPanel = 5,
  kColourEntryLine = 6,
  kColourFrame = 7,
  kColourStatus = 8,
  kColourMode = 9,
  kColourWait = 11,
  kColourFormula = 14,
  kColourLoading = 18,
  kColourRowTenThousands = 17,
};

std::array<ColourTable, 3>& default_colour_tables();      // the three tables in use (VID files)
ColourTable& active_colours();
uint8_t colour(int entry);                                 // active entry, 0 outside 0–33
// Makes one default table the active one and refills the menu-and-dialog set.
void select_colour_set(ColourSet set);
// The set for a display: monochrome adapter → Monochrome; colour setting on → Colour; else BlackWhite.
ColourSet colour_set_for(bool monochrome_adapter, bool colour_setting);
// The default table that select_colour_set last made active (Colour after colour_reset).
ColourSet active_colour_set();

constexpr int kMenuDialogEntries = 22;
using MenuDialogSet = std::array<uint8_t, kMenuDialogEntries>;
MenuDialogSet& menu_dialog_colours();
// Refills the set from entries 0, 4, 9, 10, 12, 13, 19 and 22–31 of the active table, in
// that order: byte 0 = entry 0, 1 = entry 4, 2 = entry 9, 3 = entry 10, 4 = entry 12,
// 5 = entry 13, 6 = entry 19, 7–16 = entries 22–31. Bytes 17–21 have no source entry and
// are 0. Called by select_colour_set; call it again after editing the active table.
void refill_menu_dialog_colours();

void colour_reset();

}  // namespace quire
