#include "startup/subsystems.h"

#include "commands/data_dialog_variables.h"
#include "commands/data_fill.h"
#include "commands/data_parse.h"
#include "commands/data_query.h"
#include "commands/data_sort.h"
#include "commands/data_table.h"
#include "commands/format_commands.h"
#include "commands/output_table.h"
#include "commands/range_formats.h"
#include "commands/recalc_commands.h"
#include "commands/resource_commands.h"
#include "commands/matrix_commands.h"
#include "commands/regression.h"
#include "commands/rows_commands.h"
#include "commands/screen_settings.h"
#include "core/startup_hooks.h"
#include "entry/cell_entry.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "macro/dos_shell.h"
#include "macro/interface_commands.h"
#include "macro/macro_engine.h"
#include "macro/macro_commands.h"
#include "output/exchange_commands.h"
#include "output/graph_commands.h"
#include "output/graph_display.h"
#include "output/print_commands.h"
#include "output/print_external.h"
#include "screen/services.h"
#include "screen/window.h"
#include "core/dispatch.h"
#include "startup/main_loop.h"
#include "startup/resident_commands.h"
#include "startup/startup.h"
#include "ui/dialog.h"
#include "ui/dialog_variables.h"
#include "ui/help.h"
#include "ui/menu_system.h"
#include "view/panel.h"
#include "view/title_screen.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// The macro engine hooks itself into the key source, the menus, @APP and the messages; the
// main loop's and start-up's calls into it are made here.
void install_macro_subsystem() {
  install_macro_engine();
  MainLoopActions& a = main_loop_actions();
  a.start_macro_named = [](const char* name) { macro_start_named(name); };
  a.macro_subroutine_active = macro_handler_active;
  a.macro_return = macro_return;
  a.run_named_macro = macro_run_named_prompt;
  // The user's own "/" forgets the arguments of the last subroutine call.
  a.clear_macro_arguments = [] { macro_state().last_call_args.clear(); };
  // Enter and PgDn start the cell macros of the drill-down table.
  a.start_cell_macro = drill_down;
  // Esc (PgUp) ended a PAUSE (PAUSEPG): the macro goes on after it.
  a.store_pending_return = [] {
    constexpr int kPauseBits = kInputPauseEsc | kInputPausePage;
    MacroEngineState& m = macro_state();
    m.input_mode = (m.input_mode & ~kPauseBits) | (input_restrictions() & kPauseBits);
  };
  register_interface_macro_commands();
  startup_hooks().start_startup_macros = macro_start_startup_macros;
  // The main program's erase of a range and its DOS shell.
  register_command(1048, erase_range_command);
  register_command(1137, dos_shell_command);
  // The end of a macro and the macro-built menus leave a graph on the screen first.
  set_macro_graph_leave_hook([] {
    if (!graph_displayed()) return false;
    graph_display_off();
    return true;
  });
}

}  // namespace

void resource_register_startup_hooks() {
  StartupHooks& hooks = startup_hooks();
  hooks.resource_open = [](const std::string& name) { return resource_open(name); };
  // The interface settings follow every application loaded.
  hooks.resource_load = [] {
    if (!resource_load()) return false;
    interface_load_settings();
    return true;
  };
  hooks.show_title_screen = [] { resource_show_title_screen(); };
  hooks.resource_free = [] { resource_free(); };
  hooks.resource_close = [] { resource_close(); };
}

void install_subsystems() {
  register_screen_services();
  register_panel();
  register_resident_commands();
  register_application_switch();
  formula_register_startup_hooks();
  resource_register_startup_hooks();
  register_format_commands();
  register_output_commands();
  register_data_file_subsystem();
  register_resource_update();
  register_worksheet_view();
  recalc_register();
  register_menu_engine();
  register_cell_entry();
  register_setting_variables();
  register_setting_callbacks();
  register_dialog_cells();
  register_help();
  register_help_dialog_macro_commands();
  set_entry_help_hook(show_help);
  register_graph_commands();
  register_row_commands();
  register_data_tables();
  register_exchange_commands();
  register_data_parse_commands();
  // The main loop's first step checks the evaluation stack between keys.
  MainLoopActions& loop = main_loop_actions();
  loop.value_stack_level = [] { return eval_state().level; };
  loop.clear_value_stack = [] { eval_state().level = 0; };
  // Shutdown closes the pop-up windows first.
  startup_hooks().close_all_windows = window_close_all;
  register_print_commands();
  register_matrix_commands();
  register_regression_commands();
  // After the resource loader's hook: the colour sets come from the loaded settings.
  register_screen_settings_commands();
  // The external print program runs through the program form of the DOS shell.
  set_print_program_runner([](const std::string& program, const std::string& args) {
    return run_dos(program, true, args);
  });
  register_data_sort();
  register_data_query();
  register_data_fill();
  register_data_dialog_variables();
  register_global_settings_variables();
  install_macro_subsystem();
}

}  // namespace quire
