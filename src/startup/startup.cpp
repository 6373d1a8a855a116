#include "startup/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/dos_names.h"
#include "core/errors.h"
#include "core/settings_layout.h"
#include "core/shutdown.h"
#include "core/stamp.h"
#include "core/startup_hooks.h"
#include "core/startup_state.h"
#include "files/file_helpers.h"
#include "files/messages.h"
#include "files/resource.h"
#include "formula/random.h"
#include "output/graph_display.h"
#include "output/graph_names.h"
#include "platform/callers_files.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/host.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "startup/command_line.h"
#include "startup/last_resort.h"
#include "startup/main_loop.h"
#include "startup/options.h"
#include "startup/resident_commands.h"
#include "startup/subsystems.h"
#include "startup/temporaries.h"
#include "view/panel.h"

namespace quire {
namespace {

std::string environment(const char* name, bool* defined = nullptr) {
  const char* value = std::getenv(name);
  if (defined) *defined = value != nullptr;
  return value ? value : "";
}

// PATH as DOS directories: host directories ("/usr/bin") are given their DOS names.
std::string dos_path_list(const std::string& path) {
  std::string out;
  for (const std::string& dir : split_path_list(path)) {
    std::string d = dir[0] == '/' ? host_to_dos(dir) : dir;
    if (d.empty()) continue;
    if (!out.empty()) out += ";";
    out += d;
  }
  return out;
}

std::string own_executable_dos_name() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  buffer[n] = 0;
  return host_to_dos(buffer);
}

// Set while a start-up step runs whose failure report is shown by the step itself: when the
// run ends during its wait for a key, that report is the line for standard error.
bool g_report_on_panel = false;

// Set for --export-graph until the export is done: a start-up that stops to ask the user
// something (another program holds the data file, the data file is missing) cannot export.
bool g_exporting = false;

// Shows a report on the control panel and waits for a key; the run now ends with `status`
// and `report` (the panel's text when empty), also when it ends during the wait.
void show_failure_report(int status, const std::string& report = "") {
  set_exit_failure(status, report.empty() ? message_being_built() : report);
  show_message_any_key();
}

// Shows the usage line, waits for a key and ends the program with the failure's status.
[[noreturn]] void show_usage_and_stop(int status, const std::string& report = "") {
  start_message(0);
  append_text(usage_line(ProgramStamp{startup_state().base_name, startup_state().mode}));
  show_failure_report(status, report);
  terminate();
}

// A start-up step that reports its own failures (opening and loading the application).
template <typename Step>
bool failing_step(int status, const std::string& what, Step step) {
  set_exit_failure(status, what);
  g_report_on_panel = true;
  const bool ok = step();
  g_report_on_panel = false;
  if (ok) clear_exit_failure();
  else set_exit_failure(status, message_being_built());
  return ok;
}

void end_of_input() {
  if (g_exporting && exit_failure_status() == 0) {
    const std::string& asked = message_being_built();
    std::fprintf(stderr, "quire: no graph exported: start-up stopped at a question%s%s\n", asked.empty() ? "" : ": ",
                 asked.c_str());
    terminate(3);
  }
  if (g_report_on_panel && exit_failure_status() != 0) set_exit_failure(exit_failure_status(), message_being_built());
  terminate();
}

std::string panel_mode_text() { return mode_indicator_text(); }

int switch_application_command(int) {
  StartupHooks& hooks = startup_hooks();
  current_command() = 2000;
  std::string name;
  bool bound = startup_state().mode == 0;
  if (!hooks.prompt_file_name || !hooks.prompt_file_name(241, bound ? "EXE" : "OVR", &name) || name.empty()) {
    current_command() = 0;
    return 2;
  }
  if (!switch_application(name)) current_command() = 0;
  return 1;
}

// --export-graph: the named (or current) graph into the files asked for; the exit status.
int export_graph(const RunOptions& options) {
  std::optional<GraphRecord> record;
  if (options.export_name == "*") record = current_graph_copy();
  else record = named_graph(options.export_name);
  int status = 0;
  if (!record) {
    std::fprintf(stderr, "quire: no graph named %s\n", options.export_name.c_str());
    status = 3;
  }
  std::string error;
  if (record && !options.export_png.empty() && !export_graph_png(*record, options.export_png, &error)) {
    std::fprintf(stderr, "quire: %s\n", error.c_str());
    status = 3;
  }
  if (record && !options.export_svg.empty() && !export_graph_svg(*record, options.export_svg, &error)) {
    std::fprintf(stderr, "quire: %s\n", error.c_str());
    status = 3;
  }
  return status;
}

}  // namespace

