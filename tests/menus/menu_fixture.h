// Shared set-up of the menu tests: menu trees built in memory the way the resource loader
// leaves them, a scripted key source, a clean 25-row screen and helpers that read it back.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_menus.h"
#include "platform/clock.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/services.h"
#include "screen/video.h"
#include "screen/window.h"
#include "support/screen_fixture.h"
#include "ui/menu.h"
#include "ui/menu_store.h"
#include "ui/menu_system.h"
#include "view/panel.h"

namespace quire::menu_test {

// One menu item of a tree under construction.
struct Item {
  std::string name;
  int type = 0;  // 0 sub-menu, 1 command, 2 macro
  int number = 0;
  std::string description;
  std::vector<Item> items;
  int hidden = 0;
  int row = 0;  // macro items: the row of the macro's first cell
};
inline Item sub(std::string name, std::vector<Item> items, std::string description = "") {
  return Item{std::move(name), 0, 0, std::move(description), std::move(items)};
}
inline Item command(std::string name, int number, std::string description = "") {
  return Item{std::move(name), 1, number, std::move(description), {}};
}
inline Item macro(std::string name, int column, int row) {
  Item i{std::move(name), 2, column, "", {}};
  i.row = row;
  return i;
}
inline Item hidden(Item item, int state) {
  item.hidden = state;
  return item;
}

struct NamedMenu {
  std::string name;
  std::vector<Item> items;
};

// Builds the tree as quire-build and the loader lay it out: the root "&Main" with the main
// menu in its child list, the named menus its siblings, records depth first.
class TreeBuilder {
 public:
  void load(const std::vector<Item>& main, const std::vector<NamedMenu>& named = {}) {
    menus_ = LoadedMenus{};
    menus_.pool.push_back(0);
    std::vector<Item> top{sub("&Main", main)};
    for (const NamedMenu& m : named) top.push_back(sub(m.name, m.items));
    add_list(top);
    loaded_menus() = std::move(menus_);
  }

 private:
  int text(const std::string& t) {
    if (t.empty()) return -1;
    int at = static_cast<int>(menus_.pool.size());
    menus_.pool.insert(menus_.pool.end(), t.begin(), t.end());
    menus_.pool.push_back(0);
    return at;
  }
  int add_list(const std::vector<Item>& items) {
    std::vector<int> level;
    for (const Item& item : items) {
      int idx = static_cast<int>(menus_.records.size());
      level.push_back(idx);
      LoadedMenuRecord r;
      r.type = static_cast<std::uint16_t>(item.type);
      r.hidden = static_cast<std::uint8_t>(item.hidden);
      r.number = static_cast<std::int16_t>(item.number);
      r.extra = static_cast<std::int16_t>(item.type == 2 ? item.row : idx + 100);
      r.name = text(item.name);
      if (r.name < 0) r.name = 0;
      r.text = text(item.description);
      menus_.records.push_back(r);
      if (!item.items.empty()) {
        int first = add_list(item.items);
        menus_.records[static_cast<std::size_t>(idx)].child = first;
      }
    }
    const std::size_t n = level.size();
    for (std::size_t i = 0; i < n; ++i) {
      LoadedMenuRecord& r = menus_.records[static_cast<std::size_t>(level[i])];
      r.next = level[(i + 1) % n];
      r.prev = level[(i + n - 1) % n];
      r.position = static_cast<std::uint8_t>(i == 0 ? 1 : (i + 1 == n ? 3 : 2));
    }
    return level.empty() ? -1 : level.front();
  }
  LoadedMenus menus_;
};

inline std::deque<KeyCode>& scripted_keys() {
  static std::deque<KeyCode> keys;
  return keys;
}
// The screen as each key was asked for: characters of every row, trailing blanks removed.
inline std::vector<std::vector<std::string>>& screens_at_keys() {
  static std::vector<std::vector<std::string>> screens;
  return screens;
}
// The cells (character and attribute) as each key was asked for.
inline std::vector<std::vector<uint16_t>>& cells_at_keys() {
  static std::vector<std::vector<uint16_t>> cells;
  return cells;
}
inline std::vector<std::string> screen_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < text_screen().rows; ++r) {
    std::string s;
    for (int c = 0; c < kScreenColumns; ++c) s.push_back(static_cast<char>(text_screen_get(r, c) & 0xFF));
    s.erase(s.find_last_not_of(' ') + 1);
    rows.push_back(s);
  }
  return rows;
}
// Running out of keys is a failure; a break then closes every level so the test ends.
inline KeyCode next_scripted_key() {
  screens_at_keys().push_back(screen_rows());
  cells_at_keys().emplace_back(text_screen().cells.begin(), text_screen().cells.end());
  auto& keys = scripted_keys();
  if (keys.empty()) {
    ADD_FAILURE() << "the menu asked for more keys than the script holds";
    return kKeyExtended;
  }
  KeyCode k = keys.front();
  keys.pop_front();
  return k;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::screen::reset_console();
    colour_reset();
    mouse_reset();
    key_source_reset();
    panel_reset();
    register_screen_services();
    register_panel();
    dispatch_reset();
    window_reset();
    loaded_menus_reset();
    resource_reset();
    startup_state_reset();
    menu_store_reset();
    menu_engine_reset();
    menu_system_reset();
    set_message_source([](int n) -> std::optional<std::string> {
      if (n == 401) return std::string("Esc to go back");
      return std::nullopt;
    });
    scripted_keys().clear();
    screens_at_keys().clear();
    cells_at_keys().clear();
    set_menu_key_source(next_scripted_key);
  }
  void TearDown() override {
    EXPECT_TRUE(scripted_keys().empty()) << scripted_keys().size() << " keys were left unread";
    scripted_keys().clear();
    window_reset();
    menu_engine_reset();
    menu_store_reset();
    set_message_source(nullptr);
    loaded_menus_reset();
  }

  static void keys(std::initializer_list<KeyCode> list) {
    scripted_keys().insert(scripted_keys().end(), list.begin(), list.end());
  }
  static void type(const std::string& text) {
    for (char c : text) scripted_keys().push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
  }
  static void settings_word(std::size_t offset, int value) {
    le_put_u16(loaded_settings_block(), offset, static_cast<std::uint16_t>(value));
  }

  static uint8_t ch(int column, int row) { return test::screen::char_at(column, row); }
  static uint8_t attr(int column, int row) { return test::screen::attr_at(column, row); }
  static std::string text(int column, int row, int count) { return test::screen::text_at(column, row, count); }
  static std::string row_text(int row) {
    std::string s = text(0, row, 80);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  static std::string name_of(MenuHandle h) { return strip_hot_key(menu_name(h)); }
};

}  // namespace quire::menu_test
