// The "graphics library" video configuration and mode services: which adapter and monitor
// the display is, text modes and the number of text rows it can show.
//
// Global state (owned here, reset with video_bios_reset): the detected adapter and monitor
// codes and the number of rows the display can show.
#pragma once

namespace quire {

// Adapter codes: MDA 0x01, CGA 0x02, EGA 0x04, VGA 0x08, MCGA 0x10, Hercules 0x20,
// Olivetti CGA 0x42, Olivetti EGA 0x44, Olivetti VGA 0x48.
// Monitor codes: 0x01 monochrome, 0x08 analogue monochrome, else colour (0x02).
struct VideoConfig {
  int adapter = 0x08;
  int monitor = 0x02;
};

// The host presenter tells what the display is; QUIRE_ADAPTER overrides the adapter.
void video_bios_set_display(bool colour, int available_rows);
VideoConfig video_bios_config();
// The display now has this many lines (the terminal was resized); later set_rows use it.
void video_bios_set_available_rows(int available_rows);
void video_bios_set_mode(int mode);        // 3 or 7; clears the screen
int video_bios_mode();
// Asks for n text rows (25, 43, 50); returns the rows actually set (25 when refused).
int video_bios_set_rows(int rows);
void video_bios_reset();

}  // namespace quire
