// Program start-up: the start-up sequence in its fixed order, the second initialisation that
// loads an application, switching to another application (command 2000), and the program
// entry that runs the main loop for ever.
#pragma once
#include <string>
#include <vector>

namespace quire {

// The program entry: options, host, start-up, main loop. Returns the process exit status
// for option errors (2) and --help/--version (0); otherwise ends through terminate.
int run_quire(int argc, char** argv);

// Start-up steps 1–10 for the arguments after the options; ends through terminate on the
// usage line and on failures.
void startup_sequence(const std::vector<std::string>& args);
// The second initialisation (runs once the resource file is open).
void second_initialisation();
// The panel layout of the menu style (start-up step 12 and after a switch).
void set_panel_layout();

// Command 2000 with a chosen name: true when the new application is open.
bool switch_application(const std::string& name);
// Registers command 2000 (asks for the name, then switch_application).
void register_application_switch();

}  // namespace quire
