// The simulated expanded-memory manager behind the page memory manager.
#include "storage/ems.h"

#include <cstring>
#include <memory>
#include <vector>

namespace quire {
namespace {

// Simulates a manager that lends out 16 KB logical pages by handle and shows them through a few
// physical pages. emm_install sets the page budget, emm_allocate draws on it, emm_map points a
// physical page at a logical page's memory, and emm_physical_address returns what is shown there.
// Mapping moves pointers and copies no bytes, so a page keeps its contents while unmapped. The
// calls share g_emm, and those that return a status fail until a manager is installed.
constexpr int kEmsPageBytes = 16384;
constexpr int kEmmMaxHandles = 255;

struct EmmHandle {
  bool open = false;
  std::vector<std::unique_ptr<uint8_t[]>> pages;  // each made zeroed at its first map
};

struct EmmState {
  bool installed = false;
  int version = 0x40;
  int total = 0;                              // logical pages of the system
  int unallocated = 0;
  std::vector<EmmHandle> handles;             // index = handle number
  uint8_t* shown[kEmsPhysicalPages] = {};     // memory each physical page shows
  std::unique_ptr<uint8_t[]> frame;           // the frame's own memory while unmapped
  int failing_maps = 0;
};
EmmState g_emm;

// Made on first use and then kept, so bytes written to an unmapped physical page are still there
// after a later map and unmap.
uint8_t* frame_page(int physical) {
  if (!g_emm.frame) g_emm.frame = std::make_unique<uint8_t[]>(kEmsPageBytes * kEmsPhysicalPages);
  return g_emm.frame.get() + physical * kEmsPageBytes;
}

}  // namespace

void emm_install(int pages, int version) {
  g_emm = EmmState();
  g_emm.installed = pages > 0;
  g_emm.version = version;
  g_emm.total = pages > 0 ? pages : 0;
  g_emm.unallocated = g_emm.total;
}

void emm_device_name(char out[8]) {
  static const char kName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  if (g_emm.installed) std::memcpy(out, kName, 8);
  else std::memset(out, 0, 8);
}

int emm_status() { return g_emm.installed ? kEmmOk : kEmmBadFunction; }

int emm_page_frame(uint16_t* segment) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (segment) *segment = kEmsFrameSegment;
  return kEmmOk;
}

int emm_page_counts(int* unallocated, int* total) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (unallocated) *unallocated = g_emm.unallocated;
  if (total) *total = g_emm.total;
  return kEmmOk;
}

int emm_allocate(int pages, int* handle) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (pages <= 0) return kEmmZeroPages;
  // Tested before the free count, so a request that could never succeed gets a different code from
  // one that may succeed after a deallocation.
  if (pages > g_emm.total) return kEmmTotalTooFew;
  if (pages > g_emm.unallocated) return kEmmFreeTooFew;
  int h = -1;
  // Closed handles are reused, lowest number first, before the table grows.
  for (size_t i = 1; i < g_emm.handles.size(); ++i)
    if (!g_emm.handles[i].open) { h = static_cast<int>(i); break; }
  if (h < 0) {
    if (g_emm.handles.empty()) g_emm.handles.resize(1);   // handle 0 belongs to the system
    // Slot 0 counts in the size, so a table of 256 entries means handles 1 to 255 are all open.
    if (static_cast<int>(g_emm.handles.size()) > kEmmMaxHandles) return kEmmNoHandles;
    // Growing the table may move the entries, but page memory is held by pointer, so the addresses
    // in `shown` stay valid.
    g_emm.handles.emplace_back();
    h = static_cast<int>(g_emm.handles.size()) - 1;
  }
  EmmHandle& e = g_emm.handles[static_cast<size_t>(h)];
  e.open = true;
  e.pages.clear();
  e.pages.resize(static_cast<size_t>(pages));
  g_emm.unallocated -= pages;
  if (handle) *handle = h;
  return kEmmOk;
}

int emm_map(int physical, int logical, int handle) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (physical < 0 || physical >= kEmsPhysicalPages) return kEmmBadPhysical;
  if (handle <= 0 || handle >= static_cast<int>(g_emm.handles.size()) || !g_emm.handles[static_cast<size_t>(handle)].open)
    return kEmmBadHandle;
  // Only calls with a good physical page and an open handle use up a forced failure, and unmapping
  // calls count too.
  if (g_emm.failing_maps > 0) {
    --g_emm.failing_maps;
    return kEmmBadLogical;
  }
  EmmHandle& e = g_emm.handles[static_cast<size_t>(handle)];
  // Logical page -1 unmaps: the physical page shows the frame's own memory again.
  if (logical == -1) {
    g_emm.shown[physical] = nullptr;
    return kEmmOk;
  }
  if (logical < 0 || logical >= static_cast<int>(e.pages.size())) return kEmmBadLogical;
  auto& mem = e.pages[static_cast<size_t>(logical)];
  if (!mem) mem = std::make_unique<uint8_t[]>(kEmsPageBytes);   // value-initialised: zeros
  // One logical page may be shown at several physical pages, which then share the same bytes.
  g_emm.shown[physical] = mem.get();
  return kEmmOk;
}

int emm_deallocate(int handle) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (handle <= 0 || handle >= static_cast<int>(g_emm.handles.size()) || !g_emm.handles[static_cast<size_t>(handle)].open)
    return kEmmBadHandle;
  EmmHandle& e = g_emm.handles[static_cast<size_t>(handle)];
  // Physical pages that show this handle's memory are unmapped before it is freed; otherwise
  // emm_physical_address would return a dangling pointer.
  for (auto& p : e.pages)
    for (auto*& shown : g_emm.shown)
      if (p && shown == p.get()) shown = nullptr;
  g_emm.unallocated += static_cast<int>(e.pages.size());
  e.pages.clear();
  e.open = false;
  return kEmmOk;
}

int emm_version(int* version) {
  if (!g_emm.installed) return kEmmBadFunction;
  if (version) *version = g_emm.version;
  return kEmmOk;
}

// Works without an installed manager too, giving the frame's own memory. After a new map of the
// same physical page the address must be fetched again.
uint8_t* emm_physical_address(int physical) {
  if (physical < 0 || physical >= kEmsPhysicalPages) return nullptr;
  return g_emm.shown[physical] ? g_emm.shown[physical] : frame_page(physical);
}

int emm_open_handles() {
  int n = 0;
  for (const EmmHandle& h : g_emm.handles) n += h.open ? 1 : 0;
  return n;
}

void emm_fail_maps(int count) { g_emm.failing_maps = count; }

void emm_reset() { g_emm = EmmState(); }

}  // namespace quire
