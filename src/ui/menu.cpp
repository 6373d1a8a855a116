// The menu engine: one MenuRun per call of run_menu holds the path, reads keys, draws the
// levels in the style of the run and steers by the command action codes.
#include "ui/menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "core/key_source.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "screen/video.h"
#include "core/dispatch.h"
#include "core/startup_state.h"
#include "screen/box_drawing.h"
#include "screen/window.h"

namespace quire {
namespace {

struct EngineState {
  MenuEscapeHook escape = nullptr;   // entry 0 of the callback table
  const MenuPath* active = nullptr;  // path of the innermost running menu
  int nesting = 0;                   // menus running inside commands of other menus
  GraphShownTest graph_shown = nullptr;
  bool style_override = false;       // tests fix the style
  MenuStyle style = MenuStyle::Ring;
  MenuKeySource keys = nullptr;      // tests: the source of keys in place of next_key
};
EngineState g_engine;

constexpr int kRingWidth = 80;
constexpr int kPullDownWidth = 72;
constexpr int kClosingMessage = 401;
constexpr int kSettingsClosingLines = 188;  // non-zero: pop-up boxes get the closing lines

enum ColourRole : int {
  kMenuText = 12,
  kMenuHotKey = 10,
  kMenuHighlight = 4,
  kMenuHighlightHotKey = 23,
  kMenuDescription = 13,
  kMenuShadow = 22,
};

bool drawing_allowed() {
  if (panel_settings().panel_frozen) return false;
  return !(g_engine.graph_shown && g_engine.graph_shown());
}

// Types 20 to 24 are drawn only; everything else below 20 takes part in a menu level.
bool shown(MenuHandle h) { return menu_visible(h) && menu_type(h) < 20; }

std::vector<MenuHandle> shown_items(MenuHandle head) {
  std::vector<MenuHandle> out;
  for_each_in_list(head, [&](MenuHandle h) {
    if (shown(h)) out.push_back(h);
    return true;
  });
  return out;
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

std::vector<std::string> split_at_double_spaces(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find("  ", start);
    std::string line = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!line.empty()) lines.push_back(line);
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return lines;
}

class MenuRun {
 public:
  explicit MenuRun(MenuHandle root) : root_(root) {
    style_ = current_menu_style();
    const MenuRecord* r = menu_record(root);
    popup_ = r != nullptr && r->h == 1;
    if (r != nullptr) {
      popup_x_ = r->x;
      popup_y_ = r->y;
    }
    ring_ = style_ == MenuStyle::Ring && !popup_;
    width_ = style_ == MenuStyle::Ring ? kRingWidth : kPullDownWidth;
    std::span<const std::uint8_t> settings = loaded_settings_block();
    popup_frameless_ = field_get(settings, settings_field::PopupMenus) == 2;
    popup_closing_ = le_u16(settings, kSettingsClosingLines) != 0;
    hop_bar_ = field_get(settings, settings_field::MenuLeftRight) != 0;
  }

  MenuHandle run(MenuPath* remembered) {
    MenuHandle head = root_;
    // A dialog at the root is navigated like a sub-menu: its controls are the first level.
    if (menu_type(root_) == 4) head = menu_child(root_);
    std::vector<MenuHandle> first = shown_items(head);
    if (first.empty()) return kNoMenu;
    path_.levels[0] = MenuLevel{head, first.front()};
    path_.depth = 0;
    const MenuPath* outer = g_engine.active;
    g_engine.active = &path_;
    const std::uint16_t cursor = text_screen().cursor_shape;
    hide_cursor();
    draw_level(0);
    if (remembered != nullptr && remembered->levels[0].head == head) restore_path(*remembered);
    draw_description();
    while (!done_) handle_key(g_engine.keys ? g_engine.keys() : next_key());
    finish();
    text_screen().cursor_shape = cursor;
    g_engine.active = outer;
    if (remembered != nullptr) {
      *remembered = path_;
      for (MenuLevel& l : remembered->levels) l.window = 0;
    }
    return result_;
  }