void register_application_switch() { register_command(cmd::application_switch, switch_application_command); }

void set_panel_layout() {
  screen_geometry().panel_columns = application_settings().pulldown_menus ? 72 : 80;
}

void startup_sequence(const std::vector<std::string>& args) {
  StartupState& st = startup_state();
  StartupHooks& hooks = startup_hooks();
  // 1. The random generator starts from the time of day in seconds.
  CivilTime now = clock_now();
  random_seed(static_cast<uint32_t>(now.hour * 3600 + now.minute * 60 + now.second));
  // 2. The program stamp.
  ProgramStamp stamp = read_program_stamp();
  st.base_name = stamp.base_name;
  st.mode = stamp.mode;
  // 3. The critical-error handler.
  dos_set_critical_error_handler(critical_error_report);
  // 4. Ctrl-Break and the keyboard services.
  install_break_handler();
  keyboard_choose_services();
  // 5. The environment and the swap file name.
  environment("NOEMS", &st.no_ems);
  bool vmpath_defined = false;
  std::string vmpath = environment("VMPATH", &vmpath_defined);
  st.swap_directory = vmpath_defined ? upper_case(vmpath) : "";
  remove_stale_swap_files(st.swap_directory);  // those of runs that ended without a shutdown
  st.swap_file_name = dos_temp_name(st.swap_directory, kSwapFilePrefix);
  st.swap_drive = st.swap_file_name.empty() ? 0 : std::toupper(static_cast<unsigned char>(st.swap_file_name[0])) - 64;
  // 6. The display adapter; the default colours and the screen.
  detect_adapter();
  select_colour_set(colour_set_for(video_caps().monochrome, true));
  set_text_mode_and_rows(24);
  // 7. The evaluator's handler index.
  if (hooks.build_handler_index) hooks.build_handler_index();
  // 8. The starting directory. A directory DOS names cannot spell is a report of its own
  // (the internal error of the step would hide why).
  st.starting_directory = dos_current_directory();
  if (st.starting_directory.empty()) {
    const std::string host = host_current_directory();
    start_message(0);
    if (host.empty())
      append_text("Cannot read the current directory: " + dos_last_error_text());
    else if (host.find('\\') != std::string::npos)
      // DOS names keep "\" between directories: such a name has no DOS spelling.
      append_text("Cannot use a directory whose name holds \"\\\": " + host);
    else
      append_text("The current directory is on no drive (see QUIRE_DRIVE_C): " + host);
    show_failure_report(kExitOsErr);
    terminate();
  }
  // 9. The command line.
  CommandLineEnvironment env;
  env.starting_directory = st.starting_directory;
  // Anything by that name counts: the resource file's open says what is wrong with one that
  // is no regular file (a directory, a FIFO) or cannot be examined.
  env.exists = [](const std::string& name) { return dos_file_kind(name) != DosFileKind::Missing; };
  env.path = dos_path_list(environment("PATH"));
  if (st.mode == 0) env.own_executable = own_executable_dos_name();
  CommandLine cl = interpret_command_line(args, stamp, env);
  if (cl.outcome == CommandLine::Usage) show_usage_and_stop(kExitUsage);
  if (cl.outcome == CommandLine::NotFound) {
    start_message(364);
    append_text(" " + cl.missing_name);
    const std::string report = message_being_built();
    show_failure_report(kExitNoInput, report);
    show_usage_and_stop(kExitNoInput, report);
  }
  st.resource_file_name = cl.resource_file_name;
  st.data_file_name = cl.data_file_name;
  // 10. Open and verify the resource file; its failures have been reported.
  const std::string cannot_read = "cannot read the application file " + st.resource_file_name;
  if (!hooks.resource_open) {
    error_text(kErrInvalidInput);
    append_text(" " + st.resource_file_name);
    show_failure_report(kExitDataErr);
    terminate();
  }
  if (!failing_step(kExitDataErr, cannot_read, [&] { return hooks.resource_open(st.resource_file_name); })) terminate();
}

