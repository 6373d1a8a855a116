// Inline, chunk and data-page storage of cell texts.
#include "storage/cell_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

// Keeps the text of a 12-byte cell record in one of three places, chosen by the record's flags and
// the text's length: the record itself, linked slots of one chunk page, or packed data pages.
// record_set_text gives back the old slots, writes the new text and then fills in the record's
// length, offset and page, which record_get_text follows back. The slot count from chunk_count and
// the split in read_chunks have to agree, or texts come back damaged. g_text carries the chunk
// page chain and the current data page from call to call.
constexpr uint16_t kTextBit = 0x0400;
// Includes kTextBit, so a label also passes record_has_text.
constexpr uint16_t kLabelBits = 0x0600;
constexpr uint8_t kRunFlag = 0x02;
constexpr uint8_t kLongTextFlag = 0x08;
constexpr int kSlotBytes = 12;

CellTextState g_text;
std::vector<bool> g_is_chunk_page(kVmPageCount, false);

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
uint16_t flag_word(const uint8_t* r) { return get16(r); }

// A slot offset inside a chunk page of `slots` slots.
bool valid_slot(int offset, int slots) {
  // The page header fills the first 12 bytes, so slots are numbered from 1: with 1364 slots the
  // valid offsets run from 12 to 16368. Offset 0, the end mark of the free list, is rejected.
  return offset >= kSlotBytes && offset % kSlotBytes == 0 && offset / kSlotBytes <= slots;
}

bool is_chunk_page(int page) {
  return page > 0 && page < kVmPageCount && g_is_chunk_page[static_cast<size_t>(page)];
}

int make_chunk_page() {
  // The spare conventional block serves as the first chunk page only.
  int page = g_text.first_chunk_page == 0 ? vm_alloc_spare() : -1;
  int slots = kChunkPageSlots;
  // The header costs one slot: 100 paragraphs are 1600 bytes or 133 units of 12, which leaves 132
  // slots.
  if (page >= 0) slots = vm_state().spare_paragraphs * 16 / kSlotBytes - 1;
  else page = vm_alloc_top();
  uint8_t* p = vm_page(page);
  std::memset(p, 0, kSlotBytes);
  put16(p + 0, slots);
  put16(p + 2, 0);
  put16(p + 4, slots);
  put16(p + 10, kSlotBytes);
  // Threads all slots into the free list in ascending order and ends it with link 0.
  for (int i = 1; i <= slots; ++i) put16(p + i * kSlotBytes + 10, i < slots ? (i + 1) * kSlotBytes : 0);
  g_is_chunk_page[static_cast<size_t>(page)] = true;
  if (g_text.last_chunk_page != 0) put16(vm_page(g_text.last_chunk_page) + 2, page);
  else g_text.first_chunk_page = page;
  g_text.last_chunk_page = page;
  return page;
}

int free_slots(int page) { return get16(vm_page_read(page) + 0); }

// A chunk page with at least k free slots, searched from the last successful page.
int find_chunk_page(int k) {
  if (g_text.first_chunk_page != 0) {
    const int start = is_chunk_page(g_text.search_page) ? g_text.search_page : g_text.first_chunk_page;
    int page = start;
    for (int steps = 0; steps < kVmPageCount; ++steps) {
      if (free_slots(page) >= k) return page;
      int next = get16(vm_page_read(page) + 2);
      // The last page links to 0, so the search wraps to the first page and ends when it is back
      // at its start. The step limit also ends it if the links loop without passing the start.
      if (!is_chunk_page(next)) next = g_text.first_chunk_page;
      page = next;
      if (page == start) break;
    }
  }
  // May need two passes, because the spare block can hold fewer than k slots; the next page is a
  // top page with 1364. The longest run text needs (13602 - 5) / 10 + 1 = 1360, so k stays within
  // that.
  for (;;) {
    const int page = make_chunk_page();
    if (free_slots(page) >= k) return page;
  }
}

// Copies `length` bytes of text held in chunks starting at (page, offset).
void read_chunks(int page, int offset, int length, char* out, int capacity, int out_pos) {
  if (!is_chunk_page(page) || length <= 0) return;
  const uint8_t* p = vm_page_read(page);
  const int slots = get16(p + 4);
  int copied = 0;
  while (copied < length && valid_slot(offset, slots)) {
    const int rest = length - copied;
    // The last chunk carries no link and may use all 12 bytes: 12 remaining bytes are taken at
    // once, while 13 are split into 10 and 3.
    const int take = rest > kSlotBytes ? 10 : rest;
    for (int i = 0; i < take; ++i) {
      const int at = out_pos + copied + i;
      if (at < capacity) out[at] = static_cast<char>(p[offset + i]);
    }
    copied += take;
    if (copied < length) offset = get16(p + offset + 10);
  }
}

