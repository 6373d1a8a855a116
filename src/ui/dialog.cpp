// Dialog boxes: drawing, the save area, the OK and CANCEL buttons, Enter on controls.
#include "ui/dialog.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/settings_layout.h"
#include "files/dialog_tables.h"
#include "files/messages.h"
#include "files/resource.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/video.h"
#include "screen/window.h"
#include "ui/dialog_variables.h"
#include "ui/field_editor.h"
#include "view/panel.h"

namespace quire {
namespace {

// Draws dialog boxes from menu records, changes the variables behind their controls and keeps the
// earlier values so that a dialog can be undone. A caller saves with dialog_save_values, shows the
// box, works single controls through dialog_act and ends with either dialog_restore_values or
// dialog_release_values. Saving and restoring both rely on walk_values visiting the same controls
// in the same order, because the saved bytes carry no labels. The save area in g_dialog works as a
// stack whose start offset for each dialog is kept in the dialog's own record, so nested dialogs
// must end before their parents.
struct DialogState {
  std::array<std::uint8_t, kDialogSaveArea> area{};  // saved values, nested dialogs behind their parents
  int fill = 0;                                      // bytes of the area in use
  std::map<int, DialogCallback> callbacks;           // by callback number
  std::vector<DialogWatcher> watchers;               // told of dialogs opened and closed
};
DialogState g_dialog;

constexpr int kMaxWalkDepth = 13;         // groups and sub-dialogs nest at most as deep as menus
constexpr int kMaxChoiceCells = 39;
constexpr std::uint8_t kInvalidInputAttr = 0x4F;  // bright white on red
constexpr const char* kInvalidInput = "Invalid input!";

// The pointer holds only until records move, which creating items can cause, so it is looked up
// again after such steps.
const MenuRecord* rec(MenuHandle h) { return menu_record(h); }

int label_cells(MenuHandle h) { return hotkey_text_cells(menu_name(h)); }

void put_label(MenuHandle h, int column, int row, bool lit) {
  put_text_hotkey(column, row, colour(lit ? kDialogHighlight : kDialogText), ' ', menu_name(h), label_cells(h),
                  colour(kDialogHotKey));
}

// A negative count stands for the length of the text itself.
void put_plain(int column, int row, std::string_view text, int cells = -1) {
  put_text(column, row, colour(kDialogText), ' ', text, cells < 0 ? static_cast<int>(text.size()) : cells);
}

void put_button(MenuHandle h, bool lit) {
  const MenuRecord* r = rec(h);
  put_text_hotkey(r->x, r->y, colour(lit ? kDialogHighlight : kButtonText), ' ', menu_name(h), label_cells(h),
                  colour(lit ? kButtonHotKeyLit : kButtonHotKey));
}

// The bit a check box stands for: w = 1 is the lowest, up to the 16 bits of the value.
int check_bit(const MenuRecord* r) { return std::clamp<int>(r->w, 1, 16) - 1; }

// With w = 3 the bit is number 2, so a value of 4 shows the normal box as on and the inverted one
// as off. The unsigned cast lets w = 16 reach the sign bit.
bool check_on(MenuHandle h) {
  const MenuRecord* r = rec(h);
  const bool set = (static_cast<std::uint16_t>(dialog_word(r->number)) >> check_bit(r)) & 1;
  return r->type == kTypeCheck ? set : !set;
}

// The visible width and maximum length of a text or number field.
int field_width(const MenuRecord* r) { return std::clamp<int>(r->w, 1, 80); }
// A height in the record sets the limit first. Otherwise a number gets 5 digits, enough for 65535,
// and a text one character less than its variable's size.
int field_max_length(const MenuRecord* r) {
  if (r->h > 0) return std::min<int>(r->h, kFieldMaxText);
  if (r->type == kTypeNumberField) return 5;
  const DialogVariableInfo* info = find_dialog_variable(r->number);
  return std::clamp(info ? info->size - 1 : kFieldMaxText, 1, kFieldMaxText);
}
// The first cell of the field's value (behind its "[").
int field_column(MenuHandle h) {
  // Must agree with draw_field. With x = 10 and a label of 6 cells, the blank is at 16, the
  // bracket at 17 and the value starts at 18.
  const MenuRecord* r = rec(h);
  return r->type == kTypeTextFieldBare ? r->x + 1 : r->x + label_cells(h) + 2;
}

std::string number_field_text(int variable) {
  return std::to_string(static_cast<std::uint16_t>(dialog_word(variable)) & 0xFF);
}

std::string field_value(MenuHandle h) {
  const MenuRecord* r = rec(h);
  return r->type == kTypeNumberField ? number_field_text(r->number) : dialog_text(r->number);
}

// The option buttons of a choice display's dialog and the widest of their names.
MenuHandle choice_of(MenuHandle h, int* cells) {
  const MenuRecord* r = rec(h);
  const int value = dialog_word(r->number);
  MenuHandle chosen = kNoMenu;
  *cells = 0;
  MenuHandle dialog = menu_child(h);
  if (menu_type(dialog) != kTypeDialog) return kNoMenu;
  // The scan goes on after a match because the width must cover every option: drawing always fills
  // that width, so a short name wipes out a longer one shown before. If several options have the
  // value, the first one counts.
  for_each_in_list(menu_child(dialog), [&](MenuHandle o) {
    const int t = menu_type(o);
    if (t != kTypeOption && t != kTypeOptionMenu) return true;
    *cells = std::max(*cells, std::min(kMaxChoiceCells, static_cast<int>(strip_hot_key(menu_name(o)).size())));
    if (rec(o)->w == value && chosen == kNoMenu) chosen = o;
    return true;
  });
  return chosen;
}

// Highlighting affects only the label; a bare field has none and begins with its bracket. The
// cells used here are the ones dialog_control_span reports.
void draw_field(MenuHandle h, bool lit) {
  const MenuRecord* r = rec(h);
  int column = r->x;
  if (r->type != kTypeTextFieldBare) {
    put_label(h, r->x, r->y, lit);
    column = r->x + label_cells(h);
    put_plain(column, r->y, " ");
    ++column;
  }
  put_plain(column, r->y, "[");
  put_text(column + 1, r->y, colour(kDialogText), kFieldFillChar, field_value(h), field_width(r));
  put_plain(column + 1 + field_width(r), r->y, "]");
}

// The lists a walk is inside, and the records it has visited: a list that holds itself (a
// damaged tree) is not entered again, and no walk visits more records than a store holds, so
// lists shared many times over cannot make it run away.
struct WalkPath {
  std::vector<MenuHandle> heads;
  int visits = 0;
  std::size_t size() const { return heads.size(); }
  void push_back(MenuHandle h) { heads.push_back(h); }
  void pop_back() { heads.pop_back(); }
};
// Also true once the visit budget is spent, so no further list is entered after that.
bool on_path(const WalkPath& path, MenuHandle head) {
  return path.visits > kMaxMenuRecords || std::find(path.heads.begin(), path.heads.end(), head) != path.heads.end();
}

// Calls f(record, context) for every visible control that has a saved value, in list order:
// groups and the dialogs of sub-dialog buttons are walked where they stand.
template <typename F>
void walk_values(MenuHandle head, const DialogContext& d, WalkPath& path, F& f) {
  // Each list is on the path only while it is being walked, so the same list may be met again
  // later, but not inside itself.
  if (static_cast<int>(path.size()) > kMaxWalkDepth || on_path(path, head)) return;
  path.push_back(head);
  for_each_in_list(head, [&](MenuHandle h) {
    if (++path.visits > kMaxMenuRecords) return false;
    // Hidden controls are left out of the saved bytes. Visibility therefore has to be the same at
    // restore as at save, or later values would be read from the wrong offset.
    if (!menu_visible(h)) return true;
    const int t = menu_type(h);
    if (t == kTypeGroup) {
      // The option variable is dropped for a group, as it applies only to buttons directly in the
      // sub-dialog's list.
      walk_values(menu_child(h), DialogContext{d.dialog, 0}, path, f);
    } else if (t == kTypeSubDialogOwnVar || t == kTypeSubDialog) {
      // Controls of sub-dialogs are included, so undoing the parent also brings back values
      // changed further down.
      MenuHandle sub = menu_child(h);
      if (menu_type(sub) == kTypeDialog)
        walk_values(menu_child(sub), DialogContext{sub, t == kTypeSubDialogOwnVar ? rec(h)->number : 0}, path, f);
    } else if (t >= kTypeOption && t <= kTypeCustomField) {
      f(h, d);
    }
    return true;
  });
  path.pop_back();
}

template <typename F>
void walk_values(const DialogContext& d, F& f) {
  WalkPath path;
  walk_values(menu_child(d.dialog), d, path, f);
}

// The bytes a control's value takes in the save area.
int custom_size(MenuHandle h, const DialogContext& d) {
  // Operation 0 asks the callback how many bytes its value takes. Without a registered callback
  // the value is treated as a 2-byte word.
  DialogCallbackCall call;
  call.operation = 0;
  call.record = h;
  call.dialog = d;
  bool found = false;
  const int size = run_dialog_callback(rec(h)->callback, call, &found);
  return found ? std::clamp(size, 1, kDialogSaveArea) : 2;
}

// Gives the value as it is stored in the save area: a text with a closing zero, or a word with its
// low byte first, so 300 becomes 2C 01. A custom field is cut or padded to the size its callback
// names.
std::vector<std::uint8_t> value_bytes(MenuHandle h, const DialogContext& d) {
  const MenuRecord* r = rec(h);
  const int variable = dialog_control_variable(h, d);
  std::vector<std::uint8_t> out;
  auto word = [&] {
    const auto v = static_cast<std::uint16_t>(dialog_word(variable));
    out = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  auto text = [&] {
    const std::string t = dialog_text(variable);
    out.assign(t.begin(), t.end());
    out.push_back(0);
  };
  if (r->type == kTypeTextField || r->type == kTypeTextFieldBare) {
    text();
  } else if (r->type == kTypeCustomField) {
    const DialogVariableInfo* info = find_dialog_variable(variable);
    if (info != nullptr && info->kind == DialogVariableKind::Text) text(); else word();
    out.resize(static_cast<std::size_t>(custom_size(h, d)), 0);
    // Cutting may have removed the closing zero: "ABCDE" at size 4 is stored as "ABC" and a zero.
    if (info != nullptr && info->kind == DialogVariableKind::Text) out.back() = 0;
  } else {
    word();
  }
  return out;
}

// The counterpart of value_bytes, choosing between text and word by the same rule. The variable is
// worked out anew from the context, so it must be the context used for saving.
void restore_bytes(MenuHandle h, const DialogContext& d, const std::uint8_t* bytes, std::size_t size) {
  const MenuRecord* r = rec(h);
  const int variable = dialog_control_variable(h, d);
  const DialogVariableInfo* info = find_dialog_variable(variable);
  const bool as_text = r->type == kTypeTextField || r->type == kTypeTextFieldBare ||
                       (r->type == kTypeCustomField && info != nullptr && info->kind == DialogVariableKind::Text);
  if (as_text) {
    // Stops at the size when no zero is found, so bytes of the next value are not read.
    const auto* end = std::find(bytes, bytes + size, std::uint8_t{0});
    set_dialog_text(variable, std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)));
  } else if (size >= 2) {
    // Joins the low and high byte; the cast brings back negative values, so FE FF is -2 again.
    set_dialog_word(variable, static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8)));
  }
}