 private:
  MenuLevel& level() { return path_.levels[static_cast<std::size_t>(path_.depth)]; }
  MenuLevel& level(int k) { return path_.levels[static_cast<std::size_t>(k)]; }
  bool boxes() const { return !ring_; }
  // The bar of the pull-down style is level 0 of a tree that is not a pop-up.
  bool has_bar() const { return style_ == MenuStyle::PullDown && !popup_; }

  void end(MenuHandle result) {
    result_ = result;
    done_ = true;
  }

  // ---- navigation --------------------------------------------------------------------

  void restore_path(const MenuPath& saved) {
    auto in_level = [&](MenuHandle h) {
      std::vector<MenuHandle> items = shown_items(level().head);
      return std::find(items.begin(), items.end(), h) != items.end();
    };
    if (in_level(saved.levels[0].current)) highlight(saved.levels[0].current);
    for (int k = 1; k <= saved.depth && k < kMenuLevels; ++k) {
      const MenuLevel& s = saved.levels[static_cast<std::size_t>(k)];
      if (s.head != menu_child(level().current) || !push_level(s.head)) break;
      if (in_level(s.current)) highlight(s.current);
    }
  }

  void highlight(MenuHandle h) {
    if (h == level().current) return;
    level().current = h;
    draw_level(path_.depth);
    draw_description();
  }

  void step(int delta) {
    std::vector<MenuHandle> items = shown_items(level().head);
    if (items.empty()) return;
    auto it = std::find(items.begin(), items.end(), level().current);
    int at = it == items.end() ? 0 : static_cast<int>(it - items.begin());
    int n = static_cast<int>(items.size());
    highlight(items[static_cast<std::size_t>(((at + delta) % n + n) % n)]);
  }

  void to_end(bool last) {
    std::vector<MenuHandle> items = shown_items(level().head);
    if (!items.empty()) highlight(last ? items.back() : items.front());
  }

  // Pushes the list as the next level; false (nothing changes) at the deepest level or when
  // the list shows nothing.
  bool push_level(MenuHandle head) {
    if (path_.depth + 1 >= kMenuLevels) return false;
    std::vector<MenuHandle> items = shown_items(head);
    if (items.empty()) return false;
    close_description();
    // Boxes below the first are drawn in the place of the box above, which goes away meanwhile.
    if (boxes() && path_.depth >= 1 && level().window != 0) window_hide(level().window);
    ++path_.depth;
    level() = MenuLevel{head, items.front()};
    draw_level(path_.depth);
    draw_description();
    return true;
  }

  void pop_level() {
    close_description();
    level().window = window_close(level().window);
    level() = MenuLevel{};
    --path_.depth;
    if (boxes() && path_.depth >= 1 && level().window != 0) window_show(level().window);
    draw_level(path_.depth);
    draw_description();
  }

  // Going back n levels; past the first level the menu ends with no choice.
  void back(int n) {
    for (int i = 0; i < n && !done_; ++i) {
      if (path_.depth == 0)
        end(kNoMenu);
      else
        pop_level();
    }
  }

  // Steers by an action code; true when the menu goes on at the same level ("stay").
  bool steer(int code, MenuHandle acted_on) {
    switch (code) {
      case kMenuActionEnd: end(acted_on); return false;
      case kMenuActionBack: back(1); return false;
      case kMenuActionBackTwo: back(2); return false;
      case kMenuActionCancel: end(kNoMenu); return false;
      default: return true;
    }
  }

  void act(MenuHandle h) {
    switch (menu_type(h)) {
      case 1:
      case 10: run_command(h); break;
      case 2: end(h); break;
      case 8: back(1); break;
      case 0: case 3: case 4: case 5: case 6: case 7: case 13: {
        MenuHandle child = menu_child(h);
        if (child != kNoMenu) push_level(child);
        break;
      }
      default: break;
    }
  }

