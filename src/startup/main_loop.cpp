/*
 * Runs one step of the key loop: it checks the evaluation stack, redraws, reads a key and offers
 * it in turn to the menu, cell entry, the function keys, the page restriction and navigation. The
 * work is done by the functions in main_loop_actions(), which may be unset. The steps share the
 * current command, the input restrictions and the panel state. The menu leaves its result in the
 * current command, where 2000 makes the step return 1 after the second initialisation; otherwise
 * it returns 0.
 */
#include "startup/main_loop.h"

#include "core/key_source.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "core/dispatch.h"
#include "core/shutdown.h"
#include "core/startup_state.h"

namespace quire {
namespace {

// True means only that f was set and has run; what f returns is dropped.
template <typename F, typename... A>
bool call(const F& f, A&&... args) {
  if (!f) return false;
  f(std::forward<A>(args)...);
  return true;
}

bool macro_running() { return macro_level() > 0; }

void clear_overwrite() {
  PanelIndicators& ind = panel_indicators();
  if (!ind.overwrite) return;
  ind.overwrite = false;
  draw_status_line();
}

bool subroutine_active() {
  return main_loop_actions().macro_subroutine_active && main_loop_actions().macro_subroutine_active();
}
bool restricted_range_active() {
  return main_loop_actions().restricted_range_active && main_loop_actions().restricted_range_active();
}

void leave_restriction_for_macro() {
  call(main_loop_actions().leave_restricted_range);
  call(main_loop_actions().store_pending_return);
}

// A restriction on Esc is lifted first, and the key then still goes through the tests below, which
// see the state the hooks left. An active subroutine wins over a restricted range; with neither,
// the \1 macro starts unless a macro is running.
void key_esc() {
  MainLoopActions& a = main_loop_actions();
  if (input_restrictions() & kRestrictEsc) {
    input_restrictions() &= ~kRestrictEsc;
    leave_restriction_for_macro();
  }
  if (subroutine_active()) {
    call(a.macro_return);
  } else if (restricted_range_active()) {
    call(a.leave_restricted_range);
    input_restrictions() &= ~kRestrictPointer;
    call(a.restore_cell_pointer);
  } else if (!macro_running()) {
    call(a.start_macro_named, "\\1");
  }
}

// Enter starts the cell macro unless PAUSEPG is in force (Enter then belongs to the user's
// work); PgDn starts it only while PAUSEPG is.
bool cell_macro_keys_allowed() { return application_settings().cell_macros && key_from_keyboard(); }
bool cell_macro_allowed() { return !(input_restrictions() & kRestrictPage) && cell_macro_keys_allowed(); }

void key_enter() {
  MainLoopActions& a = main_loop_actions();
  int pending = a.pending_recalculation ? a.pending_recalculation() : 0;
  // A negative value recalculates even inside a macro; a positive one, say 3, is passed over while
  // a macro runs with no input restriction.
  if (pending < 0 || (pending != 0 && (!macro_running() || input_restrictions() != 0)))
    call(a.recalculate_if_automatic);
  if (cell_macro_allowed()) call(a.start_cell_macro);
  if (!subroutine_active() && restricted_range_active()) {
    call(a.leave_restricted_range);
    call(a.restore_cell_pointer);
  }
}

void function_or_beep(const std::function<void()>& action) {
  if (!call(action)) beep();
}

}  // namespace

void open_menu() {
  int saved_mode = current_mode();
  current_command() = 0;
  // A disabled slash key still opens the menu for a running macro when no input restriction is
  // set.
  if ((slash_key_disabled() && (!macro_running() || input_restrictions() != 0)) || restricted_range_active() ||
      !main_loop_actions().run_main_menu) {
    beep();
    return;
  }
  set_mode(kModeMenu);
  main_loop_actions().run_main_menu();
  if (current_command() == 2000) {
    call(main_loop_actions().free_interface);
    panel_settings().worksheet_drawn = false;
  }
  set_mode(saved_mode);
  draw_panel();
  if (application_settings().pulldown_menus) call(main_loop_actions().rebuild_menu_bar);
}

int main_loop_step() {
  MainLoopActions& a = main_loop_actions();
  // 1. The evaluation stack must be empty between keys.
  int level = a.value_stack_level ? a.value_stack_level() : 0;
  // Both signs are reported first; a negative level then ends the run, a positive one is cleared.
  if (level != 0) {
    show_message_and_wait(1);
    if (level < 0) terminate();
    call(a.clear_value_stack);
  }
  // 2. No command is being carried out.
  current_command() = 0;
  call(a.clear_macro_started);
  // 3. Pending redraws.
  if (full_redraw_pending()) {
    call(a.redraw_screen);
    full_redraw_done();
  }
  draw_panel();
  // 4. The next key.
  KeyCode key = next_key();
  if (key == kKeyNone) return 0;
  // The break flag is cleared before each command, not before the redraw: a Ctrl-Break that
  // arrives while the screen is redrawn still reaches the key source (a running macro).
  set_break_flag(0);
  // 5. Dispatch.
  if (key == kKeySlash || key == kKeyLess) {
    clear_overwrite();
    if (!macro_running()) call(a.clear_macro_arguments);
    open_menu();
    if (current_command() == 2000) {
      call(a.second_initialisation);
      screen_geometry().panel_columns = application_settings().pulldown_menus ? 72 : 80;
      return 1;
    }
    return 0;
  }
  if (key >= 32 && key <= 255) {
    if (!call(a.begin_entry, static_cast<int>(key))) beep();
    return 0;
  }
  if (key == kKeyF2) {
    // -44 stands in place of a character code and cannot clash with the 32 to 255 passed above.
    if (!call(a.begin_entry, -44)) beep();
    return 0;
  }
  // Typed characters and F2 have returned by now, so they leave the overwrite indicator alone.
  clear_overwrite();
  switch (key) {
    case kKeyEsc: key_esc(); return 0;
    case kKeyEnter: key_enter(); return 0;
    case kKeyF5: function_or_beep(a.goto_cell); return 0;
    case kKeyF7: function_or_beep(a.repeat_query); return 0;
    case kKeyF8: function_or_beep(a.data_table); return 0;
    case kKeyF9: function_or_beep(a.recalculate); return 0;
    case kKeyF10: function_or_beep(a.show_graph); return 0;
    case kKeyAltF3: function_or_beep(a.run_named_macro); return 0;
    default: break;
  }
  // PgUp lifts the restriction. PgDn is used up even when no cell macro may start; it asks
  // cell_macro_keys_allowed() because cell_macro_allowed() is false while this bit is set. Other
  // keys go on below.
  if (input_restrictions() & kRestrictPage) {
    if (key == kKeyPgUp) {
      input_restrictions() &= ~kRestrictPage;
      leave_restriction_for_macro();
      return 0;
    }
    if (key == kKeyPgDn) {
      if (cell_macro_keys_allowed()) call(a.start_cell_macro);
      return 0;
    }
  }
  if (key == kKeyDel) {
    function_or_beep(a.erase_current_cell);
    return 0;
  }
  // navigate tells whether it took the key; a break it did not take is dropped without a beep.
  if (a.navigate && a.navigate(key)) return 0;
  if (key == kKeyBreak) return 0;
  beep();
  return 0;
}

}  // namespace quire
