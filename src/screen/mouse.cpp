// Mouse services: the driver's event handler, the event queue, the inverted-cell mouse
// cursor with its hide count and exclusion rectangle, and the arrow column.
#include "screen/mouse.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "core/keys.h"

namespace quire {
namespace {

struct MouseModule {
  MouseState state;
  MouseEvent current;              // the event behind the last key 800
  bool last_key_was_mouse = false;
  int repeat_delay = 80;           // ms between repeats of an arrow button; −1 = mouse off
  bool arrow_column = true;        // the panel shows the arrow column
  int dropped = 0;                 // events lost to a full queue
  bool reported = false;           // the driver has reported a position since set-up
};
MouseModule g_mouse;

constexpr int kMaskMove = 1, kMaskLeftPress = 2;
constexpr int kArrowFirstRow = 3;        // 0-based rows 3–7
constexpr int kArrowScreenColumn = 78;   // 0-based; screen column 79
constexpr uint8_t kArrowChars[5] = {17, 16, 30, 31, '?'};
constexpr KeyCode kArrowKeys[5] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyF1};

int char_height() {
  const int h = text_screen().char_height;
  return h > 0 ? h : 8;
}

int16_t to_i16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Raises busy for the time of a change the handler must not see half done.
struct Busy {
  Busy() { ++g_mouse.state.busy; }
  ~Busy() { --g_mouse.state.busy; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

// The attribute with its intensity bit cleared and its nibbles exchanged.
uint8_t inverted(uint8_t attr) {
  const uint8_t a = attr & ~0x08;
  return static_cast<uint8_t>(((a & 0x0F) << 4) | (a >> 4));
}

void set_attribute_at(int column, int row, uint8_t attr) {
  const uint8_t ch = text_screen_get(row, column) & 0xFF;
  text_screen_put(row, column, ch, attr);
}

// Puts the saved attribute back under the cursor cell.
void erase_cursor() {
  MouseState& m = g_mouse.state;
  if (!m.cursor_drawn) return;
  set_attribute_at(m.cursor_column, m.cursor_row, m.saved_attribute);
  m.cursor_drawn = 0;
}

// Inverts the cell at the current position and remembers what was there. Until the driver
// has reported where the pointer is, the set-up position (0, 0) is no place of the user's
// pointer, and an inverted cell there would only mark the panel's first character.
void draw_cursor() {
  MouseState& m = g_mouse.state;
  erase_cursor();
  if (!g_mouse.reported) return;
  m.saved_attribute = static_cast<uint8_t>(text_screen_get(m.row, m.column) >> 8);
  set_attribute_at(m.column, m.row, inverted(m.saved_attribute));
  m.cursor_column = m.column;
  m.cursor_row = m.row;
  m.cursor_drawn = 1;
}

bool inside_exclusion(int column, int row) {
  const MouseState& m = g_mouse.state;
  if (column < 0 || row < 0) return false;
  const auto c = static_cast<unsigned>(column), r = static_cast<unsigned>(row);
  return c >= m.exclusion[0] && c <= m.exclusion[1] && r >= m.exclusion[2] && r <= m.exclusion[3];
}

int next_slot(int index) { return (index + 1) % kMouseQueueSlots; }
int slot(int index) { return ((index % kMouseQueueSlots) + kMouseQueueSlots) % kMouseQueueSlots; }

}  // namespace

MouseState& mouse_state() { return g_mouse.state; }
MouseEvent& current_mouse_event() { return g_mouse.current; }
bool last_key_was_mouse() { return g_mouse.last_key_was_mouse; }
void set_last_key_was_mouse(bool value) { g_mouse.last_key_was_mouse = value; }
int mouse_dropped_events() { return g_mouse.dropped; }

void mouse_event_handler(int mask, int x, int y) {
  MouseState& m = g_mouse.state;
  if (m.busy == 0) {
    m.raw_x = to_i16(x);
    m.raw_y = to_i16(y);
    m.column = to_i16(x / 8);
    m.row = to_i16(y / char_height());
    if (!g_mouse.reported) {
      g_mouse.reported = true;
      mask |= kMaskMove;  // the first report places the cursor, wherever it is
    }
    if (mask & kMaskMove) {
      erase_cursor();
      if (m.hide_count == 0 && m.exclusion_armed && inside_exclusion(m.column, m.row)) {
        ++m.hide_count;
        m.exclusion_armed = 0;
      }
      if (m.hide_count == 0) draw_cursor();
    }
  }
  if (mask & ~kMaskMove) {
    const int tail = slot(m.queue_tail);
    if (next_slot(tail) == slot(m.queue_head)) {
      // Full: the event is lost and the bell says so (a headless run has no bell).
      ++g_mouse.dropped;
      host_bell();
      return;
    }
    MouseEvent& e = m.queue[static_cast<size_t>(tail)];
    e.mask = static_cast<uint16_t>(mask & ~kMaskMove);
    e.column = m.column;
    e.row = m.row;
    e.shift_state = kbd_bios_shift_state();
    m.queue_tail = to_i16(next_slot(tail));
  }
}

void mouse_setup() {
  MouseState& m = g_mouse.state;
  if (m.present) {  // set up again: take the old cursor off the screen first
    Busy busy;
    erase_cursor();
  }
  m = MouseState{};
  g_mouse.reported = false;
  m.present = to_i16(mouse_driver_reset());
  if (m.present == 0) return;
  mouse_driver_set_x_range(0, kScreenColumns * 8 - 1);
  set_mouse_rows(text_screen().rows);
  mouse_driver_install(0x1F, mouse_event_handler);
  m.hide_count = 0;
  set_mouse_position(0, 0);
  show_mouse_cursor();
}

void mouse_shutdown() {
  MouseState& m = g_mouse.state;
  if (m.present == 0) return;
  hide_mouse_cursor();
  mouse_driver_reset();  // also removes the handler
  m.present = 0;
  m.queue_head = m.queue_tail = 0;
}

bool mouse_queue_empty() {
  const MouseState& m = g_mouse.state;
  return m.present == 0 || slot(m.queue_head) == slot(m.queue_tail);
}

bool mouse_take_event(MouseEvent* out) {
  MouseState& m = g_mouse.state;
  if (mouse_queue_empty()) return false;
  const int head = slot(m.queue_head);
  if (out) *out = m.queue[static_cast<size_t>(head)];
  m.queue_head = to_i16(next_slot(head));
  return true;
}

void mouse_wait_buttons_up_and_flush() {
  MouseState& m = g_mouse.state;
  if (m.present == 0) return;
  // Button state changes only as host input arrives; without a host none can. The host
  // delivers a release typed after a keystroke only once that keystroke is read, so a
  // waiting keystroke ends the wait too (else holding a button while typing would hang).
  while (mouse_driver_buttons() != 0 && host_running() && kbd_bios_count() == 0) host_wait(10);
  m.queue_head = m.queue_tail = 0;
}

void hide_mouse_cursor() {
  MouseState& m = g_mouse.state;
  if (m.present == 0) return;
  Busy busy;
  ++m.hide_count;
  erase_cursor();
}

void show_mouse_cursor() {
  MouseState& m = g_mouse.state;
  if (m.present == 0) return;
  Busy busy;
  if (m.exclusion_armed) {
    m.exclusion_armed = 0;
  } else if (m.hide_count > 0) {
    if (--m.hide_count == 0) draw_cursor();
  }
}

void set_mouse_exclusion(int left, int top, int right, int bottom) {
  MouseState& m = g_mouse.state;
  if (m.present == 0 || m.hide_count != 0) return;
  Busy busy;
  auto cell = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); };
  m.exclusion[0] = cell(left - 2);
  m.exclusion[1] = cell(right + 2);
  m.exclusion[2] = cell(top - 2);
  m.exclusion[3] = cell(bottom + 2);
  m.exclusion_armed = 1;
  if (inside_exclusion(m.column, m.row)) {
    m.exclusion_armed = 0;
    ++m.hide_count;
    erase_cursor();
  }
}

