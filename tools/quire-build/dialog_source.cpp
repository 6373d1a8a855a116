// The checks of dialogs and the compilation of help topics, once the whole source is read.
#include "dialog_source.h"

#include <algorithm>
#include <set>
#include <string>

#include "files/dialog_tables.h"
#include "files/resource_menus.h"
#include "resource_writer.h"

namespace quire::build {
namespace {

int label_cells(const std::string& name) { return menu_name_cells(name); }

// Walks the menus and whatever hangs below them, appending to an error list that the caller owns
// and that must outlive the checker. It goes on after an error, so that one run reports as many as
// it can.
class DialogChecker {
 public:
  explicit DialogChecker(std::vector<SourceError>* errors) : errors_(errors) {}

  // Recurses with dialog and control: an item can hold dialogs, a dialog's control can hold
  // further dialogs or menu items, and those come back here.
  void items(const std::vector<MenuItemDef>& list) {
    for (const MenuItemDef& item : list) {
      for (const DialogDef& d : item.dialog) dialog(d, false);
      items(item.items);
    }
  }

 private:
  void error(int line, std::string message) { errors_->push_back({line, std::move(message)}); }

  // options: the dialog of a subdialog_options button, whose option buttons set its variable.
  void dialog(const DialogDef& d, bool options) {
    // Coordinates count from 0, so a dialog that ends exactly at the edge passes: column 40 with
    // width 40 gives 80.
    if (d.x + d.w > kDialogScreenColumns || d.y + d.h > kDialogScreenRows) {
      error(d.line, "the dialog at column " + std::to_string(d.x) + ", row " + std::to_string(d.y) + ", " +
                        std::to_string(d.w) + " by " + std::to_string(d.h) + " does not fit an 80 by 25 screen");
    }
    if (d.w < kMinDialogWidth || d.h < kMinDialogHeight) {
      error(d.line, "a dialog is at least " + std::to_string(kMinDialogWidth) + " wide and " +
                        std::to_string(kMinDialogHeight) + " high (its separator and the OK and CANCEL buttons)");
      // In a smaller window the limits for controls make no sense: with height 5 the rows would
      // run from y + 1 to y, and each control would add an error of its own.
      return;
    }
    for (const ControlDef& c : d.controls) control(c, d, options, d.controls);
  }

  // Inside the window and above the separator (three rows above the bottom edge).
  bool row_inside(int row, const DialogDef& d) { return row >= d.y + 1 && row <= d.y + d.h - 5; }
  // The same limits as row_inside, for a rectangle: with the dialog at row 5 and 10 high, both
  // allow rows 6 to 10. One column on either side is left to the window's edge.
  bool rect_inside(int x, int y, int w, int h, const DialogDef& d) {
    return x >= d.x + 1 && x + w <= d.x + d.w - 1 && y >= d.y + 1 && y + h <= d.y + d.h - 4;
  }

  // The number of cells a control takes on its row, which control adds to its start column. The
  // part w plays depends on the type: fields add it to the label, while options and check boxes
  // leave it out, since there it is a value or a bit.
  int span(const ControlDef& c) {
    switch (c.type) {
      case 12: case 13: case 14: case 15: return 4 + label_cells(c.name);
      case 16: case 18: return label_cells(c.name) + 3 + c.w;
      case 17: return c.w + 2;
      case 19: return std::max({1, c.w, label_cells(c.name)});
      case 20: return label_cells(c.name) + 1 + c.w;
      // A choice display is as wide as the longest option name directly in its own dialog, cut at
      // 39 cells. Without such a dialog the result is 0.
      case 22: {
        int cells = 0;
        for (const DialogDef& d : c.dialog)
          for (const ControlDef& o : d.controls)
            if (o.type == 12 || o.type == 13) cells = std::max(cells, std::min(39, label_cells(o.name)));
        return cells;
      }
      default: return label_cells(c.name);
    }
  }

  const DialogVariableInfo* variable(const ControlDef& c) { return find_dialog_variable(c.variable); }

  // Compares the variable's kind with what the control edits, a text or a number. Cell variables
  // suit both, and a number that names no known variable is passed over without an error. For
  // texts, h is the length and must leave one unit of the variable's size free: size 16 takes
  // lengths up to 15.
  void kind(const ControlDef& c, bool text) {
    const DialogVariableInfo* v = variable(c);
    if (v == nullptr) return;
    const bool ok = v->kind == DialogVariableKind::Cell || (v->kind == DialogVariableKind::Text) == text;
    if (!ok)
      error(c.line, std::string(v->name) + " is a " + (text ? "number" : "text") + " variable; this control edits " +
                        (text ? "a text" : "a number"));
    if (text && ok && c.h > v->size - 1)
      error(c.line, "length " + std::to_string(c.h) + " is longer than " + std::string(v->name) + " holds (" +
                        std::to_string(v->size - 1) + ")");
  }