// Waits for one key, which is dropped, and then removes the box.
void invalid_input_box(KeyCode (*keys)()) {
  int slot = message_box(kInvalidInput, kInvalidInputAttr, colour(kDialogShadow), kInvalidInputAttr);
  keys();
  window_close(slot);
}

int run_field_check(MenuHandle h, const DialogContext& d, KeyCode (*keys)()) {
  const MenuRecord* r = rec(h);
  // A field without a callback accepts every value, and so does one whose callback is not
  // registered, because run_dialog_callback then returns 1. Zero means refused.
  if (r->callback == 0) return 1;
  DialogCallbackCall call;
  call.operation = 2;
  call.record = h;
  call.dialog = d;
  call.keys = keys;
  return run_dialog_callback(r->callback, call);
}

// Text and number fields: the field editor on the value; after each edit the callback may
// refuse it, and the field is edited again. Esc ends with the value the field had before.
// True when a break ended the edit.
bool edit_text_field(MenuHandle h, const DialogContext& d, KeyCode (*keys)()) {
  const MenuRecord* r = rec(h);
  const int variable = r->number;
  const bool number = r->type == kTypeNumberField;
  // Taken before the first edit and kept through all rounds, since a refused value has already
  // been written to the variable when the next round starts.
  const std::string before = number ? std::string() : dialog_text(variable);
  const std::int16_t before_word = dialog_word(variable);
  std::string text = field_value(h);
  FieldLayout layout;
  layout.column = field_column(h);
  layout.row = r->y;
  layout.fill_char = kFieldFillChar;
  layout.attr = colour(kDialogHighlight);
  layout.width = field_width(r);
  layout.max_length = field_max_length(r);
  layout.allowed = number ? std::string_view("0123456789") : dialog_character_set(r->extra);
  layout.key_source = keys;
  layout.overwrite = &panel_indicators().overwrite;  // Ins reaches the editor through next_key's switch
  int cursor = static_cast<int>(text.size());
  bool broken = false;
  for (;;) {
    // The text and cursor live outside the loop, so after a refusal the user continues with what
    // was typed.
    FieldResult result = edit_field(layout, &text, &cursor);
    if (!result.accepted) {
      if (number) set_dialog_word(variable, before_word); else set_dialog_text(variable, before);
      // These two end keys are reported as a break to the caller; with other keys that abandon the
      // edit, only the old value is put back.
      broken = result.end_key == kKeyBreak || result.end_key == kKeyExtended;
      break;
    }
    if (number) {
      // An empty text gives 0, and larger numbers stop at 65535: "99999" reaches 9999 after four
      // digits and is capped at the fifth. The variable is a signed word, so 40000 is held as
      // -25536 with the same bits.
      long value = 0;
      for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min(65535L, value * 10 + (c - '0'));
      }
      set_dialog_word(variable, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    } else {
      set_dialog_text(variable, text);
    }
    // The variable is set before the check so that the callback can see the new value. The record
    // is looked up again and, if it has gone, the edit ends without a check.
    r = rec(h);
    if (r == nullptr || run_field_check(h, d, keys) != 0) break;
  }
  hide_cursor();
  return broken;
}

