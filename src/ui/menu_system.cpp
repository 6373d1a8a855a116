// The main menu, the quit confirmation and the named system menus.
#include "ui/menu_system.h"

#include "core/main_loop_actions.h"
#include "core/resident_state.h"
#include "screen/keyboard.h"
#include "view/panel.h"

namespace quire {
namespace {

struct SystemState {
  MacroItemStarter start_macro = nullptr;  // runs a chosen macro item at the next level
};
SystemState g_system;

}  // namespace

MenuHandle run_named_menu(std::string_view name, int x, int y, bool* found) {
  MenuHandle root = find_menu(name);
  if (found != nullptr) *found = root != kNoMenu;
  return run_menu_list(root, x, y);
}

MenuHandle run_menu_list(MenuHandle root, int x, int y) {
  MenuRecord* r = menu_record(root);
  if (r == nullptr) return kNoMenu;
  if (current_menu_style() == MenuStyle::PullDown) {
    r->h = 1;
    r->x = static_cast<std::uint8_t>(x);
    r->y = static_cast<std::uint8_t>(y);
  } else {
    r->h = 0;
  }
  return run_menu(root);
}

MenuHandle run_system_menu(std::string_view name, bool* found) {
  for (const SystemMenuPlacement& p : kSystemMenus)
    if (name == p.name) return run_named_menu(name, p.x, p.y, found);
  return run_named_menu(name, 1, 0, found);
}

int ask_quit_confirmation() {
  bool found = false;
  MenuHandle answer = run_system_menu("VQ", &found);
  if (!found) return -1;
  if (answer == kNoMenu) return 0;
  int type = menu_type(answer);
  return type == 1 || type == 10 ? menu_record(answer)->number : -1;
}

void run_main_menu() {
  // While it runs, the panel's top line keeps the menu bar in the pull-down style (a command
  // that redraws the panel must not put the title over the bar).
  const bool was_open = panel_settings().main_menu_open;
  panel_settings().main_menu_open = true;
  MenuHandle chosen = run_menu(main_menu());
  panel_settings().main_menu_open = was_open;
  if (chosen == kNoMenu || menu_type(chosen) != 2) return;
  const MenuRecord* r = menu_record(chosen);
  if (g_system.start_macro)
    g_system.start_macro(r->number, r->extra);
  else
    beep();
}

void set_macro_item_starter(MacroItemStarter start) { g_system.start_macro = start; }

// The text lives with the panel, which shows it on its top line.
void rebuild_menu_bar() { panel_texts().menu_bar = menu_bar_text(); }
const std::string& current_menu_bar() { return panel_texts().menu_bar; }

void register_menu_engine() {
  MainLoopActions& a = main_loop_actions();
  a.run_main_menu = run_main_menu;
  a.rebuild_menu_bar = rebuild_menu_bar;
  set_quit_confirmation(ask_quit_confirmation);
}

void menu_system_reset() { g_system = SystemState(); }

}  // namespace quire