  // A choice display without a dialog of its own shows the options of the subdialog_options
  // button of its dialog that has the same variable.
  static bool has_options_button(const std::vector<ControlDef>& list, int variable) {
    // Groups are searched too, since their controls belong to the same dialog; the dialogs that
    // buttons open are not.
    for (const ControlDef& o : list) {
      if (o.type == 6 && o.variable == variable && !o.dialog.empty()) return true;
      if (o.type == 3 && has_options_button(o.controls, variable)) return true;
    }
    return false;
  }

  // The list in siblings is the dialog's whole top-level list, also for controls inside a group,
  // so that a choice display finds its button wherever the button stands in the dialog.
  void control(const ControlDef& c, const DialogDef& d, bool options, const std::vector<ControlDef>& siblings) {
    const std::string what = "the " + std::string(control_word(c.type)) + " control";
    // Boxes and groups of at least 2 by 2 are tested as rectangles; a smaller group has no frame
    // and is tested by its row and label. The branches exclude each other, so a control gets at
    // most one error about its place.
    if (c.type == 23 || (c.type == 3 && c.w >= 2 && c.h >= 2)) {
      if (!rect_inside(c.x, c.y, c.w, c.h, d))
        error(c.line, what + " (" + std::to_string(c.w) + " by " + std::to_string(c.h) + " at column " +
                          std::to_string(c.x) + ", row " + std::to_string(c.y) + ") does not lie inside its dialog above the separator");
    } else if (!row_inside(c.y, d)) {
      error(c.line, what + " at row " + std::to_string(c.y) + " lies outside its dialog's rows " + std::to_string(d.y + 1) +
                        " to " + std::to_string(d.y + d.h - 5) + " (above the separator and the buttons)");
    } else if (c.type != 24 && (c.x < d.x + 1 || c.x + span(c) > d.x + d.w - 1)) {
      error(c.line, what + " takes columns " + std::to_string(c.x) + " to " + std::to_string(c.x + span(c) - 1) +
                        ", outside its dialog's columns " + std::to_string(d.x + 1) + " to " + std::to_string(d.x + d.w - 2));
    }
    switch (c.type) {
      case 12:
      case 13:
        // In the dialog of a subdialog_options button the button supplies the variable, so an
        // option there may go without one.
        if (c.variable == 0 && c.cell.empty() && !options)
          error(c.line, "an option button needs variable or cell (or stands in the dialog of a subdialog_options button)");
        kind(c, false);
        break;
      case 14: case 15: case 18: case 6: case 22: kind(c, false); break;
      case 16: case 17: kind(c, true); break;
      default: break;
    }
    if (c.type == 22 && c.dialog.empty() && !has_options_button(siblings, c.variable))
      error(c.line, "a choice display needs a dialog of option buttons, or a subdialog_options button with its variable");
    // A group opens no window: its controls are placed in screen coordinates and measured against
    // the same dialog.
    for (const ControlDef& inner : c.controls) control(inner, d, false, siblings);
    // A subdialog is checked against its own window; types 6 and 22 are the ones whose options
    // need no variable of their own.
    for (const DialogDef& sub : c.dialog) dialog(sub, c.type == 6 || c.type == 22);
    items(c.items);
  }