void set_text_inline(uint8_t* r, const char* text, int length, int at) {
  // Clears the rest of the record so that no old text, offset or page number stays behind. A run
  // passes 8 for `at`, which spares its row count at +6.
  std::memset(r + at, 0, static_cast<size_t>(12 - at));
  std::memcpy(r + at, text, static_cast<size_t>(length));
}

void store_long_text(uint8_t* r, const char* text, int length) {
  length = std::min(length, kVmPageUsable);
  const int old_length = get16(r + 4);
  int page = get16(r + 10);
  int offset = get16(r + 8);
  // The old place is reused only if the text fits the length recorded now, not the space first
  // taken. After 50 bytes shrink to 20, a text of 30 moves to a new position.
  if (page == 0 || length > old_length) {
    if (g_text.data_page == 0 || g_text.data_fill + length > kVmPageUsable) new_text_data_page();
    page = g_text.data_page;
    offset = g_text.data_fill;
    g_text.data_fill += length;
  }
  put16(r + 4, length);
  put16(r + 8, offset);
  put16(r + 10, page);
  if (length > 0) std::memcpy(vm_page(page) + offset, text, static_cast<size_t>(length));
}

}  // namespace

const CellTextState& cell_text_state() { return g_text; }

// Stored length 14 puts 12 bytes outside the record, one full last chunk; 15 puts 13 there and
// needs (15 - 5) / 10 + 1 = 2. One formula serves both kinds, because an ordinary record keeps two
// bytes itself and a run's stored length is two higher than its text.
int chunk_count(int stored_length) {
  if (stored_length <= 6) return 0;
  if (stored_length >= 14) return (stored_length - 5) / 10 + 1;
  return 1;
}

bool record_has_text(const uint8_t* r) { return (flag_word(r) & kTextBit) != 0; }
bool record_is_label(const uint8_t* r) { return (flag_word(r) & kLabelBits) == kLabelBits; }
bool record_is_run(const uint8_t* r) { return record_is_label(r) && (r[0] & kRunFlag) != 0; }
bool record_is_long_text(const uint8_t* r) { return record_is_label(r) && (r[0] & kLongTextFlag) != 0; }
int record_run_count(const uint8_t* r) { return record_is_run(r) ? std::max<int>(1, get16(r + 6)) : 1; }
// Must be asked before +8 and +10 are taken as offset and page, since in an inline record those
// bytes are text.
bool record_uses_chunks(const uint8_t* r) {
  return record_has_text(r) && !record_is_long_text(r) && get16(r + 4) > 6;
}

int record_get_text(const uint8_t* r, char* buffer, int capacity) {
  if (!record_has_text(r)) return 0;
  const int stored = get16(r + 4);
  auto put = [&](int at, uint8_t c) {
    if (at < capacity) buffer[at] = static_cast<char>(c);
  };
  if (record_is_long_text(r)) {
    const int page = get16(r + 10);
    const int offset = get16(r + 8);
    // Cuts the length at the usable end of the page, so a stored length that is too large cannot
    // read past it.
    const int length = std::clamp(stored, 0, std::max(0, kVmPageUsable - offset));
    const uint8_t* p = page > 0 ? vm_page_read(page) : nullptr;
    if (p == nullptr) return 0;
    for (int i = 0; i < length; ++i) put(i, p[offset + i]);
    return length;
  }
  if (record_is_run(r)) {
    const int length = std::max(0, stored - 2);
    if (stored <= 6) {
      for (int i = 0; i < length; ++i) put(i, r[8 + i]);
    } else {
      read_chunks(get16(r + 10), get16(r + 8), length, buffer, capacity, 0);
    }
    return length;
  }
  if (stored <= 6) {
    for (int i = 0; i < stored; ++i) put(i, r[6 + i]);
    return stored;
  }
  put(0, r[6]);
  put(1, r[7]);
  read_chunks(get16(r + 10), get16(r + 8), stored - 2, buffer, capacity, 2);
  return stored;
}

std::string record_text(const uint8_t* r) {
  char buffer[kVmPageUsable];
  const int length = record_get_text(r, buffer, static_cast<int>(sizeof buffer));
  // The returned length is the full one and may exceed the buffer, so it is limited here.
  return std::string(buffer, static_cast<size_t>(std::min<int>(length, sizeof buffer)));
}

