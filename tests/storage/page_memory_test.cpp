// Page memory: allocation orders over conventional memory, EMS and the swap file; EMS
// mapping round robin; swap buffers with LRU replacement, locks and clean pages; the free-page
// stack; the fatal reports.
#include <cstring>
#include <vector>

#include "storage_fixture.h"

namespace quire::storage_test {
namespace {

using PageMemory = StorageTest;

uint8_t place(int page) { return vm_state().flags[page] & kVmPlaceMask; }

// Fills a page with a pattern that names it, and checks it later.
void stamp_page(int page, int salt = 0) {
  uint8_t* p = vm_page(page);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < kVmPageSize; i += 512) p[i] = static_cast<uint8_t>(page * 7 + salt + i / 512);
}
bool page_has_stamp(int page, int salt = 0) {
  const uint8_t* p = vm_page_read(page);
  if (p == nullptr) return false;
  for (int i = 0; i < kVmPageSize; i += 512)
    if (p[i] != static_cast<uint8_t>(page * 7 + salt + i / 512)) return false;
  return true;
}

TEST_F(PageMemory, NoEmsFillsConventionalThenMakesTheSwapFile) {
  vm_init(config(64, 100, /*no_ems=*/true));   // 64 KB: exactly four pages, no spare block
  EXPECT_FALSE(vm_state().ems_usable);
  std::vector<int> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(vm_alloc_bottom());
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3}));
  for (int p : pages) {
    EXPECT_EQ(place(p), kVmConventional);
    stamp_page(p);
  }
  EXPECT_EQ(vm_state().conv_largest_seen, 64 * 64);
  EXPECT_FALSE(swap_file_exists());
  EXPECT_EQ(vm_state().swap_handle, 0);

  const int fifth = vm_alloc_top();
  EXPECT_EQ(fifth, kVmLastPage);
  EXPECT_TRUE(vm_state().conv_exhausted);
  EXPECT_EQ(vm_state().spare_segment, 0);
  EXPECT_TRUE(swap_file_exists());
  EXPECT_EQ(vm_state().buffer_count, 4);
  // Bottom pages converted from the most recent down; each keeps its memory as buffer k.
  for (int k = 1; k <= 4; ++k) {
    const int p = 4 - k;
    EXPECT_EQ(place(p), kVmSwap) << p;
    EXPECT_EQ(vm_state().location[p], k) << p;
    EXPECT_EQ(vm_state().buffers[k - 1].page, p);
  }
  EXPECT_EQ(place(fifth), kVmSwap);
  EXPECT_EQ(vm_state().location[fifth], 5);
  stamp_page(fifth);
  // Every page survives being pushed out and read back.
  for (int round = 0; round < 3; ++round)
    for (int p : {0, 1, 2, 3, fifth}) EXPECT_TRUE(page_has_stamp(p)) << p;
  EXPECT_GT(vm_state().swap_reads, 0u);
  EXPECT_EQ(std::filesystem::file_size(root() + "/QSC00001.TMP") % kVmPageSize, 0u);

  vm_exit();
  EXPECT_FALSE(swap_file_exists());
  EXPECT_EQ(conv_free_paragraphs(), conv_total_paragraphs());
}

TEST_F(PageMemory, BottomPagesComeCleared) {
  vm_init(config(64, 0));
  const int p = vm_alloc_bottom();
  std::memset(vm_page(p), 0xAB, kVmPageSize);
  vm_release(p);   // not reused by the bottom allocator
  const int q = vm_alloc_bottom();
  EXPECT_NE(q, p);
  const uint8_t* m = vm_page_read(q);
  for (int i = 0; i < kVmPageUsable; ++i) ASSERT_EQ(m[i], 0) << i;
}

TEST_F(PageMemory, FewerThanFourBuffersIsMessage370) {
  vm_init(config(48, 0));   // three pages
  for (int i = 0; i < 3; ++i) vm_alloc_bottom();
  EXPECT_FATAL(kErrConventionalMemory, vm_alloc_bottom());
  EXPECT_EQ(message_being_built(), "Not enough conventional memory for virtual buffers");
}

