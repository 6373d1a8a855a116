// The file commands of the resident table (retrieve, save, extract, combine, erase, the
// combine and save-contents modes, change directory) and of the file group (reserve,
// release, links), and the data file's start-up hooks and hook-ups.
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/dos_names.h"
#include "core/errors.h"
#include "core/main_loop_actions.h"
#include "core/resident_state.h"
#include "core/startup_hooks.h"
#include "core/startup_state.h"
#include "files/data_file.h"
#include "files/file_helpers.h"
#include "files/messages.h"
#include "files/resource.h"
#include "platform/dos_file.h"
#include "storage/cell_store.h"
#include "ui/file_prompt.h"
#include "ui/menu_store.h"
#include "ui/menu_system.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Runs the file commands and connects the data file code to the prompts, the menus and the screen.
// A handler that needs a file asks for its name and stops with code 2 when the name is empty. The
// mode handlers store into data_file_state, from which show_modes refreshes the panel.
// register_data_file_subsystem must run first: it binds the handlers to their numbers and fills
// the hook tables.
constexpr int kMsgRetrieve = 26;
constexpr int kMsgEraseName = 27;
constexpr int kMsgEraseConfirm = 28;
constexpr int kMsgEraseQuestion = 130;
constexpr int kMsgChangeDirectory = 243;
constexpr int kMsgCombineRange = 247;
constexpr int kMsgCombineFile = 288;
constexpr int kMsgSaveName = 20;
constexpr int kMsgExtractName = 287;
constexpr int kMsgExtractRange = 178;

// The indicators are copies, so a handler that may change the modes or the reservation calls this
// afterwards; otherwise the status line keeps the old values.
void show_modes() {
  PanelIndicators& ind = panel_indicators();
  ind.combine = data_file_state().combine_mode;
  ind.save_contents = data_file_state().save_contents;
  ind.read_only = !data_file_state().reserved;
  draw_status_line();
}

int retrieve_command(int) {
  std::string name = file_name_prompt(kMsgRetrieve, application_settings().data_extension, "", false);
  if (name.empty()) return 2;
  worksheet_retrieve(name);
  if (main_loop_actions().recalculate_if_automatic) main_loop_actions().recalculate_if_automatic();
  show_modes();
  return 0;
}

// Save (command 1029) or extract (1033): asks for the name (message 20 with the data file
// name, or 287 with no default) and for an extract the range (message 178), then saves.
// True when everything was written.
bool worksheet_save(SaveMode mode) {
  const ApplicationSettings& app = application_settings();
  std::string name;
  if (mode == SaveMode::Save) {
    name = file_name_prompt(kMsgSaveName, app.data_extension, startup_state().data_file_name, false);
  } else {
    name = file_name_prompt(kMsgExtractName, app.data_extension, "", false);
  }
  if (name.empty()) return false;
  const CellStoreState& cs = cell_store_state();
  // The whole sheet, from (1, 1) to both limits, serves a plain save; for an extract the prompted
  // range replaces it.
  CellRange area{1, 1, cs.column_limit, cs.row_limit};
  if (mode == SaveMode::Extract) {
    const DataFileHooks& hooks = data_file_hooks();
    if (!hooks.prompt_range || !hooks.prompt_range(kMsgExtractRange, &area)) return false;
    area = area.normalised();
  }
  return worksheet_save_as(name, mode, area);
}

int save_command(int number) {
  bool saved = worksheet_save(number == 1029 ? SaveMode::Save : SaveMode::Extract);
  show_modes();
  return saved ? 0 : 2;
}

int combine_mode_command(int number) {
  // 1030 gives 0, 1031 gives 1 and the remaining number -1. Code 2 stays in the menu, while
  // save_contents_command returns 1 to go back one level.
  data_file_state().combine_mode = number == 1030 ? 0 : number == 1031 ? 1 : -1;
  show_modes();
  return 2;
}

