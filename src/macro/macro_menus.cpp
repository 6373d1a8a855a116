// MENUBRANCH and MENUCALL: menus built from worksheet ranges. The first row of the range
// names the items (one per column, up to the first cell that is not a label), the second
// holds their descriptions (":name" takes the labels of a range, "*name" makes the item open
// a sub-menu built from that range), and each item's macro starts in the third row of its
// column.
#include <algorithm>

#include "files/resource.h"
#include "core/settings_layout.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "storage/cell_store.h"
#include "ui/menu.h"
#include "ui/menu_store.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kMenuBranch = 274, kMenuCall = 275;
constexpr int kMaxDescription = 200;
constexpr int kMaxSubMenuDepth = kMenuLevels - 1;

bool label_at(int col, int row, std::string* text) {
  if (col < 1 || row < 1 || row > kMaxStoreRow || !cell_find(col, row)) return false;
  const uint16_t f = current_cell().flags;
  if (!(f & kFlagText) || (f & kFlagFormula) || (f & kFlagStateMask) != 0) return false;
  *text = cell_text();
  return true;
}

int last_column() { return std::clamp<int>(cell_store_state().column_limit, 1, kMaxStoreColumn); }

// ":name": the labels from the range's top-left cell rightwards, joined with two blanks.
std::string joined_labels(std::string_view name) {
  CellRange r;
  std::string out;
  if (!arg_location(name, &r)) return out;
  std::string text;
  for (int c = r.col1; c <= last_column() && label_at(c, r.row1, &text); ++c) {
    if (!out.empty()) out += "  ";
    out += text;
    if (static_cast<int>(out.size()) >= kMaxDescription) break;
  }
  if (static_cast<int>(out.size()) > kMaxDescription) out.resize(kMaxDescription);
  return out;
}

// The records of a menu range, as a list; kNoMenu when the first cell is no label or the
// store is full (what was built is then freed).
MenuHandle build_menu(int col, int row, int depth) {
  MenuHandle first = kNoMenu, last = kNoMenu;
  std::string name;
  for (int c = col; c <= last_column() && label_at(c, row, &name); ++c) {
    std::string description;
    label_at(c, row + 1, &description);
    MenuHandle sub = kNoMenu;
    if (!description.empty() && description[0] == ':') {
      description = joined_labels(std::string_view(description).substr(1));
    } else if (!description.empty() && description[0] == '*') {
      CellRange r;
      if (depth < kMaxSubMenuDepth && arg_location(std::string_view(description).substr(1), &r))
        sub = build_menu(r.col1, r.row1, depth + 1);
      description.clear();
    }
    const MenuHandle item = new_item(name, description, last, c, row + 2);
    if (item == kNoMenu) {
      if (sub != kNoMenu) free_tree(sub);
      if (first != kNoMenu) free_tree(first);
      return kNoMenu;
    }
    if (sub != kNoMenu) {
      MenuRecord* r = menu_record(item);
      r->type = 0;
      r->child = sub / kMenuRecordSize;
    }
    if (first == kNoMenu) first = item;
    last = item;
  }
  return first;
}

bool has_sub_menus(MenuHandle list) {
  bool found = false;
  for_each_in_list(list, [&](MenuHandle h) {
    if (menu_type(h) == 0) found = true;
    return !found;
  });
  return found;
}

R menu_command(const MacroCommand& c) {
  MacroEngineState& m = macro_state();
  if (m.input_mode & kInputMenu) {
    beep();
    return R::Done;
  }
  const int command_start = m.error_text_pos;  // a cached MENUCALL menu is shown again from here
  CellRange r;
  std::string first_name;
  if (c.argc < 1 || !arg_location(c.args[0], &r) || !label_at(r.col1, r.row1, &first_name)) return R::NotFound;
  const int level = macro_level();
  MacroLevel& l = m.stack[static_cast<std::size_t>(level)];
  if (l.cached_menu != kNoMenu && (l.menu_column != r.col1 || l.menu_row != r.row1)) {
    free_tree(l.cached_menu);
    l.cached_menu = kNoMenu;
  }
  MenuHandle root = l.cached_menu;
  if (root == kNoMenu) {
    root = build_menu(r.col1, r.row1, 0);
    if (root == kNoMenu) return R::Failed;
    l.menu_path = MenuPath{};
  }
  l.cached_menu = kNoMenu;
  // The pop-up style of the settings: the first level is a box at popup_column + 1, popup_row.
  const SettingsBlock& settings = loaded_settings_block();
  MenuRecord* rec = menu_record(root);
  if (field_get(settings, settings_field::PopupMenus) != 0) {
    rec->h = 1;
    rec->x = static_cast<uint8_t>(std::clamp<int>(field_get(settings, settings_field::PopupColumn) + 1, 0, 255));
    rec->y = static_cast<uint8_t>(std::clamp<int>(field_get(settings, settings_field::PopupRow), 0, 255));
  } else {
    rec->h = 0;
  }
  macro_leave_graph();
  const int saved_mode = current_mode();
  const bool frozen = panel_settings().panel_frozen;
  panel_settings().panel_frozen = false;  // the freeze is suspended while the menu is up
  set_mode(kModeMenu);
  m.input_mode |= kInputMenu;
  const long interruptions = m.interruptions;
  const MenuHandle chosen = run_menu(root, &l.menu_path);
  m.input_mode &= ~kInputMenu;
  set_mode(saved_mode);
  if (m.interruptions != interruptions || macro_level() != level) {
    // A break or an error ended the macro while the menu was up.
    free_tree(root);
    return R::Done;
  }
  panel_settings().panel_frozen = frozen;
  if (chosen == kNoMenu || menu_type(chosen) != 2) {
    free_tree(root);
    return R::Done;
  }
  const MenuRecord* item = menu_record(chosen);
  const int col = item->number, row = item->extra;
  if (c.code == kMenuCall && has_sub_menus(root)) {
    // The menu stays with this level and comes back when the subroutine returns.
    l.cached_menu = root;
    l.menu_column = static_cast<int16_t>(r.col1);
    l.menu_row = static_cast<int16_t>(r.row1);
    l.text_pos = command_start - 1;
  } else {
    free_tree(root);
  }
  macro_call(col, row, c.code == kMenuCall);
  return R::Done;
}

}  // namespace

void register_macro_menu_commands() {
  register_macro_command(kMenuBranch, menu_command);
  register_macro_command(kMenuCall, menu_command);
}

}  // namespace quire
