// The fast paths of the page memory and the cell store give the answers of the full paths:
// direct page addresses across EMS remapping and swap-file conversion, the read-only range
// scan against range_first / range_next, and lookups through the lower-bound hint after
// records have moved.
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "storage_fixture.h"

namespace quire::storage_test {
namespace {

using FastPaths = StorageTest;

void fill_page(int page, uint8_t salt) {
  uint8_t* p = vm_page(page);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < kVmPageSize; i += 256) p[i] = static_cast<uint8_t>(page + salt + i / 256);
}
bool page_holds(int page, uint8_t salt) {
  const uint8_t* p = vm_page_read(page);
  if (p == nullptr) return false;
  for (int i = 0; i < kVmPageSize; i += 256)
    if (p[i] != static_cast<uint8_t>(page + salt + i / 256)) return false;
  return true;
}

TEST_F(FastPaths, EmsPagesRemappedInTurnKeepTheirContents) {
  vm_init(config(0, 100));
  std::vector<int> pages;
  for (int i = 0; i < 7; ++i) {
    pages.push_back(vm_alloc_top());
    fill_page(pages.back(), 3);
  }
  vm_lock(pages[6]);   // one physical page stays taken: three rotate among six pages
  std::mt19937 rng(5);
  for (int step = 0; step < 400; ++step) {
    const int p = pages[std::uniform_int_distribution<int>(0, 6)(rng)];
    const uint32_t maps = vm_state().ems_maps;
    bool mapped = false;
    for (int k = 0; k < 4; ++k) mapped = mapped || vm_state().ems_mapped[k] == p;
    if (step % 3 == 0) {
      fill_page(p, static_cast<uint8_t>(step));
      ASSERT_TRUE(page_holds(p, static_cast<uint8_t>(step))) << step;
      fill_page(p, 3);
    } else {
      ASSERT_TRUE(page_holds(p, 3)) << step;
    }
    // A page already shown by a physical page is not mapped again; any other page once.
    EXPECT_EQ(vm_state().ems_maps, maps + (mapped ? 0 : 1)) << step;
  }
  // The locked page was never displaced.
  int shown = 0;
  for (int k = 0; k < 4; ++k) shown += vm_state().ems_mapped[k] == pages[6];
  EXPECT_EQ(shown, 1);
  for (int p : pages) EXPECT_TRUE(page_holds(p, 3)) << p;
}

TEST_F(FastPaths, ConventionalPagesTurnedIntoSwapBuffersGoThroughTheBuffers) {
  vm_init(config(64, 0, /*no_ems=*/true));   // four conventional pages, then the swap file
  std::vector<int> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(vm_alloc_bottom());
    fill_page(pages.back(), 1);
  }
  for (int i = 0; i < 6; ++i) {
    pages.push_back(vm_alloc_top());
    fill_page(pages.back(), 1);
  }
  // Ten pages through four buffers: each request of a page not in a buffer reads it in.
  for (int round = 0; round < 3; ++round)
    for (int p : pages) {
      const uint32_t reads = vm_state().swap_reads;
      bool buffered = false;
      for (int k = 0; k < vm_state().buffer_count; ++k) buffered = buffered || vm_state().buffers[k].page == p;
      ASSERT_TRUE(page_holds(p, 1)) << p;
      EXPECT_EQ(vm_state().swap_reads, reads + (buffered ? 0 : 1)) << p;
    }
}

class ScanAndHint : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    cell_store_init(config(64, 0, /*no_ems=*/true));   // small pools: most pages swap
  }
  static void put_run(int c, int r, int rows) {
    cells_create(c, r, c, r, kFlagLabel);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_text("abc", 3, rows);
  }
};