  std::vector<SourceError>* errors_;
};

// Every menu item with a help key, wherever it stands.
template <typename F>
void each_item(std::vector<MenuItemDef>& list, F& f);
// Menus can stand inside dialogs and dialogs inside menus, so this function and each_item call
// each other. f is passed by reference, and all levels share one callable.
template <typename F>
void each_control_item(std::vector<ControlDef>& controls, F& f) {
  for (ControlDef& c : controls) {
    each_item(c.items, f);
    each_control_item(c.controls, f);
    for (DialogDef& d : c.dialog) each_control_item(d.controls, f);
  }
}
template <typename F>
void each_item(std::vector<MenuItemDef>& list, F& f) {
  for (MenuItemDef& item : list) {
    f(item);
    each_item(item.items, f);
    for (DialogDef& d : item.dialog) each_control_item(d.controls, f);
  }
}

// Five digits at most, so std::stoi cannot overflow on the result; "123456" therefore counts as a
// name.
bool is_number(const std::string& s) {
  return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string_view control_word(int type) {
  for (const ControlKind& k : kControlKinds)
    if (k.type == type) return k.word;
  return "";
}

void check_dialogs(const AppSource& src, std::vector<SourceError>* errors) {
  DialogChecker checker(errors);
  checker.items(src.main_menu);
  for (const NamedMenuDef& m : src.named_menus) checker.items(m.items);
}

// Topic numbers are settled in a fixed order: the index, the explicit numbers, the menu items'
// contexts, then the rest. Links are resolved after that, because they store final numbers. Most
// errors are recorded and the work goes on, with the faulty entry treated as not given; too high a
// topic count ends it before help_topics is set.
void compile_help(AppSource* src, std::vector<SourceError>* errors) {
  auto error = [&](int line, std::string message) { errors->push_back({line, std::move(message)}); };
  // Pointers into the menu tree, valid because the item lists are not resized here.
  std::vector<MenuItemDef*> keyed;
  auto collect = [&](MenuItemDef& item) {
    if (!item.help.empty()) keyed.push_back(&item);
  };
  each_item(src->main_menu, collect);
  for (NamedMenuDef& m : src->named_menus) each_item(m.items, collect);
  if (!src->has_help) {
    for (const MenuItemDef* item : keyed) error(item->help_line, "help names a topic, but the source has no [help]");
    return;
  }
  std::vector<HelpTopicDef>& topics = src->help_source;
  if (topics.empty()) return;
  // Menu items of types 0 and 1 carry their running number as their help context.
  int contexts = 0;
  // From here on contexts serves as the highest number the menus take; running maps an item's id
  // to its number.
  const std::map<int, int> running = menu_running_numbers(*src, &contexts);
  // The first topic with a name keeps it, and references go there even after a duplicate has been
  // reported. Topics without a name can be reached by number alone.
  std::map<std::string, int> by_name;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (topics[i].name.empty()) continue;
    if (is_number(topics[i].name)) error(topics[i].line, "a topic name is not a number (links give numbers as numbers)");
    else if (!by_name.emplace(topics[i].name, static_cast<int>(i)).second)
      error(topics[i].line, "the topic name \"" + topics[i].name + "\" is given twice");
  }
  // Runs parallel to topics; 0 means not numbered yet. The set used holds the numbers already
  // taken, starting with the index.
  std::vector<int> number(topics.size(), 0);
  std::set<int> used{1};
  number[0] = 1;
  if (topics[0].number != 0 && topics[0].number != 1)
    error(topics[0].line, "the first topic is the index, topic 1; it cannot be number " + std::to_string(topics[0].number));
  for (std::size_t i = 1; i < topics.size(); ++i) {
    // A rejected number leaves the entry at 0, so the topic gets an automatic one later and the
    // links to it still resolve. With contexts at 12, the lowest explicit number accepted is 13.
    const int n = topics[i].number;
    if (n == 0) continue;
    if (n == 1) {
      error(topics[i].line, "number 1 is the first topic's, the index");
    } else if (n <= contexts) {
      error(topics[i].line, "number " + std::to_string(n) + " is a menu item's help context (the menus take 2 to " +
                                std::to_string(contexts) + "); give the item help = this topic, or a number above " +
                                std::to_string(contexts));
    } else if (!used.insert(n).second) {
      error(topics[i].line, "topic number " + std::to_string(n) + " is given twice");
    } else {
      number[i] = n;
    }
  }
  // A topic named by number: the explicit numbers and the index.
  auto topic_of = [&](const std::string& ref, int line, const std::string& what) -> int {
    // Digits are tried as a number first, which is why a topic name may not be one. The search
    // sees the numbers given so far, so its result depends on when it is called.
    if (is_number(ref)) {
      const int n = std::stoi(ref);
      for (std::size_t i = 0; i < topics.size(); ++i)
        if (number[i] == n) return static_cast<int>(i);
      error(line, what + ": no topic has number " + ref);
      return -1;
    }
    auto it = by_name.find(ref);
    if (it == by_name.end()) {
      error(line, what + ": no topic is named \"" + ref + "\"");
      return -1;
    }
    return it->second;
  };
  // The topics menu items name are written at the items' help contexts too.
  std::map<int, int> slots;  // help context -> topic
  for (MenuItemDef* item : keyed) {
    const int t = topic_of(item->help, item->help_line, "help");
    auto r = running.find(item->id);
    if (t < 0 || r == running.end()) continue;
    slots[r->second] = t;
    // The first item to name an unnumbered topic gives it its own context; further items add
    // copies. If items with contexts 4 and 7 name one topic, it becomes number 4 and is stored at
    // 7 as well. A topic with an explicit number, or the index, keeps its number and gets copies
    // only.
    if (number[static_cast<std::size_t>(t)] == 0) {
      number[static_cast<std::size_t>(t)] = r->second;
      used.insert(r->second);
    }
  }
  // Needed for the size of the output: if the item at context 5 names the index and nothing else
  // is numbered, the highest number would be 1 and the copy at 5 would lie outside the vector.
  for (const auto& [slot, t] : slots) used.insert(slot);
  // Without menu contexts the numbering starts at 2, since 1 is the index. With contexts at 12 and
  // 13 given explicitly, the first automatic number is 14.
  int next = std::max(2, contexts + 1);
  for (std::size_t i = 1; i < topics.size(); ++i) {
    if (number[i] != 0) continue;
    while (used.count(next)) ++next;
    number[i] = next;
    used.insert(next);
  }
  // The highest number, not how many topics there are; numbers in between that nobody uses stay as
  // empty topics.
  const int count = used.empty() ? 1 : *used.rbegin();
  if (count > 65535) {
    error(topics.back().line, "the help file would need more than 65535 topics");
    return;
  }
  std::vector<HelpTopic> out(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < topics.size(); ++i) {
    HelpTopic compiled;
    for (const HelpLineDef& l : topics[i].lines) {
      HelpLine line;
      line.text = l.text;
      // A link that fails leaves the line in place as plain text.
      if (!l.link.empty()) {
        const int target = topic_of(l.link, l.line, "link");
        if (target >= 0) {
          const int n = number[static_cast<std::size_t>(target)];
          // The link is stored in one byte. With 300 menu contexts the automatic numbers begin at
          // 301, so such a topic can be linked only if a menu item gives it a low number.
          if (n > 255)
            error(l.line, "link: topic \"" + l.link + "\" is number " + std::to_string(n) +
                              ", and a link holds numbers up to 255 (the menus' help contexts take 2 to " +
                              std::to_string(contexts) + ")");
          else
            line.link = static_cast<std::uint8_t>(n);
        }
      }
      compiled.lines.push_back(std::move(line));
    }
    // Topic numbers start at 1, the vector at 0. The compiled topic is copied, not moved, because
    // the loop below may store it again at other contexts.
    out[static_cast<std::size_t>(number[i] - 1)] = compiled;
    for (const auto& [slot, t] : slots)
      if (t == static_cast<int>(i)) out[static_cast<std::size_t>(slot - 1)] = compiled;
  }
  src->help_topics = std::move(out);
  // The help table: a row per topic with cells, its number then the range it covers.
  std::vector<std::size_t> tabled;
  for (std::size_t i = 0; i < topics.size(); ++i)
    if (!topics[i].cells.empty()) tabled.push_back(i);
  if (tabled.empty()) return;
  int col = 0, row = 0;
  if (src->help_table_at.empty()) {
    error(topics[tabled.front()].cells_line, "cells needs [help] table_at: where the help table is written");
    return;
  }
  // The table takes two columns and a row per topic: at B5 with three topics it needs B5 to C7.
  if (!parse_cell_address(src->help_table_at, &col, &row) || col + 1 > src->columns ||
      row + static_cast<int>(tabled.size()) - 1 > src->rows) {
    error(src->help_table_line, "table_at: \"" + src->help_table_at + "\" is not a cell with room for " +
                                    std::to_string(tabled.size()) + " rows of two columns in the application");
    return;
  }
  for (std::size_t k = 0; k < tabled.size(); ++k) {
    const HelpTopicDef& t = topics[tabled[k]];
    std::string cells = t.cells;
    for (auto& ch : cells) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const bool named = std::any_of(src->names.begin(), src->names.end(), [&](const NameDef& n) { return n.name == cells; });
    int c1 = 0, r1 = 0;
    // Without a dot the whole text is the first corner; for "B4..D9" it is "B4", and that corner
    // alone is parsed here.
    const std::string first = cells.substr(0, cells.find('.'));
    if (!named && !parse_cell_address(first, &c1, &r1)) {
      error(t.cells_line, "cells: \"" + t.cells + "\" is neither a range name of [names] nor a range");
      continue;
    }
    // The row follows from the position in tabled, so a rejected entry leaves its row unfilled and
    // does not shift the later ones.
    const int r = row + static_cast<int>(k);
    for (int c : {col, col + 1}) {
      if (src->cells.count({c, r})) {
        error(src->help_table_line, "table_at: the help table's cell " + column_letters(c) + std::to_string(r) +
                                        " is a cell of [cells] already");
      }
    }
    CellDef number_cell;
    number_cell.col = col;
    number_cell.row = r;
    number_cell.line = t.cells_line;
    number_cell.has_value = true;
    // The final topic number, read after the numbering is complete; the cell to its right holds
    // the range that leads to this topic.
    number_cell.value = number[tabled[k]];
    src->cells[{col, r}] = number_cell;
    CellDef label;
    label.col = col + 1;
    label.row = r;
    label.line = t.cells_line;
    label.has_text = true;
    label.text = cells;
    src->cells[{col + 1, r}] = label;
  }
  // Corners in the source's own 1-based coordinates: first column, first row, last column, last
  // row.
  src->help_table[0] = col;
  src->help_table[1] = row;
  src->help_table[2] = col + 1;
  src->help_table[3] = row + static_cast<int>(tabled.size()) - 1;
}

}  // namespace quire::build
