// The page memory manager: 2561 numbered pages of 16 KB kept in conventional memory, in
// expanded memory (four physical pages mapped round robin) or in a swap file brought in
// through at most 12 buffers with least-recently-used replacement. Callers ask for a page by
// number and get an address valid until their next page request; the EMS physical page or
// swap buffer holding the cell store's current cell is never reused.
//
// Page table (two arrays indexed by page number 0 … 2560):
//   flags     8 bits   1 conventional, 2 EMS, 4 swap file (exactly one for an allocated
//                      page), 0x10 locked (never a victim), 0x20 clean (a swap page whose
//                      buffer copy is unchanged since it was read)
//   location 16 bits   conventional: paragraph address; EMS: logical page counted from 1
//                      across the handles in allocation order; swap: slot number
// Swap file: slot k at byte offset k × 16384; file page 0 is never used.
//
// Global state (owned here, reset with vm_reset): VmState below, one record with the page
// table, both allocation counters, the free-page stack, the read-only word, the EMS state,
// the conventional-memory state, the swap file and its buffers, and the address of the
// current cell that must stay put. Besides it, vm_detail::direct: for each page number the
// address at which the page can be reached without any work (a conventional page, or an
// EMS page mapped into a physical page now), nullptr for every other page; vm_page and
// vm_page_read answer from it inline and take the full path only for the other pages. The
// tests' page-request fault.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace quire {

constexpr int kVmPageSize = 16384;
constexpr int kVmPageUsable = 16380;      // the bottom allocator clears this much
constexpr int kVmLastPage = 2560;
constexpr int kVmPageCount = 2561;
constexpr int kVmPageParagraphs = 1024;
constexpr int kVmFreeStackSize = 10;
constexpr int kVmMaxSwapBuffers = 12;
constexpr int kVmMinSwapBuffers = 4;
constexpr int kVmMaxEmsHandles = 51;
constexpr int kVmSparePageMinParagraphs = 20;   // the spare block serves as a chunk page above 19

enum VmPageFlag : uint8_t {
  kVmConventional = 0x01,
  kVmEms = 0x02,
  kVmSwap = 0x04,
  kVmPlaceMask = 0x07,
  kVmLocked = 0x10,
  kVmClean = 0x20,
};

// Storage error codes that errors.h does not name (shown as message 349 + code).
enum StorageError : int {
  kErrNoPages = 6,            // 355: no page numbers left
  kErrNameRowMissing = 7,     // 356: a range-name row has no record
  kErrAttributesFull = 9,     // 358: attribute table full after compaction
  kErrBadAddress = 10,        // 359: bad cell address text
};

// Sizes of the simulated memories and the swap file's name (made by start-up).
struct VmConfig {
  int conv_kb = 448;             // conventional memory left to the pages (QUIRE_CONV_KB)
  int ems_pages = 2048;          // pages of the EMS driver, 0 = no driver (QUIRE_EMS_PAGES)
  bool no_ems = false;           // NOEMS present (any value, even empty)
  int ems_version = 0x40;        // version the simulated driver reports (BCD)
  std::string swap_file_name;    // DOS name; "" makes the swap file fail when needed
};
VmConfig vm_config_from_environment(const std::string& swap_file_name);

struct VmSwapBuffer {
  int page = -1;                 // page held, −1 none
  uint8_t* memory = nullptr;     // the converted conventional page
  uint16_t paragraph = 0;        // its paragraph address
  uint16_t stamp = 0;            // last-use stamp
};

struct VmEmsHandle {
  int handle = 0;                // EMM handle
  int pages = 0;                 // logical pages it holds
};

struct VmState {
  bool initialised = false;
  uint8_t flags[kVmPageCount] = {};          // page table: place and state bits
  uint16_t location[kVmPageCount] = {};      // page table: paragraph, EMS logical page or slot
  int top_next = kVmLastPage;                // next number of the top allocator
  int bottom_next = 0;                       // next number of the bottom allocator
  int free_stack[kVmFreeStackSize] = {};     // released pages, reused first by the top allocator
  int free_count = 0;
  uint16_t read_only_word = 0;               // any bit set: vm_page acts as vm_page_read
  const uint8_t* current_cell = nullptr;     // record address of the cell store's current cell

