// The DOS shell (see dos_shell.h) and the SYSTEM command.
#include "macro/dos_shell.h"

#include <algorithm>
#include <cstdlib>

#include "files/messages.h"
#include "macro/macro_commands.h"
#include "platform/dos_file.h"
#include "platform/host.h"
#include "platform/text_screen.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "core/launcher.h"
#include "core/startup_state.h"

namespace quire {
namespace {

constexpr int kSystem = 948;
constexpr int kReturnMessage = 9, kNotFoundMessage = 10, kNoResourcesMessage = 410;
constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black

// The shell the launcher runs for an empty program name.
std::string shell_name() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
  return "/bin/sh";
}

std::string program_name() {
  std::string name = startup_state().base_name.empty() ? std::string("QUIRE") : startup_state().base_name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// What the screen showed before the child: its cells and the cursor.
struct SavedScreen {
  std::array<uint16_t, kMaxScreenRows * kScreenColumns> cells;
  int cursor_row, cursor_column;
  uint16_t cursor_shape;
};

SavedScreen save_screen() {
  const TextScreen& s = text_screen();
  return SavedScreen{s.cells, s.cursor_row, s.cursor_column, s.cursor_shape};
}

void restore_screen(const SavedScreen& saved) {
  TextScreen& s = text_screen();
  s.cells = saved.cells;
  s.cursor_row = saved.cursor_row;
  s.cursor_column = saved.cursor_column;
  s.cursor_shape = saved.cursor_shape;
}

// The screen a shell starts on: cleared in light grey on black, the normal cursor at the
// top-left corner.
void plain_screen() {
  TextScreen& s = text_screen();
  for (int row = 0; row < s.rows; ++row)
    for (int col = 0; col < kScreenColumns; ++col) text_screen_put(row, col, ' ', kPlainAttribute);
  s.cursor_row = s.cursor_column = 0;
  s.cursor_shape = 0x0607;
}

// The shell's introduction on the top row, and on the terminal given back for it.
void introduce_shell() {
  std::string line = message_text(kReturnMessage);
  if (!line.empty() && line.back() != ' ') line.push_back(' ');
  line += program_name();
  for (std::size_t i = 0; i < line.size() && i < static_cast<std::size_t>(kScreenColumns); ++i)
    text_screen_put(0, static_cast<int>(i), static_cast<uint8_t>(line[i]), kPlainAttribute);
  host_suspend();  // the launcher finds the terminal given back already
  host_terminal_line(line);
}

MacroResult system_command(const MacroCommand& c) {
  std::string_view text = c.arg_text;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string command;
  if (!text.empty()) {
    MacroArg a;
    a.text = unquote_macro_text(text);
    command = arg_string(a);
  }
  run_dos(command, false, "");
  return MacroResult::Done;
}

}  // namespace

int run_dos(const std::string& command, bool as_program, const std::string& arguments) {
  const int saved_mode = current_mode();
  const std::string directory = dos_current_directory();
  const bool had_mouse = mouse_state().present != 0;
  mouse_shutdown();
  const SavedScreen saved = save_screen();
  std::string program, args;
  if (as_program) {
    program = command;
    args = arguments;
    set_mode(kModeWait);
    host_flush();
  } else {
    plain_screen();
    if (command.empty()) introduce_shell();
    else args = "/c " + command;
  }
  const int result = launch_program(program, args, nullptr, 0, 0);
  host_resume();  // also when the shell's introduction gave the terminal back and none ran
  if (!directory.empty()) dos_change_directory(directory);
  restore_screen(saved);
  if (had_mouse) mouse_setup();
  set_mode(saved_mode);
  request_full_redraw();
  host_flush();
  if (!as_program && (result == kLaunchNoResources || result == kLaunchNotFound)) {
    start_message(result == kLaunchNotFound ? kNotFoundMessage : kNoResourcesMessage);
    append_text(": " + shell_name());
    acknowledge();
  }
  return result;
}

int dos_shell_command(int) {
  run_dos("", false, "");
  return 2;
}

void register_dos_shell_commands() { register_macro_command(kSystem, system_command, kMacroUnsplit); }

}  // namespace quire
