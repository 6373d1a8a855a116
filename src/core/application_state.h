// The loaded application's state records: the settings block, the worksheet state block and
// the state block's seven strings. The resource file fills them when it loads an application
// and writes them back (files/resource.h); the modules of every layer read and change the
// fields they own (the layouts are core/settings_layout.h's).
//
// Global state (owned here, reset with application_state_reset; resource_reset resets them
// too): the three records.
#pragma once
#include <array>
#include <string>

#include "core/settings_layout.h"

namespace quire {

constexpr int kWorksheetStrings = 7;

SettingsBlock& loaded_settings_block();
StateBlock& loaded_state_block();
std::array<std::string, kWorksheetStrings>& worksheet_strings();

void application_state_reset();

}  // namespace quire
