// What the matrix and regression commands share beyond the data commands' ranges
// (commands/data_ranges.h, whose range fields they use too): their remembered output cells,
// kept in the loaded worksheet state block as two words (column, row; column 0 = none) with
// the question that offers them, the check that an output block fits the worksheet, the run of
// a command (WAIT, the mode and the cell pointer put back, one redraw and recalculation at
// the end) and storing results through the cell-entry store with its protection test.
//
// Global state: none (the cells live in the loaded state block, files/resource.h).
#pragma once
#include <optional>
#include <string>

#include "commands/data_ranges.h"
#include "core/settings_layout.h"
#include "storage/cell_store.h"

namespace quire {

// The cell a state-block field holds; false when it holds none or one outside the limits.
bool remembered_cell(const LayoutField& field, int* column, int* row);
void remember_cell(const LayoutField& field, int column, int row);  // column 0: none
// Asks for a cell with the prompt message (POINT mode), offering the remembered one: the
// accepted range's top-left cell is remembered and given back. False when cancelled.
bool ask_remembered_cell(int message, const LayoutField& field, int* column, int* row);

// The block from (column, row) of the given size lies inside the worksheet's limits; when
// not, message 3 with the address of its far corner is shown.
bool block_inside_worksheet(int column, int row, int columns, int rows);

// One run of a command: remembers the cell pointer when made; wait() shows WAIT until the
// end. The end puts the mode and the cell pointer back and, when changed() was called, draws
// the worksheet again and runs the automatic recalculation.
class MatrixCommandRun {
 public:
  MatrixCommandRun();
  ~MatrixCommandRun();
  MatrixCommandRun(const MatrixCommandRun&) = delete;
  MatrixCommandRun& operator=(const MatrixCommandRun&) = delete;
  void wait() {
    if (!wait_) wait_.emplace();
  }
  void changed() { changed_ = true; }
  void restore_pointer();  // the cell pointer back where it was (also done at the end)

 private:
  int pointer_col_, pointer_row_, left_col_, top_row_;
  std::optional<WaitIndicator> wait_;
  bool changed_ = false;
};

// Stores a number (ERR when it is not finite) or a label (with the default prefix) into a
// cell through the cell-entry store, after the protection test; without the per-cell redraw
// and recalculation (the run's end does both once). False when refused: the refusal's
// message has been shown.
bool store_command_number(int column, int row, double value);
bool store_command_label(int column, int row, const std::string& text);

}  // namespace quire
