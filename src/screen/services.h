// The screen's services as core uses them: the keyboard and the mouse feed the key source's
// type-ahead (core/key_source.h), and the orderly shutdown restores the mouse, the cursor, the
// video mode and the Ctrl-Break vector (core/startup_hooks.h).
//
// Global state: none of its own.
#pragma once

namespace quire {

void register_screen_services();

}  // namespace quire
