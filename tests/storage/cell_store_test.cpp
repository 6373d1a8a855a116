// Cell store: lookup and the insertion position, runs, block creation and deletion, row
// shifts, texts and their chunks, the attribute table, range names, iteration.
#include <cstring>
#include <string>
#include <vector>

#include "storage/cell_text.h"
#include "storage_fixture.h"

namespace quire::storage_test {
namespace {

int g_unbinds = 0;
void count_unbind() { ++g_unbinds; }

class CellStore : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    cell_store_init(config(448, 0));
    g_unbinds = 0;
    cell_set_unbind_hook(count_unbind);
  }

  static void put_label(int c, int r, const std::string& text, int run = 0) {
    cells_create(c, r, c, r, kFlagLabel);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_text(text.data(), static_cast<int>(text.size()), run);
  }
  static void put_number(int c, int r, double v) {
    cells_create(c, r, c, r, 0);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_double(v);
  }
  static long area_records() { return cell_pos_index({cell_store_state().index_page[kAreaEndEntry], cell_store_state().index_offset[kAreaEndEntry]}); }
  // Rows of a column's records in order.
  static std::vector<int> rows_of(int c) {
    std::vector<int> rows;
    ColumnCursor cur;
    cell_seek(&cur, c, 1);
    while (cell_next(&cur)) rows.push_back(current_cell().row);
    return rows;
  }
  static int lower_row_of(const ColumnCursor& cur) {
    const CellPos pos = cell_index_pos(cur.index);
    const uint8_t* p = vm_page_read(pos.page) + pos.offset;
    return p[2] | (p[3] << 8);
  }
  static std::string text_at(int c, int r) { return cell_find(c, r) ? cell_text() : "<none>"; }
};

TEST_F(CellStore, EmptyColumnLookupGivesTheColumnStart) {
  put_number(3, 5, 1.0);
  put_number(7, 2, 2.0);
  ASSERT_FALSE(cell_find(5, 1));
  EXPECT_FALSE(current_cell().found());
  EXPECT_EQ(current_cell().record, nullptr);
  EXPECT_EQ(cell_pos_index(current_cell().insert), 1);   // after column 3's one record
  // Out-of-range columns and rows are never found.
  for (auto [c, r] : {std::pair{-1, 1}, {799, 1}, {3, 0}, {3, -5}}) EXPECT_FALSE(cell_find(c, r)) << c << "," << r;
}

TEST_F(CellStore, LookupAcrossPagesAndInsertionPositions) {
  // Even rows 2 … 6000 in column 2: 3000 records over three pages, behind column 1's one.
  put_number(1, 1, 0.5);
  EXPECT_EQ(cells_create(2, 1, 2, 6000, 0), 6000);
  cells_delete(2, 1, 2, 1);
  for (int r = 3; r <= 6000; r += 2) cells_delete(2, r, 2, r);
  ASSERT_EQ(rows_of(2).size(), 3000u);
  for (int r = 1; r <= 6001; ++r) {
    const bool found = cell_find(2, r);
    ASSERT_EQ(found, r % 2 == 0 && r <= 6000) << r;
    const long expect = 1 + (r - 1) / 2;   // index of the record for row r or the next one
    if (found) {
      ASSERT_EQ(cell_pos_index(current_cell().pos), expect) << r;
      ASSERT_EQ(current_cell().record[2] | (current_cell().record[3] << 8), r);
    } else {
      ASSERT_EQ(cell_pos_index(current_cell().insert), std::min<long>(expect, 3001)) << r;
    }
  }
}

TEST_F(CellStore, RunsAreFoundShortenedAndCollapsed) {
  put_label(4, 10, "dash", 5);   // rows 10 … 14
  put_number(4, 20, 3.0);
  ASSERT_TRUE(cell_find(4, 12));
  EXPECT_EQ(current_cell().run_distance, 2);
  EXPECT_EQ(current_cell().flags & kLabelFlagRun, kLabelFlagRun);
  EXPECT_EQ(cell_text(), "dash");
  EXPECT_FALSE(cell_find(4, 15));

  // Deleting the first rows of a run leaves the rest.
  cells_delete(4, 10, 4, 11);
  EXPECT_EQ(rows_of(4), (std::vector<int>{12, 20}));
  ASSERT_TRUE(cell_find(4, 14));
  EXPECT_EQ(current_cell().run_distance, 2);
  // Down to one row: an ordinary label with the same text.
  cells_delete(4, 12, 4, 13);
  ASSERT_TRUE(cell_find(4, 14));
  EXPECT_EQ(current_cell().row, 14);
  EXPECT_EQ(current_cell().flags & kLabelFlagRun, 0);
  EXPECT_EQ(cell_text(), "dash");
  EXPECT_FALSE(cell_find(4, 15));
}

