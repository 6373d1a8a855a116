// Test support: a clean worksheet with the macro engine installed and nothing else running,
// for the macro tests and the macro fuzzer (no host session: the clock is virtual, keys come
// from the keyboard BIOS queue).
//
// Global state: none of its own.
#pragma once
#include "core/key_source.h"
#include "files/resource.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "macro/macro_files.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "screen/services.h"
#include "screen/window.h"
#include "ui/menu.h"
#include "ui/menu_store.h"
#include "view/panel.h"
#include "worksheet_setup.h"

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
  register_screen_services();  // the keyboard, the mouse and the panel plugged into core
  register_panel();
  macro_engine_reset();
  macro_commands_reset();
  macro_files_reset();
  install_macro_engine();
}

}  // namespace quire::test