void edit_custom_field(MenuHandle h, const DialogContext& d, KeyCode (*keys)()) {
  DialogCallbackCall call;
  call.operation = 2;
  call.record = h;
  call.dialog = d;
  call.keys = keys;
  bool found = false;
  // The callback does the whole edit itself. Zero brings up the error box and another round; any
  // other result, a missing callback or a vanished record ends it.
  while (rec(h) != nullptr) {
    if (run_dialog_callback(rec(h)->callback, call, &found) != 0 || !found) break;
    invalid_input_box(keys);
  }
  hide_cursor();
}

}  // namespace

bool dialogs_enabled() { return field_get(loaded_settings_block(), settings_field::DialogsOn) != 0; }
bool dialogs_show_only() { return field_get(loaded_settings_block(), settings_field::DialogsShow) != 0; }
void set_dialog_mode(bool on, bool show_only) {
  field_set(loaded_settings_block(), settings_field::DialogsOn, on ? 1 : 0);
  // Show-only is stored only together with dialogs being on, so turning them off clears both
  // settings.
  field_set(loaded_settings_block(), settings_field::DialogsShow, on && show_only ? 1 : 0);
}

bool dialog_selectable(int type) { return type >= 0 && type <= 19 && type != kTypeDialog; }

int dialog_control_variable(MenuHandle h, const DialogContext& d) {
  const MenuRecord* r = rec(h);
  if (r == nullptr) return 0;
  const bool option = r->type == kTypeOption || r->type == kTypeOptionMenu;
  // Only the buttons directly in a type 6 sub-dialog's list take the button's variable.
  if (option && d.option_variable != 0 && d.dialog != kNoMenu) {
    // The list is searched because a caller may pass the dialog's context for a button that stands
    // inside a group, and such a button uses its own number.
    bool direct = false;
    for_each_in_list(menu_child(d.dialog), [&](MenuHandle o) {
      if (o == h) direct = true;
      return !direct;
    });
    if (direct) return d.option_variable;
  }
  return r->number;
}

