#include "startup/shutdown.h"

#include <cstdlib>
#include <vector>

#include "platform/dos_file.h"
#include "platform/host.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "startup/startup_hooks.h"

namespace quire {
namespace {
std::vector<std::function<void()>> g_exit_actions;  // run last-registered first
ExitHook g_exit_hook = nullptr;                      // tests: replaces the process exit
bool g_terminating = false;                          // terminate is running (no re-entry)
}

void add_exit_action(std::function<void()> action) { g_exit_actions.push_back(std::move(action)); }

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void terminate() { terminate(0); }

void terminate(int status) {
  if (!g_terminating) {
    g_terminating = true;
    // The screen as the user last saw it is the final snapshot; then the terminal is given
    // back before anything else can fail.
    host_stop();
    StartupHooks& hooks = startup_hooks();
    if (hooks.close_all_windows) hooks.close_all_windows();
    if (hooks.resource_free) hooks.resource_free();
    mouse_shutdown();
    show_cursor();
    restore_video_mode();
    restore_break_handler();
    dos_close_all();
    while (!g_exit_actions.empty()) {
      auto action = std::move(g_exit_actions.back());
      g_exit_actions.pop_back();
      if (action) action();
    }
  }
  if (g_exit_hook) g_exit_hook(status);
  std::exit(status);
}

void shutdown_reset() {
  g_exit_actions.clear();
  g_exit_hook = nullptr;
  g_terminating = false;
}

}  // namespace quire
