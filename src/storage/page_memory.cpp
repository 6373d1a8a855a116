// The page memory manager: allocation orders, EMS mapping, the swap file and its buffers.
#include "storage/page_memory.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/shutdown.h"
#include "storage/conventional.h"
#include "storage/ems.h"

namespace quire {
namespace {

// Gives numbered 16 KB pages a place in memory or on disk and turns page numbers into addresses. A
// request takes its number from the top or the bottom counter and tries expanded and conventional
// memory, in an order that depends on the end, before it falls back on the swap file. Later access
// runs through page_address, where mapping an EMS page or filling a swap buffer can evict another
// page and so end the use of an address given out earlier. The page table in g_vm and the table of
// direct addresses must change together, and a failure that leaves no page to give ends in
// vm_fatal.
constexpr int kOutOfMemoryMessage = 261;
constexpr int kProbeParagraphs = 0x7FFF;

VmState g_vm;
int g_exit_action_generation = -1;  // the generation of exit actions vm_exit was added to
// Tests: the page request that takes the out-of-memory path (0: none) and the requests so far.
struct PageRequestFault {
  long nth = 0;
  long requests = 0;
} g_page_fault;

// Goes with every replacement of g_vm: vm_page answers from this table without looking at the
// flags, so an old entry would still give out memory that has been freed.
void clear_direct() { std::memset(vm_detail::direct, 0, sizeof vm_detail::direct); }
VmOutOfMemoryHook g_oom_hook = nullptr;

bool valid_page(int page) { return page >= 0 && page <= kVmLastPage; }
// The place bits stay set when a page is released, so a page waiting on the free stack still
// counts as allocated and can be handed out again without being placed.
bool allocated(int page) { return valid_page(page) && (g_vm.flags[page] & kVmPlaceMask) != 0; }

// Used when a victim is chosen, so that the memory holding the current cell is passed over.
// Without a current cell nothing is held back.
bool holds_current_cell(const uint8_t* memory) {
  const uint8_t* c = g_vm.current_cell;
  return c != nullptr && memory != nullptr && c >= memory && c < memory + kVmPageSize;
}

// Only a value with no leading number, a negative one or one above 1000000 gives the fallback.
// Trailing text is ignored, so "448KB" counts as 448, and 0 is accepted.
int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (end == v || n < 0 || n > 1000000) return fallback;
  return static_cast<int>(n);
}

// ---- EMS -------------------------------------------------------------------------------

void detect_ems() {
  // Stays false unless every step below succeeds, so a driver that answers only some of the calls
  // is not used at all.
  g_vm.ems_usable = false;
  char name[8];
  emm_device_name(name);
  // The name is eight bytes without a terminating zero, hence the comparison by length.
  if (std::memcmp(name, "EMMXXXX0", 8) != 0) return;
  int version = 0;
  if (emm_version(&version) != kEmmOk || version < 0x30) return;
  if (emm_status() != kEmmOk) return;
  uint16_t frame = 0;
  if (emm_page_frame(&frame) != kEmmOk) return;
  int unallocated = 0;
  if (emm_page_counts(&unallocated, nullptr) != kEmmOk) return;
  g_vm.ems_usable = true;
  g_vm.ems_frame = frame;
  // The limit starts as everything the driver has free and drops to what was really obtained as
  // soon as a request falls short.
  g_vm.ems_limit = unallocated;
}

// Asks the EMM for more pages: half of what may still be taken when that is above 8.
void ems_ask_for_more() {
  // With no handle left to record a further block, the limit is lowered to what is allocated,
  // which makes take_ems refuse from its first test once those pages are handed out.
  if (static_cast<int>(g_vm.ems_handles.size()) >= kVmMaxEmsHandles) {
    g_vm.ems_limit = g_vm.ems_allocated;
    return;
  }
  // With 2048 pages free and none allocated the requests are 1024, 512, 256 and so on down to 8,
  // and the last 8 are taken whole. Doing it in steps leaves pages to others and keeps the number
  // of handles small.
  int want = g_vm.ems_limit - g_vm.ems_allocated;
  if (want > 8) want /= 2;
  if (want <= 0) want = 8;
  int handle = 0;
  int got = 0;
  const int status = emm_allocate(want, &handle);
  if (status == kEmmOk) {
    got = want;
  } else if (status == kEmmTotalTooFew || status == kEmmFreeTooFew) {
    // The driver has fewer pages than asked for, so the rest is taken in one block, if there is
    // any.
    int unallocated = 0;
    if (emm_page_counts(&unallocated, nullptr) == kEmmOk && unallocated > 0 &&
        emm_allocate(unallocated, &handle) == kEmmOk)
      got = unallocated;
  }
  if (got > 0) {
    g_vm.ems_handles.push_back({handle, got});
    g_vm.ems_allocated += got;
  }
  // A short result means the driver has no more to give; lowering the limit stops further
  // requests.
  if (got < want) g_vm.ems_limit = g_vm.ems_allocated;
}

// Hands out logical pages in the order the handles were allocated. Nothing is mapped here, so the
// page has no direct address until map_ems is first asked for it. On false the page table is
// unchanged and the caller tries the next place.
bool take_ems(int page) {
  if (!g_vm.ems_usable || g_vm.ems_handed >= g_vm.ems_limit) return false;
  if (g_vm.ems_handed == g_vm.ems_allocated) ems_ask_for_more();
  if (g_vm.ems_handed >= g_vm.ems_allocated) return false;
  g_vm.flags[page] = kVmEms;
  g_vm.location[page] = static_cast<uint16_t>(++g_vm.ems_handed);
  // Turns the running number into a handle and a page within it. With handles of 1024 and 512
  // pages, the 1025th page has number 1024 here; taking off the first handle's 1024 leaves page 0
  // of the second.
  int logical = g_vm.ems_handed - 1;
  for (std::size_t i = 0; i < g_vm.ems_handles.size(); ++i) {
    if (logical < g_vm.ems_handles[i].pages) {
      g_vm.ems_handle_of[page] = static_cast<uint8_t>(i);
      g_vm.ems_logical_of[page] = static_cast<uint16_t>(logical);
      break;
    }
    logical -= g_vm.ems_handles[i].pages;
  }
  return true;
}

// Shows the page in one of the four physical pages and records its address for the inline path. An
// evicted page needs no saving, since writes through the frame have already landed in its logical
// page.
uint8_t* map_ems(int page) {
  for (int p = 0; p < kEmsPhysicalPages; ++p)
    if (g_vm.ems_mapped[p] == page) return vm_detail::direct[page] = emm_physical_address(p);
  const std::size_t index = g_vm.ems_handle_of[page];
  if (index >= g_vm.ems_handles.size()) vm_fatal(kErrEmm);
  const int handle = g_vm.ems_handles[index].handle;
  const int logical = g_vm.ems_logical_of[page];
  int chosen = -1;
  for (int i = 0; i < kEmsPhysicalPages; ++i) {
    // The search starts behind the page mapped last and wraps: from 3 it tries 3, 0, 1, 2. Locked
    // pages and the one with the current cell are skipped, and if that rules out all four the run
    // ends.
    const int p = (g_vm.ems_next_physical + i) % kEmsPhysicalPages;
    const int held = g_vm.ems_mapped[p];
    if (held >= 0 && (g_vm.flags[held] & kVmLocked)) continue;
    if (held >= 0 && holds_current_cell(emm_physical_address(p))) continue;
    chosen = p;
    break;
  }
  if (chosen < 0) vm_fatal(kErrEmsBuffersLocked);
  g_vm.ems_next_physical = (chosen + 1) % kEmsPhysicalPages;
  const int evicted = g_vm.ems_mapped[chosen];
  // Must go before the new mapping is used, or vm_page would return this address for the old page
  // while it shows another one.
  if (evicted >= 0) vm_detail::direct[evicted] = nullptr;
  if (emm_map(chosen, logical, handle) != kEmmOk) vm_fatal(kErrEmm);
  ++g_vm.ems_maps;
  g_vm.ems_mapped[chosen] = page;
  uint8_t* address = emm_physical_address(chosen);
  vm_detail::direct[page] = address;
  return address;
}

// ---- Conventional memory ---------------------------------------------------------------

bool take_conventional(int page) {
  if (g_vm.conv_exhausted) return false;
  // Made once, before the first page is taken: a request too large to succeed is how the size of
  // the largest free block is learned.
  if (!g_vm.conv_probed) {
    g_vm.conv_probed = true;
    uint16_t seg = 0;
    int largest = 0;
    if (conv_allocate(kProbeParagraphs, &seg, &largest) == 0) {
      conv_free(seg);   // cannot happen with arenas below 7FFFh paragraphs
      largest = kProbeParagraphs;
    }
    g_vm.conv_largest_seen = largest;
  }
  uint16_t seg = 0;
  int largest = 0;
  if (conv_allocate(kVmPageParagraphs, &seg, &largest) == 0) {
    // Each block is listed here because vm_exit frees from this list, not from the page table,
    // whose entry is overwritten when the page becomes a swap buffer.
    g_vm.dos_blocks.push_back(seg);
    g_vm.flags[page] = kVmConventional;
    g_vm.location[page] = seg;
    vm_detail::direct[page] = conv_address(seg);
    return true;
  }
  // From here on conventional memory is not asked again. The largest block left, too small for a
  // page, is kept for vm_alloc_spare.
  g_vm.conv_exhausted = true;
  if (largest > 0 && g_vm.spare_segment == 0 && conv_allocate(largest, &seg, nullptr) == 0) {
    g_vm.dos_blocks.push_back(seg);
    g_vm.spare_segment = seg;
    g_vm.spare_paragraphs = largest;
  }
  return false;
}

// ---- Swap file -------------------------------------------------------------------------

// Appends `count` pages to the swap file; counts only those written.
void extend_swap_file(int count) {
  static const uint8_t kZeros[kVmPageSize] = {};
  int64_t pos = 0;
  if (dos_seek(g_vm.swap_handle, static_cast<int64_t>(g_vm.swap_file_pages) * kVmPageSize, 0, &pos) != kDosOk) {
    g_vm.swap_failed = true;
    return;
  }
  for (int i = 0; i < count; ++i) {
    uint32_t written = 0;
    // A short write counts as a failure as well. The page count then covers only complete pages,
    // so no slot is given out that the file does not hold.
    if (dos_write(g_vm.swap_handle, kZeros, kVmPageSize, &written) != kDosOk || written != kVmPageSize) {
      g_vm.swap_failed = true;
      return;
    }
    ++g_vm.swap_file_pages;
  }
}

// Slots start at 1, so a file of 6 pages offers slots 1 to 5.
int swap_slots() { return g_vm.swap_file_pages > 0 ? g_vm.swap_file_pages - 1 : 0; }

// The page's memory becomes a buffer that already holds that page, and the nth page converted gets
// slot n. It is not marked clean: its slot has only zeros, so its content must be written when it
// is evicted. The paragraph has to be read before location is overwritten with the slot, and a
// lock is kept.
void convert_to_buffer(int page) {
  VmSwapBuffer& b = g_vm.buffers[g_vm.buffer_count];
  b.paragraph = g_vm.location[page];
  b.memory = conv_address(b.paragraph);
  b.page = page;
  ++g_vm.buffer_count;
  b.stamp = static_cast<uint16_t>(g_vm.buffer_count);
  g_vm.flags[page] = static_cast<uint8_t>((g_vm.flags[page] & kVmLocked) | kVmSwap);
  g_vm.location[page] = static_cast<uint16_t>(g_vm.buffer_count);
  vm_detail::direct[page] = nullptr;   // now reached through its buffer
}

// Creates the swap file and turns up to 12 resident conventional pages into its buffers.
bool create_swap_file(int further_pages) {
  DosHandle handle = 0;
  if (g_vm.swap_name.empty() || dos_create_new(g_vm.swap_name, &handle) != kDosOk) {
    g_vm.swap_failed = true;
    return false;
  }
  g_vm.swap_handle = handle;
  // The spare page is left out because its block is shorter than the 16 KB a buffer must hold.
  auto convertible = [](int page) {
    return (g_vm.flags[page] & kVmPlaceMask) == kVmConventional && page != g_vm.spare_page;
  };
  // Both loops begin with the numbers handed out last, first from the top allocator, then from the
  // bottom one. The page being placed is already marked as swap and is not picked.
  for (int p = g_vm.top_next + 1; p <= kVmLastPage && g_vm.buffer_count < kVmMaxSwapBuffers; ++p)
    if (convertible(p)) convert_to_buffer(p);
  for (int p = g_vm.bottom_next - 1; p >= 0 && g_vm.buffer_count < kVmMaxSwapBuffers; --p)
    if (convertible(p)) convert_to_buffer(p);
  // The clock goes on from the highest stamp just given, and the slots of the converted pages
  // count as handed out.
  g_vm.use_clock = static_cast<uint16_t>(g_vm.buffer_count);
  g_vm.swap_handed = g_vm.buffer_count;
  if (g_vm.buffer_count < kVmMinSwapBuffers) vm_fatal(kErrConventionalMemory);
  // Page 0 is never a slot; then the converted pages' slots and the requested ones.
  extend_swap_file(1 + g_vm.buffer_count + further_pages);
  return true;
}

// Slots are given in rising order and not taken back. With 12 buffers the new file has 14 pages,
// so 13 slots, and the first page placed in it gets slot 13. When the file cannot grow, the second
// test ends the run.
int take_swap_slot() {
  if (g_vm.swap_handle == 0) {
    if (g_vm.swap_failed || !create_swap_file(1)) vm_fatal(kErrOutOfMemory);
  }
  if (g_vm.swap_handed >= swap_slots()) extend_swap_file(1);
  if (g_vm.swap_handed >= swap_slots()) vm_fatal(kErrOutOfMemory);
  return ++g_vm.swap_handed;
}

// The page gets a slot but no buffer; its first access reads the slot's zeros through bring_in.
void place_in_swap(int page) {
  vm_detail::direct[page] = nullptr;
  g_vm.flags[page] = kVmSwap;
  g_vm.location[page] = static_cast<uint16_t>(take_swap_slot());
}

bool write_slot(int slot, const uint8_t* memory) {
  int64_t pos = 0;
  uint32_t written = 0;
  return dos_seek(g_vm.swap_handle, static_cast<int64_t>(slot) * kVmPageSize, 0, &pos) == kDosOk &&
         dos_write(g_vm.swap_handle, memory, kVmPageSize, &written) == kDosOk && written == kVmPageSize;
}

bool read_slot(int slot, uint8_t* memory) {
  int64_t pos = 0;
  uint32_t got = 0;
  if (dos_seek(g_vm.swap_handle, static_cast<int64_t>(slot) * kVmPageSize, 0, &pos) != kDosOk) return false;
  if (dos_read(g_vm.swap_handle, memory, kVmPageSize, &got) != kDosOk) return false;
  // A read that stops at the end of the file leaves old bytes of the previous page behind, so the
  // rest is cleared.
  if (got < kVmPageSize) std::memset(memory + got, 0, kVmPageSize - got);
  return true;
}

// The lowest stamp marks the next victim. When the 16-bit clock is full the stamps are dealt out
// anew by buffer index: with 12 buffers the first gets 11, the last 0, and the next use gets 12.
void stamp_buffer(int index) {
  if (g_vm.use_clock < 65535) {
    g_vm.buffers[index].stamp = ++g_vm.use_clock;
    return;
  }
  const int n = g_vm.buffer_count;
  for (int i = 0; i < n; ++i) g_vm.buffers[i].stamp = static_cast<uint16_t>(n - 1 - i);
  g_vm.use_clock = static_cast<uint16_t>(n - 1);
}

// Finds the page in a buffer or evicts one to read it in. The returned address lasts only until
// the buffer is reused for another page.
uint8_t* bring_in(int page, bool read_only) {
  int index = -1;
  for (int i = 0; i < g_vm.buffer_count; ++i)
    if (g_vm.buffers[i].page == page) {
      index = i;
      break;
    }
  if (index < 0) {
    for (int i = 0; i < g_vm.buffer_count; ++i) {
      const VmSwapBuffer& b = g_vm.buffers[i];
      // An empty buffer has no page whose lock could be tested, so it remains a candidate.
      if (b.page >= 0 && (g_vm.flags[b.page] & kVmLocked)) continue;
      if (holds_current_cell(b.memory)) continue;
      if (index < 0 || b.stamp < g_vm.buffers[index].stamp) index = i;
    }
    if (index < 0) vm_fatal(kErrVmBuffersLocked);
    VmSwapBuffer& victim = g_vm.buffers[index];
    // A clean victim equals its slot and is dropped without a write.
    if (victim.page >= 0 && !(g_vm.flags[victim.page] & kVmClean)) {
      // A page that cannot be written back would be lost: treat it as running out of memory.
      if (!write_slot(g_vm.location[victim.page], victim.memory)) vm_fatal(kErrOutOfMemory);
      ++g_vm.swap_writes;
      ++g_vm.page_writes[static_cast<size_t>(victim.page)];
    }
    // While its content is being replaced, the buffer belongs to no page.
    victim.page = -1;
    if (!read_slot(g_vm.location[page], victim.memory)) vm_fatal(kErrOutOfMemory);
    ++g_vm.swap_reads;
    victim.page = page;
    // Only a page just read in can become clean; a changed page already in a buffer stays changed
    // when it is merely read.
    if (read_only) g_vm.flags[page] |= kVmClean;
  }
  if (!read_only) g_vm.flags[page] &= static_cast<uint8_t>(~kVmClean);
  stamp_buffer(index);
  return g_vm.buffers[index].memory;
}

uint8_t* page_address(int page, bool read_only) {
  if (!allocated(page)) return nullptr;
  // With the word set, a swap page read in now is marked clean even for a caller of vm_page, so
  // changes made to it are not written back on eviction.
  if (g_vm.read_only_word != 0) read_only = true;
  const uint8_t f = g_vm.flags[page];
  if (f & kVmConventional) return conv_address(g_vm.location[page]);
  if (f & kVmEms) return map_ems(page);
  return bring_in(page, read_only);
}

// The two counters share one range, and the number where they meet can still be used. Pages reused
// from the free stack do not come through here and are not counted as requests.
void check_page_left() {
  if (g_vm.top_next < g_vm.bottom_next) vm_fatal(kErrNoPages);
  // A page the tests' fault denies is memory that is not there.
  if (++g_page_fault.requests == g_page_fault.nth) vm_fatal(kErrOutOfMemory);
}

}  // namespace

