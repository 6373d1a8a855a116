// Data query: extract and unique against a model over random records and criteria, the
// output range's limits and field matching, delete keeping the rows below in order, what a
// copy carries, refusals, find with its keys, and F7.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/data_query.h"
#include "data_commands/data_fixture.h"
#include "formula/functions_library.h"
#include "view/worksheet_view.h"

namespace quire::data_test {
namespace {

using QueryTest = DataTest;

// Input A1..C(n+1): REGION (text), AMOUNT (number), NOTE (anything). Criteria E1..G3:
// REGION, AMOUNT, a name no field has. Output from I1.
constexpr int kInputCols = 3;

struct Record {
  std::string region;   // text
  double amount = 0;    // a number, or empty when amount_empty
  bool amount_empty = false;
  std::string note;     // a short cell text
};

struct Condition {
  std::string region;   // "" none, else a pattern
  int kind = 0;         // AMOUNT: 0 none, 1 ">v", 2 "<=v", 3 the value v
  double v = 0;
};

bool matches(const Record& r, const Condition& c) {
  if (!c.region.empty() && !criterion_pattern_match(c.region, r.region)) return false;
  const double a = r.amount_empty ? 0 : r.amount;
  if (c.kind == 1 && !(a > c.v)) return false;
  if (c.kind == 2 && !(a <= c.v)) return false;
  if (c.kind == 3 && a != c.v) return false;
  return true;
}

TEST_F(QueryTest, ExtractAndUniqueAgainstAModel) {
  static const char* const kRegions[] = {"North", "north", "South", "East", "Nordic", "West"};
  static const char* const kPatterns[] = {"n*", "North", "~n*", "?ast", "*", "S????"};
  static const char* const kNotes[] = {"T:x", "T:y", "5", "ERR", "NA", "E", "-", "'left", "^mid"};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    cells_delete(1, 1, 20, 500);
    const int n = 1 + static_cast<int>(rng() % 120);
    put(1, 1, "'REGION");
    put(2, 1, "'AMOUNT");
    put(3, 1, "'NOTE");
    std::vector<Record> records;
    for (int i = 0; i < n; ++i) {
      Record r;
      r.region = kRegions[rng() % 6];
      r.amount = static_cast<double>(rng() % 8);
      r.amount_empty = i > 0 && rng() % 10 == 0;  // the first record's AMOUNT is a number
      r.note = kNotes[rng() % 9];
      records.push_back(r);
      put(1, i + 2, "T:" + r.region);
      put(2, i + 2, r.amount_empty ? "E" : std::to_string(static_cast<int>(r.amount)));
      put(3, i + 2, r.note);
    }
    // Two condition rows (or one), each with up to two conditions.
    const int condition_rows = 1 + static_cast<int>(rng() % 2);
    std::vector<Condition> conditions;
    put(5, 1, "'region");  // field names match without regard to case
    put(6, 1, "'AMOUNT");
    put(7, 1, "'OTHER");
    for (int k = 0; k < condition_rows; ++k) {
      Condition c;
      if (rng() % 3 != 0) c.region = kPatterns[rng() % 6];
      c.kind = static_cast<int>(rng() % 4);
      c.v = static_cast<double>(rng() % 8);
      conditions.push_back(c);
      if (!c.region.empty()) put(5, k + 2, "'" + c.region);
      const std::string v = std::to_string(static_cast<int>(c.v));
      if (c.kind == 1) put(6, k + 2, "'>" + v);
      if (c.kind == 2) put(6, k + 2, "'<=" + v);
      if (c.kind == 3) put(6, k + 2, v);
      put(7, k + 2, "T:ignored");
    }
    // Output I..L: NOTE, REGION, an unknown name, REGION again (the last of a name wins).
    put(9, 1, "'NOTE");
    put(10, 1, "'REGION");
    put(11, 1, "'nothing");
    put(12, 1, "'REGION");
    put(11, 5, "99");  // erased with the rest of the output range
    const bool unique = seed % 2 == 0;
    const CellRange input{1, 1, kInputCols, n + 1}, criteria{5, 1, 7, condition_rows + 1}, output{9, 1, 12, 1};

    std::vector<const Record*> expected;
    std::set<std::pair<std::string, std::string>> seen;
    for (const Record& r : records) {
      bool any = false;
      for (const Condition& c : conditions) any = any || matches(r, c);
      if (!any) continue;
      // Unique compares the output columns: NOTE and the last REGION (J stays empty).
      const std::string note = r.note == "-" ? "E" : r.note;
      if (unique && !seen.insert({note, r.region}).second) continue;
      expected.push_back(&r);
    }
    int written = -1;
    ASSERT_EQ(query_extract(input, criteria, output, unique, &written), 0) << "seed " << seed;
    ASSERT_EQ(written, static_cast<int>(expected.size())) << "seed " << seed;
    for (size_t i = 0; i < expected.size(); ++i) {
      const int row = static_cast<int>(i) + 2;
      ASSERT_EQ(got(9, row), expected[i]->note) << "seed " << seed << " row " << row;
      ASSERT_EQ(got(12, row), "T:" + expected[i]->region) << "seed " << seed << " row " << row;
      ASSERT_EQ(got(10, row), "-") << "seed " << seed << " row " << row;
      ASSERT_TRUE(got(11, row) == "-" || got(11, row) == "E") << "seed " << seed << " row " << row;
    }
    EXPECT_EQ(got(9, static_cast<int>(expected.size()) + 2), "-") << "seed " << seed;
    EXPECT_EQ(got(11, 5) == "99", false) << "seed " << seed;
  }
}

// An extract over the output of an earlier one (records there already, labels erased, the
// cells written in place) writes exactly what the same extract into an empty output writes,
// flag words included (the erased records below stay, empty); two input columns of one
// name copy into the same output cell.
TEST_F(QueryTest, ExtractOverAnEarlierOutputEqualsOneIntoAnEmptyOutput) {
  auto output_state = [](int rows) {
    std::string s;
    for (int c = 5; c <= 6; ++c)
      for (int row = 2; row <= rows + 1; ++row) {
        s += got(c, row);
        if (cell_find(c, row)) s += "/" + std::to_string(current_cell().flags);
        s += " ";
      }
    return s;
  };
  static const char* const kValues[] = {"T:ab", "'lab", "^mid", "7", "L3", "ERR", "-", "T:a long text here"};
  put(1, 1, "'NAME");
  put(2, 1, "'NAME");
  put(3, 1, "'V");
  put(10, 1, "'V");
  put(5, 1, "'NAME");
  put(6, 1, "'V");
  const CellRange input{1, 1, 3, 11}, criteria{10, 1, 10, 2}, output{5, 1, 6, 1};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    for (int row = 2; row <= 11; ++row) {
      put(1, row, kValues[rng() % 8]);
      put(2, row, kValues[rng() % 8]);
      put(3, row, std::to_string(rng() % 4));
    }
    put(10, 2, "'>" + std::to_string(rng() % 3));
    int written = 0;
    ASSERT_EQ(query_extract(input, criteria, output, seed % 2 == 0, &written), 0);
    const std::string over = output_state(written);
    cells_delete(5, 2, 6, 40);
    int fresh = 0;
    ASSERT_EQ(query_extract(input, criteria, output, seed % 2 == 0, &fresh), 0);
    ASSERT_EQ(fresh, written);
    EXPECT_EQ(over, output_state(written)) << "seed " << seed;
  }
}