TEST_F(CellStore, DeletingInsideARunKeepsBothEnds) {
  put_label(2, 1, "a long run text", 10);   // rows 1 … 10, text in chunks
  const int free_before = chunk_free_slots();
  cells_delete(2, 4, 2, 6);
  EXPECT_EQ(rows_of(2), (std::vector<int>{1, 7}));
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(text_at(2, r), r >= 4 && r <= 6 ? "<none>" : "a long run text") << r;
  ASSERT_TRUE(cell_find(2, 10));
  EXPECT_EQ(current_cell().run_distance, 3);
  EXPECT_EQ(chunk_free_slots(), free_before - 2);   // the second part has its own chunks
  cells_delete(2, 1, 2, 10);
  EXPECT_EQ(chunk_free_slots(), free_before + 2);
}

TEST_F(CellStore, ChunkCountsByLength) {
  struct Case {
    int length, chunks;
  };
  for (const Case& c : {Case{6, 0}, {7, 1}, {14, 1}, {15, 2}, {24, 2}, {25, 3}}) {
    EXPECT_EQ(chunk_count(c.length), c.chunks) << c.length;
    std::string text;
    for (int i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i));
    put_label(2, 1, "makes the first chunk page");
    for (int run : {0, 3}) {
      const int row = 1 + c.length * 10 + run;
      put_label(1, row, "x");
      const int free_before = chunk_free_slots();
      ASSERT_TRUE(cell_find(1, row));
      cell_set_text(text.data(), c.length, run);
      // A run record keeps the whole text in chunks: its stored length is two more.
      const int used = run ? chunk_count(c.length + 2) : c.chunks;
      EXPECT_EQ(free_before - chunk_free_slots(), used) << c.length << " run " << run;
      EXPECT_EQ(text_at(1, row), text);
      ASSERT_TRUE(cell_find(1, row));
      cell_free_text();
      EXPECT_EQ(chunk_free_slots(), free_before);
      cell_set_text("y", 1);   // freeing twice must not hand the chunks out twice
      EXPECT_EQ(chunk_free_slots(), free_before);
    }
  }
}

TEST_F(CellStore, ReplacingTextsReusesChunks) {
  put_label(1, 1, std::string(50, 'q'));
  put_label(1, 2, std::string(30, 'r'));
  const int free_after = chunk_free_slots();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(cell_find(1, 1 + i % 2));
    const std::string t(static_cast<size_t>(i % 60), static_cast<char>('a' + i % 26));
    cell_set_text(t.data(), static_cast<int>(t.size()));
    ASSERT_EQ(cell_text(), t);
  }
  ASSERT_TRUE(cell_find(1, 1));
  cell_set_text(std::string(50, 'q').data(), 50);
  ASSERT_TRUE(cell_find(1, 2));
  cell_set_text(std::string(30, 'r').data(), 30);
  EXPECT_EQ(chunk_free_slots(), free_after);
  EXPECT_EQ(chunk_page_count(), 1);
}

TEST_F(CellStore, LongTextsFillDataPages) {
  const std::string big(9000, 'L');
  for (int r = 1; r <= 3; ++r) {
    cells_create(1, r, 1, r, static_cast<uint16_t>(kFlagLabel | kLabelFlagLongText));
    ASSERT_TRUE(cell_find(1, r));
    cell_set_text(big.data(), static_cast<int>(big.size()));
  }
  int pages[3];
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(text_at(1, r), big);
    pages[r - 1] = current_cell().record[10] | (current_cell().record[11] << 8);
  }
  EXPECT_NE(pages[0], pages[1]);   // 2 × 9000 does not fit below 16380
  EXPECT_NE(pages[1], pages[2]);
  // A shorter text keeps its place; a longer one takes new space.
  ASSERT_TRUE(cell_find(1, 1));
  cell_set_text("short", 5);
  EXPECT_EQ(text_at(1, 1), "short");
  EXPECT_EQ(current_cell().record[10] | (current_cell().record[11] << 8), pages[0]);
  // Deleting long-text records returns no chunks.
  const int free_before = chunk_free_slots();
  cells_delete(1, 1, 1, 3);
  EXPECT_EQ(chunk_free_slots(), free_before);
}