  void run_command(MenuHandle h) {
    const int number = menu_record(h)->number;
    if (ring_) clear_ring_rows();
    close_description();
    leading_command() = current_command();
    current_command() = number;
    // The command draws on the screen as it was under the boxes (its prompts must not mix
    // with them); they are shown again over what it left, and staying redraws their items.
    std::vector<int> hidden;
    for (int k = path_.depth; k >= 0; --k) {
      const WindowSlot* s = window_slot(level(k).window);
      if (s == nullptr || s->state != kWindowShown) continue;
      window_hide(level(k).window);
      hidden.push_back(level(k).window);
    }
    const int code = dispatch_command(number);
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) window_show(*it);
    if (!revalidate()) return;
    if (!steer(code, h)) return;
    // Staying: a command item with children opens them, else the level is shown again.
    if (path_.depth < kMenuLevels && menu_valid(h) && menu_child(h) != kNoMenu && push_level(menu_child(h))) return;
    redraw_all();
  }

  // A command may have changed the tree (a macro building or removing items): levels whose
  // list or highlight went away are closed, and with the first level gone the menu ends.
  bool revalidate() {
    for (int k = 0; k <= path_.depth; ++k) {
      MenuLevel& l = level(k);
      std::vector<MenuHandle> items = shown_items(l.head);
      if (!items.empty() && std::find(items.begin(), items.end(), l.current) == items.end()) l.current = items.front();
      const bool parent_ok = k == 0 || menu_child(level(k - 1).current) == l.head;
      if (items.empty() || !parent_ok) {
        if (k == 0) {
          end(kNoMenu);
          return false;
        }
        while (path_.depth >= k) {
          close_description();
          level().window = window_close(level().window);
          level() = MenuLevel{};
          --path_.depth;
        }
        if (boxes() && path_.depth >= 1 && level().window != 0) window_show(level().window);
        redraw_all();
        break;
      }
    }
    return true;
  }

  // A hop along the bar with a drop-down box open: all boxes close, the neighbour on the
  // bar is highlighted and its box opens when it has one.
  void hop(int delta) {
    while (path_.depth > 0) pop_level();
    step(delta);
    MenuHandle h = level().current;
    int type = menu_type(h);
    if (type != 1 && type != 2 && menu_child(h) != kNoMenu) act(h);
  }

  void escape() {
    int code = g_engine.escape ? g_engine.escape(path_.depth, level().head) : kMenuActionBack;
    if (steer(code, level().current)) redraw_all();
  }

  bool hot_key(KeyCode key) {
    for (MenuHandle h : shown_items(level().head)) {
      char c = hot_key_of(menu_name(h));
      if (c == '\0' || upper(static_cast<unsigned char>(c)) != upper(key)) continue;
      highlight(h);
      act(h);
      return true;
    }
    return false;
  }

  // The record under the mouse pointer among the levels on the screen: the current level,
  // and the bar or the pop-up box of level 0 below an open box.
  bool record_under_pointer(const MouseEvent& ev, int* at_level, MenuHandle* record) {
    std::vector<int> candidates{path_.depth};
    if (boxes() && path_.depth > 0) candidates.push_back(0);
    for (int k : candidates) {
      for (MenuHandle h : shown_items(level(k).head)) {
        const MenuRecord* r = menu_record(h);
        if (r->w > 0 && ev.row == r->y && ev.column >= r->x && ev.column < r->x + r->w) {
          *at_level = k;
          *record = h;
          return true;
        }
      }
    }
    return false;
  }

  void mouse() {
    const MouseEvent ev = current_mouse_event();
    if (ev.mask & 8) {
      escape();
      return;
    }
    if (!(ev.mask & 2) || !drawing_allowed()) return;
    int k = 0;
    MenuHandle h = kNoMenu;
    if (!record_under_pointer(ev, &k, &h)) return;
    while (path_.depth > k) pop_level();
    highlight(h);
    act(h);
  }

  bool left_inside_group() {
    return path_.depth > 0 && menu_type(level(path_.depth - 1).current) == 3;
  }

  void tab() {
    int type = menu_type(level().current);
    if (type == 3) {
      MenuHandle child = menu_child(level().current);
      if (child != kNoMenu) push_level(child);
      return;
    }
    if (type == 0) return;
    std::vector<MenuHandle> items = shown_items(level().head);
    if (left_inside_group() && !items.empty() && items.back() == level().current) {
      pop_level();
      step(1);
      return;
    }
    step(1);
  }

