// Data fill (command 3003) and frequency distribution (command 3024) of the worksheet-command
// group. Both ask their questions on the control panel and write their results through the
// cell-entry store, so protection and the automatic recalculation behave as for typed
// entries.
//
// Fill visits the range column by column from the left, each column from the top, with the
// values start, start + step, start + 2 × step, …; a cell whose value would lie beyond the
// stop value (above it for a positive step, below it for a negative one) is erased instead.
// A value within a billionth of the step of the stop value counts as the stop value itself,
// so that a stop reached by fractional steps is met exactly. A step of 0 fills every cell with
// the start value. The answers to the questions may be numbers or formulas, evaluated once.
//
// Frequency distribution counts the values of a range by the bins in the first column of a
// bin range: the bins run down from the range's first row to the row before the first cell
// holding text or ERR; the counts go to the column on the right, from the first bin row to one
// row below the bin range (that row counts ERR values). A value counts in the first bin row
// whose bin is at least the value (missing and empty bins are 0, NA bins are passed over), NA
// in the first row, a value above every bin in the row below the last bin.
//
// Settings: the worksheet state block fields FillRange, FillStart, FillStep, FillStop,
// DistributionValues and DistributionBins (core/settings_layout.h).
//
// Global state: none (the settings live in the loaded state block).
#pragma once
#include "storage/cell_store.h"

namespace quire {

// Fills the range; 0, or the message of the last store the entry rules refused (the other
// cells are filled all the same).
int fill_cells(const CellRange& range, double start, double step, double stop);
// The distribution; 0, or the message of the store the entry rules refused (it stops there).
int frequency_distribution(const CellRange& values, const CellRange& bins);

// Command handlers 3003 and 3024.
int data_fill_command(int number);
void register_data_fill();

}  // namespace quire