TEST_F(CellStore, BlockCreateOfExistingCellsChangesNothing) {
  cells_create(1, 1, 3, 4, 0);
  put_label(4, 1, "run", 4);
  const long records = area_records();
  g_unbinds = 0;
  EXPECT_EQ(cells_create(1, 1, 3, 4, 0), 0);
  EXPECT_EQ(cells_create(4, 2, 4, 4, 0), 0);   // rows covered by the run count as present
  EXPECT_EQ(g_unbinds, 0);
  EXPECT_EQ(area_records(), records);
}

TEST_F(CellStore, BlockCreateMergesAndMovesLaterColumns) {
  put_number(2, 5, 5.0);
  put_number(2, 9, 9.0);
  put_label(3, 1, "after");
  put_label(2, 3, "run", 2);   // rows 3 and 4
  g_unbinds = 0;
  const uint8_t value[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};   // 1.0
  EXPECT_EQ(cells_create(1, 2, 2, 6, kFlagEmpty, value), 5 + 2);
  EXPECT_EQ(g_unbinds, 1);
  EXPECT_EQ(rows_of(1), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(rows_of(2), (std::vector<int>{2, 3, 5, 6, 9}));
  EXPECT_EQ(text_at(3, 1), "after");
  ASSERT_TRUE(cell_find(2, 5));
  EXPECT_EQ(cell_value_as_double(), 5.0);
  ASSERT_TRUE(cell_find(2, 6));
  EXPECT_EQ(current_cell().flags, kFlagEmpty);
  EXPECT_EQ(cell_value_as_double(), 0.0);   // empty reads as zero
  cell_set_flags(0);
  EXPECT_EQ(cell_value_as_double(), 1.0);   // the value given
  EXPECT_EQ(text_at(2, 4), "run");
  // Hidden columns above 256 do not unbind the chain.
  g_unbinds = 0;
  cells_create(300, 1, 300, 1, 0);
  cells_delete(300, 1, 300, 1);
  EXPECT_EQ(g_unbinds, 0);
  cells_delete(256, 1, 260, 1);
  EXPECT_EQ(g_unbinds, 1);
}

// Ready records go in among a column's records in row order, past a run and before the next
// column, which moves up; their texts are theirs.
TEST_F(CellStore, ReadyRecordsGoInAmongTheColumnsRecords) {
  put_number(2, 5, 5.0);
  put_label(2, 1, "run", 2);   // rows 1 and 2
  put_label(3, 1, "after");
  std::vector<uint8_t> records(4 * kCellRecordBytes, 0);
  const int rows[] = {3, 4, 6, 40};
  for (int i = 0; i < 4; ++i) {
    uint8_t* r = &records[static_cast<size_t>(i) * kCellRecordBytes];
    r[1] = static_cast<uint8_t>(kFlagLabel >> 8);
    r[2] = static_cast<uint8_t>(rows[i]);
    const std::string text = "label number " + std::to_string(i);
    record_set_text(r, text.data(), static_cast<int>(text.size()), 0);
  }
  g_unbinds = 0;
  EXPECT_EQ(cells_insert_records(2, records.data(), 4), 4);
  EXPECT_EQ(g_unbinds, 1);
  EXPECT_FALSE(current_cell().found());
  EXPECT_EQ(rows_of(2), (std::vector<int>{1, 3, 4, 5, 6, 40}));
  EXPECT_EQ(text_at(2, 2), "run");
  EXPECT_EQ(text_at(2, 4), "label number 1");
  EXPECT_EQ(text_at(2, 40), "label number 3");
  ASSERT_TRUE(cell_find(2, 5));
  EXPECT_EQ(cell_value_as_double(), 5.0);
  EXPECT_EQ(text_at(3, 1), "after");
}

// Column replacement: spans of two columns rewritten in one pass (the column between and the
// one after keep their records), a kept row's text handed to a new record survives later
// text storage, and records left in place do not unbind.
TEST_F(CellStore, ColumnSpansAreReplacedInOnePass) {
  for (int r = 1; r <= 3; ++r) put_number(2, r, r);
  put_label(2, 5, "the old label of B5");
  put_label(3, 2, "between the spans");
  put_label(4, 1, "a text handed over to B4");
  put_label(4, 7, "below the span");
  put_number(5, 1, 9.0);
  std::vector<uint8_t> read;
  cells_read_records(4, 1, 1, &read);
  ASSERT_EQ(read.size(), static_cast<size_t>(kCellRecordBytes));

  std::vector<ColumnRecords> columns(2);
  columns[0] = {2, 2, 5, std::vector<uint8_t>(2 * kCellRecordBytes, 0), {}};
  uint8_t* fresh = columns[0].records.data();
  fresh[1] = static_cast<uint8_t>(kFlagLabel >> 8);
  fresh[2] = 2;
  const std::string text = "a new label in B2";
  record_set_text(fresh, text.data(), static_cast<int>(text.size()), 0);
  uint8_t* handed = fresh + kCellRecordBytes;
  std::memcpy(handed, read.data(), kCellRecordBytes);
  handed[2] = 4;
  columns[1] = {4, 1, 5, {}, {1}};   // D1 goes, its text kept for B4
  g_unbinds = 0;
  cells_replace_columns(columns);
  EXPECT_EQ(g_unbinds, 1);
  EXPECT_FALSE(current_cell().found());
  EXPECT_EQ(rows_of(2), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(rows_of(3), (std::vector<int>{2}));
  EXPECT_EQ(rows_of(4), (std::vector<int>{7}));
  EXPECT_EQ(text_at(2, 2), "a new label in B2");
  EXPECT_EQ(text_at(3, 2), "between the spans");
  EXPECT_EQ(text_at(4, 7), "below the span");
  ASSERT_TRUE(cell_find(5, 1));
  EXPECT_EQ(cell_value_as_double(), 9.0);
  // The freed chunks of B5's old label are reused; the handed-over text stays intact.
  put_label(6, 1, "a text stored after them");
  put_label(6, 2, "and another one after it");
  EXPECT_EQ(text_at(2, 4), "a text handed over to B4");

  std::vector<ColumnRecords> same(1);
  cells_read_records(2, 1, 1, &same[0].records);
  same[0].column = 2;
  same[0].first_row = same[0].last_row = 1;
  const double two = 2.0;
  std::memcpy(&same[0].records[4], &two, 8);
  g_unbinds = 0;
  cells_replace_columns(same);
  EXPECT_EQ(g_unbinds, 0);
  ASSERT_TRUE(cell_find(2, 1));
  EXPECT_EQ(cell_value_as_double(), 2.0);
}

TEST_F(CellStore, ValuesAsDoubles) {
  struct Case {
    uint16_t flags;
    double expect;
  };
  int32_t seven = 7;
  double pi = 3.25;
  for (const Case& c : {Case{0, 3.25}, {kFlagLong, 7.0}, {kFlagFormula, 3.25}, {kFlagText, 0.0},
                        {kFlagLabel, 0.0}, {kFlagEmpty, 0.0}}) {
    cells_create(1, 1, 1, 1, c.flags);
    ASSERT_TRUE(cell_find(1, 1));
    if (c.flags & kFlagLong) cell_set_long(seven);
    else cell_set_double(pi);
    EXPECT_EQ(cell_value_as_double(), c.expect) << c.flags;
    cells_delete(1, 1, 1, 1);
  }
  EXPECT_FALSE(cell_find(1, 1));
  EXPECT_EQ(cell_value_as_double(), 0.0);
}

TEST_F(CellStore, ShiftRowsInsertsAndDeletes) {
  // What rows 1 … 24 show: "." nothing, "r" the run's text, digits the numbers.
  auto view = [] {
    std::string v;
    for (int r = 1; r <= 24; ++r) {
      if (!cell_find(1, r)) v += '.';
      else if (current_cell().flags & kFlagText) v += cell_text();
      else v += static_cast<char>('0' + static_cast<int>(cell_value_as_double()));
    }
    return v;
  };
  struct Case {
    const char* what;
    int to, after;
    const char* view;
  };
  // Column 1: a run 10 … 14 between numbers at 5 and 20.
  for (const Case& c : {Case{"as loaded", 0, -1, "....1....rrrrr.....2...."},
                        Case{"insert 2 at 12 grows the run", 14, 11, "....1....rrrrrrr.....2.."},
                        Case{"insert 2 at 15 grows a run ending just above", 17, 14, "....1....rrrrrrr.....2.."},
                        Case{"insert 2 at 10 moves the run", 12, 9, "....1......rrrrr.....2.."},
                        Case{"insert 2 at 16 leaves it", 18, 15, "....1....rrrrr.......2.."},
                        Case{"delete 12 … 13 shortens", 12, 13, "....1....rrr.....2......"},
                        Case{"delete 13 … 16 cuts the end", 13, 16, "....1....rrr...2........"},
                        Case{"delete 6 … 7 moves it up", 6, 7, "....1..rrrrr.....2......"},
                        Case{"delete 9 … 10 cuts the start", 9, 10, "....1...rrrr.....2......"}}) {
    cells_delete(1, 1, 1, 100);
    put_number(1, 5, 1);
    put_label(1, 10, "r", 5);
    put_number(1, 20, 2);
    // Row deletion first removes the band's cells; shifting then closes the gap.
    if (c.to <= c.after) cells_delete(1, c.to, 1, c.after);
    if (c.to > 0) cells_shift_rows(1, c.to, c.after);
    EXPECT_EQ(view(), c.view) << c.what;
    if (c.to > c.after) {
      EXPECT_EQ(rows_of(1).size(), 3u) << c.what;   // still one run record
    }
  }
}

TEST_F(CellStore, DeleteListedRowsInOnePass) {
  // Column 2: numbers on rows 1 … 6, a long text on row 3, a run over 8 … 9; column 3 after it.
  for (int r = 1; r <= 6; ++r) put_number(2, r, r);
  ASSERT_TRUE(cell_find(2, 3));
  cell_set_flags(kFlagText);
  const std::string long_text = "a text long enough for chunks";
  cell_set_text(long_text.data(), static_cast<int>(long_text.size()));
  put_label(2, 8, "run", 2);
  put_number(3, 4, 40);
  const int slots = chunk_free_slots();
  const long before = area_records();
  g_unbinds = 0;
  // Rows 7 and 10 have no record; row 8 is a run, left alone.
  EXPECT_EQ(cells_delete_rows(2, {2, 3, 5, 7, 8, 10}), 3);
  EXPECT_EQ(rows_of(2), (std::vector<int>{1, 4, 6, 8}));
  EXPECT_EQ(area_records(), before - 3);
  EXPECT_EQ(chunk_free_slots(), slots + chunk_count(static_cast<int>(long_text.size())));
  EXPECT_EQ(g_unbinds, 1);
  ASSERT_TRUE(cell_find(3, 4));   // the column behind moved down with the area
  EXPECT_EQ(cell_value_as_double(), 40);
  EXPECT_EQ(cells_delete_rows(2, {}), 0);
  EXPECT_EQ(cells_delete_rows(799, {1}), 0);
}

TEST_F(CellStore, LabelPrefixesBecomeAlignment) {
  struct Case {
    const char* entry;
    const char* text;
    int align;
  };
  for (const Case& c : {Case{"'left", "left", 0x00}, {"\"right", "right", 0x10}, {"^mid", "mid", 0x20},
                        {"\\-", "-", 0x30}, {"|hide", "hide", 0x40}, {"plain", "plain", 0x20}}) {
    // A label record keeps the alignment in its flags.
    cells_create(1, 1, 1, 1, kFlagLabel | 0x20);
    ASSERT_TRUE(cell_find(1, 1));
    cell_set_label(c.entry, static_cast<int>(std::strlen(c.entry)));
    EXPECT_EQ(cell_text(), c.text);
    EXPECT_EQ(current_cell().flags & kLabelAlignMask, c.align) << c.entry;
    cells_delete(1, 1, 1, 1);
    // A text cell with attributes keeps it in its attribute triple.
    AttributeTriple t;
    t.w[0] = 0x0105;
    t.w[1] = 9;
    const int base = attr_index(t);
    cells_create(2, 1, 2, 1, static_cast<uint16_t>(kFlagText | base));
    ASSERT_TRUE(cell_find(2, 1));
    cell_set_label(c.entry, static_cast<int>(std::strlen(c.entry)));
    EXPECT_EQ(cell_text(), c.text);
    const int expect_align = std::strcmp(c.entry, "plain") == 0 ? 0x00 : c.align;
    EXPECT_EQ(current_cell().attr.w[0], 0x0105 | expect_align) << c.entry;
    EXPECT_EQ(current_cell().attr.w[1], 9);
    cells_delete(2, 1, 2, 1);
  }
}

TEST_F(CellStore, AttributeTableCompactsAndThenStops) {
  auto triple = [](int n) {
    AttributeTriple t;
    t.w[0] = static_cast<uint16_t>(n);
    t.w[2] = 0xBEEF;
    return t;
  };
  // 256 entries; the cells use every fourth one.
  for (int n = 0; n < kAttributeCount; ++n) ASSERT_EQ(attr_index(triple(n)), n);
  EXPECT_EQ(attr_index(triple(17)), 17);   // an existing triple is found, not added
  for (int n = 0; n < kAttributeCount; n += 4) {
    cells_create(1, n + 1, 1, n + 1, static_cast<uint16_t>(n));
  }
  put_label(1, 1000, "label");                         // labels are not attribute users
  cells_create(400, 1, 400, 1, static_cast<uint16_t>(255));   // nor columns above 256
  // The 257th triple compacts: 64 used entries renumbered 0 … 63 in order.
  EXPECT_EQ(attr_index(triple(1000)), 64);
  EXPECT_EQ(cell_store_state().attr_last, 64);
  for (int n = 0; n < kAttributeCount; n += 4) {
    ASSERT_TRUE(cell_find(1, n + 1));
    EXPECT_EQ(current_cell().flags & 0xFF, n / 4);
    EXPECT_EQ(current_cell().attr, triple(n));
  }
  EXPECT_EQ(text_at(1, 1000), "label");

  // Every entry used by a cell: compaction frees nothing and the program stops (error 9).
  cells_delete(1, 1, 1, 1000);
  for (int n = 65; n < kAttributeCount; ++n) attr_index(triple(n + 2000));
  for (int n = 0; n < kAttributeCount; ++n) cells_create(2, n + 1, 2, n + 1, static_cast<uint16_t>(n));
  EXPECT_FATAL(kErrAttributesFull, attr_index(triple(99999)));
}

TEST_F(CellStore, AddressTexts) {
  struct Case {
    int column, row;
    const char* text;
  };
  for (const Case& c : {Case{1, 1, "A1"}, {26, 9, "Z9"}, {27, 10, "AA10"}, {52, 3, "AZ3"}, {53, 1, "BA1"},
                        {702, 32000, "ZZ32000"}, {256, 2, "IV2"}}) {
    EXPECT_EQ(format_address(c.column, c.row), c.text);
    if (c.column > 260) continue;   // beyond what parsing reads
    int col = 0, row = 0;
    EXPECT_EQ(parse_address(c.text, &col, &row, kParseAnyAddress | kParseSilent), static_cast<int>(std::strlen(c.text)))
        << c.text;
    EXPECT_EQ(col, c.column) << c.text;
    EXPECT_EQ(row, c.row) << c.text;
  }
  EXPECT_EQ(format_range({1, 1, 28, 300}), "A1..AB300");
}

TEST_F(CellStore, ParsingAddressesAndRanges) {
  cell_store_state().column_limit = 26;
  cell_store_state().row_limit = 100;
  struct Case {
    const char* text;
    unsigned flags;
    bool ok;
    CellRange range;
  };
  for (const Case& c : {Case{"a1", 0, true, {1, 1, 1, 1}},
                        {"$B$7", 0, true, {2, 7, 2, 7}},
                        {"A1..C3", 0, true, {1, 1, 3, 3}},
                        {"c3.a1", 0, true, {3, 3, 1, 1}},
                        {"A1...$b$2", 0, true, {1, 1, 2, 2}},
                        {"$z$100", 0, true, {26, 100, 26, 100}},
                        {"AA1", 0, false, {}},                     // beyond the column limit
                        {"A101", 0, false, {}},                    // beyond the row limit
                        {"AA1", kParseAnyAddress, true, {27, 1, 27, 1}},
                        {"IZ5", kParseAnyAddress, true, {260, 5, 260, 5}},
                        {"JA5", kParseAnyAddress, false, {}},      // column 261 ends the parse
                        {"A123456", kParseAnyAddress, false, {}},  // six digits
                        {"A0", kParseAnyAddress, false, {}},
                        {"ABC1", kParseAnyAddress, false, {}},
                        {"A1..", 0, false, {}},
                        {"A1B2", 0, false, {}},
                        {"1A", 0, false, {}},
                        {"", 0, false, {}},
                        {"A1..B2x", 0, false, {}}}) {
    int error_flag = 0;
    CellRange r;
    EXPECT_EQ(parse_range(c.text, &r, c.flags | kParseSilent, &error_flag), c.ok) << c.text;
    EXPECT_EQ(error_flag, c.ok ? 0 : 2) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.range) << c.text;
    }
  }
  // Without the silence flag the error is shown (message 359) and the program goes on.
  int error_flag = 0;
  int col = 0, row = 0;
  EXPECT_EQ(parse_address("Q0", &col, &row, 0, &error_flag), 0);
  EXPECT_EQ(error_flag, 2);
}

