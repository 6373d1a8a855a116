// Video services: adapter capabilities, text mode and rows, writes into the text screen at
// 1-based positions, and the hardware cursor.
#include "screen/video.h"

#include <algorithm>

#include "platform/text_screen.h"
#include "platform/video_bios.h"
#include "screen/colour_table.h"
#include "screen/mouse.h"

namespace quire {
namespace {

struct VideoState {
  VideoCaps caps;
  ScreenGeometry geometry;
  int startup_mode = 3;       // video mode found at detection, put back at exit
  bool startup_mode_saved = false;
};
VideoState g_video;

// Adapter codes of the video configuration.
constexpr int kMda = 0x01, kCga = 0x02, kEga = 0x04, kVga = 0x08, kMcga = 0x10,
              kHercules = 0x20, kOlivettiCga = 0x42, kOlivettiEga = 0x44, kOlivettiVga = 0x48;
constexpr int kMonitorMono = 0x01, kMonitorAnalogueMono = 0x08;

constexpr uint16_t kCursorHidden = 0x2000;
constexpr uint16_t kCursorNormal = 0x0607;

// Hides the mouse cursor for the lifetime of a multi-cell update.
struct MouseHidden {
  MouseHidden() { hide_mouse_cursor(); }
  ~MouseHidden() { show_mouse_cursor(); }
  MouseHidden(const MouseHidden&) = delete;
  MouseHidden& operator=(const MouseHidden&) = delete;
};

int screen_rows() { return std::clamp(text_screen().rows, 1, kMaxScreenRows); }
int screen_columns() { return std::clamp(g_video.geometry.columns, 1, kScreenColumns); }

// Clips a run of count cells starting at 1-based (row, column) to the row it is on.
// Gives the 0-based start column, the number of leading cells cut off and the cells left.
struct Run {
  int row = 0, column = 0, skipped = 0, count = 0;
};
Run clip_run(int row, int column, long count) {
  Run run;
  if (row < 1 || row > screen_rows() || count <= 0) return run;
  long first = column - 1L, last = first + count;  // [first, last)
  const long left = std::max(first, 0L);
  const long right = std::min(last, static_cast<long>(screen_columns()));
  if (left >= right) return run;
  run.row = row - 1;
  run.column = static_cast<int>(left);
  run.skipped = static_cast<int>(left - first);
  run.count = static_cast<int>(right - left);
  return run;
}

void clear_with(uint8_t attr) {
  MouseHidden hidden;
  const int last = std::min(g_video.geometry.last_row, screen_rows() - 1);
  for (int r = 0; r <= last; ++r)
    for (int c = 0; c < kScreenColumns; ++c) text_screen_put(r, c, ' ', attr);
}

}  // namespace

const VideoCaps& video_caps() { return g_video.caps; }
void set_video_caps(const VideoCaps& caps) { g_video.caps = caps; }
ScreenGeometry& screen_geometry() { return g_video.geometry; }

VideoCaps video_caps_for(int adapter, int monitor) {
  VideoCaps caps;
  const bool known = adapter == kMda || adapter == kCga || adapter == kEga || adapter == kVga ||
                     adapter == kMcga || adapter == kHercules || adapter == kOlivettiCga ||
                     adapter == kOlivettiEga || adapter == kOlivettiVga;
  caps.vga_class = adapter == kVga || adapter == kOlivettiVga || !known;
  caps.ega_class = adapter == kEga || adapter == kOlivettiEga;
  caps.hercules = adapter == kHercules;
  const bool mono_adapter = adapter == kMda || adapter == kHercules;
  caps.direct_write = mono_adapter ? 0 : 1;
  caps.monochrome = mono_adapter || monitor == kMonitorMono || monitor == kMonitorAnalogueMono;
  return caps;
}

void detect_adapter() {
  const VideoConfig config = video_bios_config();
  g_video.caps = video_caps_for(config.adapter, config.monitor);
  if (!g_video.startup_mode_saved) {
    g_video.startup_mode = video_bios_mode();
    g_video.startup_mode_saved = true;
  }
}

int clamp_last_row(int last_row_index, const VideoCaps& caps) {
  if (last_row_index > 42 && !caps.vga_class) last_row_index = 42;
  if (last_row_index > 24 && !caps.vga_class && !caps.ega_class) last_row_index = 24;
  return last_row_index;
}

bool rows_allowed(int last_row_index, const VideoCaps& caps) {
  switch (last_row_index) {
    case 24: return true;
    case 42: return caps.ega_class || caps.vga_class;
    case 49: return caps.vga_class;
    default: return false;  // not a row count the screen-settings commands offer
  }
}

void set_text_mode_and_rows(int last_row_index) {
  ScreenGeometry& g = g_video.geometry;
  const int old_last_row = g.last_row, old_columns = g.columns;

  // The mode and the rows clear the buffer; the mouse cursor's saved cell goes with it.
  hide_mouse_cursor();
  video_bios_set_mode(g_video.caps.monochrome ? 7 : 3);
  int rows = 25;
  if (last_row_index >= 0 && last_row_index < kMaxScreenRows) rows = video_bios_set_rows(last_row_index + 1);
  if (rows != last_row_index + 1) rows = 25;  // refused: 25 lines
  rows = std::clamp(rows, 1, kMaxScreenRows);

  g.columns = kScreenColumns;
  g.last_row = rows - 1;
  g.status_row = g.last_row;
  hide_cursor();
  set_mouse_rows(rows);
  const bool changed = g.last_row != old_last_row || g.columns != old_columns;
  clear_with(changed ? 0x07 : colour(kColourCells));
  show_mouse_cursor();
}

void restore_video_mode() {
  video_bios_set_mode(g_video.startup_mode_saved ? g_video.startup_mode : 3);
}

void toggle_direct_write() { g_video.caps.direct_write = -g_video.caps.direct_write; }

// The emulated screen has no retrace to wait for (no snow on a terminal), so a direct-write
// flag of −1 stores the words exactly as 1 does.
void write_text(int row, int column, std::string_view text, uint8_t attr) {
  const Run run = clip_run(row, column, static_cast<long>(text.size()));
  if (run.count == 0) return;
  if (text.size() > 1) {
    MouseHidden hidden;
    for (int i = 0; i < run.count; ++i)
      text_screen_put(run.row, run.column + i, static_cast<uint8_t>(text[static_cast<size_t>(run.skipped + i)]), attr);
  } else {
    text_screen_put(run.row, run.column, static_cast<uint8_t>(text[0]), attr);
  }
}

void fill_cells(int row, int column, int count, uint8_t ch, uint8_t attr) {
  const Run run = clip_run(row, column, count);
  if (run.count == 0) return;
  if (count > 1) {
    MouseHidden hidden;
    for (int i = 0; i < run.count; ++i) text_screen_put(run.row, run.column + i, ch, attr);
  } else {
    text_screen_put(run.row, run.column, ch, attr);
  }
}

void set_attributes(int row, int column, int count, uint8_t attr) {
  const Run run = clip_run(row, column, count);
  if (run.count == 0) return;
  auto put = [&](int c) {
    const uint8_t ch = text_screen_get(run.row, c) & 0xFF;
    text_screen_put(run.row, c, ch, attr);
  };
  if (count > 1) {
    MouseHidden hidden;
    for (int i = 0; i < run.count; ++i) put(run.column + i);
  } else {
    put(run.column);
  }
}

void clear_screen() { clear_with(colour(kColourCells)); }

void place_cursor(int row, int column) {
  TextScreen& s = text_screen();
  s.cursor_row = std::clamp(row - 1, 0, screen_rows() - 1);
  s.cursor_column = std::clamp(column - 1, 0, kScreenColumns - 1);
}

void hide_cursor() { text_screen().cursor_shape = kCursorHidden; }
void show_cursor() { text_screen().cursor_shape = kCursorNormal; }

void set_cursor_shape(bool insert) {
  uint16_t shape;
  if (g_video.caps.monochrome)
    shape = insert ? 0x090C : 0x0A0C;  // scan lines 9–12 or 10–12 of a 14-line cell
  else
    shape = insert ? 0x0507 : 0x0607;  // scan lines 5–7 or 6–7 of an 8-line cell
  text_screen().cursor_shape = shape;
}

void video_reset() { g_video = VideoState{}; }

}  // namespace quire