void second_initialisation() {
  StartupState& st = startup_state();
  StartupHooks& hooks = startup_hooks();
  ApplicationSettings& app = application_settings();
  // 1. The application itself (the display capabilities live apart from the settings).
  // A failure ends the program (after an application switch as well: nothing is left to run).
  if (hooks.resource_load &&
      !failing_step(kExitDataErr, "cannot load the application file " + st.resource_file_name, hooks.resource_load))
    terminate();
  // 2. The colour set.
  select_colour_set(colour_set_for(video_caps().monochrome, app.colour));
  // 3. The rows the adapter can show.
  app.last_row = clamp_last_row(app.last_row, video_caps());
  set_text_mode_and_rows(app.last_row);
  // 4. The title screen.
  if (hooks.show_title_screen) hooks.show_title_screen();
  // 5. The label prefix.
  if (app.label_prefix != '\'' && app.label_prefix != '^' && app.label_prefix != '"') app.label_prefix = '\'';
  // 6. The data file name, made absolute; its directory becomes current until exit.
  if (st.data_file_name.empty()) {
    std::string base = st.mode != 0 ? with_extension(st.resource_file_name, app.data_extension, true)
                                     : join_dos_path(st.starting_directory, st.base_name);
    st.data_file_name = with_extension(base, app.data_extension, true);
  } else if (!has_extension(st.data_file_name)) {
    st.data_file_name = with_extension(st.data_file_name, app.data_extension, false);
  }
  st.data_file_name = absolute_dos_name(st.data_file_name, dos_current_directory());
  if (st.data_file_name.empty()) internal_error("INIT2", 808);
  // A data file whose directory is not there cannot be used: say so instead of the internal
  // error of the step. (A "\" in a name given on the command line separates directories.)
  const std::string data_directory = dos_directory_of(st.data_file_name);
  if (const int e = dos_change_directory(data_directory); e != kDosOk) {
    if (e == kDosPathNotFound || e == kDosFileNotFound) {
      error_text(kErrNoDirectory);
      append_text(" " + data_directory);
      show_failure_report(kExitNoInput);
    } else {
      start_message(0);
      append_text(dos_last_error_text() + " " + data_directory);
      show_failure_report(kExitOsErr);
    }
    terminate();
  }
  std::string start_dir = st.starting_directory;
  add_exit_action([start_dir] { dos_change_directory(start_dir); });
  remove_stale_save_temporaries(st.data_file_name);
  remove_stale_update_temporaries(resource_files().main_name, resource_files().linked_name);
  // 7. The start message.
  if (app.start_message_mode == 2 && app.message_column > 0) {
    std::string text = message_text(39);
    int column = app.message_column;
    int width = screen_geometry().columns;
    const int row = std::max(1, app.message_row);
    // The loading message stood at the same place: no part of it stays beside this one.
    if (app.message_column <= 80 && app.message_row >= 1 && app.message_row <= 25)
      write_text(row, app.message_column, std::string(message_text(123).size(), ' '), colour(0));
    if (column + static_cast<int>(text.size()) - 1 > width) column = std::max(1, width - static_cast<int>(text.size()) + 1);
    write_text(row, column, text, colour(0));
    wait_key();
  }
  // 8. The help file the application names ("CUSTOMIZ.HLP" stands for none).
  if (hooks.open_help) hooks.open_help(field_text(loaded_settings_block(), settings_field::HelpFile));
  // 9. The data file, asking again with message 124 on failure.
  if (hooks.load_data_file) {
    while (!hooks.load_data_file(st.data_file_name)) {
      std::string name;
      if (!hooks.prompt_file_name || !hooks.prompt_file_name(124, app.data_extension, &name) || name.empty())
        terminate();
      st.data_file_name = absolute_dos_name(with_extension(name, app.data_extension, false), dos_current_directory());
      request_full_redraw();
    }
    // 10. The linked worksheets.
    if (hooks.load_links) hooks.load_links();
  }
  // 11. The worksheet and the panel (laid out as the application says); the mouse.
  panel_settings().status_at_top = app.status_at_top;
  panel_settings().messages_at_bottom = app.messages_at_bottom;
  if (hooks.draw_worksheet) hooks.draw_worksheet();
  draw_panel();
  draw_status_line();
  panel_settings().worksheet_drawn = true;
  mouse_repeat_delay() = app.mouse_delay;
  if (app.mouse_delay != -1) mouse_setup();
  // 12. The start-up macros.
  if (hooks.start_startup_macros) hooks.start_startup_macros();
  st.application_loaded = true;
}

