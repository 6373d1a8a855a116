// What the data commands (sort, query, fill, frequency distribution) share: their ranges,
// kept in the loaded worksheet state block as four words (first column, first row, last
// column, last row; a first column of 0 means none), the range question that offers the
// remembered range, the WAIT indicator while a command works, and the redraw when it ends.
//
// Global state: none (the ranges live in the loaded state block, files/resource.h).
#pragma once
#include "core/settings_layout.h"
#include "storage/cell_store.h"

namespace quire {

// The range a state-block field holds, corners in order; false when it holds none or a range
// outside the worksheet's limits.
bool data_range(const LayoutField& field, CellRange* range);
// Stores a range (nullptr: none).
void set_data_range(const LayoutField& field, const CellRange* range);
// Asks for a range with the prompt message, offering the remembered one; an accepted range is
// stored and given back. False when the question was cancelled (nothing changes).
bool ask_data_range(int message, const LayoutField& field, CellRange* range);

// Shows WAIT while it lives and restores the mode that was shown before.
class WaitIndicator {
 public:
  WaitIndicator();
  ~WaitIndicator();
  WaitIndicator(const WaitIndicator&) = delete;
  WaitIndicator& operator=(const WaitIndicator&) = delete;

 private:
  int saved_mode_;
};

// The protection switch (commands 1004 and 1005) off while it lives, restored afterwards.
class ProtectionSwitchOff {
 public:
  ProtectionSwitchOff();
  ~ProtectionSwitchOff();
  ProtectionSwitchOff(const ProtectionSwitchOff&) = delete;
  ProtectionSwitchOff& operator=(const ProtectionSwitchOff&) = delete;

 private:
  bool saved_;
};

// After a command changed cells: the worksheet and the cell line drawn again, the automatic
// recalculation run.
void data_command_done();

// Shows a numbered message and waits for it to be acknowledged (0: nothing to show).
void show_data_message(int message);

}  // namespace quire
