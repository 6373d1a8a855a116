/*
 * Keeps one shared instance of each start-up record and hands out mutable references to it.
 */
#include "core/startup_hooks.h"
#include "core/startup_state.h"

namespace quire {
namespace {
StartupState g_state;
ApplicationSettings g_settings;
StartupHooks g_hooks;
}

StartupState& startup_state() { return g_state; }
ApplicationSettings& application_settings() { return g_settings; }
StartupHooks& startup_hooks() { return g_hooks; }

// Assigns in place, so references already handed out stay valid; installed hooks are left alone.
void startup_state_reset() {
  g_state = StartupState();
  g_settings = ApplicationSettings();
}
void startup_hooks_reset() { g_hooks = StartupHooks(); }

}  // namespace quire