void dialog_draw_control(MenuHandle h, bool editing, bool lit, const DialogContext& d) {
  const MenuRecord* r = rec(h);
  if (r == nullptr) return;
  const int x = r->x, y = r->y;
  switch (r->type) {
    case kTypeOption:
    case kTypeOptionMenu:
      // The mark takes 4 cells, which is why the label starts at x + 4 here and in the check boxes
      // below.
      put_plain(x, y, dialog_word(dialog_control_variable(h, d)) == r->w ? "(*) " : "( ) ");
      put_label(h, x + 4, y, lit);
      break;
    case kTypeCheck:
    case kTypeCheckInverted:
      put_plain(x, y, check_on(h) ? "[X] " : "[ ] ");
      put_label(h, x + 4, y, lit);
      break;
    case kTypeTextField:
    case kTypeTextFieldBare:
    case kTypeNumberField: draw_field(h, lit); break;
    // Custom fields draw themselves through operation 1 of their callback.
    case kTypeCustomField: {
      DialogCallbackCall call;
      call.operation = 1;
      call.record = h;
      call.highlighted = lit;
      call.dialog = d;
      run_dialog_callback(r->callback, call);
      break;
    }
    case kTypeTextValue: {
      put_label(h, x, y, false);
      const int at = x + label_cells(h);
      put_plain(at, y, " ");
      put_plain(at + 1, y, menu_description(h), r->w);
      break;
    }
    case kTypeStatic: put_label(h, x, y, false); break;
    case kTypeChoice: {
      int cells = 0;
      MenuHandle chosen = choice_of(h, &cells);
      // When no option matches the value an empty text is drawn over the full width, which clears
      // an earlier name.
      put_plain(x, y, chosen == kNoMenu ? std::string() : strip_hot_key(menu_name(chosen)), cells);
      break;
    }
    case kTypeBox: draw_frame(x, y, r->w, colour(kDialogText), r->h); break;
    case kTypeSeparator:
      // The line spans the dialog rather than the control, so it needs the dialog's record and is
      // left out without one.
      if (const MenuRecord* dr = rec(d.dialog)) draw_separator(dr->x, y, dr->w + 1, true, colour(kDialogText));
      break;
    case kTypeButton:
      // OK and CANCEL appear only while editing; otherwise dialog_draw places its hint on the row
      // they would use.
      if (editing) put_button(h, lit);
      break;
    case kTypeSubDialogOwnVar:
    case kTypeSubDialog:
    case kTypeCommandButton: put_button(h, lit); break;
    case kTypeGroup:
      // A group smaller than 2 by 2 has no frame. With a frame, the label sits in the top edge,
      // one cell in from the corner.
      if (r->w >= 2 && r->h >= 2) draw_frame(x, y, r->w, colour(kDialogText), r->h);
      put_label(h, r->w >= 2 && r->h >= 2 ? x + 1 : x, y, lit);
      break;
    default: put_label(h, x, y, lit); break;  // menu items and sub-menus inside a dialog
  }
}