VmConfig vm_config_from_environment(const std::string& swap_file_name) {
  VmConfig c;
  c.conv_kb = env_int("QUIRE_CONV_KB", c.conv_kb);
  c.ems_pages = env_int("QUIRE_EMS_PAGES", c.ems_pages);
  c.no_ems = std::getenv("NOEMS") != nullptr;
  c.swap_file_name = swap_file_name;
  return c;
}

const VmState& vm_state() { return g_vm; }

void vm_init(const VmConfig& config) {
  // Has to happen while g_vm still knows the old swap file, handles and blocks; the next line
  // forgets them.
  if (g_vm.initialised) vm_exit();
  g_vm = VmState();
  clear_direct();
  g_vm.page_writes.assign(kVmPageCount, 0);
  g_vm.swap_name = config.swap_file_name;
  conv_install(config.conv_kb);
  emm_install(config.ems_pages, config.ems_version);
  if (!config.no_ems) detect_ems();
  g_vm.initialised = true;
  if (g_exit_action_generation != exit_actions_generation()) {
    g_exit_action_generation = exit_actions_generation();
    add_exit_action([] { vm_exit(); });
  }
}

int vm_alloc_top() {
  // A reused page keeps its place and its old content, so it is not cleared here.
  if (g_vm.free_count > 0) return g_vm.free_stack[--g_vm.free_count];
  check_page_left();
  const int page = g_vm.top_next--;
  // Top pages prefer expanded memory, while bottom pages prefer conventional memory.
  if (!take_ems(page) && !take_conventional(page)) place_in_swap(page);
  return page;
}

