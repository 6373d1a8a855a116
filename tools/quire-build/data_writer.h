// The initial data file: the number values of a source's cells and the values of its
// formulas (formula_values.h) as a worksheet data file, so that the run-time starts with them.
//
// Records (type, length, body; little-endian; coordinates 0-based from A1):
//   0 beginning of file (0404h), 6 dimensions (0, 0, last column, last row of the
//   application), 11 range name (16-byte zero-padded name, four corners) for every range
//   name, then column by column and row by row 13 integer (format byte 7Fh, column, row,
//   16-bit value: whole numbers of magnitude below 32768) or 14 number (7Fh, column, row,
//   double), and 1 end of file. A formula cell is written as a save writes it: 211 formula
//   marker (7Fh, column, row), then its value: 12 blank when it has none, 14 with the NA or
//   ERR pattern, 15 label (7Fh, column, row, prefix and text, zero byte) for a text, else 13
//   or 14 as above.
// The settings' data-file options choose the variant: bit 0 compressed (73h 73h 49h 50h and
// the records as one LZW stream), bit 1 enciphered (first record written as 204, 115, 619;
// the key byte is 0, since sources carry no password, so the rest stays as it is).
//
// The records go through the data-file module's writer (files/data_file_format.h).
//
// Global state: none.
#pragma once
#include <cstdint>
#include <vector>

#include "app_source.h"
#include "formula_values.h"

namespace quire::build {

std::vector<std::uint8_t> write_data_file(const AppSource& source, const FormulaValues& formulas);

// The data-file options the resource file's settings block ends up with.
std::uint16_t data_file_options(const AppSource& source);

}  // namespace quire::build