TEST_F(QueryTest, OutputLimitsAndWhatACopyCarries) {
  // Records: a centred label, an unprotected number with its own format, ERR, NA, an empty
  // record, a long integer; criteria select every record (a row without conditions).
  const char* const values[] = {"^centre", "7", "ERR", "NA", "E", "L12"};
  put(1, 1, "'F");
  const int fixed = attr_index(AttributeTriple{{0, 0x0102, 0}});
  for (int i = 0; i < 6; ++i) put(1, i + 2, values[i], i == 1 ? 0 : kProtected);
  ASSERT_TRUE(cell_find(1, 3));
  cell_set_flags(static_cast<uint16_t>((current_cell().flags & 0xFF00) | fixed));
  put(3, 1, "'F");
  put(3, 2, "-");
  put(5, 1, "'F");
  const CellRange input{1, 1, 1, 7}, criteria{3, 1, 3, 2};

  // A one-row output range takes every record.
  int written = 0;
  ASSERT_EQ(query_extract(input, criteria, CellRange{5, 1, 5, 1}, false, &written), 0);
  EXPECT_EQ(written, 6);
  EXPECT_EQ(column_text(5, 2, 7), "^centre 7 ERR NA E L12");
  ASSERT_TRUE(cell_find(5, 2));
  EXPECT_EQ(current_cell().flags & kFlagLabel, kFlagLabel);   // still a label record
  ASSERT_TRUE(cell_find(5, 3));
  EXPECT_EQ(current_cell().flags & 0xFF, fixed);              // the attribute index
  EXPECT_EQ(current_cell().flags & kFlagProtected, 0);        // and the protection bit
  ASSERT_TRUE(cell_find(5, 4));
  EXPECT_EQ(current_cell().flags & kFlagProtected, kFlagProtected);

  // A three-row output range has room for two records: message 234 after them.
  ASSERT_EQ(query_extract(input, criteria, CellRange{5, 1, 5, 3}, false, &written), 234);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(column_text(5, 2, 4), "^centre 7 ERR");  // row 4 lies outside the range: untouched

  // A protected cell in the output range refuses the erase (message 19): nothing changes.
  set_protection(0x04);
  put(5, 3, "1");  // protected, not an input cell
  ASSERT_EQ(query_extract(input, criteria, CellRange{5, 1, 5, 6}, false, &written), 19);
  EXPECT_EQ(column_text(5, 2, 4), "^centre 1 ERR");
  // No new cells: the copy into E3, which has no record, is refused; the one before is made.
  set_protection(0x01);
  cells_delete(5, 2, 5, 40);
  put(5, 2, "0");
  ASSERT_EQ(query_extract(input, criteria, CellRange{5, 1, 5, 6}, false, &written), 19);
  EXPECT_EQ(column_text(5, 2, 4), "^centre - -");
  set_protection(0);

  // Unique with two identical records writes one of them.
  cells_delete(5, 2, 5, 40);
  put(1, 4, "7");
  ASSERT_EQ(query_extract(input, criteria, CellRange{5, 1, 5, 1}, true, &written), 0);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(column_text(5, 2, 7), "^centre 7 NA E L12 -");
}