namespace {

// Unlike walk_values this does not enter the dialogs of sub-dialog buttons, which are separate
// boxes. A group is drawn before its members so that they land on top of its frame.
void draw_list(MenuHandle head, bool editing, MenuHandle highlighted, const DialogContext& d, WalkPath& path) {
  if (static_cast<int>(path.size()) > kMaxWalkDepth || on_path(path, head)) return;
  path.push_back(head);
  for_each_in_list(head, [&](MenuHandle h) {
    if (++path.visits > kMaxMenuRecords) return false;
    if (!menu_visible(h)) return true;
    dialog_draw_control(h, editing, h == highlighted, d);
    if (menu_type(h) == kTypeGroup) draw_list(menu_child(h), editing, highlighted, DialogContext{d.dialog, 0}, path);
    return true;
  });
  path.pop_back();
}

}  // namespace

void dialog_draw(const DialogContext& d, bool editing, MenuHandle highlighted) {
  const MenuRecord* r = rec(d.dialog);
  if (r == nullptr) return;
  WalkPath path;
  draw_list(menu_child(d.dialog), editing, highlighted, d, path);
  if (!editing) {
    const std::string hint = message_text(kDialogShownMessage);
    // The hint is cut to the space between the borders and centred: in a box 40 wide, 20 cells of
    // text start 10 columns from its left edge.
    const int cells = std::min<int>(static_cast<int>(hint.size()), std::max(0, r->w - 2));
    put_plain(r->x + std::max(1, (r->w - cells) / 2), r->y + r->h - 2, hint.substr(0, static_cast<std::size_t>(cells)));
  }
}