int save_contents_command(int number) {
  data_file_state().save_contents = number == 1039 ? 0 : number == 1040 ? 1 : -1;
  show_modes();
  return 1;
}

int combine_command(int number) {
  std::string range_name;
  // 1043 asks for the range name before the file name, and an empty answer ends the command there.
  // Otherwise range_name stays empty.
  if (number == 1043) {
    if (!prompt_line(message_text(kMsgCombineRange), &range_name, 15) || range_name.empty()) return 2;
    range_name = upper_case(range_name);
  }
  std::string name = file_name_prompt(kMsgCombineFile, application_settings().data_extension, "", false);
  if (name.empty()) return 2;
  worksheet_load(name, LoadPurpose::Combine, range_name);
  if (main_loop_actions().recalculate_if_automatic) main_loop_actions().recalculate_if_automatic();
  return 0;
}

// A plain name typed at the erase prompt gets the pattern extension ("X1" becomes "X1.WK?"):
// the file to delete is the one existing file the name matches, the one with the data
// extension when several do. No match, or several without that one, is error 35: a name with
// "*" or "?" is never handed to the delete itself.
bool resolve_erase_pattern(std::string* name) {
  std::string part = file_part(*name);
  // A name without wildcards passes unchanged and is not looked up here, so delete_file has to
  // deal with a file that does not exist.
  if (part.find_first_of("*?") == std::string::npos) return true;
  std::string dir = dos_directory_of(*name);
  std::vector<DosDirEntry> entries;
  std::vector<std::string> files;
  if (dos_list(dir, part, &entries) == kDosOk)
    for (const auto& e : entries)
      if (!e.directory) files.push_back(e.name);
  // A single match is taken whatever its extension. With X1.WK1 and X1.WKS present and the data
  // extension WK1, X1.WK? gives the preferred name X1.WK1, which is picked from the list. A
  // directory that cannot be listed leaves the list empty and ends in the error.
  std::string chosen;
  if (files.size() == 1) {
    chosen = files[0];
  } else {
    std::string preferred = with_extension(part, application_settings().data_extension, true);
    for (const auto& f : files)
      if (f == preferred) chosen = f;
  }
  if (chosen.empty()) {
    show_file_error(kErrFileMissing, *name);
    return false;
  }
  *name = join_dos_path(dir, chosen);
  return true;
}

int erase_command(int number) {
  static const char* const kPatterns[] = {"WK?", "PRN", "PIC"};
  // 1034, 1035 and 1036 pick WK?, PRN and PIC; from 1037 on the data extension is used. A number
  // below 1034 would index before the table, so the registered range must not start lower.
  std::string ext = number < 1037 ? kPatterns[number - 1034] : application_settings().data_extension;
  std::string name = file_name_prompt(kMsgEraseName, ext, "", false);
  if (name.empty()) return 2;
  // The pattern is resolved before the question is built, so the user confirms the very file that
  // will be deleted.
  if (!resolve_erase_pattern(&name)) return 2;
  std::string answer;
  std::string question = message_text(kMsgEraseConfirm) + " " + name + " " + message_text(kMsgEraseQuestion);
  if (!prompt_line(question, &answer, 1)) return 2;
  if (answer != "Y" && answer != "y") return 2;
  return delete_file(name) ? 0 : 2;
}

int directory_command(int number) {
  // The current directory is the prompt's starting text, and an empty or cancelled answer changes
  // nothing. 1006 returns 2 even after a successful change, where the other number returns 0.
  std::string dir = dos_current_directory();
  bool ok = prompt_line(message_text(kMsgChangeDirectory), &dir, kFileNameEditLength) && !dir.empty();
  if (ok) ok = change_directory(dir);
  if (number == 1006) return 2;
  return ok ? 0 : 2;
}

int reserve_command(int) {
  data_file_reserve();
  show_modes();
  return 0;
}

int release_command(int) {
  data_file_release();
  show_modes();
  return 0;
}

