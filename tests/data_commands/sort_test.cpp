// Data sort: random mixed data against a reference heap sort and std::sort, the order of
// kinds, the bits that stay in place, label records, refusals and the permutation's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "commands/data_sort.h"
#include "data_commands/data_fixture.h"
#include "storage/cell_text.h"

namespace quire::data_test {
namespace {

using SortTest = DataTest;

// A model cell: its short text (as DataTest writes it) and how the sort compares it.
struct ModelCell {
  std::string text;   // "-" none
  int rank = 4;       // 0 ERR, 1 number, 2 NA, 3 text, 4 empty or none
  double number = 0;
  std::string string;
};

int fold(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Strings as formulas compare them: letters a-z folded, then the shorter first.
int compare_text(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare_cells(const ModelCell& x, const ModelCell& y) {
  if (x.rank != y.rank) return x.rank < y.rank ? -1 : 1;
  if (x.rank == 1) return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
  if (x.rank == 3) return compare_text(x.string, y.string);
  return 0;
}

ModelCell random_cell(std::mt19937& rng) {
  static const char* const kTexts[] = {"apple", "APPLE", "Apple", "pear", "b", "bb", "a longer text of fruit",
                                       "A LONGER TEXT", "zebra crossing at night"};
  ModelCell c;
  switch (rng() % 9) {
    case 0: c.text = "ERR"; c.rank = 0; break;
    case 1: c.text = "NA"; c.rank = 2; break;
    case 2: c.text = "E"; break;
    case 3: c.text = "-"; break;
    case 4:
    case 5: {
      c.string = kTexts[rng() % 9];
      c.text = "T:" + c.string;
      c.rank = 3;
      break;
    }
    case 6: {
      const int v = static_cast<int>(rng() % 7) - 3;
      c.text = "L" + std::to_string(v);
      c.rank = 1;
      c.number = v;
      break;
    }
    default: {
      c.number = static_cast<double>(rng() % 9) - 4 + ((rng() % 2) ? 0.5 : 0);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.15g", c.number);
      c.text = buffer;
      c.rank = 1;
    }
  }
  return c;
}

// The heap sort of the sort command, written from its description: a heap built from the
// middle downwards, then the top moved to the end again and again.
template <typename Before>
std::vector<int> reference_heap_sort(int n, Before before) {
  std::vector<int> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = i;
  auto sift = [&](int root, int size) {
    for (;;) {
      int child = 2 * root + 1;
      if (child >= size) return;
      if (child + 1 < size && before(p[static_cast<size_t>(child)], p[static_cast<size_t>(child + 1)])) ++child;
      if (!before(p[static_cast<size_t>(root)], p[static_cast<size_t>(child)])) return;
      std::swap(p[static_cast<size_t>(root)], p[static_cast<size_t>(child)]);
      root = child;
    }
  };
  for (int s = n / 2 - 1; s >= 0; --s) sift(s, n);
  for (int e = n - 1; e > 0; --e) {
    std::swap(p[0], p[static_cast<size_t>(e)]);
    sift(0, e);
  }
  return p;
}

TEST_F(SortTest, RandomMixedKindsAgainstTheReferenceHeapSortAndStdSort) {
  constexpr int kColumns = 4;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const int n = 1 + static_cast<int>(rng() % 300);
    const bool primary_down = seed % 2 == 0, secondary_down = seed % 3 == 0;
    const bool two_keys = seed % 4 != 1;
    cells_delete(1, 1, 10, 400);
    std::vector<std::vector<ModelCell>> model(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        model[static_cast<size_t>(r)].push_back(random_cell(rng));
        put(c + 1, r + 2, model[static_cast<size_t>(r)].back().text);
      }
    }
    const int chunk_slots = chunk_free_slots();
    // Primary key column B, secondary key column D; the data range A2..D(n+1).
    SortRequest request{CellRange{1, 2, kColumns, n + 1}, SortKey{2, primary_down}, SortKey{two_keys ? 4 : 0, secondary_down}};
    auto order = [&](int a, int b) {
      int c = compare_cells(model[static_cast<size_t>(a)][1], model[static_cast<size_t>(b)][1]);
      if (primary_down) c = -c;
      if (c == 0 && two_keys) {
        c = compare_cells(model[static_cast<size_t>(a)][3], model[static_cast<size_t>(b)][3]);
        if (secondary_down) c = -c;
      }
      return c;
    };
    ASSERT_EQ(sort_rows(request), SortResult::Sorted) << "seed " << seed;

    const std::vector<int> p = reference_heap_sort(n, [&](int a, int b) { return order(a, b) < 0; });
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < kColumns; ++c)
        ASSERT_EQ(got(c + 1, r + 2), model[static_cast<size_t>(p[static_cast<size_t>(r)])][static_cast<size_t>(c)].text)
            << "seed " << seed << " row " << r + 2 << " column " << c + 1;

    // The sequence of keys is std::sort's.
    std::vector<int> by_std(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) by_std[static_cast<size_t>(i)] = i;
    std::sort(by_std.begin(), by_std.end(), [&](int a, int b) { return order(a, b) < 0; });
    for (int r = 0; r < n; ++r)
      ASSERT_EQ(order(p[static_cast<size_t>(r)], by_std[static_cast<size_t>(r)]), 0) << "seed " << seed << " row " << r;
    // Texts moved with their chunks: none were copied or lost.
    EXPECT_EQ(chunk_free_slots(), chunk_slots) << "seed " << seed;
  }
}

TEST_F(SortTest, OrderOfKindsAndSecondaryKey) {
  const char* const column[] = {"3", "ERR", "T:text", "1", "NA", "E"};
  for (int i = 0; i < 6; ++i) put(1, i + 1, column[i]);
  ASSERT_EQ(sort_rows(SortRequest{CellRange{1, 1, 1, 6}, SortKey{1, false}, SortKey{}}), SortResult::Sorted);
  EXPECT_EQ(column_text(1, 1, 6), "ERR 1 3 NA T:text E");
  ASSERT_EQ(sort_rows(SortRequest{CellRange{1, 1, 1, 6}, SortKey{1, true}, SortKey{}}), SortResult::Sorted);
  EXPECT_EQ(column_text(1, 1, 6), "E T:text NA 3 1 ERR");

  // Rows equal in the primary key are ordered by the secondary key, descending here.
  const char* const rows[][2] = {{"2", "T:b"}, {"1", "T:x"}, {"2", "T:c"}, {"1", "T:y"}, {"2", "T:a"}};
  for (int i = 0; i < 5; ++i) {
    put(3, i + 1, rows[i][0]);
    put(4, i + 1, rows[i][1]);
  }
  ASSERT_EQ(sort_rows(SortRequest{CellRange{3, 1, 4, 5}, SortKey{3, false}, SortKey{4, true}}), SortResult::Sorted);
  EXPECT_EQ(column_text(3, 1, 5), "1 1 2 2 2");
  EXPECT_EQ(column_text(4, 1, 5), "T:y T:x T:c T:b T:a");
}

TEST_F(SortTest, FormulaTemplateAndDrillBitsStayWithTheirPosition) {
  // A1..A3 keys 3, 1, 2; B1 has the formula bit, B3 the template bit, B2 the drill mark.
  put(1, 1, "3");
  put(1, 2, "1");
  put(1, 3, "2");
  put(2, 1, "30", kProtected | kFlagFormula);
  put(2, 2, "10", kFlagDrill);
  put(2, 3, "20", kFlagTemplate);
  ASSERT_EQ(sort_rows(SortRequest{CellRange{1, 1, 2, 3}, SortKey{1, false}, SortKey{}}), SortResult::Sorted);
  EXPECT_EQ(column_text(2, 1, 3), "10 20 30");
  ASSERT_TRUE(cell_find(2, 1));
  EXPECT_EQ(current_cell().flags & 0xC100, kFlagFormula);
  EXPECT_EQ(current_cell().flags & kFlagProtected, 0);   // the protection bit came with 10
  ASSERT_TRUE(cell_find(2, 2));
  EXPECT_EQ(current_cell().flags & 0xC100, kFlagDrill);
  ASSERT_TRUE(cell_find(2, 3));
  EXPECT_EQ(current_cell().flags & 0xC100, kFlagTemplate | kFlagFormula);  // template gains the formula bit
  EXPECT_EQ(current_cell().flags & kFlagProtected, kFlagProtected);       // with 30 from B1
}

TEST_F(SortTest, CellsWithoutRecordsMoveAsSuch) {
  // Column B has records only on some rows; a formula position keeps its record, empty.
  const char* const keys[] = {"4", "2", "3", "1"};
  const char* const values[] = {"-", "T:two", "-", "1"};
  for (int i = 0; i < 4; ++i) {
    put(1, i + 1, keys[i]);
    put(2, i + 1, values[i]);
  }
  put(3, 1, "9", kFlagFormula);  // C1: a formula cell; C2..C4 none
  ASSERT_EQ(sort_rows(SortRequest{CellRange{1, 1, 3, 4}, SortKey{1, false}, SortKey{}}), SortResult::Sorted);
  EXPECT_EQ(column_text(1, 1, 4), "1 2 3 4");
  EXPECT_EQ(column_text(2, 1, 4), "1 T:two - -");
  EXPECT_EQ(column_text(3, 1, 4), "E - - 9");
  ASSERT_TRUE(cell_find(3, 1));
  EXPECT_TRUE(current_cell().flags & kFlagFormula);
}

TEST_F(SortTest, LabelRecordsWhenLabelChangesAreRestrictedAndWhenNot) {
  auto fill = [&] {
    // A: labels in the first row and below; B: numbers (the key); C: a label in row 2.
    put(1, 1, "'first");
    put(1, 2, "'second");
    put(1, 3, "^third");
    put(2, 1, "3");
    put(2, 2, "1");
    put(2, 3, "2");
    put(3, 1, "30");
    put(3, 2, "10");
    put(3, 3, "20");
  };
  const SortRequest request{CellRange{1, 1, 3, 3}, SortKey{2, false}, SortKey{}};
  // Protected cells refused always: column A (a label in its first row) stays in place.
  set_protection(0x04);
  fill();
  EXPECT_EQ(sort_fixed_columns(request.range), std::vector<int>{1});
  ASSERT_EQ(sort_rows(request), SortResult::Sorted);
  EXPECT_EQ(column_text(1, 1, 3), "'first 'second ^third");
  EXPECT_EQ(column_text(2, 1, 3), "1 2 3");
  EXPECT_EQ(column_text(3, 1, 3), "10 20 30");
  // A label record lower down in a column that moves refuses the sort; nothing moves.
  put(3, 2, "'label");
  EXPECT_EQ(sort_rows(SortRequest{request.range, SortKey{2, true}, SortKey{}}), SortResult::LabelInColumn);
  EXPECT_EQ(column_text(2, 1, 3), "1 2 3");
  // The key on a column left in place.
  EXPECT_EQ(sort_rows(SortRequest{request.range, SortKey{1, false}, SortKey{}}), SortResult::KeyOutside);
  // Only in the restricted state (0x40): outside it, labels become text cells and move.
  set_protection(0x40);
  set_restricted_test(+[] { return false; });
  fill();
  ASSERT_EQ(sort_rows(request), SortResult::Sorted);
  EXPECT_EQ(column_text(1, 1, 3), "T:second T:third T:first");
  ASSERT_TRUE(cell_find(1, 2));
  EXPECT_EQ(current_cell().attr.w[0] & kLabelAlignMask, 0x20);  // the centred label keeps its look
}

TEST_F(SortTest, RefusalsAndTheKeyTexts) {
  put(1, 1, "1");
  EXPECT_EQ(sort_rows(SortRequest{CellRange{1, 1, 2, 5}, SortKey{0, false}, SortKey{}}), SortResult::NoRangeOrKey);
  EXPECT_EQ(sort_rows(SortRequest{CellRange{1, 1, 2, 5}, SortKey{3, false}, SortKey{}}), SortResult::KeyOutside);
  EXPECT_EQ(sort_rows(SortRequest{CellRange{1, 1, 2, 5}, SortKey{1, false}, SortKey{5, false}}), SortResult::KeyOutside);

  StateBlock& s = loaded_state_block();
  field_set(s, state_field::SortPrimaryColumn, 2);
  field_set(s, state_field::SortSecondaryColumn, 28);
  rebuild_sort_key_texts();
  EXPECT_EQ(field_text(s, state_field::SortPrimaryText), "B1..B1");
  EXPECT_EQ(field_text(s, state_field::SortSecondaryText), "AB1..AB1");
  field_set(s, state_field::SortSecondaryColumn, 0);
  rebuild_sort_key_texts();
  EXPECT_EQ(field_text(s, state_field::SortSecondaryText), "");
  // 3013 resets the settings; 3014 then only beeps.
  const CellRange range{1, 1, 2, 5};
  set_data_range(state_field::SortRange, &range);
  field_set(s, state_field::SortPrimaryOrder, 1);
  EXPECT_EQ(data_sort_command(3013), 2);
  SortRequest request;
  EXPECT_FALSE(sort_settings(&request));
  EXPECT_EQ(request.primary.column, 0);
  EXPECT_FALSE(request.primary.descending);
  EXPECT_EQ(field_text(s, state_field::SortPrimaryText), "");
  const int before = beeps();
  EXPECT_EQ(data_sort_command(3014), 2);
  EXPECT_EQ(beeps(), before + 1);
}

TEST_F(SortTest, TenThousandRowsUseTwoPermutationPages) {
  cells_create(1, 1, 1, 10000, static_cast<uint16_t>(general));
  for (int r = 1; r <= 10000; ++r) {
    ASSERT_TRUE(cell_find(1, r));
    cell_set_double((r * 7919) % 10000);
  }
  const int free_before = vm_state().free_count;
  ASSERT_EQ(sort_rows(SortRequest{CellRange{1, 1, 1, 10000}, SortKey{1, false}, SortKey{}}), SortResult::Sorted);
  EXPECT_EQ(vm_state().free_count - free_before, 2);  // both pages given back
  for (int r = 1; r <= 10000; ++r) {
    ASSERT_TRUE(cell_find(1, r));
    ASSERT_EQ(cell_value_as_double(), r - 1) << r;
  }
}

}  // namespace
}  // namespace quire::data_test