// Returns the window slot, which the caller has to close, or 0 when the record is missing or no
// window could be opened.
int dialog_show(const DialogContext& d, bool editing, MenuHandle highlighted) {
  const MenuRecord* r = rec(d.dialog);
  if (r == nullptr) return 0;
  const int slot = window_open(r->x, r->y, r->w, colour(kDialogText), colour(kDialogShadow), colour(kDialogText), r->h);
  if (slot == 0) return 0;
  // The line lies two rows above the button row. At a height of 4 it would fall on the top border,
  // so it needs at least 5.
  if (r->h >= 5) draw_separator(r->x, r->y + r->h - 4, window_slot(slot)->width, true, colour(kDialogText));
  dialog_draw(d, editing, highlighted);
  return slot;
}

// The result depends on the present values, because a text counts its current length plus the
// closing zero. Custom callbacks are run for their sizes.
int dialog_values_size(const DialogContext& d) {
  int size = 0;
  auto count = [&](MenuHandle h, const DialogContext& c) { size += static_cast<int>(value_bytes(h, c).size()); };
  walk_values(d, count);
  return size;
}

bool dialog_uses_variable(MenuHandle dialog, int number) {
  bool found = false;
  const DialogContext own{dialog, 0};
  auto look = [&](MenuHandle h, const DialogContext& c) {
    // Controls in groups count as the dialog's own, while those reached through a sub-dialog
    // button carry another dialog in their context and are ignored.
    if (c.dialog == dialog && dialog_control_variable(h, c) == number) found = true;
  };
  walk_values(own, look);
  return found;
}

void add_dialog_watcher(DialogWatcher watcher) {
  // A null watcher is ignored, and adding one twice still has it told once.
  if (watcher && std::find(g_dialog.watchers.begin(), g_dialog.watchers.end(), watcher) == g_dialog.watchers.end())
    g_dialog.watchers.push_back(watcher);
}

namespace {
void tell_watchers(MenuHandle dialog, bool opened) {
  // Loops over a copy so that a watcher may add another one during the call without upsetting the
  // loop.
  for (DialogWatcher w : std::vector<DialogWatcher>(g_dialog.watchers)) w(dialog, opened);
}
}  // namespace

bool dialog_save_values(const DialogContext& d) {
  MenuRecord* r = menu_record(d.dialog);
  if (r == nullptr) return false;
  // Checked before anything is changed: on false the area and the record are as before, the
  // watchers hear nothing, and dialog_restore_values must not be called for this dialog.
  if (g_dialog.fill + dialog_values_size(d) > kDialogSaveArea) return false;
  // Remembers where this dialog's values start. With 30 bytes in use and 12 to save, the record
  // holds 30 and the fill becomes 42.
  r->extra = static_cast<std::int16_t>(g_dialog.fill);
  auto save = [&](MenuHandle h, const DialogContext& c) {
    const std::vector<std::uint8_t> bytes = value_bytes(h, c);
    std::copy(bytes.begin(), bytes.end(), g_dialog.area.begin() + g_dialog.fill);
    g_dialog.fill += static_cast<int>(bytes.size());
  };
  walk_values(d, save);
  tell_watchers(d.dialog, true);
  return true;
}

void dialog_restore_values(const DialogContext& d) {
  const MenuRecord* r = rec(d.dialog);
  if (r == nullptr) return;
  // Keeps a start offset outside the used part from leading to reads beyond it.
  int at = std::clamp<int>(r->extra, 0, g_dialog.fill);
  const int base = at;
  auto restore = [&](MenuHandle h, const DialogContext& c) {
    // Each value takes the size it was saved with (a text up to its zero byte).
    const MenuRecord* cr = rec(h);
    std::size_t size = 2;
    if (cr->type == kTypeTextField || cr->type == kTypeTextFieldBare) {
      // The length is found from the saved bytes, not from the variable, whose text may have
      // changed since. Without a zero the size comes out one past the used part, and the test
      // below skips the value.
      const std::uint8_t* begin = g_dialog.area.data() + at;
      const std::uint8_t* end = std::find(begin, static_cast<const std::uint8_t*>(g_dialog.area.data() + g_dialog.fill), std::uint8_t{0});
      size = static_cast<std::size_t>(end - begin) + 1;
    } else if (cr->type == kTypeCustomField) {
      // The callback is asked again and has to give the same size as at saving, or all values
      // behind this one shift.
      size = static_cast<std::size_t>(custom_size(h, c));
    }
    if (at + static_cast<int>(size) > g_dialog.fill) return;
    restore_bytes(h, c, g_dialog.area.data() + at, size);
    at += static_cast<int>(size);
  };
  walk_values(d, restore);
  // Frees this dialog's bytes together with any still stored above them by nested dialogs.
  g_dialog.fill = base;
  tell_watchers(d.dialog, false);
}