TEST_F(CellStore, RangeNamesStayInOrder) {
  const std::vector<std::pair<std::string, CellRange>> names = {
      {"TOTAL", {2, 3, 4, 5}}, {"A", {1, 1, 1, 1}}, {"TOT", {7, 1, 7, -1}}, {"ZED", {3, 3, 3, 3}}, {"B", {5, 6, 7, 8}}};
  cell_store_state().row_limit = 8000;
  for (const auto& [name, range] : names) name_define(name, range);
  EXPECT_EQ(cell_store_state().name_count, 5);
  const std::vector<std::string> order = {"A", "B", "TOT", "TOTAL", "ZED"};
  for (size_t i = 0; i < order.size(); ++i) {
    std::string name;
    ASSERT_TRUE(name_at(static_cast<int>(i) + 1, &name, nullptr));
    EXPECT_EQ(name, order[i]);
    EXPECT_EQ(name_find(order[i]), static_cast<int>(i) + 1);
  }
  EXPECT_EQ(name_find("C"), -3);   // would go before TOT
  EXPECT_EQ(name_find("ZZ"), -6);
  CellRange r;
  ASSERT_TRUE(name_range("TOT", &r));
  EXPECT_EQ(r, (CellRange{7, 1, 7, 8000}));   // −1: the last row
  ASSERT_TRUE(parse_range("TOTAL", &r, kParseSilent));
  EXPECT_EQ(r, (CellRange{2, 3, 4, 5}));
  name_define("TOTAL", {1, 2, 3, 4});   // redefining replaces the range
  ASSERT_TRUE(name_range("TOTAL", &r));
  EXPECT_EQ(r, (CellRange{1, 2, 3, 4}));
  EXPECT_EQ(cell_store_state().name_count, 5);

  ASSERT_TRUE(name_delete("B"));
  EXPECT_FALSE(name_delete("B"));
  EXPECT_EQ(cell_store_state().name_count, 4);
  EXPECT_EQ(rows_of(kNameColumn), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(name_find("TOT"), 2);
  EXPECT_FALSE(name_range("B", &r));

  // A row the count promises but that has no record ends the program (error 7).
  cells_delete(kNameColumn, 2, kNameColumn, 2);
  EXPECT_FATAL(kErrNameRowMissing, name_find("TOT"));
}

TEST_F(CellStore, ParseRangeKeepsTheCurrentCell) {
  name_define("N", {1, 1, 2, 2});
  put_number(5, 5, 42);
  ASSERT_TRUE(cell_find(5, 5));
  CellRange r;
  ASSERT_TRUE(parse_range("N", &r, kParseSilent));
  EXPECT_EQ(current_cell().column, 5);
  EXPECT_EQ(cell_value_as_double(), 42);
}

TEST_F(CellStore, IterationOverColumnsRangesAndPositions) {
  put_number(1, 2, 1);
  put_label(2, 1, "run", 3);   // rows 1 … 3
  put_number(2, 5, 2);
  put_number(3, 9, 3);
  put_number(4, 3, 4);
  // Existing records of B2..D8: the run covering B2 too.
  std::vector<std::pair<int, int>> seen;
  RangeCursor rc;
  range_first(&rc, {4, 8, 2, 2});
  int c = 0, r = 0;
  while (range_next(&rc, &c, &r)) seen.emplace_back(c, r);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}, {2, 5}, {4, 3}}));

  // cell_seek: from the record of the row or the next one after it.
  ColumnCursor cc;
  cell_seek(&cc, 2, 4);
  ASSERT_TRUE(cell_next(&cc));
  EXPECT_EQ(current_cell().row, 5);
  EXPECT_FALSE(cell_next(&cc));

  // Every address, row by row from the first corner towards the second.
  std::vector<std::pair<int, int>> visited;
  std::vector<bool> found;
  PositionCursor pc;
  range_each_position(&pc, {2, 3, 1, 2});
  while (range_next_position(&pc, &c, &r)) {
    visited.emplace_back(c, r);
    found.push_back(current_cell().found());
  }
  EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{2, 3}, {1, 3}, {2, 2}, {1, 2}}));
  EXPECT_EQ(found, (std::vector<bool>{true, false, true, true}));
  EXPECT_FALSE(range_next_position(&pc, &c, &r));
}

