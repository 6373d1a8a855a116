// What the matrix and regression commands share: their remembered ranges and cells, kept in
// the loaded worksheet state block (so they travel with the application's saved settings),
// the questions that offer them, the work of a command (WAIT shown, the mode and the cell
// pointer put back, the automatic recalculation at the end) and storing results through the
// cell-entry store with its protection test.
//
// A remembered range is four words (first column, first row, last column, last row), a
// remembered cell two (column, row); a first column of 0 means none.
//
// Global state: none (the ranges live in the loaded state block, files/resource.h).
#pragma once
#include <string>

#include "files/settings_layout.h"
#include "storage/cell_store.h"

namespace quire {

// The range a state-block field holds, corners in order; false when it holds none or one
// outside the worksheet's limits.
bool remembered_range(const LayoutField& field, CellRange* range);
void remember_range(const LayoutField& field, const CellRange* range);  // nullptr: none
// The same for a cell field (column, row).
bool remembered_cell(const LayoutField& field, int* column, int* row);
void remember_cell(const LayoutField& field, int column, int row);      // column 0: none

// Asks for a range with the prompt message (POINT mode), offering the remembered one; an
// accepted range is remembered and given back. False when cancelled.
bool ask_remembered_range(int message, const LayoutField& field, CellRange* range);
// The same for a cell: the accepted range's top-left cell.
bool ask_remembered_cell(int message, const LayoutField& field, int* column, int* row);

// The block from (column, row) of the given size lies inside the worksheet's limits; when
// not, message 3 with the address of its far corner is shown.
bool block_inside_worksheet(int column, int row, int columns, int rows);

// One run of a command: remembers the mode and the cell pointer when made; wait() shows
// WAIT; the end puts the mode and the cell pointer back and draws the worksheet again, and
// when changed() was called, runs the automatic recalculation.
class MatrixCommandRun {
 public:
  MatrixCommandRun();
  ~MatrixCommandRun();
  MatrixCommandRun(const MatrixCommandRun&) = delete;
  MatrixCommandRun& operator=(const MatrixCommandRun&) = delete;
  void wait();
  void changed() { changed_ = true; }
  void restore_pointer();  // the cell pointer back where it was (also done at the end)

 private:
  int mode_;
  int pointer_col_, pointer_row_, left_col_, top_row_;
  bool changed_ = false;
};

// Stores a number (ERR when it is not finite) or a label (with the default prefix) into a
// cell through the cell-entry store, after the protection test; without the per-cell redraw
// and recalculation (the run's end does both once). False when refused: the refusal's
// message has been shown.
bool store_command_number(int column, int row, double value);
bool store_command_label(int column, int row, const std::string& text);

}  // namespace quire
