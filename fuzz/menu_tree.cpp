// Fuzzes the menu record store and the engine over decoded menu trees. Input: byte 0 the
// record count N (below 64), byte 1 the pool size P, byte 2 the style and settings bits (bits
// 4 and 5: dialogs on, dialogs shown only),
// then N × 24 record bytes, P pool bytes, and the rest drives store operations and keys.
// Every run must end (the keys run out into a break) with every window closed and every
// list walk bounded.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_menus.h"
#include "core/settings_layout.h"
#include "platform/clock.h"
#include "ui/dialog.h"
#include "platform/text_screen.h"
#include "screen/mouse.h"
#include "core/dispatch.h"
#include "ui/menu.h"
#include "ui/menu_store.h"
#include "screen/window.h"

namespace {

std::span<const std::uint8_t> g_rest;  // the bytes still to be read
std::size_t g_at = 0;

int take() { return g_at < g_rest.size() ? g_rest[g_at++] : -1; }

std::string take_text(int max) {
  std::string s;
  int n = take();
  if (n < 0) return s;
  for (int i = 0; i < n % (max + 1); ++i) {
    int c = take();
    if (c < 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

quire::KeyCode next_fuzz_key() {
  using namespace quire;
  static const KeyCode kKeys[] = {kKeyRight, kKeyLeft, kKeyUp, kKeyDown, kKeyHome, kKeyEnd, kKeyTab,
                                  kKeyShiftTab, kKeyEnter, kKeyEsc, kKeyMouse, kKeyBreak, kKeyF2, kKeyF1};
  int b = take();
  if (b < 0) return kKeyExtended;  // out of keys: a break closes every level
  if (b < 0x80) return static_cast<KeyCode>(b < 32 ? 'A' + b : b);
  KeyCode k = kKeys[static_cast<std::size_t>(b) % std::size(kKeys)];
  if (k == kKeyMouse) {
    MouseEvent ev;
    ev.mask = static_cast<uint16_t>(1 << (take() & 7));
    ev.column = static_cast<int16_t>(take() % 80);
    ev.row = static_cast<int16_t>(take() % 25);
    current_mouse_event() = ev;
  }
  return k;
}

int fuzz_command(int) {
  int b = take();
  if (b == 0x10) quire::remove_macro_items();
  if (b == 0x11) quire::unhide_all();
  return b < 0 ? 0 : b % 7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  if (size < 3) return 0;
  static const bool once = (clock_init(true), true);  // beeps and delays wait in virtual time
  (void)once;
  const std::size_t n = data[0] % 64, pool = data[1];
  if (size < 3 + n * 24 + pool) return 0;
  // Links and text offsets are brought into range, so most inputs decode and the walks, not
  // the decoder's checks, are what gets exercised.
  std::vector<std::uint8_t> records(data + 3, data + 3 + n * 24);
  for (std::size_t i = 0; i < n; ++i) {
    std::span<std::uint8_t> r(records.data() + i * 24, 24);
    for (std::size_t off : {18, 20, 22}) le_put_u16(r, off, static_cast<std::uint16_t>(le_u16(r, off) % n));
    // Types 0 to 31: every kind of menu item, dialog and control, and a few unknown ones.
    le_put_u16(r, 0, static_cast<std::uint16_t>(le_u16(r, 0) % 32));
    for (std::size_t off : {14, 16})
      le_put_u16(r, off, static_cast<std::uint16_t>(pool == 0 ? 0 : le_u16(r, off) % pool));
  }
  LoadedMenus menus;
  if (decode_menu_tree(records, std::span<const std::uint8_t>(data + 3 + n * 24, pool), &menus) != MenuDecode::Ok)
    return 0;
  text_screen_reset(25);
  window_reset();
  dispatch_reset();
  menu_store_reset();
  menu_engine_reset();
  loaded_menus() = std::move(menus);
  register_commands(1000, 5999, fuzz_command);
  set_message_source([](int) -> std::optional<std::string> { return std::string("Esc to go back"); });
  set_menu_key_source(next_fuzz_key);
  const int flags = data[2];
  set_menu_style_override(true, (flags & 1) ? MenuStyle::PullDown : MenuStyle::Ring);
  le_put_u16(loaded_settings_block(), settings_field::PopupMenus.offset, (flags & 2) ? 2 : 0);
  le_put_u16(loaded_settings_block(), 188, (flags >> 2) & 1);
  le_put_u16(loaded_settings_block(), settings_field::MenuLeftRight.offset, (flags >> 3) & 1);
  dialog_reset();
  set_dialog_mode((flags >> 4) & 1, (flags >> 5) & 1);
  g_rest = std::span<const std::uint8_t>(data + 3 + n * 24 + pool, size - 3 - n * 24 - pool);
  g_at = 0;

  // Store operations, then menus, while the bytes last.
  for (int round = 0; round < 8 && g_at < g_rest.size(); ++round) {
    switch (take() % 10) {
      case 0: (void)find_by_path(take_text(6)); break;
      case 1: (void)append_macro_item(take_text(4), take_text(30), take_text(30), take(), take()); break;
      case 2: (void)hide_item(take_text(4)); break;
      case 3: (void)set_hint(take_text(4), take_text(90)); break;
      case 4: remove_macro_items(); break;
      case 5: restore_hints(); unhide_all(); break;
      case 6: {
        MenuHandle a = new_item(take_text(30), take_text(10), kNoMenu, 1, 1);
        (void)new_item(take_text(30), "", a, 1, 2);
        MenuRecord* r = menu_record(a);
        if (r != nullptr) r->h = static_cast<std::uint8_t>(take() & 1);
        (void)run_menu(a);
        free_tree(a);
        break;
      }
      case 7: {
        MenuHandle root = find_menu(take_text(4));
        if (MenuRecord* r = menu_record(root)) {
          r->h = 1;
          r->x = static_cast<std::uint8_t>(take());
          r->y = static_cast<std::uint8_t>(take());
        }
        (void)run_menu(root);
        break;
      }
      default: (void)run_menu(main_menu()); break;
    }
    if (window_count() != 0) std::abort();
    if (dialog_save_area_used() != 0) std::abort();  // every dialog gave its values' room back
    if (menu_bar_text().size() > 79) std::abort();
  }
  set_message_source(nullptr);
  loaded_menus_reset();
  menu_store_reset();
  menu_engine_reset();
  return 0;
}
