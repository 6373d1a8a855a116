// The commands of the resident table that belong to start-up and the main loop: the
// current-command recorders, the protection switch, the two no-op commands and quit. Other
// resident commands are registered by their subsystems (1002/1003, which set the
// recalculation switch and the worksheet's recalculation setting, by recalculation).
//
// Global state: none of its own (the switches and hooks are core/resident_state.h's).
#pragma once
#include "core/resident_state.h"

namespace quire {

void register_resident_commands();

}  // namespace quire
