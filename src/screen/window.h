// Pop-up windows: rectangles drawn over the text screen whose underlying screen area is saved
// when they are shown and written back when they are hidden, so nothing beneath has to be
// redrawn. Menus, dialogs, help, message boxes and prompts are built from them.
//
// A window occupies columns left .. left + width - 1 and rows top .. top + height - 1 of the
// screen (0-based); with a shadow the width field is one more than requested and the box
// itself keeps the requested width. The shadow is drawn by changing attributes only: a strip
// two columns wide right of the box (rows top + 1 .. top + height) and one row under it
// (columns left + 1 .. left + width - 1). The saved area covers height + 1 rows of
// width + 1 cells, which includes both strips.
//
// Global state (owned here, reset with window_reset):
//   the WindowTable of 16 slots and its count of slots in use, the save heap (the bytes its
//   buffers use and its limit), and the order in which the slots were last shown.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "screen/box_drawing.h"

namespace quire {

constexpr int kWindowSlots = 16;          // slots 1 .. 16; 0 means no window
constexpr uint8_t kNoShadow = 255;        // shadow_attr: no shadow
constexpr uint8_t kNoFrame = 255;         // frame_attr: no frame
constexpr uint8_t kShadowNoRightStrip = 0x80;  // shadow_attr bit: no right-hand strip
constexpr int kMessageBoxRow = 10;        // message boxes: top row of the window
constexpr int kMessageBoxMaxText = 72;

enum WindowState : uint8_t {
  kWindowFree = 0,
  kWindowShown = 1,
  kWindowCreated = 2,   // created but not shown
};

struct WindowSlot {
  uint8_t left = 0;          // column of the left edge, 0-based
  uint8_t top = 0;           // row of the top edge, 0-based
  uint8_t height = 0;        // rows of the window
  uint8_t width = 0;         // columns; one more than requested with a shadow
  uint8_t fill_attr = 0;     // attribute of the interior
  uint8_t shadow_attr = kNoShadow;  // 255 none; bit 7 set: no right-hand strip
  uint8_t frame_attr = kNoFrame;    // 255 none
  uint8_t state = kWindowFree;
  uint16_t save_size = 0;    // bytes to save the area: (height + 1) × (width + 1) × 2
  std::unique_ptr<uint8_t[]> save_buffer;  // character and attribute bytes while shown
};

struct WindowTable {
  std::array<WindowSlot, kWindowSlots> slots;  // slot n is slots[n - 1]
  int in_use = 0;                              // slots not free
};

// Read-only view of the table (tests, the menu engine).
const WindowTable& window_table();
// The slot record, or nullptr for 0, numbers above 16 and negative numbers.
const WindowSlot* window_slot(int slot);
int window_count();

// Takes the first free slot, records the fields (width + 1 with a shadow), sets state 2 and
// returns the slot number; 0 when all 16 slots are in use, or when the size is below 1 or
// does not fit the 8-bit fields and the 16-bit save size.
int window_create(int left, int top, int width, uint8_t frame_attr, uint8_t shadow_attr,
                  uint8_t fill_attr, int height);
// Saves the screen area, clears the interior in fill_attr, draws shadow and frame, sets
// state 1. False (nothing changed) when the slot is not in state 2 or the save buffer
// cannot be had.
bool window_show(int slot);
// Create and show; 0 when either fails (a slot whose show failed is freed again).
int window_open(int left, int top, int width, uint8_t frame_attr, uint8_t shadow_attr,
                uint8_t fill_attr, int height);
// A shown window: writes the saved area back, frees the buffer, state 2.
void window_hide(int slot);
// Hides the window when shown and frees the slot; returns 0. Slot 0, numbers above 16 and
// free slots are ignored and returned unchanged.
int window_close(int slot);
// Frees the slot without restoring the screen (a shown window's saved area is dropped);
// returns 0, or the slot unchanged when it is ignored as by window_close.
int window_discard(int slot);

// Closes every window, the shown ones in reverse order of showing (shutdown).
void window_close_all();

// A window of height 3 and width text + 2 at row 10, left (80 - length) / 2, with the text
// (cut to 72 characters first) on row 11 in attr; returns its slot (0: none could be
// opened). It stays up until the caller closes it.
int message_box(std::string_view text, uint8_t attr, uint8_t shadow_attr, uint8_t frame_attr);

// The save heap: buffers are refused when they would take it past its limit (default
// 256 KiB, enough for 16 full-screen windows).
constexpr size_t kDefaultSaveHeapLimit = 256 * 1024;
size_t window_save_heap_used();
void window_set_save_heap_limit(size_t bytes);

// Frees every buffer and slot and restores the default heap limit.
void window_reset();

}  // namespace quire