TEST_F(PageMemory, SpareBlockIsTakenOnceAndNeverConverted) {
  vm_init(config(70, 0));   // four pages and 6 KB left over
  for (int i = 0; i < 4; ++i) vm_alloc_bottom();
  EXPECT_EQ(vm_alloc_spare(), -1);   // not known before DOS refuses a page
  // The fifth page fails in DOS: the leftover becomes the spare block, the page goes to swap.
  const int swapped = vm_alloc_top();
  EXPECT_EQ(vm_state().spare_paragraphs, 6 * 64);
  EXPECT_EQ(place(swapped), kVmSwap);
  const int spare = vm_alloc_spare();
  EXPECT_EQ(spare, swapped - 1);
  EXPECT_EQ(place(spare), kVmConventional);
  EXPECT_EQ(vm_alloc_spare(), -1);
  vm_release(spare);   // refused: the block is smaller than a page
  EXPECT_EQ(vm_state().free_count, 0);
}

TEST_F(PageMemory, FreeStackHoldsTenPages) {
  vm_init(config(448, 0));
  std::vector<int> pages;
  for (int i = 0; i < 11; ++i) pages.push_back(vm_alloc_top());
  for (int p : pages) vm_release(p);
  EXPECT_EQ(vm_peek_next_top(), pages[9]);
  vm_release(pages[0]);   // a second release of a waiting page is ignored
  EXPECT_EQ(vm_state().free_count, 10);
  // Reused last released first; the eleventh released page is not reused.
  for (int i = 9; i >= 0; --i) EXPECT_EQ(vm_alloc_top(), pages[static_cast<size_t>(i)]);
  const int fresh = vm_alloc_top();
  EXPECT_NE(fresh, pages[10]);
  EXPECT_EQ(fresh, pages[10] - 1);
}

TEST_F(PageMemory, ReusedPageKeepsPlaceAndContents) {
  vm_init(config(448, 0));
  const int p = vm_alloc_top();
  stamp_page(p, 3);
  vm_release(p);
  EXPECT_EQ(vm_alloc_top(), p);
  EXPECT_TRUE(page_has_stamp(p, 3));
}

TEST_F(PageMemory, PageTableFullIsError6) {
  vm_init(config(0, 2600));   // untouched EMS pages cost no memory
  for (int i = 0; i < kVmPageCount; ++i) ASSERT_EQ(vm_alloc_top(), kVmLastPage - i);
  EXPECT_FATAL(kErrNoPages, vm_alloc_top());
}

TEST_F(PageMemory, TopPagesPreferEmsBottomPagesConventional) {
  vm_init(config(64, 100));
  EXPECT_TRUE(vm_state().ems_usable);
  const int top = vm_alloc_top();
  const int bottom = vm_alloc_bottom();
  EXPECT_EQ(place(top), kVmEms);
  EXPECT_EQ(vm_state().location[top], 1);
  EXPECT_EQ(place(bottom), kVmConventional);
  for (int i = 0; i < 3; ++i) vm_alloc_bottom();
  EXPECT_EQ(place(vm_alloc_bottom()), kVmEms);   // conventional memory used up
  EXPECT_FALSE(swap_file_exists());
}

TEST_F(PageMemory, EmsIsAskedForInHalves) {
  vm_init(config(0, 100));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(place(vm_alloc_top()), kVmEms) << i;
  std::vector<int> sizes;
  for (const VmEmsHandle& h : vm_state().ems_handles) sizes.push_back(h.pages);
  // 100 → 50, 25, 12, 6 (13 left, above 8), 7 (7 left, not above 8).
  EXPECT_EQ(sizes, (std::vector<int>{50, 25, 12, 6, 7}));
  EXPECT_EQ(emm_open_handles(), 5);
  vm_exit();
  EXPECT_EQ(emm_open_handles(), 0);
}

TEST_F(PageMemory, EmsShortfallTakesWhatIsLeftAndCloses) {
  vm_init(config(64, 100));
  int other = 0;
  ASSERT_EQ(emm_allocate(80, &other), kEmmOk);   // another program takes most pages
  const int first = vm_alloc_top();              // wants 50, gets the 20 left
  EXPECT_EQ(place(first), kVmEms);
  ASSERT_EQ(vm_state().ems_handles.size(), 1u);
  EXPECT_EQ(vm_state().ems_handles[0].pages, 20);
  EXPECT_EQ(vm_state().ems_limit, 20);
  for (int i = 1; i < 20; ++i) EXPECT_EQ(place(vm_alloc_top()), kVmEms);
  EXPECT_EQ(place(vm_alloc_top()), kVmConventional);
}

