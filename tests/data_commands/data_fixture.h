// Shared set-up of the data command tests: the cell-entry fixture (screen, keyboard, cell
// store, drawn worksheet, loaded settings and state blocks) and cells written and read back
// as short texts: "3" a number, "L7" a long integer, "T:abc" a text cell, "'abc" a label
// record (its prefix gives the alignment), "ERR", "NA", "E" an empty record, "-" no record.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands/data_query.h"
#include "commands/data_ranges.h"
#include "entry/entry_fixture.h"
#include "formula/criteria.h"

namespace quire::data_test {

using view_test::kProtected;

class DataTest : public entry_test::EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    criteria_reset();
    data_query_reset();
  }
  void TearDown() override {
    data_query_reset();
    EntryTest::TearDown();
  }

  // Writes a cell from its short text (extra: flag bits added to the record).
  void put(int col, int row, const std::string& what, uint16_t extra = kProtected) {
    if (what == "-") {
      cells_delete(col, row, col, row);
      return;
    }
    cells_delete(col, row, col, row);
    if (what == "ERR" || what == "NA" || what == "E") {
      const uint16_t kind = what == "ERR" ? kFlagErr : what == "NA" ? kFlagNa : kFlagEmpty;
      make(col, row, static_cast<uint16_t>(kind | general | extra));
    } else if (what.rfind("T:", 0) == 0) {
      make(col, row, static_cast<uint16_t>(kFlagText | general | extra));
      ASSERT_TRUE(cell_find(col, row));
      cell_set_text(what.data() + 2, static_cast<int>(what.size() - 2));
    } else if (!what.empty() && std::string("'\"^").find(what[0]) != std::string::npos) {
      make(col, row, static_cast<uint16_t>(kFlagLabel | extra));
      ASSERT_TRUE(cell_find(col, row));
      cell_set_label(what.data(), static_cast<int>(what.size()));
    } else if (what[0] == 'L') {
      make(col, row, static_cast<uint16_t>(kFlagLong | general | extra));
      ASSERT_TRUE(cell_find(col, row));
      cell_set_long(std::stoi(what.substr(1)));
    } else {
      make(col, row, static_cast<uint16_t>(general | extra), std::stod(what));
    }
  }
  // The cell as a short text.
  static std::string got(int col, int row) {
    if (!cell_find(col, row)) return "-";
    const uint16_t f = current_cell().flags;
    switch (f & kFlagStateMask) {
      case kFlagEmpty: return "E";
      case kFlagErr: return "ERR";
      case kFlagNa: return "NA";
      default: break;
    }
    if ((f & kFlagLabel) == kFlagLabel) {
      static const char kPrefix[] = {'\'', '"', '^', '\\', '|'};
      return std::string(1, kPrefix[((f & kLabelAlignMask) >> 4) % 5]) + cell_text();
    }
    if (f & kFlagText) return "T:" + cell_text();
    if (f & kFlagLong) return "L" + std::to_string(static_cast<int>(cell_value_as_double()));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", cell_value_as_double());
    return buffer;
  }
  // The range as written column by column, each column top to bottom, joined by blanks.
  static std::string range_text(const CellRange& r) {
    std::string s;
    for (int c = r.col1; c <= r.col2; ++c)
      for (int row = r.row1; row <= r.row2; ++row) s += (s.empty() ? "" : " ") + got(c, row);
    return s;
  }
  static std::string column_text(int col, int row1, int row2) {
    std::string s;
    for (int r = row1; r <= row2; ++r) s += (r > row1 ? " " : "") + got(col, r);
    return s;
  }
};

}  // namespace quire::data_test
