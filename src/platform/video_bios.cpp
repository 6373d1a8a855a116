// The "graphics library" video configuration: adapter and monitor, text modes and rows.
#include "platform/video_bios.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/text_screen.h"

namespace quire {
namespace {

struct VideoState {
  VideoConfig config;          // adapter and monitor codes
  int available_rows = 25;     // lines the display can show
};
VideoState g_video;

// QUIRE_ADAPTER names: the adapter and the monitor that goes with it.
struct AdapterName {
  const char* name;
  int adapter;
  int monitor;
};
constexpr AdapterName kAdapters[] = {
    {"MDA", 0x01, 0x01}, {"CGA", 0x02, 0x02},  {"EGA", 0x04, 0x02},
    {"VGA", 0x08, 0x02}, {"MCGA", 0x10, 0x02}, {"HERCULES", 0x20, 0x01},
};

// Scan lines per character (BIOS data area 85h). The emulated display uses an 8-line font in
// every mode, so a text cell is 8 × 8 pixels of the mouse driver, as on a CGA.
constexpr uint8_t kCharHeight = 8;

bool ega_or_vga(const VideoConfig& c) {
  return c.adapter == 0x04 || c.adapter == 0x44 || c.adapter == 0x08 || c.adapter == 0x48;
}

void clear_text(int rows, uint8_t char_height) {
  TextScreen& s = text_screen();
  const int mode = s.video_mode;
  text_screen_reset(rows);
  s.video_mode = mode;
  s.char_height = char_height;
  if (mode == 7) s.cursor_shape = 0x0B0C;
}

}  // namespace

void video_bios_set_display(bool colour, int available_rows) {
  g_video.config = colour ? VideoConfig{0x08, 0x02} : VideoConfig{0x01, 0x01};
  g_video.available_rows = available_rows;
  if (const char* env = std::getenv("QUIRE_ADAPTER")) {
    std::string name;
    for (const char* p = env; *p; ++p) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    for (const auto& a : kAdapters)
      if (name == a.name) g_video.config = VideoConfig{a.adapter, a.monitor};
  }
}

VideoConfig video_bios_config() { return g_video.config; }

void video_bios_set_available_rows(int available_rows) { g_video.available_rows = available_rows; }

void video_bios_set_mode(int mode) {
  if (mode != 7) mode = 3;
  text_screen().video_mode = mode;
  clear_text(25, kCharHeight);
}

int video_bios_mode() { return text_screen().video_mode; }

int video_bios_set_rows(int rows) {
  const VideoConfig& c = g_video.config;
  const bool vga = c.adapter == 0x08 || c.adapter == 0x48;
  // 43 lines need the EGA's or VGA's 8-line font, 50 lines the VGA's 400 scan lines; and
  // the display itself must have that many lines.
  bool ok = (rows == 43 && ega_or_vga(c)) || (rows == 50 && vga);
  if (rows > g_video.available_rows) ok = false;
  if (!ok) rows = 25;
  clear_text(rows, kCharHeight);
  return rows;
}

void video_bios_reset() { g_video = VideoState{}; }

}  // namespace quire
