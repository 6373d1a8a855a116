// The menu engine: one MenuRun per call of run_menu holds the path, reads keys, draws the
// levels in the style of the run and steers by the command action codes.
#include "ui/menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/resource.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "platform/keyboard_bios.h"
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
#include "view/worksheet_view.h"
#include "ui/dialog.h"
#include "view/worksheet_view.h"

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

// Types 20 to 24 are drawn only; everything else below 20 takes part in a menu level. In a
// dialog open for editing a nested dialog record (4) is not selectable either.
bool shown(MenuHandle h, bool in_dialog = false) {
  if (!menu_visible(h)) return false;
  return in_dialog ? dialog_selectable(menu_type(h)) : menu_type(h) < 20;
}

std::vector<MenuHandle> shown_items(MenuHandle head, bool in_dialog = false) {
  std::vector<MenuHandle> out;
  for_each_in_list(head, [&](MenuHandle h) {
    if (shown(h, in_dialog)) out.push_back(h);
    return true;
  });
  return out;
}

KeyCode engine_key() { return g_engine.keys ? g_engine.keys() : next_key(); }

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
    popup_ = r != nullptr && r->h == 1 && r->type != kTypeDialog;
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
    dialogs_ = dialogs_enabled();
  }

  MenuHandle run(MenuPath* remembered) {
    const MenuPath* outer = g_engine.active;
    g_engine.active = &path_;
    const std::uint16_t cursor = text_screen().cursor_shape;
    hide_cursor();
    bool started = false;
    // A dialog given alone (not as the first record of a list, nor as the main menu's only
    // item) opens for editing at once, and closing it ends the menu; with dialogs off its
    // controls are the first level.
    const bool lone_dialog = menu_type(root_) == kTypeDialog && menu_next(root_) == root_ && root_ != main_menu();
    if (lone_dialog && dialogs_) {
      root_dialog_ = true;
      started = open_dialog(root_, 0, true);
    } else {
      MenuHandle head = root_;
      if (lone_dialog) head = menu_child(root_);
      std::vector<MenuHandle> first = shown_items(head);
      if (!first.empty()) {
        path_.levels[0] = MenuLevel{head, first.front()};
        path_.depth = 0;
        draw_level(0);
        if (remembered != nullptr && remembered->levels[0].head == head) restore_path(*remembered);
        draw_description();
        started = true;
      }
    }
    if (started) {
      while (!done_) handle_key(engine_key());
      finish();
    }
    text_screen().cursor_shape = cursor;
    g_engine.active = outer;
    if (started && remembered != nullptr) {
      *remembered = path_;
      for (MenuLevel& l : remembered->levels) l.window = 0;
    }
    return started ? result_ : kNoMenu;
  }

 private:
  struct Hit {
    MenuHandle record = kNoMenu;
    int column = 0, row = 0, cells = 0;
  };

  MenuLevel& level() { return path_.levels[static_cast<std::size_t>(path_.depth)]; }
  MenuLevel& level(int k) { return path_.levels[static_cast<std::size_t>(k)]; }
  bool boxes() const { return !ring_; }
  // The bar of the pull-down style is level 0 of a tree that is not a pop-up.
  bool has_bar() const { return style_ == MenuStyle::PullDown && !popup_ && !root_dialog_; }
  // Levels that list the controls of a dialog open for editing (its own and its groups').
  bool in_dialog(int k) { return level(k).dialog != kNoMenu; }
  bool in_dialog() { return in_dialog(path_.depth); }
  // The level of the dialog that level k belongs to (k itself for a dialog's own level).
  int dialog_level_of(int k) {
    while (k > 0 && level(k).group) --k;
    return k;
  }
  bool any_dialog_open() {
    for (int k = 0; k <= path_.depth; ++k)
      if (in_dialog(k)) return true;
    return false;
  }
  DialogContext context_of(int k) {
    const MenuLevel& l = level(dialog_level_of(k));
    return DialogContext{l.dialog, l.option_variable};
  }
  std::vector<MenuHandle> items(int k) { return shown_items(level(k).head, in_dialog(k)); }
  std::vector<MenuHandle> items() { return items(path_.depth); }

  void end(MenuHandle result) {
    result_ = result;
    done_ = true;
  }

  // ---- navigation --------------------------------------------------------------------

  void restore_path(const MenuPath& saved) {
    auto in_level = [&](MenuHandle h) {
      std::vector<MenuHandle> list = items();
      return std::find(list.begin(), list.end(), h) != list.end();
    };
    if (in_level(saved.levels[0].current)) highlight(saved.levels[0].current);
    for (int k = 1; k <= saved.depth && k < kMenuLevels; ++k) {
      const MenuLevel& s = saved.levels[static_cast<std::size_t>(k)];
      if (s.dialog != kNoMenu || s.head != menu_child(level().current) || !push_level(s.head)) break;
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
    std::vector<MenuHandle> list = items();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), level().current);
    int at = it == list.end() ? 0 : static_cast<int>(it - list.begin());
    int n = static_cast<int>(list.size());
    highlight(list[static_cast<std::size_t>(((at + delta) % n + n) % n)]);
  }

  void to_end(bool last) {
    std::vector<MenuHandle> list = items();
    if (!list.empty()) highlight(last ? list.back() : list.front());
  }

  // Boxes below the first are drawn in the place of the box above, which goes away
  // meanwhile; dialogs stay on the screen under what opens from them.
  bool hides_below(int k) { return boxes() && k >= 1 && !in_dialog(k) && level(k).window != 0; }

  // Pushes the list as the next level; false (nothing changes) at the deepest level or when
  // the list shows nothing. A group's list stays inside its dialog.
  bool push_level(MenuHandle head, bool group = false) {
    if (path_.depth + 1 >= kMenuLevels) return false;
    const MenuLevel parent = level();
    std::vector<MenuHandle> list = shown_items(head, group);
    if (list.empty()) return false;
    close_description();
    if (hides_below(path_.depth)) window_hide(level().window);
    ++path_.depth;
    level() = MenuLevel{head, list.front()};
    if (group) {
      level().dialog = parent.dialog;
      level().group = true;
    }
    draw_level(path_.depth);
    draw_description();
    return true;
  }

  void drop_level() {
    hits_[static_cast<std::size_t>(path_.depth)].clear();
    level().window = window_close(level().window);
    level() = MenuLevel{};
    --path_.depth;
  }

  void pop_level() {
    close_description();
    drop_level();
    if (hides_below(path_.depth)) window_show(level().window);
    // Back in a dialog from a ring line of its own: the ring line under the dialog returns.
    if (ring_ && in_dialog()) {
      redraw_all();
      return;
    }
    draw_level(path_.depth);
    draw_description();
  }

  // Going back n levels; past the first level the menu ends with no choice. A dialog's own
  // level is left as CANCEL leaves it.
  void back(int n) {
    for (int i = 0; i < n && !done_; ++i) {
      if (in_dialog() && !level().group) {
        close_dialog(false);
      } else if (path_.depth == 0) {
        end(kNoMenu);
      } else {
        pop_level();
      }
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
    const int type = menu_type(h);
    if (in_dialog()) {
      act_in_dialog(h, type);
      return;
    }
    switch (type) {
      case 1:
      case 10: run_command(h); break;
      case 2: end(h); break;
      case kTypeButton: back(1); break;
      case kTypeDialog:
        if (dialogs_) {
          open_dialog(h, 0, false);
          break;
        }
        [[fallthrough]];
      case 0: case 3: case 5: case 6: case 7: case 13: {
        MenuHandle child = menu_child(h);
        if (child != kNoMenu) push_level(child);
        break;
      }
      default: break;
    }
  }

  void act_in_dialog(MenuHandle h, int type) {
    const MenuRecord* r = menu_record(h);
    switch (type) {
      case kTypeButton:
        if (r->w == 2) ok_button(); else if (r->w == 1) cancel_dialog();
        return;
      case kTypeGroup:
        push_level(menu_child(h), true);
        return;
      case kTypeSubDialogOwnVar:
      case kTypeSubDialog: {
        MenuHandle sub = menu_child(h);
        if (menu_type(sub) == kTypeDialog) open_dialog(sub, type == kTypeSubDialogOwnVar ? r->number : 0, false);
        else beep();
        return;
      }
      case 1:
      case kTypeCommandButton: run_command(h); return;
      case 2: end(h); return;
      case 0:
      case kTypeDialogMenu: push_level(menu_child(h)); return;
      default: break;
    }
    const int acted = dialog_act(h, context_of(path_.depth), engine_key);
    hide_cursor();
    draw_level(path_.depth);
    if (acted & kDialogActBreak) {
      end(level().current);  // a break closes every level, as it does in the menu
      return;
    }
    if (acted & kDialogActOpen) push_level(menu_child(h));
  }

  // ---- dialogs ---------------------------------------------------------------------------

  // Opens a dialog for editing as the next level (the first level for a root dialog): its
  // values go to the save area, the buttons are put in front of its controls and the highlight
  // goes to OK. Refused (false) when the values do not fit the save area, when the buttons
  // cannot be had, or at the deepest level.
  bool open_dialog(MenuHandle dialog, int option_variable, bool first_level) {
    if (!first_level && path_.depth + 1 >= kMenuLevels) return false;
    const DialogContext context{dialog, option_variable};
    if (!dialog_save_values(context)) {
      show_message_and_wait(kSaveAreaFullMessage);
      return false;
    }
    if (!dialog_add_buttons(dialog)) {
      dialog_release_values(context);
      beep();
      return false;
    }
    std::vector<MenuHandle> list = shown_items(menu_child(dialog), true);
    if (list.empty()) {
      dialog_release_values(context);
      return false;
    }
    if (!first_level) close_description();
    // The worksheet is not drawn under an open dialog (cells its controls change would be
    // drawn over it); it is brought up to date when the last dialog closes.
    if (!any_dialog_open()) sheet_was_off_ = view().windows_off;
    view().windows_off = true;
    if (!first_level) ++path_.depth;
    level() = MenuLevel{menu_child(dialog), list.front()};
    level().dialog = dialog;
    level().option_variable = option_variable;
    if (drawing_allowed()) level().window = dialog_show(context, true, level().current);
    return true;
  }

  // Closes the dialog of the current level (its groups' and boxes' levels first): kept, the
  // room of its values is given back; not kept, the saved values are copied back first.
  void close_dialog(bool keep) {
    while (path_.depth > 0 && (!in_dialog() || level().group)) drop_level();
    const DialogContext context = context_of(path_.depth);
    close_description();
    if (keep) dialog_release_values(context); else dialog_restore_values(context);
    if (path_.depth == 0) {
      level().window = window_close(level().window);
      end(keep ? root_ : kNoMenu);
      view().windows_off = sheet_was_off_;
      refresh_beneath();
      return;
    }
    drop_level();
    if (!any_dialog_open()) view().windows_off = sheet_was_off_;
    refresh_beneath();
    if (hides_below(path_.depth)) window_show(level().window);
    redraw_all();
  }

  void cancel_dialog() { close_dialog(false); }

  // OK: the dialog's callback may keep it open (0), end the whole menu (5) or let it close.
  void ok_button() {
    const int k = dialog_level_of(path_.depth);
    const MenuRecord* d = menu_record(level(k).dialog);
    int code = 2;
    if (d != nullptr && d->callback != 0) {
      DialogCallbackCall call;
      call.operation = 2;
      call.record = level(k).dialog;
      call.dialog = context_of(k);
      call.keys = engine_key;
      code = run_dialog_callback(d->callback, call);
      hide_cursor();
    }
    if (code == 0) {
      draw_level(path_.depth);
      return;
    }
    if (code == kMenuActionCancel) {
      end(kNoMenu);
      return;
    }
    close_dialog(true);
  }

  // The dialog's settings may have changed how the worksheet looks: with the engine's
  // windows out of the way, the worksheet and the panel's cell line are drawn again.
  void refresh_beneath(bool menu_ending = false) {
    if (!drawing_allowed() || !panel_settings().worksheet_drawn || (!menu_ending && any_dialog_open())) return;
    std::vector<int> hidden;
    auto hide = [&](int slot) {
      const WindowSlot* s = window_slot(slot);
      if (s == nullptr || s->state != kWindowShown) return;
      window_hide(slot);
      hidden.push_back(slot);
    };
    hide(description_window_);
    hide(view_window_);
    for (int k = path_.depth; k >= 0; --k) hide(level(k).window);
    request_view_redraw();
    redraw_worksheet();
    update_cell_line();
    draw_status_line();
    for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) window_show(*it);
  }

  // F2, or a click inside the dialog being viewed.
  void edit_viewed_dialog() {
    if (in_dialog() || !dialogs_ || dialogs_show_only() || menu_type(level().current) != kTypeDialog) return;
    open_dialog(level().current, 0, false);
  }

  // ---- commands ----------------------------------------------------------------------------

  void run_command(MenuHandle h) {
    const int number = menu_record(h)->number;
    if (ring_) clear_ring_rows();
    close_description();
    leading_command() = current_command();
    current_command() = number;
    // The command draws on the screen as it was under the boxes and dialogs (its prompts
    // must not mix with them); they are shown again over what it left, and staying redraws
    // their items.
    std::vector<int> hidden;
    for (int k = path_.depth; k >= 0; --k) {
      const WindowSlot* s = window_slot(level(k).window);
      if (s == nullptr || s->state != kWindowShown) continue;
      window_hide(level(k).window);
      hidden.push_back(level(k).window);
    }
    const bool sheet_off = view().windows_off;
    if (any_dialog_open()) view().windows_off = sheet_was_off_;
    const int code = dispatch_command(number);
    if (any_dialog_open()) view().windows_off = sheet_off;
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
      std::vector<MenuHandle> list = items(k);
      if (!list.empty() && std::find(list.begin(), list.end(), l.current) == list.end()) l.current = list.front();
      const bool parent_ok = k == 0 || l.dialog != kNoMenu || menu_child(level(k - 1).current) == l.head;
      if (list.empty() || !parent_ok) {
        if (k == 0) {
          end(kNoMenu);
          return false;
        }
        while (path_.depth >= k) {
          close_description();
          if (in_dialog() && !level().group) dialog_release_values(context_of(path_.depth));
          drop_level();
        }
        if (!any_dialog_open()) view().windows_off = sheet_was_off_;
        if (hides_below(path_.depth)) window_show(level().window);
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
    if (in_dialog()) {
      cancel_dialog();
      return;
    }
    int code = g_engine.escape ? g_engine.escape(path_.depth, level().head) : kMenuActionBack;
    if (steer(code, level().current)) redraw_all();
  }

  bool hot_key(KeyCode key) {
    for (MenuHandle h : items()) {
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
    if (boxes() && path_.depth > 0 && !in_dialog(0)) candidates.push_back(0);
    for (int k : candidates) {
      for (const Hit& hit : hits_[static_cast<std::size_t>(k)]) {
        if (hit.cells > 0 && ev.row == hit.row && ev.column >= hit.column && ev.column < hit.column + hit.cells) {
          *at_level = k;
          *record = hit.record;
          return true;
        }
      }
    }
    return false;
  }

  // A left press in a dialog open for editing: the control under the pointer (inside a
  // group: the group's level is entered) is highlighted and acted on.
  void dialog_click(const MouseEvent& ev) {
    const int k = dialog_level_of(path_.depth);
    MenuHandle group = kNoMenu;
    MenuHandle h = dialog_control_at(level(k).head, ev.column, ev.row, &group);
    if (h == kNoMenu) {
      // A box opened from a control: its items are hit as menu items.
      int at = 0;
      MenuHandle item = kNoMenu;
      if (!in_dialog() && record_under_pointer(ev, &at, &item)) {
        highlight(item);
        act(item);
      }
      return;
    }
    while (path_.depth > k) drop_level();
    if (group != kNoMenu) {
      highlight(group);
      push_level(menu_child(group), true);
    }
    highlight(h);
    act(h);
  }

  void mouse() {
    const MouseEvent ev = current_mouse_event();
    if (ev.mask & 8) {
      escape();
      return;
    }
    if (!(ev.mask & 2) || !drawing_allowed()) return;
    if (mouse_arrow_key(ev) == kKeyF1) {
      // The arrow column's help button: F1 for the highlighted item, once the button is up.
      mouse_wait_buttons_up_and_flush();
      std::uint16_t word = 0;
      if (keystroke_for_key(kKeyF1, &word)) kbd_bios_push(word);
      return;
    }
    if (any_dialog_open()) {
      dialog_click(ev);
      return;
    }
    if (view_window_ != 0 && dialog_contains(viewed_, ev.column, ev.row)) {
      edit_viewed_dialog();
      return;
    }
    int k = 0;
    MenuHandle h = kNoMenu;
    if (!record_under_pointer(ev, &k, &h)) return;
    while (path_.depth > k) pop_level();
    highlight(h);
    act(h);
  }

  bool left_inside_group() {
    return path_.depth > 0 && menu_type(level(path_.depth - 1).current) == kTypeGroup;
  }

  void tab() {
    int type = menu_type(level().current);
    if (type == kTypeGroup) {
      MenuHandle child = menu_child(level().current);
      if (child != kNoMenu) push_level(child, in_dialog());
      return;
    }
    if (type == 0) return;
    std::vector<MenuHandle> list = items();
    if (left_inside_group() && !list.empty() && list.back() == level().current) {
      pop_level();
      step(1);
      return;
    }
    step(1);
  }

  void handle_key(KeyCode key) {
    const bool bar_box_open = has_bar() && path_.depth > 0 && !any_dialog_open();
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
        if (path_.depth == 0 && !popup_ && !in_dialog(0)) act(level().current); else step(1);
        return;
      case kKeyHome: to_end(false); return;
      case kKeyEnd: to_end(true); return;
      case kKeyTab: tab(); return;
      case kKeyEnter: act(level().current); return;
      case kKeyEsc: escape(); return;
      case kKeyF2: edit_viewed_dialog(); return;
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
    if (in_dialog(k)) {
      const int d = dialog_level_of(k);
      if (level(d).window != 0) dialog_draw(context_of(k), true, level(k).current);
    } else if (ring_) {
      draw_ring(k);
    } else if (k == 0 && has_bar()) {
      draw_bar();
    } else {
      draw_box(k);
    }
  }

  void redraw_all() {
    if (has_bar() && path_.depth > 0) draw_level(0);
    if (popup_ && path_.depth > 0) draw_level(0);
    // Under a dialog open for editing, the level it was opened from.
    for (int k = 0; k < path_.depth; ++k)
      if (in_dialog(k + 1) && !level(k + 1).group) draw_level(k);
    draw_level(path_.depth);
    draw_description();
  }

  void put_name(MenuHandle h, bool lit, int column, int row, int cells, const std::string& lead = "") {
    put_text_hotkey(column, row, colour(lit ? kMenuHighlight : kMenuText), ' ', lead + menu_name(h), cells,
                    colour(lit ? kMenuHighlightHotKey : kMenuHotKey));
  }

  // Where an item of a menu level was drawn (for the mouse and for placing the box below
  // it). Items of types 0 to 2 also keep it in their x, y and w; the other records keep
  // their own fields (a dialog's are its window, a control's its place in the dialog).
  void place(int k, MenuHandle h, int column, int row, int cells) {
    hits_[static_cast<std::size_t>(k)].push_back(Hit{h, column, row, cells});
    MenuRecord* r = menu_record(h);
    if (r == nullptr || r->type > 2) return;
    r->x = static_cast<std::uint8_t>(std::clamp(column, 0, 255));
    r->y = static_cast<std::uint8_t>(std::clamp(row, 0, 255));
    r->w = static_cast<std::uint8_t>(std::clamp(cells, 0, 255));
  }

  const Hit* hit_of(int k, MenuHandle h) {
    for (const Hit& hit : hits_[static_cast<std::size_t>(k)])
      if (hit.record == h) return &hit;
    return nullptr;
  }

  void clear_ring_rows() {
    if (!drawing_allowed()) return;
    for (int row = 1; row <= std::max(2, ring_last_row_); ++row) put_text(0, row, colour(kMenuText), ' ', "", kRingWidth);
  }

  // The line below the ring names, and the description box: the item's description, else
  // the names of its sub-items (not for a dialog shown for viewing: it shows itself).
  std::string description_of(MenuHandle h) {
    std::string text = menu_description(h);
    if (!text.empty() || (menu_type(h) == kTypeDialog && dialogs_)) return text;
    for (MenuHandle s : shown_items(menu_child(h))) {
      std::string name = strip_hot_key(menu_name(s));
      if (text.size() + name.size() > static_cast<std::size_t>(width_)) break;
      text += name + "  ";
    }
    return text;
  }

  void draw_ring(int k) {
    const MenuLevel& l = level(k);
    std::vector<MenuHandle> list = items(k);
    int row = 1, column = 0;
    clear_ring_rows();
    hits_[static_cast<std::size_t>(k)].clear();
    for (MenuHandle h : list) {
      int cells = hotkey_text_cells(menu_name(h));
      if (column > 0 && column + cells > width_) {
        ++row;
        column = 0;
      }
      place(k, h, column, row, cells);
      put_name(h, h == l.current, column, row, cells);
      column += cells + 1;
    }
    ++row;
    put_text(0, row, colour(kMenuText), ' ', description_of(l.current), width_);
    if (row > ring_last_row_) ring_last_row_ = row;
  }

  void draw_bar() {
    put_text(0, 0, colour(kMenuText), ' ', "", width_);
    hits_[0].clear();
    int column = 0;
    for (MenuHandle h : items(0)) {
      int cells = hotkey_text_cells(menu_name(h));
      if (column + cells > width_) {
        place(0, h, column, 0, 0);
        continue;
      }
      place(0, h, column, 0, cells);
      put_name(h, h == level(0).current, column, 0, cells);
      column += cells + 1;
    }
  }

  void draw_box(int k) {
    MenuLevel& l = level(k);
    const bool first_popup = popup_ && k == 0;
    const bool frameless = first_popup && popup_frameless_;
    const bool closing = !first_popup || (!popup_frameless_ && popup_closing_);
    // A box opened from a control of a dialog stands below the control, without the names
    // of the levels above it.
    const bool from_dialog = k >= 1 && in_dialog(k - 1);
    std::vector<MenuHandle> list = items(k);
    std::vector<std::string> header;
    if (!from_dialog)
      for (int p = 1; p < k && !in_dialog(p); ++p) header.push_back(strip_hot_key(menu_name(level(p).current)));
    const std::string closing_text = closing ? message_text(kClosingMessage) : std::string();
    if (l.window == 0) {
      int longest = static_cast<int>(closing_text.size());
      for (MenuHandle h : list) longest = std::max(longest, hotkey_text_cells(menu_name(h)));
      for (const std::string& h : header) longest = std::max(longest, static_cast<int>(h.size()));
      const int frame = frameless ? 0 : 2;
      l.width = std::min(longest + (frameless ? 2 : 4), kRingWidth);
      l.height = static_cast<int>(list.size() + 2 * header.size()) + (closing ? 2 : 0) + frame;
      const int rows = ui_screen_rows();
      int limit = popup_ ? kRingWidth : width_;
      if (first_popup) {
        l.left = popup_x_ == 1 ? (kRingWidth - l.width) / 2 : popup_x_;
        l.top = popup_y_ == 0 ? (rows - l.height) / 2 : popup_y_;
        limit = kRingWidth;
      } else if (from_dialog) {
        const MenuRecord* parent = menu_record(level(k - 1).current);
        l.left = parent != nullptr ? parent->x : 0;
        l.top = parent != nullptr ? parent->y + 1 : 1;
        limit = kRingWidth;
      } else if (k == 1 || in_dialog(k - 1)) {
        const Hit* parent = hit_of(k - 1, level(k - 1).current);
        l.left = parent != nullptr ? parent->column - 2 : 0;
        l.top = parent != nullptr ? parent->row + 1 : 1;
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
    hits_[static_cast<std::size_t>(k)].clear();
    for (const std::string& h : header) {
      if (slot) put_text(inner_left, row, text_attr, ' ', " " + h, inner_width);
      ++row;
      if (slot) draw_separator(l.left, row, slot->width, true, text_attr);
      ++row;
    }
    for (MenuHandle h : list) {
      place(k, h, inner_left, row, slot ? inner_width : 0);
      if (slot) put_name(h, h == l.current, inner_left, row, inner_width, " ");
      ++row;
    }
    if (closing && slot) {
      draw_separator(l.left, row, slot->width, true, text_attr);
      put_text(inner_left, row + 1, text_attr, ' ', " " + closing_text, inner_width);
    }
  }

  void close_description() {
    description_window_ = window_close(description_window_);
    view_window_ = window_close(view_window_);
    viewed_ = kNoMenu;
  }

  // The description box of the box styles (the description split at each pair of spaces,
  // else the names of the sub-items), and a highlighted dialog shown for viewing.
  void draw_description() {
    close_description();
    if (!drawing_allowed() || in_dialog()) return;
    MenuHandle h = level().current;
    if (!ring_) draw_description_box(h);
    if (menu_type(h) == kTypeDialog && dialogs_) {
      view_window_ = dialog_show(DialogContext{h, 0}, false);
      if (view_window_ != 0) viewed_ = h;
    }
  }

  void draw_description_box(MenuHandle h) {
    std::vector<std::string> lines = split_at_double_spaces(menu_description(h));
    if (lines.empty() && !(menu_type(h) == kTypeDialog && dialogs_))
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
      const Hit* hit = hit_of(0, h);
      left = hit != nullptr ? hit->column : 0;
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
    // Dialogs still open (a break, a command ending the menu) keep their edits.
    const bool dialogs_were_open = any_dialog_open();
    for (int k = path_.depth; k >= 0; --k) {
      if (in_dialog(k) && !level(k).group) dialog_release_values(context_of(k));
      level(k).window = window_close(level(k).window);
    }
    if (dialogs_were_open) {
      view().windows_off = sheet_was_off_;
      refresh_beneath(true);
    }
    if (popup_ || root_dialog_ || !drawing_allowed()) return;
    if (ring_) {
      clear_ring_rows();
      if (ring_last_row_ > 2) request_full_redraw();
    } else {
      put_text(0, 0, colour(kMenuText), ' ', "", width_);
    }
  }

  MenuHandle root_;
  MenuPath path_;
  std::array<std::vector<Hit>, kMenuLevels> hits_;  // where each level's items were drawn
  MenuStyle style_ = MenuStyle::Ring;
  bool popup_ = false;
  bool ring_ = true;        // the levels are ring lines (ring style, not a pop-up)
  bool root_dialog_ = false;  // the root is a dialog opened for editing at once
  bool dialogs_ = true;     // dialogs on: shown for viewing and opened for editing
  bool sheet_was_off_ = false;  // the worksheet display switch before the first dialog opened
  int popup_x_ = 0, popup_y_ = 0;
  int width_ = kRingWidth;
  bool popup_frameless_ = false;
  bool popup_closing_ = false;
  bool hop_bar_ = false;
  int ring_last_row_ = 2;   // the last row the ring lines have used
  int description_window_ = 0;
  int view_window_ = 0;     // the dialog shown for viewing
  MenuHandle viewed_ = kNoMenu;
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
