// Test support: a clean worksheet with the macro engine installed and nothing else running,
// for the macro tests and the macro fuzzer (no host session: the clock is virtual, keys come
// from the keyboard BIOS queue).
//
// Global state: none of its own.
#pragma once
#include "files/resource.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "worksheet_setup.h"
#include "ui/menu.h"
#include "ui/menu_store.h"
#include "screen/window.h"

namespace quire::test {

inline void macro_sandbox() {
  clock_init(true);  // tones and waits take virtual time
  empty_worksheet();
  evaluator_reset();
  build_handler_index();
  changed_cells_reset();
  recalc_reset();
  resource_reset();
  text_screen_reset(25);
  window_reset();
  kbd_bios_reset();
  keyboard_reset();
  speaker_reset();
  panel_reset();
  menu_store_reset();
  menu_engine_reset();
  key_source_reset();
  macro_engine_reset();
  macro_commands_reset();
  install_macro_engine();
}

}  // namespace quire::test
