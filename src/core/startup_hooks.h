// The points where start-up, the main loop and shutdown call into subsystems that register
// themselves: each subsystem installs its entry here when it initialises, so start-up runs
// every step that exists and skips the rest in order.
//
// Global state (owned here, reset with startup_hooks_reset): the StartupHooks record.
#pragma once
#include <functional>
#include <string>

namespace quire {

struct StartupHooks {
  // Start-up step 7: the evaluator's sorted handler index.
  std::function<void()> build_handler_index;
  // Start-up step 10 and application switching: open and verify the resource file. The
  // failure has been reported when it returns false.
  std::function<bool(const std::string& resource_name)> resource_open;
  // Second initialisation step 1: interface records, messages, settings, worksheet state,
  // formula chain and cell images.
  std::function<bool()> resource_load;
  // Second initialisation step 4: the title screen and message 123.
  std::function<void()> show_title_screen;
  std::function<void()> resource_free;
  std::function<void()> resource_close;
  // Second initialisation step 8: the help file.
  std::function<void(const std::string& name)> open_help;
  // Second initialisation steps 9 and 10.
  std::function<bool(const std::string& data_name)> load_data_file;
  std::function<void()> load_links;
  // Second initialisation step 11: the worksheet and panel.
  std::function<void()> draw_worksheet;
  // Second initialisation step 12: the start-up macros \1, \0 and \@.
  std::function<void()> start_startup_macros;
  // The file-name prompt: message, default extension → the name, or false when cancelled
  // or answered with an empty name.
  std::function<bool(int message, const std::string& extension, std::string* name)> prompt_file_name;
  // Shutdown: close all pop-up windows.
  std::function<void()> close_all_windows;
  // Shutdown, after the resource is freed: reset the mouse, show the cursor, restore the video
  // mode and the Ctrl-Break vector.
  std::function<void()> restore_screen;
};

StartupHooks& startup_hooks();
void startup_hooks_reset();

}  // namespace quire
