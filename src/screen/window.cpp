// The window table: create, show (save the area, draw), hide (restore), close and discard.
#include "screen/window.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/allocation.h"
#include "platform/text_screen.h"
#include "screen/mouse.h"
#include "screen/video.h"

namespace quire {
namespace {

// Keeps windows in numbered slots that go from free to created to shown, and back. Showing copies
// the cells under the window into a heap buffer before drawing over them; hiding writes them back
// and frees the buffer, and closing also frees the slot. A buffer holds whatever was on screen at
// that moment, so overlapping windows must be hidden in reverse order of showing. Slot numbers
// start at 1, and 0 reports failure when a window is created or opened.
struct WindowGlobals {
  WindowTable table;
  size_t heap_used = 0;                         // bytes held by save buffers
  size_t heap_limit = kDefaultSaveHeapLimit;    // buffers beyond this are refused
  std::array<unsigned, kWindowSlots> shown_at{};  // per slot: when it was last shown (0: not shown)
  unsigned show_clock = 0;                      // counts the shows
};
WindowGlobals g_windows;

// Gives nullptr outside 1 to kWindowSlots, so passing on the 0 of a failed create does nothing.
WindowSlot* slot_record(int slot) {
  if (slot < 1 || slot > kWindowSlots) return nullptr;
  return &g_windows.table.slots[static_cast<size_t>(slot - 1)];
}

bool has_shadow(const WindowSlot& w) { return w.shadow_attr != kNoShadow; }

// Width of the box without the shadow column.
int box_width(const WindowSlot& w) { return w.width - (has_shadow(w) ? 1 : 0); }

// One row and one column more than the stored size, to cover the shadow. A box 10 wide and 3 high
// with a shadow has stored width 11, so 4 rows of 12 cells are saved: 96 bytes.
int save_rows(const WindowSlot& w) { return w.height + 1; }
int save_columns(const WindowSlot& w) { return w.width + 1; }

// Must run before the slot is cleared, because save_size is what comes off heap_used.
void free_buffer(WindowSlot& w) {
  if (w.save_buffer) {
    g_windows.heap_used -= w.save_size;
    w.save_buffer.reset();
  }
}

bool allocate_buffer(WindowSlot& w) {
  // The min keeps the unsigned subtraction from wrapping when the limit was lowered below the
  // bytes in use: with 5000 used and a limit of 4000, the room left is 0.
  if (w.save_size > g_windows.heap_limit - std::min(g_windows.heap_used, g_windows.heap_limit))
    return false;
  {
    const AllocationFailureHandled handled_here;  // no buffer: the window is not shown
    w.save_buffer.reset(new (std::nothrow) uint8_t[w.save_size]);
  }
  if (!w.save_buffer) return false;
  g_windows.heap_used += w.save_size;
  return true;
}

// Copies the area into the buffer, row by row; cells off the screen are kept as zero.
void save_area(WindowSlot& w) {
  uint8_t* out = w.save_buffer.get();
  for (int r = 0; r < save_rows(w); ++r) {
    for (int c = 0; c < save_columns(w); ++c) {
      uint16_t cell = text_screen_get(w.top + r, w.left + c);
      *out++ = static_cast<uint8_t>(cell & 0xFF);
      *out++ = static_cast<uint8_t>(cell >> 8);
    }
  }
}

// Writes the buffer back in the same order, each row as runs of one attribute.
void restore_area(const WindowSlot& w) {
  const int rows = ui_screen_rows();
  const int columns = ui_screen_columns();
  const uint8_t* in = w.save_buffer.get();
  // The pointer steps over a whole saved row, even where the right part is off screen and not
  // written, so later rows stay aligned.
  for (int r = 0; r < save_rows(w); ++r, in += save_columns(w) * 2) {
    int row = w.top + r;
    if (row >= rows) break;
    int first = 0;
    int last = std::min(save_columns(w), columns - w.left);  // one past, on screen
    // Attributes 07 07 1F give two writes, one of two cells and one of a single cell. A window
    // wholly right of the screen makes last zero or negative, and nothing is written.
    while (first < last) {
      uint8_t attr = in[first * 2 + 1];
      int end = first + 1;
      while (end < last && in[end * 2 + 1] == attr) ++end;
      std::string chars;
      for (int c = first; c < end; ++c) chars.push_back(static_cast<char>(in[c * 2]));
      write_text(row + 1, w.left + first + 1, chars, attr);
      first = end;
    }
  }
}

void draw_shadow(const WindowSlot& w) {
  // Bit 7 is dropped from the drawing attribute, while the flag test below reads the unmasked
  // value.
  const uint8_t attr = w.shadow_attr & 0x7F;
  const int rows = ui_screen_rows();
  const int columns = ui_screen_columns();
  // Right-hand strip: the two columns right of the box.
  int strip = w.left + box_width(w);
  if (strip < columns && (w.shadow_attr & kShadowNoRightStrip) == 0) {
    int strip_width = strip == columns - 1 ? 1 : 2;
    // Starts one row below the box top and runs the full height, so it ends on the row of the
    // bottom strip.
    shade(strip, w.top + 1, w.height, strip_width, attr);
  }
  // Bottom strip: the row under the box, one column to the right.
  int bottom = w.top + w.height;
  if (bottom < rows) shade(w.left + 1, bottom, 1, w.width - 1, attr);
}

}  // namespace

const WindowTable& window_table() { return g_windows.table; }

const WindowSlot* window_slot(int slot) { return slot_record(slot); }

int window_count() { return g_windows.table.in_use; }

int window_create(int left, int top, int width, uint8_t frame_attr, uint8_t shadow_attr,
                  uint8_t fill_attr, int height) {
  const bool shadow = shadow_attr != kNoShadow;
  const int stored_width = width + (shadow ? 1 : 0);
  // The slot keeps these values in single bytes, so anything beyond 255 is refused here and not
  // cut.
  if (left < 0 || left > 255 || top < 0 || top > 255 || width < 1 || stored_width > 255 ||
      height < 1 || height > 255)
    return 0;
  const int save_size = (height + 1) * (stored_width + 1) * 2;
  // The size must fit 16 bits: 255 by 255 would need 256 * 256 * 2 = 131072 bytes and is refused.
  if (save_size > 0xFFFF) return 0;
  // Takes the lowest free slot. Nothing is saved or drawn until window_show.
  for (int slot = 1; slot <= kWindowSlots; ++slot) {
    WindowSlot& w = *slot_record(slot);
    if (w.state != kWindowFree) continue;
    w.left = static_cast<uint8_t>(left);
    w.top = static_cast<uint8_t>(top);
    w.width = static_cast<uint8_t>(stored_width);
    w.height = static_cast<uint8_t>(height);
    w.fill_attr = fill_attr;
    w.shadow_attr = shadow_attr;
    w.frame_attr = frame_attr;
    w.save_size = static_cast<uint16_t>(save_size);
    w.save_buffer.reset();
    w.state = kWindowCreated;
    ++g_windows.table.in_use;
    return slot;
  }
  return 0;
}

// Works only on a created, hidden window; one already shown gives false and keeps its saved area.
bool window_show(int slot) {
  WindowSlot* w = slot_record(slot);
  if (w == nullptr || w->state != kWindowCreated) return false;
  // Without this the inverted mouse cell could be saved with the area and come back as a stray
  // mark on hiding.
  hide_mouse_cursor();
  if (!allocate_buffer(*w)) {
    show_mouse_cursor();
    return false;
  }
  save_area(*w);
  // Interior: every row, the columns between the frame sides.
  int interior = w->width - 2;
  if (interior > 0) {
    for (int r = 0; r < w->height; ++r) {
      int row = w->top + r;
      if (row >= ui_screen_rows()) break;
      int column = w->left + 1;
      int count = std::min(interior, ui_screen_columns() - column);
      if (count > 0) fill_cells(row + 1, column + 1, count, ' ', w->fill_attr);
    }
  }
  if (has_shadow(*w)) draw_shadow(*w);
  // Comes after the fill, which also covers the top and bottom rows.
  if (w->frame_attr != kNoFrame) draw_frame(w->left, w->top, box_width(*w), w->frame_attr, w->height);
  w->state = kWindowShown;
  // Counting before storing makes the first stamp 1. Hiding leaves the stamp in place, so the
  // state must be tested before it is used.
  g_windows.shown_at[static_cast<size_t>(slot - 1)] = ++g_windows.show_clock;
  show_mouse_cursor();
  return true;
}

int window_open(int left, int top, int width, uint8_t frame_attr, uint8_t shadow_attr,
                uint8_t fill_attr, int height) {
  int slot = window_create(left, top, width, frame_attr, shadow_attr, fill_attr, height);
  if (slot == 0) return 0;
  // window_close gives 0 here, so a failed show frees the slot and reports failure in one step.
  if (!window_show(slot)) return window_close(slot);
  return slot;
}

void window_hide(int slot) {
  WindowSlot* w = slot_record(slot);
  if (w == nullptr || w->state != kWindowShown) return;
  hide_mouse_cursor();
  restore_area(*w);
  free_buffer(*w);
  w->state = kWindowCreated;
  show_mouse_cursor();
}

// Gives 0 once closed, or the number unchanged when there was nothing to close, so a caller can
// assign the result to its slot variable.
int window_close(int slot) {
  WindowSlot* w = slot_record(slot);
  if (w == nullptr || w->state == kWindowFree) return slot;
  window_hide(slot);
  free_buffer(*w);
  *w = WindowSlot{};
  --g_windows.table.in_use;
  return 0;
}

// Like window_close, but the saved area is thrown away and the window's cells stay on the screen.
int window_discard(int slot) {
  WindowSlot* w = slot_record(slot);
  if (w == nullptr || w->state == kWindowFree) return slot;
  free_buffer(*w);
  *w = WindowSlot{};
  --g_windows.table.in_use;
  return 0;
}

int message_box(std::string_view text, uint8_t attr, uint8_t shadow_attr, uint8_t frame_attr) {
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (text.size() > static_cast<size_t>(kMessageBoxMaxText)) text = text.substr(0, kMessageBoxMaxText);
  const int length = static_cast<int>(text.size());
  // A text of 20 characters gives left 30 and width 22: the box spans columns 30 to 51 and the
  // text starts at 31.
  const int left = (80 - length) / 2;
  int slot = window_open(left, kMessageBoxRow, length + 2, frame_attr, shadow_attr, attr, 3);
  if (slot != 0) put_text(left + 1, kMessageBoxRow + 1, attr, ' ', text, length);
  return slot;
}

size_t window_save_heap_used() { return g_windows.heap_used; }

// Buffers already held stay; a lower limit only affects later shows.
void window_set_save_heap_limit(size_t bytes) { g_windows.heap_limit = bytes; }

void window_close_all() {
  // The most recently shown first, so each restores the screen the one before it saw.
  for (;;) {
    int latest = 0;
    for (int slot = 1; slot <= kWindowSlots; ++slot) {
      const WindowSlot* w = slot_record(slot);
      if (w->state != kWindowShown) continue;
      if (latest == 0 || g_windows.shown_at[static_cast<size_t>(slot - 1)] > g_windows.shown_at[static_cast<size_t>(latest - 1)])
        latest = slot;
    }
    if (latest == 0) break;
    // Closing frees the slot, so each pass finds one shown window fewer and the loop ends.
    window_close(latest);
  }
  for (int slot = 1; slot <= kWindowSlots; ++slot) window_close(slot);  // created, never shown
}

// Forgets the windows without restoring the screen, so shown ones stay visible.
void window_reset() {
  for (WindowSlot& w : g_windows.table.slots) w = WindowSlot{};
  g_windows.table.in_use = 0;
  g_windows.heap_used = 0;
  g_windows.heap_limit = kDefaultSaveHeapLimit;
  g_windows.shown_at = {};
  g_windows.show_clock = 0;
}

}  // namespace quire