int vm_peek_next_top() { return g_vm.free_count > 0 ? g_vm.free_stack[g_vm.free_count - 1] : g_vm.top_next; }

int vm_alloc_bottom() {
  check_page_left();
  const int page = g_vm.bottom_next++;
  if (!take_conventional(page) && !take_ems(page)) place_in_swap(page);
  // Goes through vm_page because the page may be EMS or swap and needs an address first. The last
  // 4 of its 16384 bytes are not cleared.
  std::memset(vm_page(page), 0, kVmPageUsable);
  return page;
}

int vm_alloc_spare() {
  // Refusals come before check_page_left, so they use up no page number and are not counted.
  if (g_vm.spare_used || g_vm.spare_segment == 0 || g_vm.spare_paragraphs < kVmSparePageMinParagraphs) return -1;
  check_page_left();
  const int page = g_vm.top_next--;
  g_vm.spare_used = true;
  g_vm.spare_page = page;
  g_vm.flags[page] = kVmConventional;
  g_vm.location[page] = g_vm.spare_segment;
  vm_detail::direct[page] = conv_address(g_vm.spare_segment);
  return page;
}

// Puts the number on a stack of at most 10. When the stack is full the page simply stays
// allocated. A lock is not cleared here; vm_unlock_release does that first.
void vm_release(int page) {
  // The spare block is smaller than a page: handing it out again as a page would overrun it.
  if (!allocated(page) || page == g_vm.spare_page || g_vm.free_count >= kVmFreeStackSize) return;
  for (int i = 0; i < g_vm.free_count; ++i)
    if (g_vm.free_stack[i] == page) return;   // a second release would hand the page out twice
  g_vm.free_stack[g_vm.free_count++] = page;
}