int links_command(int) {
  links_load();
  show_modes();
  return 0;
}

}  // namespace

void register_data_file_subsystem() {
  set_unsaved_changes_test([] { return data_file_state().unsaved_changes; });
  register_command(cmd::file_retrieve, retrieve_command);
  register_command(cmd::file_save, save_command);
  register_command(cmd::file_save_range, save_command);
  register_commands(cmd::combine_copy, cmd::combine_subtract, combine_mode_command);
  register_commands(cmd::file_erase_worksheet, cmd::file_erase_other, erase_command);
  register_commands(cmd::save_contents_values, cmd::save_contents_all, save_contents_command);
  register_commands(cmd::file_combine, cmd::file_combine_named, combine_command);
  register_command(cmd::directory, directory_command);
  register_command(cmd::directory_leave, directory_command);
  register_command(cmd::file_reserve, reserve_command);
  register_command(cmd::file_release, release_command);
  register_command(cmd::file_links_load, links_command);

  // "FER" and "RO" through the menu engine: the chosen command item's number, 0 for Esc or
  // when the application has no such menu.
  set_system_menu_runner([](const std::string& menu_name) {
    bool found = false;
    MenuHandle answer = run_system_menu(menu_name, &found);
    if (!found || answer == kNoMenu) return 0;
    int type = menu_type(answer);
    // Types 1 and 10 yield the number in the answer's record; another type counts as 0, like Esc,
    // so the caller gets a plain number and no menu handle.
    return type == 1 || type == 10 ? static_cast<int>(menu_record(answer)->number) : 0;
  });

  // The lambdas capture nothing and look up the state when called, so later changes to the view or
  // the main loop's actions need no new registration.
  DataFileHooks& h = data_file_hooks();
  h.pointer = [](int* column, int* row) {
    *column = view().pointer_col;
    *row = view().pointer_row;
  };
  h.prompt_range = [](int message, CellRange* range) {
    ViewRange r;
    // The range is written only after a completed prompt; on cancel the caller's value stays as it
    // was.
    if (!prompt_range(message, &r)) return false;
    *range = CellRange{r.col1, r.row1, r.col2, r.row2};
    return true;
  };
  h.redraw_worksheet = [] { request_full_redraw(); };
  h.recalculate_if_automatic = [] {
    if (main_loop_actions().recalculate_if_automatic) main_loop_actions().recalculate_if_automatic();
  };
  h.open_resource_for_update = [] {
    const std::string& name = startup_state().resource_file_name;
    return !name.empty() && resource_open(name, ResourceMode::Update);
  };
  h.close_resource = [] { resource_close(); };
  h.swap_protection = [](bool on) {
    // Returning the old value lets a caller change protection for a while and put it back with a
    // second call.
    const bool previous = panel_settings().protection;
    panel_settings().protection = on;
    return previous;
  };

  OpenFileChecks& checks = open_file_checks();
  checks.is_reserved = [](const std::string& name) {
    const DataFileState& s = data_file_state();
    if (s.reserved && same_file_name(s.reserved_name, name)) return true;
    // The open resource file counts as reserved too, but close_if_open lets go of the data file
    // alone.
    return resource_is_open() && same_file_name(startup_state().resource_file_name, name);
  };
  checks.close_if_open = [](const std::string& name) {
    const DataFileState& s = data_file_state();
    if (s.reserved && same_file_name(s.reserved_name, name)) data_file_release_quietly();
  };

  StartupHooks& sh = startup_hooks();
  sh.load_data_file = [](const std::string& name) { return worksheet_load(name, LoadPurpose::Retrieve); };
  sh.load_links = [] {
    count_links();
    links_load();
  };
  sh.prompt_file_name = [](int message, const std::string& extension, std::string* name) {
    *name = file_name_prompt(message, extension, "", false);
    // *name has been overwritten even when the prompt gave nothing, so the result tells whether it
    // can be used.
    return !name->empty();
  };
}

}  // namespace quire