  void handle_key(KeyCode key) {
    const bool bar_box_open = has_bar() && path_.depth > 0;
    switch (key) {
      case kKeyRight:
        if (bar_box_open && hop_bar_) hop(1); else step(1);
        return;
      case kKeyLeft:
        if (bar_box_open && hop_bar_) hop(-1); else step(-1);
        return;
      case kKeyUp:
      case kKeyShiftTab: step(-1); return;
      case kKeyDown:
        if (path_.depth == 0 && !popup_) act(level().current); else step(1);
        return;
      case kKeyHome: to_end(false); return;
      case kKeyEnd: to_end(true); return;
      case kKeyTab: tab(); return;
      case kKeyEnter: act(level().current); return;
      case kKeyEsc: escape(); return;
      case kKeyExtended:  // {BREAK}
      case kKeyBreak: end(level().current); return;
      case kKeyMouse: mouse(); return;
      default: break;
    }
    if (key >= 32 && key <= 255 && !hot_key(key)) beep();
  }

  // ---- drawing -------------------------------------------------------------------------

  void draw_level(int k) {
    if (!drawing_allowed()) return;
    if (ring_)
      draw_ring(k);
    else if (k == 0 && has_bar())
      draw_bar();
    else
      draw_box(k);
  }

  void redraw_all() {
    if (has_bar() && path_.depth > 0) draw_level(0);
    if (popup_ && path_.depth > 0) draw_level(0);
    draw_level(path_.depth);
    draw_description();
  }

  void put_name(MenuHandle h, bool lit, int column, int row, int cells, const std::string& lead = "") {
    put_text_hotkey(column, row, colour(lit ? kMenuHighlight : kMenuText), ' ', lead + menu_name(h), cells,
                    colour(lit ? kMenuHighlightHotKey : kMenuHotKey));
  }

  void place(MenuHandle h, int column, int row, int cells) {
    MenuRecord* r = menu_record(h);
    if (r == nullptr) return;
    r->x = static_cast<std::uint8_t>(std::clamp(column, 0, 255));
    r->y = static_cast<std::uint8_t>(std::clamp(row, 0, 255));
    r->w = static_cast<std::uint8_t>(std::clamp(cells, 0, 255));
  }

  void clear_ring_rows() {
    if (!drawing_allowed()) return;
    for (int row = 1; row <= std::max(2, ring_last_row_); ++row) put_text(0, row, colour(kMenuText), ' ', "", kRingWidth);
  }

  void draw_ring(int k) {
    const MenuLevel& l = level(k);
    std::vector<MenuHandle> items = shown_items(l.head);
    int row = 1, column = 0;
    clear_ring_rows();
    for (MenuHandle h : items) {
      int cells = hotkey_text_cells(menu_name(h));
      if (column > 0 && column + cells > width_) {
        ++row;
        column = 0;
      }
      place(h, column, row, cells);
      put_name(h, h == l.current, column, row, cells);
      column += cells + 1;
    }
    // The line below: the description, else the names of the sub-items.
    std::string text = menu_description(l.current);
    if (text.empty()) {
      for (MenuHandle h : shown_items(menu_child(l.current))) {
        std::string name = strip_hot_key(menu_name(h));
        if (text.size() + name.size() > static_cast<std::size_t>(width_)) break;
        text += name + "  ";
      }
    }
    ++row;
    put_text(0, row, colour(kMenuText), ' ', text, width_);
    if (row > ring_last_row_) ring_last_row_ = row;
  }

  void draw_bar() {
    put_text(0, 0, colour(kMenuText), ' ', "", width_);
    int column = 0;
    for (MenuHandle h : shown_items(level(0).head)) {
      int cells = hotkey_text_cells(menu_name(h));
      if (column + cells > width_) {
        place(h, column, 0, 0);
        continue;
      }
      place(h, column, 0, cells);
      put_name(h, h == level(0).current, column, 0, cells);
      column += cells + 1;
    }
  }

