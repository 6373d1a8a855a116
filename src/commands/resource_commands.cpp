// Command 5041 and the hooks of the resource file update.
#include "commands/resource_commands.h"

#include "commands/range_cells.h"
#include "files/data_file.h"
#include "files/messages.h"
#include "files/resource_update.h"
#include "view/message_show.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

int write_settings_command(int) {
  resource_write_settings();
  return kCommandDone;
}

// Call this once: store_live_state is appended to, so a second call would store the view state
// twice, while the other hooks are simply replaced.
void register_resource_update() {
  ResourceUpdateHooks& h = resource_update_hooks();
  h.store_live_state.push_back([](SettingsBlock&, StateBlock& state, auto&) { store_view_state(state); });
  h.show_progress = [](int message) { message_show(message); };
  h.report = [](int message, const std::string& text) {
    start_message(message);
    // The space parts the detail from the message; an empty text adds nothing.
    if (!text.empty()) append_text(" " + text);
    acknowledge();
  };
  data_file_hooks().write_back_resource = [] {
    // The write-back comes first because the redraw clears what show_progress may have put up
    // during it.
    resource_write_back();
    // Message 15 goes again.
    if (panel_settings().worksheet_drawn) draw_panel();
  };
}

}  // namespace quire
