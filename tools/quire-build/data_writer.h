// The initial data file: the number values of a source's cells as a worksheet data file, so
// that the run-time starts with them.
//
// Records (type, length, body; little-endian; coordinates 0-based from A1):
//   0 beginning of file (0404h), 6 dimensions (0, 0, last column, last row of the
//   application), 11 range name (16-byte zero-padded name, four corners) for every range
//   name, then column by column and row by row 13 integer (format byte 7Fh, column, row,
//   16-bit value: whole numbers of magnitude below 32768) or 14 number (7Fh, column, row,
//   double), and 1 end of file.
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

namespace quire::build {

std::vector<std::uint8_t> write_data_file(const AppSource& source);

// The data-file options the resource file's settings block ends up with.
std::uint16_t data_file_options(const AppSource& source);

}  // namespace quire::build