  void draw_box(int k) {
    MenuLevel& l = level(k);
    const bool first_popup = popup_ && k == 0;
    const bool frameless = first_popup && popup_frameless_;
    const bool closing = !first_popup || (!popup_frameless_ && popup_closing_);
    std::vector<MenuHandle> items = shown_items(l.head);
    std::vector<std::string> header;
    for (int p = 1; p < k; ++p) header.push_back(strip_hot_key(menu_name(level(p).current)));
    const std::string closing_text = closing ? message_text(kClosingMessage) : std::string();
    if (l.window == 0) {
      int longest = static_cast<int>(closing_text.size());
      for (MenuHandle h : items) longest = std::max(longest, hotkey_text_cells(menu_name(h)));
      for (const std::string& h : header) longest = std::max(longest, static_cast<int>(h.size()));
      const int frame = frameless ? 0 : 2;
      l.width = std::min(longest + (frameless ? 2 : 4), kRingWidth);
      l.height = static_cast<int>(items.size() + 2 * header.size()) + (closing ? 2 : 0) + frame;
      const int rows = ui_screen_rows();
      int limit = popup_ ? kRingWidth : width_;
      if (first_popup) {
        l.left = popup_x_ == 1 ? (kRingWidth - l.width) / 2 : popup_x_;
        l.top = popup_y_ == 0 ? (rows - l.height) / 2 : popup_y_;
        limit = kRingWidth;
      } else if (k == 1) {
        const MenuRecord* parent = menu_record(level(0).current);
        l.left = parent != nullptr ? parent->x - 2 : 0;
        l.top = parent != nullptr ? parent->y + 1 : 1;
      } else {
        l.left = level(1).left;
        l.top = level(1).top;
      }
      if (l.left + l.width > limit) l.left = limit - l.width;
      l.left = std::max(0, l.left);
      l.top = std::clamp(l.top, 0, rows - 1);
      l.window = window_open(l.left, l.top, l.width, frameless ? kNoFrame : colour(kMenuText),
                             frameless ? kNoShadow : colour(kMenuShadow), colour(kMenuText), l.height);
    }
    const WindowSlot* slot = window_slot(l.window);
    const int inner_left = l.left + (frameless ? 0 : 1);
    const int inner_width = l.width - (frameless ? 0 : 2);
    int row = l.top + (frameless ? 0 : 1);
    const uint8_t text_attr = colour(kMenuText);
    for (const std::string& h : header) {
      if (slot) put_text(inner_left, row, text_attr, ' ', " " + h, inner_width);
      ++row;
      if (slot) draw_separator(l.left, row, slot->width, true, text_attr);
      ++row;
    }
    for (MenuHandle h : items) {
      place(h, inner_left, row, slot ? inner_width : 0);
      if (slot) put_name(h, h == l.current, inner_left, row, inner_width, " ");
      ++row;
    }
    if (closing && slot) {
      draw_separator(l.left, row, slot->width, true, text_attr);
      put_text(inner_left, row + 1, text_attr, ' ', " " + closing_text, inner_width);
    }
  }

  void close_description() { description_window_ = window_close(description_window_); }

