// Fuzzes the macro engine with random macro text. Input: byte 0 picks the keys the keyboard
// gives when none is typed (menus, pauses and messages read them), byte 1 the turn budget;
// the rest is cut at each newline into the label cells A1, A2, ... (binary bytes and the
// compiled-keyword bytes 1 and 2 included). Range names point into the column so that calls,
// branches, menus and @APP find cells. The macro starts at A1 and every key it types is
// taken; each run must end (the budget ends all macros) without a sanitizer report, with the
// value stack empty and no window left open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/macro_setup.h"
#include "files/messages.h"
#include "formula/evaluator.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/keyboard_bios.h"
#include "storage/cell_store.h"
#include "screen/window.h"

namespace {

using namespace quire;

int g_idle_kind = 0;
int g_idle_calls = 0;

// The keyboard when nothing is typed: Esc, Enter, the break key, Right, a letter, Down and
// Ctrl-Break in turn, typed as keystrokes.
bool idle_key() {
  static const int kKeys[] = {kKeyEsc, kKeyEnter, kKeyBreak, kKeyRight, 'A', kKeyEsc, kKeyDown, 'x'};
  ++g_idle_calls;
  uint16_t word = 0;
  keystroke_for_key(kKeys[static_cast<std::size_t>(g_idle_kind + g_idle_calls) % std::size(kKeys)], &word);
  return kbd_bios_push(word);
}

void put_label(int row, const std::string& text) {
  cells_create(1, row, 1, row, kFlagLabel);
  if (!cell_find(1, row)) return;
  const std::string t = "'" + text;
  cell_set_label(t.data(), static_cast<int>(t.size()));
}

void set_up() {
  test::macro_sandbox();
  set_idle_key_hook(idle_key);
  set_message_source([](int) -> std::optional<std::string> { return std::string("message "); });
  // Random text touches no file and runs no program: OPEN and SYSTEM fail as unhandled codes.
  register_macro_command(293, nullptr);
  register_macro_command(948, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  set_up();
  g_idle_kind = data[0] % 8;
  g_idle_calls = 0;
  int row = 1;
  std::string line;
  for (std::size_t i = 2; i < size && row <= 64; ++i) {
    if (data[i] == '\n') {
      put_label(row++, line);
      line.clear();
    } else if (line.size() < 240) {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (!line.empty() && row <= 64) put_label(row, line);
  for (const auto& [name, r] : {std::pair{"SUB", 2}, {"M", 3}, {"LOOP", 1}, {"\\A", 4}})
    name_define(name, CellRange{1, r, 1, r});
  set_macro_step_budget(50 + data[1] * 20);
  macro_start_named("A1");
  for (int keys = 0; keys < 2000 && macro_level() > 0; ++keys) next_key();
  if (macro_level() != 0) {
    // The budget ends every macro once the repetitions of a key (at most 32000) are typed:
    // a run still going means turns that are not counted.
    set_macro_step_budget(0);
    for (int keys = 0; keys < 33000 && macro_level() > 0; ++keys) next_key();
    if (macro_level() != 0) std::abort();
  }
  if (eval_state().level != 0 || window_count() != 0) {
    std::fprintf(stderr, "value stack %d, windows %d\n", eval_state().level, window_count());
    std::abort();
  }
  set_message_source(nullptr);
  set_idle_key_hook(nullptr);
  macro_engine_reset();
  menu_store_reset();
  return 0;
}