TEST_F(PageMemory, EmsDetectionNeedsDriverVersionAndNoNoems) {
  struct Case {
    int pages, version;
    bool no_ems, usable;
  };
  for (const Case& c : {Case{100, 0x40, false, true}, Case{100, 0x30, false, true},
                        Case{100, 0x32, true, false}, Case{100, 0x25, false, false},
                        Case{0, 0x40, false, false}}) {
    vm_reset();
    VmConfig cfg = config(64, c.pages, c.no_ems);
    cfg.ems_version = c.version;
    vm_init(cfg);
    EXPECT_EQ(vm_state().ems_usable, c.usable) << c.pages << " " << c.version;
  }
}

TEST_F(PageMemory, EmsRoundRobinMapsOnceAndSparesTheCurrentCell) {
  vm_init(config(0, 100));
  std::vector<int> pages;
  for (int i = 0; i < 5; ++i) {
    pages.push_back(vm_alloc_top());
    stamp_page(pages.back());
  }
  const uint32_t maps = vm_state().ems_maps;
  vm_page(pages[4]);
  vm_page(pages[4]);
  EXPECT_EQ(vm_state().ems_maps, maps);   // already mapped: no map call
  // pages 0..3 went to physical 0..3, page 4 then replaced page 0 at physical 0.
  EXPECT_EQ(vm_state().ems_mapped[0], pages[4]);
  // The current cell lies in physical page 1 (page 1): the round robin passes over it.
  vm_set_current_cell(vm_page(pages[1]) + 24);
  const uint32_t before = vm_state().ems_maps;
  vm_page(pages[0]);   // pointer at 1: skips it, takes physical 2
  EXPECT_EQ(vm_state().ems_maps, before + 1);
  EXPECT_EQ(vm_state().ems_mapped[1], pages[1]);
  EXPECT_EQ(vm_state().ems_mapped[2], pages[0]);
  for (int round = 0; round < 4; ++round)
    for (int p : pages) {
      EXPECT_TRUE(page_has_stamp(p)) << p;
      EXPECT_EQ(vm_state().ems_mapped[1], pages[1]);
    }
}

TEST_F(PageMemory, EmsAllLockedIsError2AndMapFailureError4) {
  vm_init(config(0, 100));
  std::vector<int> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(vm_alloc_top());
  for (int i = 0; i < 4; ++i) {
    vm_page(pages[static_cast<size_t>(i)]);
    vm_lock(pages[static_cast<size_t>(i)]);
  }
  EXPECT_FATAL(kErrEmsBuffersLocked, vm_page(pages[4]));
  EXPECT_EQ(message_being_built(), "All EMS buffers are locked");

  vm_reset();
  set_exit_hook(throw_on_exit);
  vm_init(config(0, 100));
  const int p = vm_alloc_top();
  emm_fail_maps(1);
  EXPECT_FATAL(kErrEmm, vm_page(p));
}

// Four buffers over pages 0..3 converted, then `extra` pages in the swap file.
std::vector<int> make_swap_setup(int extra) {
  std::vector<int> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(vm_alloc_bottom());
  for (int i = 0; i < extra; ++i) pages.push_back(vm_alloc_bottom());
  for (int p : pages) stamp_page(p);
  return pages;
}

TEST_F(PageMemory, LeastRecentlyUsedBufferIsTheVictim) {
  vm_init(config(64, 0));
  const std::vector<int> pages = make_swap_setup(4);
  // Touch pages 4..7 in order, then 4 again: the next miss replaces page 5's buffer.
  for (int i : {4, 5, 6, 7, 4}) vm_page_read(pages[static_cast<size_t>(i)]);
  int holder5 = -1;
  for (int b = 0; b < vm_state().buffer_count; ++b)
    if (vm_state().buffers[b].page == pages[5]) holder5 = b;
  ASSERT_GE(holder5, 0);
  vm_page_read(pages[0]);
  EXPECT_EQ(vm_state().buffers[holder5].page, pages[0]);
}