TEST_F(CellStore, CellSelectAndColumnOfPosition) {
  put_number(3, 4, 1);
  put_number(3, 6, 2);
  put_number(9, 1, 3);
  EXPECT_EQ(cell_column_at({0, 0}), 3);
  EXPECT_EQ(cell_column_at({0, 24}), 9);
  EXPECT_EQ(cell_column_at({0, 36}), -1);   // the end of the area
  EXPECT_EQ(cell_column_at({0, 5}), -1);
  ASSERT_TRUE(cell_select({0, 12}));
  EXPECT_EQ(current_cell().column, 3);
  EXPECT_EQ(current_cell().row, 6);
  EXPECT_EQ(cell_value_as_double(), 2);
}

TEST_F(CellStore, BlockCreateOverDamagedRecordsStaysInsideItsColumn) {
  // A record claims a run over rows that have records of their own (a damaged file).
  for (int r = 1; r <= 5; ++r) put_label(1, r, "x");
  put_number(2, 1, 7);
  ASSERT_TRUE(cell_find(1, 1));
  uint8_t* rec = const_cast<uint8_t*>(current_cell().record);
  rec[0] |= kLabelFlagRun;
  rec[6] = 3;   // rows 1 … 3
  rec[7] = 0;
  cells_create(1, 1, 1, 10, 0);
  EXPECT_EQ(rows_of(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(cell_find(2, 1));
  EXPECT_EQ(cell_value_as_double(), 7);
}

TEST_F(CellStore, CurrentCellStaysPutWhileOtherPagesSwap) {
  // Four conventional pages, no EMS: most of the area lives in the swap file.
  cell_store_init(config(64, 0));
  cells_create(1, 1, 8, 2000, 0);   // 16,000 records: 12 pages
  ASSERT_TRUE(cell_find(1, 7));
  cell_set_double(77);
  ASSERT_TRUE(cell_find(1, 8));
  ASSERT_TRUE(cell_find(1, 7));   // the lookup alone keeps the record in place
  const uint8_t* pinned = current_cell().record;
  // Lookups all over the area take every other buffer in turn.
  for (int round = 0; round < 3; ++round)
    for (int c = 2; c <= 8; ++c) {
      ColumnCursor cur;
      cell_seek(&cur, c, 1 + round * 300);
      ASSERT_TRUE(cur.index < cur.end);
      EXPECT_EQ(lower_row_of(cur), 1 + round * 300);
    }
  EXPECT_GT(vm_state().swap_reads, 0u);
  EXPECT_EQ(pinned, current_cell().record);
  EXPECT_EQ(cell_value_as_double(), 77);
  EXPECT_EQ(pinned[2], 7);
}

TEST_F(CellStore, DamagedColumnIndexIsRefused) {
  CellStoreState& s = cell_store_state();
  s.index_offset[5] = 7;   // not a record boundary
  EXPECT_FALSE(cell_store_reserve_area());
  s.index_page[10] = 3;    // starts out of order
  EXPECT_FALSE(cell_store_reserve_area());
  for (int c = 400; c <= kAreaEndEntry; ++c) s.index_page[c] = 2;   // 2 × 1365 records
  EXPECT_TRUE(cell_store_reserve_area());
  EXPECT_EQ(cell_area_pages(), 2);
  EXPECT_FALSE(cell_find(400, 1));
  EXPECT_EQ(cell_pos_index(current_cell().insert), 2730);
  EXPECT_FALSE(cell_find(399, 1));   // 2730 zero records of row 0 before it
}

}  // namespace
}  // namespace quire::storage_test