// For a dialog whose new values stay: the saved ones are dropped and the variables are not
// touched.
void dialog_release_values(const DialogContext& d) {
  const MenuRecord* r = rec(d.dialog);
  if (r == nullptr) return;
  g_dialog.fill = std::clamp<int>(r->extra, 0, g_dialog.fill);
  tell_watchers(d.dialog, false);
}

int dialog_save_area_used() { return g_dialog.fill; }

bool dialog_add_buttons(MenuHandle dialog) {
  if (menu_type(dialog) != kTypeDialog) return false;
  MenuHandle first = menu_child(dialog);
  // The buttons stand at the front of the list, so a look at the first record is enough to tell
  // that they were added before.
  if (menu_type(first) == kTypeButton) return true;
  const LoadedMenus& tree = loaded_menus();
  const std::string ok_label = tree.ok_label, cancel_label = tree.cancel_label;
  MenuHandle ok = new_item(ok_label, "", kNoMenu, 0, 0);
  if (ok == kNoMenu) return false;
  MenuHandle cancel = new_item(cancel_label, "", kNoMenu, 0, 0);
  if (cancel == kNoMenu) {
    // Frees the first button again, so that a failure leaves the dialog as it was and no loose
    // record behind.
    free_tree(ok);
    return false;
  }
  // Records may have moved with the allocations: look every one up again.
  const MenuRecord* d = menu_record(dialog);
  const int row = d->y + d->h - 2;
  auto setup = [&](MenuHandle h, int w, int column) {
    MenuRecord* b = menu_record(h);
    b->type = kTypeButton;
    b->number = 0;
    b->extra = 0;
    b->w = static_cast<std::uint8_t>(w);
    b->x = static_cast<std::uint8_t>(std::clamp(column, 0, 79));
    b->y = static_cast<std::uint8_t>(std::clamp(row, 0, 255));
  };
  // For a dialog at x = 10 with width 40, OK goes to column 29 and CANCEL to 39. In a narrow one
  // the lower bounds x + 1 and x + 11 take over, so the two stay 10 columns apart.
  setup(ok, 2, std::max<int>(d->x + 1, d->x + d->w - 21));
  setup(cancel, 1, std::max<int>(d->x + 11, d->x + d->w - 11));
  // Links between records are record numbers, while handles are offsets, hence the division by the
  // record size.
  const int ok_i = ok / kMenuRecordSize, cancel_i = cancel / kMenuRecordSize;
  MenuRecord* o = menu_record(ok);
  MenuRecord* c = menu_record(cancel);
  o->next = cancel_i;
  c->prev = ok_i;
  o->position = 1;
  // In an empty dialog the two buttons form the whole ring: each points to the other, and CANCEL
  // is marked as last.
  if (first == kNoMenu) {
    c->next = ok_i;
    o->prev = cancel_i;
    c->position = 3;
  } else {
    MenuRecord* f = menu_record(first);
    const int first_i = first / kMenuRecordSize;
    // The list is a ring in which the first record's prev is the last one. It has to be read
    // before f->prev is changed to CANCEL.
    const int last_i = f->prev;
    MenuRecord* l = menu_record(last_i * kMenuRecordSize);
    c->next = first_i;
    c->position = 2;
    o->prev = last_i;
    f->prev = cancel_i;
    if (l != nullptr) l->next = ok_i;
    if (f->position == 0) f->position = 3;        // a record that stood alone is now the last
    else if (f->position == 1) f->position = 2;
  }
  // Done last, when the ring is complete: OK becomes the head of the list.
  menu_record(dialog)->child = ok_i;
  return true;
}