namespace vm_detail {
uint8_t* direct[kVmPageCount] = {};
uint8_t* page_slow(int page, bool read_only) { return page_address(page, read_only); }
}  // namespace vm_detail

void vm_lock(int page) {
  if (allocated(page)) g_vm.flags[page] |= kVmLocked;
}
void vm_unlock(int page) {
  if (allocated(page)) g_vm.flags[page] &= static_cast<uint8_t>(~kVmLocked);
}
void vm_unlock_release(int page) {
  if (!allocated(page)) return;
  g_vm.flags[page] &= static_cast<uint8_t>(~(kVmLocked | kVmClean));
  vm_release(page);
}
bool vm_locked(int page) { return allocated(page) && (g_vm.flags[page] & kVmLocked) != 0; }

uint16_t& vm_read_only_word() { return g_vm.read_only_word; }

void vm_set_current_cell(const uint8_t* record) { g_vm.current_cell = record; }

// Undoes everything the pages obtained and leaves the empty starting state, so a second call finds
// nothing to free. The file is closed before it is deleted, and the write counts are carried over
// so they can still be read afterwards.
void vm_exit() {
  if (g_vm.swap_handle != 0) {
    dos_close(g_vm.swap_handle);   // start-up's shutdown may have closed it already
    g_vm.swap_handle = 0;
    dos_delete(g_vm.swap_name);
  }
  for (const VmEmsHandle& h : g_vm.ems_handles) emm_deallocate(h.handle);
  for (uint16_t seg : g_vm.dos_blocks) conv_free(seg);
  const std::vector<uint32_t> writes = g_vm.page_writes;
  g_vm = VmState();
  clear_direct();
  g_vm.page_writes = writes;
}

