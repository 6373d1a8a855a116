// APPMENU, DELMENU and HINTTABLE: the application's main menu changed from worksheet ranges,
// one item a row, each named by its hot-key path (find_by_path).
#include <algorithm>
#include <string>

#include "core/application_state.h"
#include "core/startup_state.h"
#include "macro/interface_commands.h"
#include "macro/macro_commands.h"
#include "ui/menu_store.h"
#include "ui/menu_system.h"
#include "view/panel.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kAppMenu = 968, kDelMenu = 974, kHintTable = 984;
constexpr std::size_t kMaxPath = 29, kMaxName = 19, kMaxDescription = 127, kMaxHint = 79;
constexpr int kMaxJoined = 200;

std::string cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// A text starting with ":" takes the labels of the named range, from its top-left cell
// rightwards, joined with two blanks (as MENUBRANCH descriptions do).
std::string with_references(const std::string& text) {
  if (text.empty() || text[0] != ':') return text;
  CellRange r;
  std::string out, label;
  if (!arg_location(std::string_view(text).substr(1), &r)) return out;
  for (int c = r.col1; c <= kMaxStoreColumn && table_label(c, r.row1, &label); ++c) {
    if (!out.empty()) out += "  ";
    out += label;
    if (static_cast<int>(out.size()) >= kMaxJoined) break;
  }
  return out;
}

// The rows of a range whose first cell is a label (the others are skipped).
template <typename F>
bool each_row(const CellRange& r, F&& f) {
  std::string path;
  for (int row = r.row1; row <= std::min(r.row2, static_cast<int>(kMaxStoreRow)); ++row) {
    if (!table_label(r.col1, row, &path) || path.find_first_not_of(' ') == std::string::npos) continue;
    if (!f(row, path)) return false;
  }
  return true;
}

bool range_argument(const MacroCommand& c, CellRange* r, bool* given) {
  *given = !(c.argc == 0 || (c.argc == 1 && c.args[0].text.find_first_not_of(' ') == std::string::npos));
  if (!*given) return true;
  return c.argc == 1 && arg_location(c.args[0], r);
}

void menus_changed() {
  if (application_settings().pulldown_menus) rebuild_menu_bar();
  draw_panel();
}

R app_menu(const MacroCommand& c) {
  CellRange r;
  bool given = false;
  if (!range_argument(c, &r, &given)) return R::Failed;
  remove_app_menu_items();  // the application's own macro items stay
  bool ok = true;
  if (given) {
    ok = each_row(r, [&](int row, const std::string& path) {
      std::string name, description;
      table_label(r.col1 + 1, row, &name);
      table_label(r.col1 + 2, row, &description);
      description = cut(with_references(cut(description, kMaxDescription)), kMaxDescription);
      return append_app_menu_item(cut(path, kMaxPath), cut(name, kMaxName), description, r.col1 + 3, row);
    });
  }
  menus_changed();
  return ok ? R::Done : R::Failed;
}

R del_menu(const MacroCommand& c) {
  CellRange r;
  bool given = false;
  if (!range_argument(c, &r, &given)) return R::Failed;
  if (!given) {
    unhide_all();
    menus_changed();
    return R::Done;
  }
  const bool ok = each_row(r, [](int, const std::string& path) { return hide_item(cut(path, kMaxPath)); });
  menus_changed();
  return ok ? R::Done : R::Failed;
}

R hint_table(const MacroCommand& c) {
  CellRange r;
  bool given = false;
  if (!range_argument(c, &r, &given)) return R::Failed;
  if (!given) {
    restore_hints();
    return R::Done;
  }
  const bool ok = each_row(r, [&](int row, const std::string& path) {
    std::string hint;
    table_label(r.col1 + 1, row, &hint);
    return set_hint(cut(path, kMaxPath), cut(with_references(cut(hint, kMaxHint)), kMaxHint));
  });
  return ok ? R::Done : R::Failed;
}

}  // namespace

void register_app_menu_commands() {
  register_macro_command(kAppMenu, app_menu);
  register_macro_command(kDelMenu, del_menu);
  register_macro_command(kHintTable, hint_table);
}

}  // namespace quire
