// The loaded application's state records (see application_state.h).
#include "core/application_state.h"

namespace quire {
namespace {

struct ApplicationState {
  SettingsBlock settings = settings_initial_block();  // the loaded settings block
  StateBlock state = state_initial_block();           // the loaded worksheet state block
  std::array<std::string, kWorksheetStrings> strings; // the state block's strings
};
ApplicationState g_application;

}  // namespace

SettingsBlock& loaded_settings_block() { return g_application.settings; }
StateBlock& loaded_state_block() { return g_application.state; }
std::array<std::string, kWorksheetStrings>& worksheet_strings() { return g_application.strings; }

void application_state_reset() { g_application = ApplicationState{}; }

}  // namespace quire