void set_mouse_position(int column, int row) {
  MouseState& m = g_mouse.state;
  if (m.present == 0) return;
  Busy busy;
  mouse_driver_set_position(column * 8, row * char_height());
  int x = 0, y = 0;
  mouse_driver_position(&x, &y);  // as the driver's limits left it
  m.raw_x = to_i16(x);
  m.raw_y = to_i16(y);
  m.column = to_i16(x / 8);
  m.row = to_i16(y / char_height());
}

void set_mouse_rows(int rows) {
  if (g_mouse.state.present == 0) return;
  rows = std::clamp(rows, 1, kMaxScreenRows);
  mouse_driver_set_y_range(0, rows * char_height() - 1);
}

bool mouse_in_rect(int left, int top, int right, int bottom) {
  const MouseState& m = g_mouse.state;
  if (m.present == 0) return false;
  return m.column >= left && m.column <= right && m.row >= top && m.row <= bottom;
}

int& mouse_repeat_delay() { return g_mouse.repeat_delay; }
bool& mouse_arrow_column() { return g_mouse.arrow_column; }

void draw_mouse_arrow_column() {
  if (g_mouse.state.present == 0 || !g_mouse.arrow_column) return;
  hide_mouse_cursor();
  const uint8_t attr = colour(30);
  for (int i = 0; i < 5; ++i) text_screen_put(kArrowFirstRow + i, kArrowScreenColumn, kArrowChars[i], attr);
  show_mouse_cursor();
}

int16_t mouse_arrow_key(const MouseEvent& event) {
  if (g_mouse.state.present == 0 || !g_mouse.arrow_column) return 0;
  if (!(event.mask & kMaskLeftPress)) return 0;
  // Columns 77–79 of the screen (0-based 76–78) on the five button rows.
  if (event.column < 76 || event.column > 78) return 0;
  const int i = event.row - kArrowFirstRow;
  if (i < 0 || i >= 5) return 0;
  return kArrowKeys[i];
}

void mouse_reset() { g_mouse = MouseModule{}; }

}  // namespace quire
