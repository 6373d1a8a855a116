// The resource file update seen from the commands: command 5041 (the settings block into the
// resource file) and the hooks the update needs from above the file layer — the worksheet
// view's state for the saved state block, message 15 while the file is rebuilt, the report
// of a failure — and the write-back after each save of the data file.
//
// Global state: none.
#pragma once

namespace quire {

int write_settings_command(int number);  // 5041

// Installs the update's hooks and the data file's write_back_resource hook.
void register_resource_update();

}  // namespace quire