void record_free_text(const uint8_t* r) {
  if (!record_uses_chunks(r)) return;
  const int page = get16(r + 10);
  const int first = get16(r + 8);
  const int k = chunk_count(get16(r + 4));
  if (!is_chunk_page(page)) return;
  uint8_t* p = vm_page(page);
  const int slots = get16(p + 4);
  int last = first;
  // Takes k - 1 links to reach the last slot. The count must come from the stored length, because
  // bytes 10–11 of the last slot may be text rather than an end mark.
  for (int i = 1; i < k && valid_slot(last, slots); ++i) last = get16(p + last + 10);
  if (!valid_slot(first, slots) || !valid_slot(last, slots)) internal_error("cell text", __LINE__);
  // Puts the whole chain in front of the free list. The old head has to be saved in the last slot
  // before the next line replaces it. The record keeps its old offsets, so it must be rewritten
  // before it is freed again.
  put16(p + last + 10, get16(p + 10));
  put16(p + 10, first);
  put16(p + 0, get16(p + 0) + k);
  g_text.search_page = page;
}

void record_set_text(uint8_t* r, const char* text, int length, int run_count) {
  length = std::clamp(length, 0, kMaxCellText);
  if (record_is_long_text(r)) {
    store_long_text(r, text, length);
    return;
  }
  // Has to come first, while the flags, length and offsets still describe the old text.
  record_free_text(r);
  const bool run = run_count >= 2 && record_is_label(r);   // only label records are runs
  if (run) r[0] |= kRunFlag;
  else if (record_is_label(r)) r[0] &= static_cast<uint8_t>(~kRunFlag);
  // A run of 5 bytes is stored as 7 and needs a chunk, while an ordinary text of 5 stays inline.
  const int stored = run ? length + 2 : length;
  put16(r + 4, stored);
  const int k = chunk_count(stored);
  if (k == 0) {
    if (run) {
      put16(r + 6, run_count);
      set_text_inline(r, text, length, 8);
    } else {
      set_text_inline(r, text, length, 6);
    }
    return;
  }
  const int page = find_chunk_page(k);
  uint8_t* p = vm_page(page);
  const int slots = get16(p + 4);
  const char* rest = text;
  int remaining = length;
  if (run) {
    put16(r + 6, run_count);
  } else {
    r[6] = static_cast<uint8_t>(text[0]);
    r[7] = static_cast<uint8_t>(text[1]);
    rest += 2;
    remaining -= 2;
  }
  const int first = get16(p + 10);
  int slot = first;
  for (int i = 0; i < k; ++i) {
    if (!valid_slot(slot, slots)) internal_error("cell text", __LINE__);
    // Read before the slot is filled, since text in the last chunk may overwrite the link.
    const int next_free = get16(p + slot + 10);
    if (i + 1 < k) {
      std::memcpy(p + slot, rest, 10);
      rest += 10;
      remaining -= 10;
      // The free-list link becomes the chain link unchanged: the slots are taken in free-list
      // order, so the next one is already named here.
      put16(p + slot + 10, next_free);
    } else {
      std::memset(p + slot, 0, kSlotBytes);
      std::memcpy(p + slot, rest, static_cast<size_t>(remaining));
      put16(p + 10, next_free);
    }
    slot = next_free;
  }
  put16(p + 0, get16(p + 0) - k);
  put16(r + 8, first);
  put16(r + 10, page);
  g_text.search_page = page;
}

void cell_text_init() {
  g_text = CellTextState();
  g_is_chunk_page.assign(kVmPageCount, false);
  new_text_data_page();
}

void cell_text_release_data_page() {
  if (g_text.data_page != 0) vm_release(g_text.data_page);
  g_text.data_page = 0;
  g_text.data_fill = 0;
}

void text_data_fill(int* page, int* offset) {
  if (page) *page = g_text.data_page;
  if (offset) *offset = g_text.data_fill;
}

// The clamp keeps the offset within the page, as the room check in store_long_text expects.
void set_text_data_fill(int page, int offset) {
  g_text.data_page = page;
  g_text.data_fill = std::clamp(offset, 0, kVmPageUsable);
}

// The former page stays allocated, because records stored there still refer to it by number.
int new_text_data_page() {
  g_text.data_page = vm_alloc_top();
  g_text.data_fill = 0;
  return g_text.data_page;
}

int chunk_free_slots() {
  int n = 0;
  for (int page = g_text.first_chunk_page, steps = 0; is_chunk_page(page) && steps < kVmPageCount; ++steps) {
    const uint8_t* p = vm_page_read(page);
    n += get16(p);
    page = get16(p + 2);
  }
  return n;
}

int chunk_page_count() {
  int n = 0;
  for (int page = g_text.first_chunk_page, steps = 0; is_chunk_page(page) && steps < kVmPageCount; ++steps) {
    ++n;
    page = get16(vm_page_read(page) + 2);
  }
  return n;
}

// Unlike cell_text_init, takes no data page; the next long text that needs a new position fetches
// one.
void cell_text_reset() {
  g_text = CellTextState();
  g_is_chunk_page.assign(kVmPageCount, false);
}

}  // namespace quire
