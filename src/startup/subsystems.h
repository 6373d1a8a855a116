// The one place that knows every subsystem: install_subsystems calls each subsystem's
// registration (start-up hooks, command handlers, exit actions) before start-up runs. A
// subsystem that is added gets one line in subsystems.cpp.
#pragma once

namespace quire {

void install_subsystems();

}  // namespace quire