  // The description box of the box styles: the description split at each pair of spaces,
  // else the names of the sub-items.
  void draw_description() {
    close_description();
    if (ring_ || !drawing_allowed()) return;
    MenuHandle h = level().current;
    std::vector<std::string> lines = split_at_double_spaces(menu_description(h));
    if (lines.empty())
      for (MenuHandle s : shown_items(menu_child(h))) lines.push_back(strip_hot_key(menu_name(s)));
    if (lines.empty()) return;
    int longest = 0;
    for (std::string& line : lines) {
      if (line.size() > 74) line.resize(74);
      longest = std::max(longest, static_cast<int>(line.size()));
    }
    const int width = longest + 4;
    const int height = static_cast<int>(lines.size()) + 2;
    int left = 0, top = 1;
    if (path_.depth == 0 && has_bar()) {
      const MenuRecord* r = menu_record(h);
      left = r != nullptr ? r->x : 0;
    } else {
      // Beside the box, after its shadow: right of it, else left of it; where neither side
      // has room, below the box (after its shadow), else above it.
      const MenuLevel& l = level();
      const int rows = ui_screen_rows();
      top = l.top;
      if (l.left + l.width + 2 + width + 1 <= kRingWidth) {
        left = l.left + l.width + 2;
      } else if (l.left - width - 2 >= 0) {
        left = l.left - width - 2;
      } else {
        left = std::min(l.left, kRingWidth - width - 1);
        if (l.top + l.height + 1 + height + 1 <= rows) top = l.top + l.height + 1;
        else if (l.top - height - 1 >= 0) top = l.top - height - 1;
      }
    }
    if (left < 0 || left + width > kRingWidth) left = std::max(0, kRingWidth - width - 1);
    top = std::clamp(top, 0, ui_screen_rows() - 1);
    const uint8_t attr = colour(kMenuDescription);
    description_window_ = window_open(left, top, width, attr, colour(kMenuShadow), attr, height);
    if (description_window_ == 0) return;
    for (std::size_t i = 0; i < lines.size(); ++i)
      put_text(left + 2, top + 1 + static_cast<int>(i), attr, ' ', lines[i], width - 3);
  }

  void finish() {
    // A pop-up root keeps its placement: its x and y were only borrowed for drawing.
    if (popup_ && menu_record(root_) != nullptr) {
      menu_record(root_)->x = static_cast<std::uint8_t>(popup_x_);
      menu_record(root_)->y = static_cast<std::uint8_t>(popup_y_);
    }
    close_description();
    for (int k = path_.depth; k >= 0; --k) level(k).window = window_close(level(k).window);
    if (popup_ || !drawing_allowed()) return;
    if (ring_) {
      clear_ring_rows();
      if (ring_last_row_ > 2) request_full_redraw();
    } else {
      put_text(0, 0, colour(kMenuText), ' ', "", width_);
    }
  }

  MenuHandle root_;
  MenuPath path_;
  MenuStyle style_ = MenuStyle::Ring;
  bool popup_ = false;
  bool ring_ = true;        // the levels are ring lines (ring style, not a pop-up)
  int popup_x_ = 0, popup_y_ = 0;
  int width_ = kRingWidth;
  bool popup_frameless_ = false;
  bool popup_closing_ = false;
  bool hop_bar_ = false;
  int ring_last_row_ = 2;   // the last row the ring lines have used
  int description_window_ = 0;
  bool done_ = false;
  MenuHandle result_ = kNoMenu;
};

}  // namespace

MenuStyle current_menu_style() {
  if (g_engine.style_override) return g_engine.style;
  return application_settings().pulldown_menus ? MenuStyle::PullDown : MenuStyle::Ring;
}

void set_menu_style_override(bool active, MenuStyle style) {
  g_engine.style_override = active;
  g_engine.style = style;
}

MenuHandle run_menu(MenuHandle root, MenuPath* remembered) {
  if (!menu_valid(root) || g_engine.nesting >= kMaxMenuNesting) return kNoMenu;
  // The count and the active path come back however the run is left.
  struct Nesting {
    const MenuPath* outer = g_engine.active;
    Nesting() { ++g_engine.nesting; }
    ~Nesting() {
      --g_engine.nesting;
      g_engine.active = outer;
    }
  } nesting;
  MenuRun run(root);
  return run.run(remembered);
}

void set_menu_escape_hook(MenuEscapeHook hook) { g_engine.escape = hook; }
MenuEscapeHook menu_escape_hook() { return g_engine.escape; }

int menu_help_context() {
  const MenuPath* p = g_engine.active;
  if (p == nullptr) return 0;
  MenuHandle h = p->levels[static_cast<std::size_t>(p->depth)].current;
  int type = menu_type(h);
  return type == 0 || type == 1 ? menu_record(h)->extra : 0;
}

bool menu_running() { return g_engine.active != nullptr; }

void set_graph_shown_test(GraphShownTest test) { g_engine.graph_shown = test; }

void set_menu_key_source(MenuKeySource source) { g_engine.keys = source; }

void menu_engine_reset() { g_engine = EngineState(); }

}  // namespace quire
