// The screen's services as core uses them (see services.h).
#include "screen/services.h"

#include "core/startup_hooks.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"

namespace quire {

void register_screen_services() {
  startup_hooks().restore_screen = [] {
    mouse_shutdown();
    show_cursor();
    restore_video_mode();
    restore_break_handler();
  };
}

}  // namespace quire