TEST_F(QueryTest, DeleteKeepsTheRowsBelowInOrder) {
  // Delete of the first and third of four records.
  put(1, 1, "'K");
  put(2, 1, "'V");
  const char* const keys[] = {"1", "2", "1", "2"};
  const char* const vals[] = {"T:a", "T:b", "-", "'d"};
  for (int i = 0; i < 4; ++i) {
    put(1, i + 2, keys[i]);
    put(2, i + 2, vals[i]);
  }
  put(4, 1, "'K");
  put(4, 2, "1");
  int deleted = 0;
  ASSERT_EQ(query_delete(CellRange{1, 1, 2, 5}, CellRange{4, 1, 4, 2}, &deleted), 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(column_text(1, 2, 5), "2 2 E E");
  EXPECT_EQ(column_text(2, 2, 5), "T:b 'd - -");

  // Random records: the rows that stay keep their order, the bottom rows are erased.
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    cells_delete(1, 1, 5, 300);
    const int n = 1 + static_cast<int>(rng() % 60);
    put(1, 1, "'K");
    put(2, 1, "'V");
    std::vector<int> kept;
    for (int i = 0; i < n; ++i) {
      const int k = static_cast<int>(rng() % 3);
      put(1, i + 2, std::to_string(k));
      put(2, i + 2, std::to_string(i));
      if (k != 1) kept.push_back(i);
    }
    put(4, 1, "'K");
    put(4, 2, "1");
    ASSERT_EQ(query_delete(CellRange{1, 1, 2, n + 1}, CellRange{4, 1, 4, 2}, &deleted), 0);
    ASSERT_EQ(deleted, n - static_cast<int>(kept.size())) << "seed " << seed;
    for (size_t i = 0; i < kept.size(); ++i)
      ASSERT_EQ(got(2, static_cast<int>(i) + 2), std::to_string(kept[i])) << "seed " << seed;
    for (int r = static_cast<int>(kept.size()) + 2; r <= n + 1; ++r) {
      ASSERT_EQ(got(1, r), "E") << "seed " << seed << " row " << r;
      ASSERT_EQ(got(2, r), "E") << "seed " << seed << " row " << r;
    }
  }
}

TEST_F(QueryTest, FindWalksTheMatchingRecordsAndF7RepeatsTheLastQuery) {
  put(1, 1, "'K");
  for (int r = 2; r <= 7; ++r) put(1, r, r % 2 ? "1" : "0");  // rows 3, 5, 7 match
  put(2, 1, "'X");
  put(4, 1, "'K");
  put(4, 2, "1");
  const CellRange input{1, 1, 2, 7}, criteria{4, 1, 4, 2};
  set_data_range(state_field::QueryInput, &input);
  set_data_range(state_field::QueryCriteria, &criteria);
  goto_cell(6, 10);

  // F7 before any query command only beeps.
  int before = beeps();
  repeat_last_query();
  EXPECT_EQ(beeps(), before + 1);

  // Down, Down, Down (refused), Up, Right; Esc puts the pointer back.
  keys("{DOWN}{DOWN}{DOWN}{UP}{RIGHT}{RIGHT}{ESC}");
  before = beeps();
  EXPECT_EQ(data_query_command(3018), 2);
  EXPECT_EQ(beeps(), before + 2);
  EXPECT_EQ(pointer(), std::make_pair(6, 10));
  EXPECT_FALSE(view().find_mode);
  EXPECT_EQ(current_mode(), kModeReady);

  // F7 repeats find; F7 inside it ends it on the record.
  keys("{DOWN}{QUERY}");
  repeat_last_query();
  EXPECT_EQ(pointer(), std::make_pair(1, 5));
  EXPECT_EQ(last_query_command(), 3018);

  // Typing in FIND mode edits the record's cell.
  keys("{END}9~{QUERY}");
  EXPECT_EQ(data_query_command(3018), 0);
  EXPECT_EQ(got(1, 7), "L9");

  // No output range: extract beeps.
  before = beeps();
  EXPECT_EQ(data_query_command(3019), 2);
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(data_query_command(3023), 2);
  before = beeps();
  EXPECT_EQ(data_query_command(3018), 2);
  EXPECT_EQ(beeps(), before + 1);
}

}  // namespace
}  // namespace quire::data_test