void vm_set_out_of_memory_hook(VmOutOfMemoryHook hook) { g_oom_hook = hook; }

void vm_fail_page_request(long nth) { g_page_fault = PageRequestFault{nth, 0}; }
long vm_page_requests() { return g_page_fault.requests; }

void vm_fatal(int code) {
  error_code() = code;
  if (code == kErrOutOfMemory) {
    // The run ends for lack of memory: a failure, also on standard error, where a run that
    // fails before any screen is up (or a headless one) tells it. It is the reason, whatever
    // step was going to be reported.
    set_exit_failure(kExitOsErr, "out of memory");
    // Runs before the report is shown, and error_code is already set by then.
    if (g_oom_hook) g_oom_hook();
    report_message(kOutOfMemoryMessage);
  } else {
    show_error(code);
  }
  terminate();
}

void vm_set_use_clock(uint16_t clock) { g_vm.use_clock = clock; }

void vm_reset() {
  if (g_vm.initialised) vm_exit();   // no swap file is left behind
  g_vm = VmState();
  clear_direct();
  g_vm.page_writes.assign(kVmPageCount, 0);
  // Makes the next vm_init register its exit action again.
  g_exit_action_generation = -1;
  g_oom_hook = nullptr;
  g_page_fault = PageRequestFault{};
  // The simulated memories are reset last, after vm_exit has given its blocks and handles back to
  // them.
  conv_reset();
  emm_reset();
}

}  // namespace quire
