// Plain criteria tested straight from the records (CriteriaPlan, one record at a time and all
// records at once) select the same records as the compiled criteria run as scratch
// expressions, over a database of every kind of field cell.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formula/criteria.h"
#include "storage/cell_store.h"
#include "textfuncs_fixture.h"

namespace quire::test {
namespace {

constexpr int kRecords = 400;

std::string at(char col, int row) { return std::string(1, col) + std::to_string(row); }

// A1..B401: NAME, AMOUNT; each field cell one of the kinds a record can hold, some missing,
// some label runs over the rows below.
void random_database(std::mt19937* rng) {
  reset_sheet();
  set_text("A1", "NAME");
  set_text("B1", "AMOUNT");
  const char* const texts[] = {"North", "nordic", "no", "N", "south", "Northerly winds", "", "n"};
  const double numbers[] = {500, 500.25, 2, 0, -1, 1000.5, 1e-300};
  for (const char col : {'A', 'B'}) {
    for (int row = 2; row <= kRecords + 1; ++row) {
      const std::string cell = at(col, row);
      switch ((*rng)() % 10) {
        case 0: break;  // no cell
        case 1: set_number(cell, numbers[(*rng)() % 7]); break;
        case 2: set_long(cell, static_cast<int32_t>((*rng)() % 5) * 250); break;
        case 3: set_label(cell, texts[(*rng)() % 8], 0x00); break;
        case 4: {
          set_state(cell, (*rng)() % 2 ? kCellNa : (*rng)() % 2 ? kCellErr : kCellEmpty);
          break;
        }
        case 5: {
          // A label run over up to three rows with no cells of their own.
          const int rows = std::min<int>(2 + static_cast<int>((*rng)() % 2), kRecords + 2 - row);
          if (rows < 2) break;
          cells_create(col - 'A' + 1, row, col - 'A' + 1, row, kFlagLabel);
          cell_find(col - 'A' + 1, row);
          cell_set_label("north", 5, rows);
          row += rows - 1;
          break;
        }
        default: set_text(cell, texts[(*rng)() % 8]); break;
      }
    }
  }
}

// Sets a criteria cell: "" none, "=5" the value 5, "#7" the integer 7, anything else a text.
void set_criterion(const std::string& cell, const std::string& c) {
  if (c.empty()) return;
  if (c[0] == '=') set_number(cell, std::stod(c.substr(1)));
  else if (c[0] == '#') set_long(cell, std::stoi(c.substr(1)));
  else set_text(cell, c);
}

TEST(CriteriaPlan, SelectsWhatTheCompiledCriteriaSelect) {
  const std::vector<std::string> on_name = {"", "n*", "N", "no*", "*", "?o*", "~n*", "NORTHERLY*", "nordic", ">500", "=2"};
  const std::vector<std::string> on_amount = {"", ">500", "<=2", "<>1000.5", "=500", "#250", "<0", "n*", ">=1E-300"};
  std::mt19937 rng(23);
  int planned = 0;
  for (int round = 0; round < 6; ++round) {
    random_database(&rng);
    for (std::size_t i = 0; i < on_name.size(); ++i) {
      for (std::size_t j = 0; j < on_amount.size(); ++j) {
        // Criteria D1..E3: one row of both conditions, and (every other case) a second row.
        cells_delete(4, 1, 5, 3);
        set_text("D1", "name");
        set_text("E1", "AMOUNT");
        set_criterion("D2", on_name[i]);
        set_criterion("E2", on_amount[j]);
        const bool two_rows = (i + j) % 2 == 1;
        if (two_rows) set_criterion("D3", on_name[(i + 3) % on_name.size()]);
        const RangeRegister input{1, 1, 2, kRecords + 1}, criteria{4, 1, 5, two_rows ? 3 : 2};
        std::vector<uint8_t> code;
        ASSERT_TRUE(criteria_compile(input, criteria, &code));
        CriteriaPlan all, one;
        if (!all.build(input, criteria)) continue;
        ASSERT_TRUE(one.build(input, criteria));
        ++planned;
        std::vector<uint8_t> selected;
        all.select_all(kRecords, &selected);
        CriteriaRun run(code, criteria);
        ASSERT_TRUE(run.ok());
        for (int k = 0; k < kRecords; ++k) {
          const bool want = run.selects(k);
          EXPECT_EQ(selected[static_cast<std::size_t>(k)] != 0, want)
              << "record " << k << ", criteria " << on_name[i] << " / " << on_amount[j] << ", round " << round;
          EXPECT_EQ(one.selects(k), want) << "record " << k << ", criteria " << on_name[i] << " / " << on_amount[j];
        }
      }
    }
  }
  EXPECT_GT(planned, 300) << planned;  // most of these criteria are plain
}

}  // namespace
}  // namespace quire::test