// Changes only the variable and draws no new mark, so showing the result is left to the caller.
// Types without an action here, such as buttons and groups, return 0.
int dialog_act(MenuHandle h, const DialogContext& d, KeyCode (*keys)()) {
  const MenuRecord* r = rec(h);
  if (r == nullptr) return 0;
  switch (r->type) {
    case kTypeOption:
    case kTypeOptionMenu:
      set_dialog_word(dialog_control_variable(h, d), r->w);
      return r->type == kTypeOptionMenu ? kDialogActOpen : 0;
    case kTypeCheck:
    case kTypeCheckInverted: {
      const auto v = static_cast<std::uint16_t>(dialog_word(r->number));
      // Flips only the box's own bit, leaving others in the same word alone: with w = 1, a value
      // of 5 becomes 4. An inverted box flips the same way and differs only in how it is shown.
      set_dialog_word(r->number, static_cast<std::int16_t>(v ^ (1u << check_bit(r))));
      return 0;
    }
    case kTypeTextField:
    case kTypeTextFieldBare:
    case kTypeNumberField: return edit_text_field(h, d, keys) ? kDialogActBreak : 0;
    case kTypeCustomField: edit_custom_field(h, d, keys); return 0;
    default: return 0;
  }
}

// Has to match what dialog_draw_control puts on the screen, since dialog_control_at uses it to
// find the control under a position.
void dialog_control_span(MenuHandle h, int* column, int* cells) {
  const MenuRecord* r = rec(h);
  *column = r ? r->x : 0;
  *cells = 0;
  if (r == nullptr) return;
  switch (r->type) {
    case kTypeOption:
    case kTypeOptionMenu:
    case kTypeCheck:
    case kTypeCheckInverted: *cells = 4 + label_cells(h); break;
    case kTypeTextField:
    // Label, blank, two brackets and the value: a label of 6 and a width of 10 give 19 cells.
    case kTypeNumberField: *cells = label_cells(h) + 3 + field_width(r); break;
    case kTypeTextFieldBare: *cells = field_width(r) + 2; break;
    // At least one cell, so that a custom field without width or label can still be hit.
    case kTypeCustomField: *cells = std::max({1, static_cast<int>(r->w), label_cells(h)}); break;
    case kTypeGroup:
      *cells = r->w >= 2 ? r->w : label_cells(h);
      break;
    default: *cells = label_cells(h); break;
  }
}

MenuHandle dialog_control_at(MenuHandle head, int column, int row, MenuHandle* group) {
  *group = kNoMenu;
  MenuHandle found = kNoMenu;
  auto hit = [&](MenuHandle h) {
    int at = 0, cells = 0;
    dialog_control_span(h, &at, &cells);
    // Only the control's first row counts, so a framed group is hit on its top edge and not in its
    // interior.
    return rec(h)->y == row && column >= at && column < at + cells;
  };
  for_each_in_list(head, [&](MenuHandle h) {
    if (!menu_visible(h) || !dialog_selectable(menu_type(h))) return true;
    if (menu_type(h) == kTypeGroup) {
      // Members are tried before the group itself, so a member on the same cells wins. Only this
      // one level is searched, and group is set only when a member was found.
      for_each_in_list(menu_child(h), [&](MenuHandle c) {
        if (menu_visible(c) && dialog_selectable(menu_type(c)) && hit(c)) found = c;
        return found == kNoMenu;
      });
      if (found != kNoMenu) {
        *group = h;
        return false;
      }
    }
    if (hit(h)) found = h;
    return found == kNoMenu;
  });
  return found;
}

bool dialog_contains(MenuHandle dialog, int column, int row) {
  const MenuRecord* r = rec(dialog);
  // The right and bottom limits are exclusive: with x = 10 and w = 40, the columns 10 to 49 belong
  // to the dialog.
  return r != nullptr && column >= r->x && column < r->x + r->w && row >= r->y && row < r->y + r->h;
}

bool register_dialog_callback(int number, DialogCallback callback) {
  // Only numbers that find_dialog_callback knows are accepted. Registering a number again replaces
  // its callback.
  if (find_dialog_callback(number) == nullptr || callback == nullptr) return false;
  g_dialog.callbacks[number] = callback;
  return true;
}

int run_dialog_callback(int number, const DialogCallbackCall& call, bool* found) {
  auto it = g_dialog.callbacks.find(number);
  if (found != nullptr) *found = it != g_dialog.callbacks.end();
  // A missing callback returns 1, which callers take as acceptance; found lets them tell this from
  // a real answer of 1.
  if (it == g_dialog.callbacks.end()) return 1;
  return it->second(call);
}

// Callbacks and watchers go as well as the saved values, so they must be registered again
// afterwards.
void dialog_reset() { g_dialog = DialogState(); }

}  // namespace quire
