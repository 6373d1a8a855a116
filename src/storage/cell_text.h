// Text storage of cell records: inline texts of up to 6 bytes, chains of 12-byte chunks in
// chunk pages, and long label texts in sequentially filled data pages. These functions work
// on a copy of a record's 12 bytes; the caller writes the copy back to the cell area.
//
// Value field of a text record (offsets within the 12-byte record):
//   +4  16 bits  stored length L (run records: text length + 2)
//   +6  16 bits  run records: rows the run covers; others: first two text bytes / inline text
//   +8  16 bits  chunk or data-page offset; run records with inline text: text
//   +10 16 bits  chunk or data page number
// Chunks for L > 6: (L − 5) / 10 + 1 when L ≥ 14, else 1. Every chunk but the last holds 10
// text bytes and, in bytes 10–11, the offset of the next chunk in the same page; the last
// holds up to 12 text bytes. Ordinary records keep their first two bytes at +6 and the rest
// in chunks; run records keep the whole text in chunks (inline from +8 up to 4 bytes).
//
// Chunk page (top allocator pages, chained):
//   +0  16 bits  free slots
//   +2  16 bits  next chunk page, 0 at the end of the chain
//   +4  16 bits  slots when the page was made (1364; spare block: paragraphs × 16 / 12 − 1)
//   +10 16 bits  offset of the first free slot (0 = none)
//   +12 …        slots of 12 bytes; a free slot's bytes 10–11 link to the next free slot
//
// Data page: texts packed from offset 0; a text that would pass 16380 starts a new page.
// Space in data pages is never reused.
//
// Global state (owned here, reset with cell_text_reset): the first and last chunk page of
// the chain, the page where the last chunk search succeeded, the current data page and its
// fill offset, and the set of pages that are chunk pages.
#pragma once
#include <cstdint>
#include <string>

namespace quire {

constexpr int kChunkPageSlots = 1364;
constexpr int kMaxCellText = 13600;     // longest text stored (keeps the chunks in one page)

struct CellTextState {
  int first_chunk_page = 0;   // 0 = no chunk page yet
  int last_chunk_page = 0;
  int search_page = 0;        // where the next chunk search starts
  int data_page = 0;          // current data page for long label texts, 0 = none
  int data_fill = 0;          // its fill offset
};
const CellTextState& cell_text_state();

// Chunks that a stored length needs (0 for inline texts).
int chunk_count(int stored_length);

// True for a record whose value field is laid out as text (bit 10 of the flag word).
bool record_has_text(const uint8_t* record);
bool record_is_label(const uint8_t* record);
bool record_is_run(const uint8_t* record);
bool record_is_long_text(const uint8_t* record);
int record_run_count(const uint8_t* record);          // rows a run covers (1 for others)
bool record_uses_chunks(const uint8_t* record);

// Copies the record's text into buffer (at most capacity bytes); returns its full length.
int record_get_text(const uint8_t* record, char* buffer, int capacity);
std::string record_text(const uint8_t* record);
// Stores a text for the record; run_count ≥ 2 makes it a run record of that many rows,
// 0 or 1 an ordinary record. Old chunks are returned first.
void record_set_text(uint8_t* record, const char* text, int length, int run_count);
// Returns the record's chunks to their page (nothing for inline or data-page texts).
void record_free_text(const uint8_t* record);

// Sets up the first data page (start-up of the cell store).
void cell_text_init();
// The out-of-memory report gives the data page back so that one page is free.
void cell_text_release_data_page();
// The long-text fill position (shared with the formula chain's code pages).
void text_data_fill(int* page, int* offset);
void set_text_data_fill(int page, int offset);
int new_text_data_page();     // takes a top page, makes it current with fill offset 0
// Free slots over the whole chain (tests).
int chunk_free_slots();
int chunk_page_count();

void cell_text_reset();

}  // namespace quire