  // EMS
  bool ems_usable = false;                   // detected and not disabled
  uint16_t ems_frame = 0;                    // page frame segment
  int ems_mapped[4] = {-1, -1, -1, -1};      // page number shown by each physical page
  int ems_next_physical = 0;                 // round-robin pointer
  int ems_limit = 0;                         // EMS pages that may be taken in all
  int ems_allocated = 0;                     // pages allocated from the EMM
  int ems_handed = 0;                        // pages handed out to page numbers
  std::vector<VmEmsHandle> ems_handles;      // at most 51
  // For each EMS page, found when it was handed out, so that mapping takes constant time: the
  // handle (index into ems_handles) and the logical page within it.
  uint8_t ems_handle_of[kVmPageCount] = {};
  uint16_t ems_logical_of[kVmPageCount] = {};

  // Conventional memory
  std::vector<uint16_t> dos_blocks;          // every block obtained, freed at exit
  bool conv_probed = false;                  // the first (failing) 7FFFh request was made
  int conv_largest_seen = 0;                 // largest free block at that request, paragraphs
  bool conv_exhausted = false;
  uint16_t spare_segment = 0;                // the spare block, 0 = none
  int spare_paragraphs = 0;
  bool spare_used = false;
  int spare_page = -1;                       // page number given to the spare block

  // Swap file
  DosHandle swap_handle = 0;                 // 0 = not created
  std::string swap_name;
  int swap_file_pages = 0;                   // 16 KB pages the file holds (page 0 unused)
  int swap_handed = 0;                       // slots handed out (1 … swap_handed)
  bool swap_failed = false;
  VmSwapBuffer buffers[kVmMaxSwapBuffers];
  int buffer_count = 0;
  uint16_t use_clock = 0;

  // Counters for tests and the status screen.
  uint32_t swap_reads = 0;
  uint32_t swap_writes = 0;
  uint32_t ems_maps = 0;
  std::vector<uint32_t> page_writes;         // swap write-backs per page number
};

const VmState& vm_state();

// Clears all state, installs the simulated memories, detects EMS (unless disabled) and
// registers vm_exit as an exit action (once).
void vm_init(const VmConfig& config);
int vm_alloc_top();
int vm_alloc_bottom();                       // the page comes cleared
// The number the next vm_alloc_top will return (a page waiting on the free stack first).
int vm_peek_next_top();
// The spare conventional block as a page of the top allocator (−1 when there is none of at
// least 20 paragraphs, or it was taken). Its usable size is vm_state().spare_paragraphs × 16.
int vm_alloc_spare();
void vm_release(int page);
namespace vm_detail {
extern uint8_t* direct[kVmPageCount];
uint8_t* page_slow(int page, bool read_only);
}  // namespace vm_detail

// Address of the page for reading and writing (the page is no longer clean); nullptr for a
// page number that is not allocated.
inline uint8_t* vm_page(int page) {
  if (static_cast<unsigned>(page) < static_cast<unsigned>(kVmPageCount)) {
    if (uint8_t* p = vm_detail::direct[page]) return p;
  }
  return vm_detail::page_slow(page, false);
}
// Address of the page for reading only (a swap page read in now is marked clean).
inline const uint8_t* vm_page_read(int page) {
  if (static_cast<unsigned>(page) < static_cast<unsigned>(kVmPageCount)) {
    if (const uint8_t* p = vm_detail::direct[page]) return p;
  }
  return vm_detail::page_slow(page, true);
}
void vm_lock(int page);
void vm_unlock(int page);                    // clears the locked bit only
void vm_unlock_release(int page);
bool vm_locked(int page);
uint16_t& vm_read_only_word();
// The cell store tells where its current cell's record is (nullptr: none).
void vm_set_current_cell(const uint8_t* record);
// Closes and deletes the swap file, frees every EMS handle and every DOS block.
void vm_exit();

// The out-of-memory report first calls this (the cell store releases its data page).
using VmOutOfMemoryHook = void (*)();
void vm_set_out_of_memory_hook(VmOutOfMemoryHook hook);

// Sets error_code, shows the report (message 261 for out of memory, else 349 + code) and
// ends the program through terminate.
[[noreturn]] void vm_fatal(int code);
// Tests: the nth page request from now (vm_alloc_top, vm_alloc_bottom, vm_alloc_spare that
// finds a page number) takes the out-of-memory path, as if no memory were left for it (0:
// none); vm_page_requests counts them. Kept across vm_init, cleared by vm_reset.
void vm_fail_page_request(long nth);
long vm_page_requests();

void vm_set_use_clock(uint16_t clock);       // tests: the swap buffers' use clock
void vm_reset();

}  // namespace quire