TEST_F(ScanAndHint, RangeScanVisitsWhatRangeNextVisits) {
  // Columns over several pages, a gap, a run, an empty column.
  cells_create(1, 1, 1, 3000, 0);
  cells_delete(1, 1200, 1, 1300);
  put_run(2, 5, 20);        // rows 5 … 24
  cells_create(2, 40, 2, 60, 0);
  cells_create(4, 1, 5, 2000, 0);
  const CellRange ranges[] = {
      {1, 1, 1, 3000}, {1, 1250, 1, 1400}, {2, 10, 2, 45}, {2, 30, 2, 30}, {1, 1199, 5, 1301},
      {5, 2500, 1, 1000}, {3, 1, 3, 100}, {0, 1, 800, 3}, {-2, 7, 2, 7}, {2, 25, 2, 39},
  };
  for (const CellRange& range : ranges) {
    std::vector<std::tuple<int, int, const uint8_t*>> want, got;
    RangeCursor rc;
    range_first(&rc, range);
    int c = 0, r = 0;
    while (range_next(&rc, &c, &r)) want.emplace_back(c, r, nullptr);
    // The scan leaves the current cell alone.
    ASSERT_TRUE(cell_find(4, 77));
    const CellPos before = current_cell().pos;
    RangeScan scan;
    range_scan_first(&scan, range);
    while (const uint8_t* rec = range_scan_next(&scan, &c, &r)) {
      EXPECT_EQ(static_cast<int16_t>(rec[2] | (rec[3] << 8)), r);
      got.emplace_back(c, r, nullptr);
    }
    EXPECT_EQ(got, want) << range.col1 << "," << range.row1 << ".." << range.col2 << "," << range.row2;
    EXPECT_EQ(current_cell().pos, before);
    EXPECT_EQ(current_cell().row, 77);
  }
}

TEST_F(ScanAndHint, WalksInRowOrderAgreeWithTheModelWhileRecordsMove) {
  // Sequential lookups (the hint's case) interleaved with creations and deletions that move
  // the records the hints point at; a std::set per column is the model.
  std::map<int, std::set<int>> model;
  std::mt19937 rng(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto check = [&](int c, int r) {
    const bool want = model[c].count(r) > 0;
    ASSERT_EQ(cell_find(c, r), want) << "column " << c << " row " << r;
    if (want) {
      ASSERT_EQ(current_cell().row, r);
      ASSERT_EQ(static_cast<int16_t>(current_cell().record[2] | (current_cell().record[3] << 8)), r);
    } else {
      // The insertion position of a missing row is right after the records below it.
      const long below = static_cast<long>(std::distance(model[c].begin(), model[c].lower_bound(r)));
      const long start = cell_pos_index({cell_store_state().index_page[c], cell_store_state().index_offset[c]});
      ASSERT_EQ(cell_pos_index(current_cell().insert), start + below) << "column " << c << " row " << r;
    }
  };
  int c = 1, from = 1;
  for (int step = 0; step < 200; ++step) {
    // Cells made or removed around the rows walked last, mostly below them, so that the
    // records the hints point at move up or down.
    const int c1 = pick(0, 1) ? c : pick(1, 4), c2 = std::min(4, c1 + pick(0, 1));
    const int r1 = pick(std::max(1, from - 400), from + 50), r2 = r1 + pick(0, 200);
    if (pick(0, 1)) {
      cells_create(c1, r1, c2, r2, 0);
      for (int k = c1; k <= c2; ++k)
        for (int r = r1; r <= r2; ++r) model[k].insert(r);
    } else {
      cells_delete(c1, r1, c2, r2);
      for (int k = c1; k <= c2; ++k) model[k].erase(model[k].lower_bound(r1), model[k].upper_bound(r2));
    }
    // A walk one row at a time, starting again at the row looked up last (the hint's own
    // row), now and then somewhere else.
    if (pick(0, 3) == 0) {
      c = pick(1, 4);
      from = pick(1, 2800);
    }
    const int rows = pick(1, 60);
    for (int r = from; r < from + rows; ++r) {
      check(c, r);
      if (HasFatalFailure()) return;
    }
    from += rows - 1;
  }
}

}  // namespace
}  // namespace quire::storage_test