TEST_F(PageMemory, LockedSwapPageIsNeverWrittenOrEvicted) {
  vm_init(config(64, 0));
  const std::vector<int> pages = make_swap_setup(6);
  const int locked = pages[7];
  stamp_page(locked, 1);
  vm_lock(locked);
  const uint32_t writes = vm_state().page_writes[static_cast<size_t>(locked)];
  for (int round = 0; round < 5; ++round)
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i] != locked) {
        stamp_page(pages[i], round);   // dirty every other page
        EXPECT_TRUE(page_has_stamp(pages[i], round));
      }
  EXPECT_EQ(vm_state().page_writes[static_cast<size_t>(locked)], writes);
  EXPECT_TRUE(page_has_stamp(locked, 1));
  vm_unlock_release(locked);
  EXPECT_FALSE(vm_locked(locked));
}

TEST_F(PageMemory, AllBuffersLockedIsMessage350) {
  vm_init(config(64, 0));
  const std::vector<int> pages = make_swap_setup(3);
  for (int i = 0; i < 3; ++i) {
    vm_page(pages[static_cast<size_t>(i)]);
    vm_lock(pages[static_cast<size_t>(i)]);
  }
  // The fourth buffer holds the current cell.
  vm_set_current_cell(vm_page(pages[3]) + 12);
  EXPECT_FATAL(kErrVmBuffersLocked, vm_page(pages[4]));
  EXPECT_EQ(message_being_built(), "All VM buffers are locked");
}

TEST_F(PageMemory, CleanPagesAreNotWrittenBack) {
  vm_init(config(64, 0));
  const std::vector<int> pages = make_swap_setup(8);
  for (int p : pages) vm_page_read(p);   // bring every page in once so all are on file
  const uint32_t writes = vm_state().swap_writes;
  for (int round = 0; round < 3; ++round)
    for (int p : pages) EXPECT_TRUE(page_has_stamp(p));
  EXPECT_EQ(vm_state().swap_writes, writes);
  // The read-only word turns vm_page into a read: still nothing written.
  vm_read_only_word() = 1;
  for (int p : pages) vm_page(p);
  EXPECT_EQ(vm_state().swap_writes, writes);
  vm_read_only_word() = 0;
  // A written page is written back when it is pushed out.
  stamp_page(pages[10], 2);
  for (int p : pages) vm_page_read(p);
  EXPECT_GT(vm_state().swap_writes, writes);
  EXPECT_TRUE(page_has_stamp(pages[10], 2));
}

TEST_F(PageMemory, UseClockWrapRenumbersTheStamps) {
  vm_init(config(64, 0));
  const std::vector<int> pages = make_swap_setup(2);
  vm_set_use_clock(65534);
  vm_page_read(pages[4]);                  // clock reaches 65535
  EXPECT_EQ(vm_state().use_clock, 65535);
  vm_page_read(pages[5]);                  // wraps: buffer n gets 0 … buffer 1 gets n − 1
  EXPECT_EQ(vm_state().use_clock, 3);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(vm_state().buffers[b].stamp, 3 - b);
  for (int p : pages) EXPECT_TRUE(page_has_stamp(p));
}

TEST_F(PageMemory, SwapFileThatCannotBeMadeIsOutOfMemory) {
  VmConfig cfg = config(64, 0);
  cfg.swap_file_name = "C:\\NO\\SUCH\\DIR\\QSC1.TMP";
  vm_init(cfg);
  static int hook_calls;
  hook_calls = 0;
  vm_set_out_of_memory_hook([] { ++hook_calls; });
  for (int i = 0; i < 4; ++i) vm_alloc_bottom();
  EXPECT_FATAL(kErrOutOfMemory, vm_alloc_bottom());
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(acknowledged(), "Out of memory. Press [Enter] and save your data");
  EXPECT_TRUE(vm_state().swap_failed || vm_state().swap_handle == 0);
}

TEST_F(PageMemory, ExitActionDeletesTheSwapFile) {
  vm_init(config(64, 10));
  for (int i = 0; i < 20; ++i) vm_alloc_bottom();
  EXPECT_TRUE(swap_file_exists());
  EXPECT_THROW(terminate(), Terminated);
  EXPECT_FALSE(swap_file_exists());
  EXPECT_EQ(emm_open_handles(), 0);
  EXPECT_EQ(conv_free_paragraphs(), conv_total_paragraphs());
}

TEST_F(PageMemory, UnallocatedPagesHaveNoAddress) {
  vm_init(config(64, 0));
  EXPECT_EQ(vm_page(5), nullptr);
  EXPECT_EQ(vm_page_read(-1), nullptr);
  EXPECT_EQ(vm_page(kVmPageCount), nullptr);
}

}  // namespace
}  // namespace quire::storage_test