bool switch_application(const std::string& raw_name) {
  StartupState& st = startup_state();
  StartupHooks& hooks = startup_hooks();
  std::string name = upper_case(raw_name);
  if (st.mode != 0) {
    std::string full = absolute_dos_name(with_extension(name, "OVR", false), dos_current_directory());
    if (!dos_exists(full)) {
      start_message(364);
      append_text(" " + name);
      acknowledge();
      return false;
    }
    std::string previous = st.resource_file_name;
    if (hooks.resource_close) hooks.resource_close();
    if (!hooks.resource_open || !hooks.resource_open(full)) {
      if (hooks.resource_open) hooks.resource_open(previous);
      return false;
    }
    st.resource_file_name = full;
    st.data_file_name.clear();
    return true;
  }
  // Bound mode: the run-time replaces itself with the other program.
  bool program = name.size() > 4 && (name.ends_with(".COM") || name.ends_with(".EXE"));
  if (!program) {
    start_message(365);
    append_text(" " + name);
    acknowledge();
    return false;
  }
  std::string found;
  std::vector<std::string> dirs{dos_current_directory()};
  for (const std::string& d : split_path_list(dos_path_list(environment("PATH")))) dirs.push_back(d);
  for (const std::string& dir : dirs) {
    std::string candidate = absolute_dos_name(join_dos_path(dir, name), dos_current_directory());
    if (dos_exists(candidate)) {
      found = candidate;
      break;
    }
  }
  if (found.empty()) {
    start_message(364);
    append_text(" " + name);
    acknowledge();
    return false;
  }
  std::string host = dos_to_host(found);
  host_stop();
  dos_close_all();
  restore_break_handler();
  dos_change_directory(st.starting_directory);
  execl(host.c_str(), host.c_str(), static_cast<char*>(nullptr));
  // The replacement failed: nothing is left to return to in an orderly way.
  std::perror(host.c_str());
  std::_Exit(1);
}

int run_quire(int argc, char** argv) {
  const int closed = open_closed_standard_descriptors();  // before any file is opened
  install_last_resort();  // before the first allocation of the run
  std::vector<std::string> argv_list(argv + 1, argv + argc);
  if (argc > 0) set_program_name(std::filesystem::path(argv[0]).filename().string());
  RunOptions options;
  std::string error;
  if (!parse_run_options(argv_list, &options, &error)) {
    std::fprintf(stderr, "quire: %s\n%s", error.c_str(), run_usage_text().c_str());
    return 2;
  }
  if (options.help || options.version) {
    // Text that did not arrive is a failure, not an orderly end (quire --help > /dev/full).
    if (write_standard_output(options.help ? run_usage_text() : std::string("quire ") + QUIRE_VERSION + "\n", closed, &error))
      return 0;
    std::fprintf(stderr, "quire: cannot write to standard output: %s\n", error.c_str());
    return kExitIoErr;
  }
  if (!host_start_screen_file(options.host.screen_file, &error)) {
    std::fprintf(stderr, "quire: %s\n", error.c_str());
    return kExitCantCreate;
  }
  try {
    if (!host_start(options.host, &error)) {
      std::fprintf(stderr, "quire: %s\n", error.c_str());
      return kExitTerminal;
    }
    host_set_end_hook(end_of_input);
    host_set_mode_text(panel_mode_text);
    host_set_refused_key_hook(beep);
    install_subsystems();
    g_exporting = options.export_graph;
    startup_sequence(options.args);
    second_initialisation();
    set_panel_layout();
    if (options.export_graph) {
      const int status = export_graph(options);
      g_exporting = false;
      terminate(status);
    }
    main_loop_actions().second_initialisation = [] {
      second_initialisation();
      set_panel_layout();
    };
    for (;;) main_loop_step();
  } catch (...) {
    end_after_escaped_exception(std::current_exception());
  }
}

}  // namespace quire
