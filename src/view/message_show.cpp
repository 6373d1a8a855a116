// Numbered messages shown with their arguments (see message_show.h).
#include "view/message_show.h"

#include <algorithm>

#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/window.h"
#include "view/panel.h"

namespace quire {

std::string message_show(int number, std::initializer_list<MessageArg> args, const MessagePlacement& placement) {
  std::string text = format_message(message_text(number), args);
  // The cut comes before any drawing, so the caller gets back the shortened text as well.
  if (text.size() > static_cast<std::size_t>(kMessageMaxLength)) text.resize(kMessageMaxLength);
  if (placement.boxed) {
    const std::uint8_t attr = placement.attribute >= 0 ? static_cast<std::uint8_t>(placement.attribute) : colour(13);
    int slot = message_box(text, attr, colour(22), attr);
    if (placement.wait) {
      wait_key();
      window_close(slot);
      // The box is gone by now, so the caller receives slot 0 and has no window left to close.
      slot = 0;
    }
    if (placement.box_slot) *placement.box_slot = slot;
    return text;
  }
  const std::uint8_t attr = placement.attribute >= 0 ? static_cast<std::uint8_t>(placement.attribute) : colour(kColourWait);
  if (placement.row > 0) {
    write_text(placement.row, std::max(1, placement.column), text, attr);
    if (placement.wait) wait_key();
    return text;
  }
  if (placement.wait) {
    // Message 0 is only the start of the build; the finished text is appended to it, and
    // acknowledge shows the result and waits.
    start_message(0);
    append_text(text);
    acknowledge();
  } else {
    // Padding to the panel's width overwrites whatever a longer text left on row 1; a line wider
    // than the panel is cut.
    std::string line = text;
    line.resize(static_cast<std::size_t>(std::max(1, screen_geometry().panel_columns)), ' ');
    write_text(1, 1, line, attr);
  }
  return text;
}

}  // namespace quire
