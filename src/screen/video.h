// Video services: adapter detection (VideoCaps), text mode and rows, direct writes into the
// text screen, the hardware cursor, and the screen geometry the other parts lay out by.
//
// Global state (owned here, reset with video_reset):
//   VideoCaps, the screen geometry (columns, last row index, panel columns, status row), the
//   start-up video mode to restore.
#pragma once
#include <cstdint>
#include <string_view>

namespace quire {

struct VideoCaps {
  bool vga_class = false;
  bool ega_class = false;
  int direct_write = 0;     // 1 or −1 on colour adapters (Ctrl-F10 flips), 0 on monochrome
  bool monochrome = false;
  bool hercules = false;
};

struct ScreenGeometry {
  int columns = 80;         // columns per screen row
  int last_row = 24;        // index of the last screen row: 24, 42 or 49
  int panel_columns = 80;   // width of the control panel (right margin)
  int status_row = 24;      // 0-based index of the status row
};

const VideoCaps& video_caps();
// Replaces the capabilities (tests, and a display chosen other than by detection).
void set_video_caps(const VideoCaps& caps);
ScreenGeometry& screen_geometry();

// Start-up: sets VideoCaps from the adapter and monitor codes of the video configuration.
void detect_adapter();
// Computes VideoCaps from codes (the table of adapter and monitor codes).
VideoCaps video_caps_for(int adapter, int monitor);
// The row count the application asks for, clamped by the adapter class: last-row index
// above 42 lowered to 42 without VGA class, above 24 to 24 without EGA or VGA class.
int clamp_last_row(int last_row_index, const VideoCaps& caps);
// Sets the text mode (7 monochrome, else 3) and the rows for a last-row index; refused
// rows give 25 lines. Clears the screen with colour entry 0 (07h when the geometry changed).
void set_text_mode_and_rows(int last_row_index);
// A choice of the screen-settings commands: false (beep, message 14 shown by the caller)
// when the adapter class cannot show it.
bool rows_allowed(int last_row_index, const VideoCaps& caps);
void restore_video_mode();
void toggle_direct_write();   // Ctrl-F10

// Writes at 1-based positions. Text bytes are code page 437.
void write_text(int row, int column, std::string_view text, uint8_t attr);
void fill_cells(int row, int column, int count, uint8_t ch, uint8_t attr);
void set_attributes(int row, int column, int count, uint8_t attr);
void clear_screen();          // attribute of colour entry 0
void place_cursor(int row, int column);
void hide_cursor();           // shape 2000h
void show_cursor();           // shape 0607h
void set_cursor_shape(bool insert);

void video_reset();

}  // namespace quire
