// Simulated expanded-memory manager (LIM EMS, interrupt 67h): a driver with a fixed number
// of 16 KB logical pages, handles, and a page frame of four physical pages. Mapping makes a
// physical page's address the memory of the logical page mapped there (the frame is a
// window onto the logical page, so writes through it land in that page).
//
// Global state (owned here, reset with emm_reset): whether a driver is installed, its
// version, total and unallocated page counts, the handles (page memories allocated on first
// map), what each physical page shows, and a test switch that makes maps fail.
#pragma once
#include <cstdint>

namespace quire {

constexpr int kEmsPhysicalPages = 4;
constexpr uint16_t kEmsFrameSegment = 0xD000;

// EMM status codes used here.
enum EmmStatus : int {
  kEmmOk = 0,
  kEmmBadHandle = 0x83,
  kEmmBadFunction = 0x84,
  kEmmNoHandles = 0x85,
  kEmmTotalTooFew = 0x87,    // fewer pages in the whole system than asked
  kEmmFreeTooFew = 0x88,     // fewer unallocated pages than asked
  kEmmZeroPages = 0x89,
  kEmmBadLogical = 0x8A,
  kEmmBadPhysical = 0x8B,
};

// Installs a driver with `pages` logical pages (0 = no driver) reporting `version` (BCD).
void emm_install(int pages, int version = 0x40);
// The 8 bytes at offset 10 of the driver's device header ("EMMXXXX0" when installed).
void emm_device_name(char out[8]);
int emm_status();                                           // 40h
int emm_page_frame(uint16_t* segment);                      // 41h
int emm_page_counts(int* unallocated, int* total);          // 42h
int emm_allocate(int pages, int* handle);                   // 43h
int emm_map(int physical, int logical, int handle);         // 44h (logical −1 unmaps)
int emm_deallocate(int handle);                             // 45h
int emm_version(int* version);                              // 46h
// Where physical page p (0 … 3) shows its memory: the mapped logical page, or the frame's
// own unmapped memory.
uint8_t* emm_physical_address(int physical);
int emm_open_handles();

// Tests: the next `count` maps fail with kEmmBadLogical.
void emm_fail_maps(int count);

void emm_reset();

}  // namespace quire
