// The one place that knows every subsystem: install_subsystems calls each subsystem's
// registration (start-up hooks, command handlers, exit actions) before start-up runs. A
// subsystem that is added gets one line in subsystems.cpp. The registrations that join
// subsystems of different layers are here as well.
#pragma once

namespace quire {

void install_subsystems();

// Registers the resource file's resource_open, resource_load, resource_free and
// resource_close (files/resource.h) and the title screen's show_title_screen
// (view/title_screen.h) as start-up hooks.
void resource_register_startup_hooks();

}  // namespace quire
