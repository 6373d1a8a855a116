// The title screen of the loaded application on the screen (see title_screen.h).
#include "view/title_screen.h"

#include <cstdint>
#include <string>

#include "core/settings_layout.h"
#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_title.h"
#include "screen/colour_table.h"
#include "screen/video.h"
#include "view/panel.h"

namespace quire {

// Paints the loaded title lines from the top row down, as many as both the line table and the
// screen hold, then writes message 123 over them; the second function takes that message's
// position from the loaded settings.
void show_loaded_title_screen(int message_column, int message_row) {
  const int width = screen_geometry().columns;
  const int rows = screen_geometry().last_row + 1;
  const std::uint8_t first = colour(kColourCells);
  for (int i = 0; i < kTitleLines && i < rows; ++i) {
    const TitleLine& line = loaded_title_screen()[i];
    std::uint8_t attr = first;
    // A line's own attribute wins; otherwise its foreground replaces just the low four bits of the
    // cell colour, so 0x17 with foreground 14 gives 0x1E. With both negative the cell colour
    // stays.
    if (line.attribute >= 0) attr = static_cast<std::uint8_t>(line.attribute);
    else if (line.foreground >= 0) attr = static_cast<std::uint8_t>((first & 0xF0) | line.foreground);
    std::string text = format_panel_text(line.text, width);
    text.resize(static_cast<std::size_t>(width), ' ');
    write_text(i + 1, 1, text, attr);
  }
  // A position outside these limits, such as column 0, leaves the message out.
  if (message_column >= 1 && message_column <= 80 && message_row >= 1 && message_row <= 25)
    write_text(message_row, message_column, message_text(123), colour(kColourLoading));
}

void resource_show_title_screen() {
  const SettingsBlock& settings = loaded_settings_block();
  show_loaded_title_screen(field_get(settings, settings_field::MessageColumn),
                           field_get(settings, settings_field::MessageRow));
}

}  // namespace quire
