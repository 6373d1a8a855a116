// Reading an application source: TOML through toml++, every table checked against the keys
// it may hold, so that a typo is an error with its line instead of a silent default.
#include "app_source.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "catalogue.h"
#include "core/commands.h"
#include "files/graph_record.h"
#include "files/resource_title.h"
#include "core/settings_layout.h"
#include "platform/callers_files.h"
#include "dialog_source.h"
#include "files/dialog_tables.h"
#include "formulas.h"
#include "macro_check.h"
#include "platform/cp437.h"
#include "files/builtin_messages.h"
#include "storage/cell_store.h"

namespace quire::build {
namespace {

// Limits of the source. Columns and rows are the ceiling that [application] may lower, and
// address_reading measures range names against them. The text limits count characters of code page
// 437, one byte each, so they are compared with a string's size() after conversion and not with
// the length of the UTF-8 source.
constexpr int kMaxColumns = 256;
constexpr int kMaxRows = 32000;
constexpr std::size_t kMaxLabel = 240;
constexpr std::size_t kMaxMenuName = 24;
constexpr std::size_t kMaxDescription = 200;
constexpr std::size_t kMaxMessage = 79;
constexpr std::size_t kMaxNameLength = 15;
// The menu engine opens 12 levels below a menu's first level (13 in all): a main-menu item
// list is level 1 here, so item lists nest up to level 13.
constexpr int kMenuLevelsBelowFirst = 12;
// The run-time's page memory: 2,561 pages of 1,365 cell records each, page 0 not among them.
constexpr long kMaxCells = 2560L * 1365;

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
int line_of(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

// Gathers everything read from one source. The read_ methods fill src_ table by table, put
// problems on the error list and carry on, so one run reports as many mistakes as it can. A value
// that fails its check mostly leaves the default in src_ standing, so src_ is meaningful to a
// caller only when the error list stayed empty. Several methods lean on what earlier ones stored;
// read_source at the end holds the order.
class Reader {
 public:
  // The list belongs to the caller and must outlive the Reader, which only appends to it.
  explicit Reader(std::vector<SourceError>* errors) : errors_(errors) {}

  // Records the error and returns. Nothing is thrown, so each caller must itself skip the value or
  // leave the method.
  void error(int line, std::string message) { errors_->push_back({line, std::move(message)}); }
  // Warnings travel inside the AppSource, apart from the errors. They therefore do not hold back
  // the help compilation and formula check that run at the end only when the error list is empty.
  void warn(int line, std::string message) { src_.warnings.push_back({line, std::move(message)}); }
  // Items of one level that share a hot key: the key reaches only the first of them.
  void check_hot_keys(const std::vector<MenuItemDef>& items, const std::string& where);

  // The keys of a table that are not in the allowed list are errors.
  void check_keys(const toml::table& table, std::initializer_list<std::string_view> allowed, const std::string& where) {
    // An unknown key is reported and otherwise ignored; the keys that are known are still read by
    // the caller. The comparison is exact, so "Columns" is unknown where "columns" is allowed.
    for (auto&& [key, node] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end())
        error(line_of(key), "unknown key \"" + echoed(key.str()) + "\" in " + where);
    }
  }

  // Text in code page 437.
  bool text(const toml::node& node, const std::string& what, std::string* out) {
    // On success *out holds one byte per character, which is why the length checks elsewhere can
    // use size() directly. Callers that go on after a failure must not rely on *out.
    const auto* s = node.as_string();
    if (!s) {
      error(line_of(node), what + " must be a text");
      return false;
    }
    if (!utf8_to_cp437(s->get(), out)) {
      error(line_of(node), what + " has a character outside code page 437");
      return false;
    }
    return true;
  }
  // The length is taken after the conversion: an "é" is two bytes in the source but counts as one
  // here. When the text is too long, *out already holds all of it although the result is false, so
  // the result has to be tested before the text is used.
  bool text_max(const toml::node& node, const std::string& what, std::size_t max, std::string* out) {
    if (!text(node, what, out)) return false;
    if (out->size() > max) {
      error(line_of(node), what + " is longer than " + std::to_string(max) + " characters");
      return false;
    }
    return true;
  }
  // Both bounds are inclusive, and *out is written only on success, which lets callers pass a
  // field of src_ and keep its default after an error. A TOML float such as 3.0 is refused, since
  // as_integer gives null for it.
  bool integer(const toml::node& node, const std::string& what, long lo, long hi, int* out) {
    const auto* i = node.as_integer();
    if (!i) {
      error(line_of(node), what + " must be a whole number");
      return false;
    }
    // The comparison is made on the 64-bit TOML value before it is narrowed to int; narrowing
    // first could bring a huge number back into the range.
    if (i->get() < lo || i->get() > hi) {
      error(line_of(node), what + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
      return false;
    }
    *out = static_cast<int>(i->get());
    return true;
  }
  // Leaves *out alone on failure, as integer does. Words such as "yes" and the number 1 are
  // refused.
  bool boolean(const toml::node& node, const std::string& what, bool* out) {
    const auto* b = node.as_boolean();
    if (!b) {
      error(line_of(node), what + " must be true or false");
      return false;
    }
    *out = b->get();
    return true;
  }
  // Gives the position of the text in the list of words, counted from 0. With {"ring",
  // "pulldown"}, "pulldown" gives 1. Callers store or compute with that position, so the order of
  // the words in a call is part of its meaning and must not be rearranged. *index stays as it was
  // when nothing matches.
  bool choice(const toml::node& node, const std::string& what, std::initializer_list<std::string_view> words, int* index) {
    const auto* s = node.as_string();
    int i = 0;
    if (s)
      for (auto w : words) {
        if (s->get() == w) {
          *index = i;
          return true;
        }
        ++i;
      }
    // Reached both by a value that is no text and by a text that matches no word. The list is
    // built with each word in quotes, as "before", "after".
    std::string list;
    for (auto w : words) list += (list.empty() ? "\"" : ", \"") + std::string(w) + "\"";
    error(line_of(node), what + " must be one of " + list);
    return false;
  }

  // An address within the application's limits.
  bool address(const std::string& text, int line, const std::string& what, int* col, int* row) {
    // Needs src_.columns and src_.rows, so [application] has to be read before any table that
    // holds addresses. An address that parses but lies outside the limits has already been written
    // to *col and *row when false is returned.
    if (!parse_cell_address(text, col, row)) {
      error(line, what + ": \"" + echoed(text) + "\" is not a cell address");
      return false;
    }
    if (*col > src_.columns || *row > src_.rows) {
      error(line, what + ": " + text + " lies outside the application's " + std::to_string(src_.columns) +
                      " columns and " + std::to_string(src_.rows) + " rows");
      return false;
    }
    return true;
  }
  // "A1" or "A1..B7" (one or more dots); corners put in order.
  bool range(const std::string& text, int line, const std::string& what, int* c1, int* r1, int* c2, int* r2) {
    // For "A1..B7" the first dot is at 2 and the next character that is no dot at 4, so the two
    // addresses are "A1" and "B7". A text without dots is one cell, with both corners the same.
    auto dots = text.find('.');
    if (dots == std::string::npos) {
      if (!address(text, line, what, c1, r1)) return false;
      *c2 = *c1;
      *r2 = *r1;
      return true;
    }
    auto end = text.find_first_not_of('.', dots);
    // The conditions run from left to right and stop at the first failure, so a range yields one
    // error. When nothing follows the dots, as in "A1..", no address has been tried and the range
    // error is given here; in the other cases address has reported already.
    if (end == std::string::npos || !address(text.substr(0, dots), line, what, c1, r1) ||
        !address(text.substr(end), line, what, c2, r2))
      return (end == std::string::npos ? (error(line, what + ": \"" + echoed(text) + "\" is not a range"), false) : false);
    // Columns and rows are ordered separately, so "B1..A7" becomes A1..B7 as well. The loops over
    // cells and the size calculations elsewhere depend on the first corner being the upper left
    // one.
    if (*c1 > *c2) std::swap(*c1, *c2);
    if (*r1 > *r2) std::swap(*r1, *r2);
    return true;
  }

  void read_application(const toml::table& t);
  void read_international(const toml::table& t);
  void read_worksheet(const toml::table& t);
  void read_cells(const toml::table& t);
  std::string first_cell_past_limit(int c1, int r1, int c2, int r2) const;
  void read_names(const toml::table& t);
  void read_macros(const toml::table& t);
  void check_macro_text();
  void read_menu_items(const toml::array& items, std::vector<MenuItemDef>* out, int depth, const std::string& where);
  void read_named_menus(const toml::table& t);
  // Dialogs (dialog_source.cpp has the layout checks) and [help].
  void read_dialog(const toml::node& node, DialogDef* out, int depth);
  void read_controls(const toml::node& node, std::vector<ControlDef>* out, int depth);
  void read_control(const toml::table& t, ControlDef* c, int depth);
  int read_variable(const toml::table& t, ControlDef* c);
  int read_callback(const toml::node& node, DialogCallbackUse use);
  void resolve_dialog_cells(std::vector<MenuItemDef>* items);
  void resolve_control_cells(std::vector<ControlDef>* controls);
  int dialog_cell_variable(const std::string& target, int line);
  void read_help(const toml::table& t);
  void read_messages(const toml::table& t);
  void read_fields(const toml::table& t, bool settings);
  void read_print(const toml::table& t);
  void read_data(const toml::table& t);
  void read_tables(const toml::array& tables);
  void resolve_macro_targets(std::vector<MenuItemDef>* items);
  void read_graphs(const toml::array& graphs, const std::string& current_name, int current_line);
  bool graph_range_of(const toml::node& node, const std::string& what, GraphRange* out);
  void add_default_named_menus();
  void read_title_hold(const toml::node& n);
  void read_command(const toml::node& n, const std::string& item_name, int* number);
  void place_title_hold();

  // The result under construction. It is public because read_source fills some parts itself and
  // returns it.
  AppSource src_;

 private:
  std::optional<std::string> title_hold_message_;  // title_hold's own text for message 39
  // Where title_hold gave its message, for the error when [messages] gives number 39 too.
  int title_hold_line_ = 0;
  bool messages_given_39_ = false;                 // [messages] has 39
  void apply_cell(CellDef* cell, const toml::node& node, bool range_key, int line);
  bool name_key(const toml::key& key, std::string* name);
  std::vector<SourceError>* errors_;
  // Shared by [names] and [macros], which both pass their keys through name_key, so a name used in
  // both tables is found to be a duplicate.
  std::set<std::string> names_seen_;
  // The cells [macros] placed: address, the line of their text, the macro's name.
  struct MacroLine {
    // Kept beside the cells because a cell does not say which macro it came from. check_macro_text
    // uses the list to check the lines and to tell where a macro ends.
    int col, row, line;
    std::string name;
  };
  std::vector<MacroLine> macro_lines_;
  // Numbers menu items from 1 in reading order, through the main menu, the named menus and the
  // item lists of dialog controls. A parent takes its number before its sub-items. The built-in
  // menus made by command_item do not draw from it.
  int next_item_id_ = 1;
};

// Comes before the other tables: columns and rows bound each address read later, and name supplies
// the default help file name.
void Reader::read_application(const toml::table& t) {
  check_keys(t, {"name", "data_extension", "columns", "rows", "menu_style", "confirm_quit", "shared", "cell_macros",
                 "status_at_top", "messages_at_bottom", "help_file", "title", "title_hold", "dialogs"},
             "[application]");
  // Stores the position straight into the field: off is 0, on is 1 and show is 2.
  if (const auto* n = t.get("dialogs")) choice(*n, "dialogs", {"off", "on", "show"}, &src_.dialogs);
  if (const auto* n = t.get("name")) {
    std::string name;
    if (text(*n, "name", &name)) {
      // The lambda takes unsigned char because isalnum is undefined for negative values, and bytes
      // of code page 437 above 127 would be negative where char is signed.
      bool ok = !name.empty() && name.size() <= 8 &&
                std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
      if (!ok)
        error(line_of(*n), "name must be 1 to 8 letters or digits");
      else
        std::transform(name.begin(), name.end(), std::back_inserter(src_.name), [](unsigned char c) { return std::toupper(c); });
    }
  } else {
    error(line_of(t), "[application] needs a name");
  }
  if (const auto* n = t.get("data_extension")) {
    std::string ext;
    if (text(*n, "data_extension", &ext)) {
      bool ok = !ext.empty() && ext.size() <= 3 &&
                std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c); });
      if (!ok)
        error(line_of(*n), "data_extension must be 1 to 3 letters or digits");
      else {
        // back_inserter appends, so the extension already in the field must go first; otherwise
        // the new one would be added behind it.
        src_.data_extension.clear();
        std::transform(ext.begin(), ext.end(), std::back_inserter(src_.data_extension), [](unsigned char c) { return std::toupper(c); });
      }
    }
  }
  if (const auto* n = t.get("columns")) integer(*n, "columns", 1, kMaxColumns, &src_.columns);
  if (const auto* n = t.get("rows")) integer(*n, "rows", 1, kMaxRows, &src_.rows);
  if (const auto* n = t.get("menu_style")) {
    int i = 0;
    if (choice(*n, "menu_style", {"ring", "pulldown"}, &i)) src_.pulldown = i == 1;
  }
  if (const auto* n = t.get("confirm_quit")) boolean(*n, "confirm_quit", &src_.confirm_quit);
  if (const auto* n = t.get("shared")) boolean(*n, "shared", &src_.shared);
  if (const auto* n = t.get("cell_macros")) boolean(*n, "cell_macros", &src_.cell_macros);
  if (const auto* n = t.get("status_at_top")) boolean(*n, "status_at_top", &src_.status_at_top);
  if (const auto* n = t.get("messages_at_bottom")) boolean(*n, "messages_at_bottom", &src_.messages_at_bottom);
  if (const auto* n = t.get("help_file")) {
    std::string name;
    // The name is kept in upper case. When this key is absent the field stays empty, and read_help
    // then makes the name from the application's.
    if (text_max(*n, "help_file", 79, &name)) {
      std::transform(name.begin(), name.end(), std::back_inserter(src_.help_file), [](unsigned char c) { return std::toupper(c); });
    }
  }
  if (const auto* n = t.get("title_hold")) read_title_hold(*n);
  if (const auto* n = t.get("title")) {
    const auto* a = n->as_array();
    if (!a) {
      error(line_of(*n), "title must be a list of lines");
    } else if (a->size() > 25) {
      error(line_of(*n), "title has more than 25 lines");
    } else {
      // A faulty line is reported and left out while the remaining ones are still checked.
      for (const auto& line : *a) {
        std::string s;
        if (!text(line, "a title line", &s)) continue;
        // The colour lead is the reader's: a colour name or number in braces.
        TitleLine shown = parse_title_line(s);
        // When parse_title_line finds a colour lead it takes it off, so a text of unchanged length
        // means that the brace began no valid lead. The width check below likewise measures only
        // the text without its lead. What is stored in the title is the full line, lead included.
        if (!s.empty() && s[0] == '{' && shown.text.size() == s.size())
          error(line_of(line), "a title line starts with \"{\" but no colour name or number of the title screen follows");
        else if (shown.text.size() > 80)
          error(line_of(line), "a title line is longer than the 80 screen columns");
        else
          src_.title.push_back(s);
      }
    }
  }
}

// title_hold = true, or { message = "...", column = N, row = N } (each part optional).
void Reader::read_title_hold(const toml::node& n) {
  // The plain form may also say false. The table form has no such switch.
  if (n.is_boolean()) {
    boolean(n, "title_hold", &src_.title_hold);
    return;
  }
  const auto* t = n.as_table();
  if (!t) {
    error(line_of(n), "title_hold must be true, false or a table of message, column and row");
    return;
  }
  check_keys(*t, {"message", "column", "row"}, "title_hold");
  // Giving a table turns the hold on, even an empty one; its parts only refine the text and place.
  src_.title_hold = true;
  if (const auto* m = t->get("message")) {
    std::string text;
    if (text_max(*m, "the title_hold message", kMaxMessage, &text)) {
      // Held aside rather than put into src_.messages: read_messages runs later and writes the
      // default catalogue into that map, which could replace it. place_title_hold puts it in
      // afterwards.
      title_hold_message_ = text;
      title_hold_line_ = line_of(*m);
    }
  }
  // Column and row count from 1. That leaves 0 free to mean "not given", which place_title_hold
  // tests for.
  if (const auto* c = t->get("column")) integer(*c, "the title_hold column", 1, 80, &src_.message_column);
  if (const auto* r = t->get("row")) integer(*r, "the title_hold row", 1, 25, &src_.message_row);
}

// The place of message 39 when the source leaves it open: centred on row 24.
void Reader::place_title_hold() {
  // Has to run after read_messages, because both the duplicate check and the length of the centred
  // text need the final message table. Without a hold the place fields are left as they are.
  if (!src_.title_hold) return;
  if (title_hold_message_) {
    if (messages_given_39_) error(title_hold_line_, "message 39 is given twice: by title_hold and in [messages]");
    // Only the text is replaced; the entry keeps the resident flag that the catalogue or
    // [messages] gave it.
    src_.messages[39].text = *title_hold_message_;
  }
  const int length = static_cast<int>(src_.messages[39].text.size());
  if (src_.message_row == 0) src_.message_row = 24;
  // Centring on 80 columns counted from 1: a text of 20 characters gets (80 - 20) / 2 + 1 = 31 and
  // fills columns 31 to 50. One of 79 characters starts in column 1. The max keeps the column at 1
  // for a catalogue text wider than the screen, for which the formula would fall to 0 or below.
  if (src_.message_column == 0) src_.message_column = std::max(1, (80 - length) / 2 + 1);
}

void Reader::read_international(const toml::table& t) {
  // Punctuation, date and time stay plain numbers; only their ranges are checked here.
  check_keys(t, {"currency", "currency_position", "punctuation", "date", "time"}, "[international]");
  if (const auto* n = t.get("currency")) {
    std::string s;
    if (text_max(*n, "currency", 16, &s)) {
      if (s.empty())
        error(line_of(*n), "currency must have 1 to 16 characters");
      else
        src_.currency = s;
    }
  }
  if (const auto* n = t.get("currency_position")) {
    int i = 0;
    // The first word means before, so the flag is true for position 0.
    if (choice(*n, "currency_position", {"before", "after"}, &i)) src_.currency_before = i == 0;
  }
  if (const auto* n = t.get("punctuation")) integer(*n, "punctuation", 1, 8, &src_.punctuation);
  if (const auto* n = t.get("date")) integer(*n, "date", 1, 4, &src_.date);
  if (const auto* n = t.get("time")) integer(*n, "time", 1, 4, &src_.time);
}

void Reader::read_worksheet(const toml::table& t) {
  // current_graph is allowed here but not read here. It names a graph, so read_source takes it up
  // together with the [[graph]] tables.
  check_keys(t, {"default_width", "default_format", "label_prefix", "recalculation", "widths", "pointer",
                 "iteration_allowed", "iterations", "full_evaluation_from", "current_graph", "hidden_columns"},
             "[worksheet]");
  if (const auto* n = t.get("iteration_allowed")) boolean(*n, "iteration_allowed", &src_.iteration_allowed);
  if (const auto* n = t.get("iterations")) integer(*n, "iterations", 1, 50, &src_.iterations);
  if (const auto* n = t.get("full_evaluation_from")) {
    std::string s;
    if (text(*n, "full_evaluation_from", &s))
      address(s, line_of(*n), "full_evaluation_from", &src_.mark_col, &src_.mark_row);
  }
  if (const auto* n = t.get("default_width")) integer(*n, "default_width", 1, 240, &src_.default_width);
  if (const auto* n = t.get("default_format")) {
    std::string s, why;
    if (text(*n, "default_format", &s)) {
      // A format is three words that belong together, so they are stored only after the whole text
      // has parsed. On failure the reason comes back in why.
      auto f = parse_format(s, &why);
      if (!f)
        error(line_of(*n), "default_format: " + why);
      else {
        src_.default_w0 = f->w0;
        src_.default_w1 = f->w1;
        src_.default_w2 = f->w2;
      }
    }
  }
  if (const auto* n = t.get("label_prefix")) {
    std::string s;
    if (text(*n, "label_prefix", &s)) {
      // Exactly one of the three alignment characters. The repeat and non-printing prefixes that a
      // single label may start with are no default.
      if (s != "'" && s != "\"" && s != "^")
        error(line_of(*n), "label_prefix must be ' \" or ^");
      else
        src_.label_prefix = s[0];
    }
  }
  if (const auto* n = t.get("recalculation")) {
    int i = 0;
    // The field says manual, so position 1 sets it.
    if (choice(*n, "recalculation", {"automatic", "manual"}, &i)) src_.manual_recalc = i == 1;
  }
  if (const auto* n = t.get("widths")) {
    const auto* w = n->as_table();
    if (!w) {
      error(line_of(*n), "widths must be a table of column letters and widths");
    } else {
      // A column is read by adding row 1 to the letters and parsing the result as a cell: "AB"
      // becomes "AB1", which gives column 28. The column is then held against the application's
      // limit, and the row is ignored.
      for (auto&& [key, value] : *w) {
        int col = 0, row = 0, width = 0;
        std::string letters(key.str());
        if (!parse_cell_address(letters + "1", &col, &row) || col > src_.columns) {
          error(line_of(key), "widths: \"" + echoed(letters) + "\" is not a column of the application");
          continue;
        }
        if (integer(value, "the width of column " + letters, 1, 240, &width)) src_.widths[col] = width;
      }
    }
  }
  if (const auto* n = t.get("pointer")) {
    std::string s;
    if (text(*n, "pointer", &s)) address(s, line_of(*n), "pointer", &src_.pointer_col, &src_.pointer_row);
  }
  if (const auto* n = t.get("hidden_columns")) {
    const auto* list = n->as_array();
    if (!list) {
      error(line_of(*n), "hidden_columns must be a list of column letters");
    } else {
      for (const toml::node& item : *list) {
        std::string letters;
        int col = 0, row = 0;
        if (!text(item, "hidden_columns", &letters)) continue;
        // Checked separately from the address parse, because "A1" with the added row would become
        // "A11" and pass as column A.
        const bool only_letters = !letters.empty() && std::all_of(letters.begin(), letters.end(), [](unsigned char ch) {
          return std::isalpha(ch) != 0;
        });
        if (!only_letters || !parse_cell_address(letters + "1", &col, &row) || col > src_.columns)
          error(line_of(item), "hidden_columns: \"" + echoed(letters) + "\" is not a column of the application");
        else
          src_.hidden_columns.push_back(col);
      }
    }
  }
}

// A label text: a leading prefix character sets the alignment and is taken off.
void set_label(CellDef* cell, const std::string& text) {
  // An empty text still makes the cell a label cell.
  cell->has_text = true;
  cell->text = text;
  if (!text.empty()) {
    // The codes step by 0x10 in the same order as the words of the align key, so both ways of
    // giving an alignment meet in one field. For "^Total" the alignment becomes 0x20 and the text
    // "Total". Only the first character is taken: "''tis" leaves "'tis", which is how a label can
    // begin with a prefix character. Without a prefix -1 remains and the alignment set earlier,
    // perhaps by a range key, is kept.
    int code = -1;
    switch (text[0]) {
      case '\'': code = 0x00; break;
      case '"': code = 0x10; break;
      case '^': code = 0x20; break;
      case '\\': code = 0x30; break;
      case '|': code = 0x40; break;
      default: break;
    }
    if (code >= 0) {
      cell->align = code;
      cell->text.erase(0, 1);
    }
  }
}

// Adds one key's settings to a cell that may already carry settings from a range. Only what the
// key names is changed, which is what lets range formats and single-cell contents combine. A range
// key may give formats and flags but no contents. The line is that of the key in [cells].
void Reader::apply_cell(CellDef* cell, const toml::node& node, bool range_key, int line) {
  const std::string where = range_key ? "a range of [cells]" : "a cell";
  auto not_for_range = [&](const char* what) {
    error(line, std::string(what) + " cannot be given to a range key; give it to single cells");
  };
  if (const auto* s = node.as_string()) {
    if (range_key) return not_for_range("a text");
    // A text starting with "=" is a formula and is stored without the sign: "=A1+B1" becomes
    // "A1+B1". A label that should begin with "=" takes a prefix, as in "'=A1"; the first
    // character is then the prefix and set_label removes it.
    if (!s->get().empty() && s->get()[0] == '=') {
      std::string f;
      if (!text(node, "a formula", &f)) return;
      cell->has_formula = true;
      cell->formula = f.substr(1);
      return;
    }
    std::string t;
    if (!text(node, "a label", &t)) return;
    set_label(cell, t);
    // Measured after the prefix is gone, so a prefix and 240 characters fit together.
    if (cell->text.size() > kMaxLabel) error(line, "a label is longer than 240 characters");
    return;
  }
  if (node.is_integer() || node.is_floating_point()) {
    if (range_key) return not_for_range("a value");
    cell->has_value = true;
    // Cell values are doubles, so a whole number of the source is converted too.
    cell->value = node.is_integer() ? static_cast<double>(node.as_integer()->get()) : node.as_floating_point()->get();
    // TOML can write inf and nan as floats, and these are turned away here.
    if (!std::isfinite(cell->value)) error(line, "a value must be a finite number");
    return;
  }
  const auto* t = node.as_table();
  if (!t) {
    error(line, where + " must be a text, a number or a table");
    return;
  }
  check_keys(*t, {"value", "label", "formula", "integer", "format", "align", "protect", "input", "template", "hidden",
                  "tab_stop"},
             where);
  // The table form is read key by key, and contents come before looks. The order matters for
  // labels, whose prefix sets an alignment that the align key below may replace.
  if (const auto* v = t->get("formula")) {
    std::string f;
    if (range_key) not_for_range("a formula");
    else if (t->get("value") || t->get("label")) error(line_of(*v), "a cell holds either a formula, a value or a label");
    else if (text(*v, "formula", &f)) {
      cell->has_formula = true;
      // The leading "=" is optional in this form, since the key already says that it is a formula.
      cell->formula = f.size() > 1 && f[0] == '=' ? f.substr(1) : f;
    }
  }
  if (const auto* v = t->get("integer")) {
    boolean(*v, "integer", &cell->integer_formula);
    // The flag describes how a formula is treated, so it is refused where the same table gives
    // none.
    if (!t->get("formula")) error(line_of(*v), "integer belongs to a formula");
  }
  if (const auto* v = t->get("value")) {
    if (range_key) not_for_range("a value");
    else if (!v->is_integer() && !v->is_floating_point()) error(line_of(*v), "value must be a number");
    else {
      cell->has_value = true;
      cell->value = v->is_integer() ? static_cast<double>(v->as_integer()->get()) : v->as_floating_point()->get();
      if (!std::isfinite(cell->value)) error(line_of(*v), "a value must be a finite number");
    }
  }
  if (const auto* v = t->get("label")) {
    std::string s;
    if (range_key) not_for_range("a label");
    else if (cell->has_value) error(line_of(*v), "a cell holds either a value or a label");
    else if (text(*v, "label", &s)) {
      // The label goes through the same prefix handling as a plain text, so both spellings give
      // the same cell.
      set_label(cell, s);
      if (cell->text.size() > kMaxLabel) error(line_of(*v), "a label is longer than 240 characters");
    }
  }
  if (const auto* v = t->get("format")) {
    std::string s, why;
    if (text(*v, "format", &s)) {
      auto f = parse_format(s, &why);
      if (!f) error(line_of(*v), "format: " + why);
      else {
        cell->has_format = true;
        cell->format_w0 = f->w0;
        cell->format_w1 = f->w1;
        cell->format_w2 = f->w2;
      }
    }
  }
  if (const auto* v = t->get("align")) {
    int i = 0;
    // Runs after the label and so has the last word: with label "^x" and align "right" the prefix
    // sets 0x20 and this line changes it to 0x10.
    if (choice(*v, "align", {"left", "right", "centre", "repeat", "nonprinting"}, &i)) cell->align = i * 0x10;
  }
  if (const auto* v = t->get("protect")) boolean(*v, "protect", &cell->protect);
  if (const auto* v = t->get("input")) {
    // true means a plain input cell and false none; a word asks for a visible fill of underscores
    // or periods.
    if (v->is_boolean()) {
      cell->input = v->as_boolean()->get() ? InputLook::Plain : InputLook::None;
    } else {
      int i = 0;
      if (choice(*v, "input", {"underscores", "periods"}, &i)) cell->input = i == 0 ? InputLook::Underscores : InputLook::Periods;
    }
    if (cell->input != InputLook::None) {
      // Only a protect = true in the same table is a contradiction. Protection that came from a
      // range key is lifted quietly by the next line, so a protected range can have input cells
      // set into it one by one.
      if (t->get("protect") && cell->protect) error(line_of(*v), "an input cell cannot be protected");
      cell->protect = false;
    }
  }
  if (const auto* v = t->get("template")) boolean(*v, "template", &cell->entry_template);
  if (const auto* v = t->get("hidden")) boolean(*v, "hidden", &cell->hidden);
  if (const auto* v = t->get("tab_stop")) boolean(*v, "tab_stop", &cell->tab_stop);
}

// The first cell of the range (column by column) that would take the cells past the page
// memory's records; "" when they all fit. Cells already defined take no new record.
std::string Reader::first_cell_past_limit(int c1, int r1, int c2, int r2) const {
  // Counts cells before any are created. All sums are in long, as the largest worksheet, 256
  // columns by 32,000 rows, has 8,192,000 cells, well past the limit.
  const long height = r2 - r1 + 1;
  const long size = static_cast<long>(c2 - c1 + 1) * height;
  const long have = static_cast<long>(src_.cells.size());
  // The quick way out: if the range fits with all its cells counted as new, there is no need to
  // look at which exist.
  if (have + size <= kMaxCells) return "";
  long inside = 0;  // cells of the range defined already
  // The cell map is ordered by column and then row, so the cells of one column between two rows
  // lie next to each other. One pair of searches per column counts them without visiting each
  // address.
  for (int c = c1; c <= c2; ++c)
    inside += std::distance(src_.cells.lower_bound({c, r1}), src_.cells.upper_bound({c, r2}));
  if (have + size - inside <= kMaxCells) return "";
  long room = kMaxCells - have;  // new cells that still fit
  if (inside == 0) {
    // With no cell defined yet, the position follows by division. For A1..B3 the height is 3; if 4
    // cells still fit, k is 4, and 4 / 3 = 1 and 4 % 3 = 1 lead to the second column and second
    // row, B2. A1, A2, A3 and B1 are the four that fit.
    const long k = room;  // the first that does not, counted from 0
    return format_address(c1 + static_cast<int>(k / height), r1 + static_cast<int>(k % height));
  }
  // With some cells defined already the addresses are walked in the same order. room goes down
  // only for new cells, since the count test fails first for the others, and the new cell that
  // meets room at 0 is the answer. The check above made sure that there is one.
  for (int c = c1; c <= c2; ++c)
    for (int r = r1; r <= r2; ++r)
      if (!src_.cells.count({c, r}) && room-- == 0) return format_address(c, r);
  return "";
}

void Reader::read_cells(const toml::table& t) {
  // Range keys first, so that a single cell's own keys win over a range that covers it.
  for (int pass = 0; pass < 2; ++pass) {
    // toml++ keeps the keys of a table sorted, not in source order. Where two ranges overlap, the
    // one whose key sorts later is applied later, and its settings win.
    for (auto&& [key, node] : t) {
      std::string k(key.str());
      bool is_range = k.find('.') != std::string::npos;
      if (is_range != (pass == 0)) continue;
      int c1, r1, c2, r2;
      if (!range(k, line_of(key), "[cells]", &c1, &r1, &c2, &r2)) continue;
      // Asked before the first cell of the key is made, so the map does not grow past the limit
      // here. first_cell_past_limit relies on that when it works out the room left.
      if (const std::string cell = first_cell_past_limit(c1, r1, c2, r2); !cell.empty()) {
        error(line_of(key), "[cells]: the cell " + cell + " does not fit in the page memory (at most " +
                                std::to_string(kMaxCells) + " cells)");
        // Ends the reading of [cells] altogether instead of going to the next key, since further
        // keys would mostly repeat the same complaint.
        return;
      }
      for (int c = c1; c <= c2; ++c)
        for (int r = r1; r <= r2; ++r) {
          // Creates the cell on first mention and finds it again on later ones, so settings build
          // up over the keys that cover it.
          auto& cell = src_.cells[{c, r}];
          cell.col = c;
          cell.row = r;
          // Later errors about the cell point to this line. A range sets it only for a cell that
          // has none yet, while a key for the single cell replaces it, as that is the more exact
          // place.
          if (cell.line == 0 || !is_range) cell.line = line_of(key);
          apply_cell(&cell, node, is_range, line_of(key));
        }
    }
  }
}

// The cell or range a name would be taken for in a formula (any address of the largest
// worksheet, "$" signs and "." or ".." between two addresses as formulas allow), or "" when it
// reads as a name. Such a name would silently mean the cells it spells.
std::string address_reading(const std::string& name) {
  // Uses the largest worksheet and not the application's own limits, so the verdict on a name does
  // not depend on the columns and rows chosen.
  auto fits = [](int col, int row) { return col >= 1 && col <= kMaxColumns && row >= 1 && row <= kMaxRows; };
  int c1 = 0, r1 = 0;
  const int used = parse_address(name, &c1, &r1, kParseSilent | kParseAnyAddress);
  // parse_address returns how many characters it took. Zero, or an address beyond the largest
  // worksheet, means that the text does not begin like a cell.
  if (used == 0 || !fits(c1, r1)) return "";
  const std::size_t end = static_cast<std::size_t>(used);
  if (end == name.size()) return "the cell " + format_address(c1, r1);
  std::size_t at = end;
  while (at < name.size() && name[at] == '.') ++at;
  // Something other than a dot follows the address, so the text as a whole is a name.
  if (at == end) return "";
  int c2 = 0, r2 = 0;
  const std::string rest = name.substr(at);
  // The second address must take all that is left. With "A1.B2" both halves parse and the name
  // reads as a range; if anything remains after the second address, it is a name after all.
  if (parse_address(rest, &c2, &r2, kParseSilent | kParseAnyAddress) != static_cast<int>(rest.size()) || !fits(c2, r2))
    return "";
  return "the range " + format_range(CellRange{c1, r1, c2, r2});
}

// A range name given as a key: upper-cased, 1 to 15 characters, not given before.
bool Reader::name_key(const toml::key& key, std::string* name) {
  // The checks go from form to meaning, and the name enters names_seen_ last, so a name refused
  // for another reason is not held against a later one.
  if (!utf8_to_cp437(key.str(), name)) {
    error(line_of(key), "a range name has a character outside code page 437");
    return false;
  }
  // Names are kept in upper case, which makes "Tax" and "TAX" the same name. The places that look
  // names up raise their text in the same way before comparing.
  for (auto& ch : *name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (name->empty() || name->size() > kMaxNameLength) {
    // The name is already in code page 437 here and is turned back into UTF-8 for the message.
    error(line_of(key), "range name \"" + echoed(cp437_to_utf8(*name)) + "\" must have 1 to 15 characters");
    return false;
  }
  // Because of this refusal, a text can be tried as a range name first and as an address second,
  // as macro targets, graph ranges and dialog cells do, without one hiding the other.
  if (std::string reading = address_reading(*name); !reading.empty()) {
    error(line_of(key), "range name \"" + *name + "\" reads as " + reading + "; a formula using it would mean " +
                            (reading.rfind("the cell", 0) == 0 ? "that cell" : "those cells") + ": choose another name");
    return false;
  }
  if (!names_seen_.insert(*name).second) {
    error(line_of(key), "range name \"" + *name + "\" is given twice");
    return false;
  }
  return true;
}

void Reader::read_names(const toml::table& t) {
  for (auto&& [key, node] : t) {
    std::string name;
    if (!name_key(key, &name)) continue;
    std::string target;
    if (!text(node, "the range of " + name, &target)) continue;
    NameDef def;
    def.name = name;
    def.line = line_of(key);
    // A name whose range is faulty is not stored, yet it stays in names_seen_, so a second use of
    // it is still reported as a duplicate.
    if (range(target, line_of(node), "range name " + name, &def.first_col, &def.first_row, &def.last_col, &def.last_row))
      src_.names.push_back(def);
  }
  // check_macro_text looks names up by binary search and needs this order. read_macros adds names
  // of its own and sorts again.
  std::sort(src_.names.begin(), src_.names.end(), [](const NameDef& a, const NameDef& b) { return a.name < b.name; });
}

// [macros]: "NAME" = { at = "AA1", lines = [...] } puts each line as a label, exactly as
// written, in the cells from `at` down, and names the first cell.
void Reader::read_macros(const toml::table& t) {
  for (auto&& [key, node] : t) {
    std::string name;
    if (!name_key(key, &name)) continue;
    const auto* def = node.as_table();
    if (def == nullptr) {
      error(line_of(node), "macro " + name + " must be a table with \"at\" and \"lines\"");
      continue;
    }
    check_keys(*def, {"at", "lines"}, "macro " + name);
    const toml::node* at = def->get("at");
    const toml::node* lines = def->get("lines");
    std::string where;
    int col = 0, row = 0;
    // Both keys are required. Without a first cell there is no address to place lines at or to
    // give to the name.
    if (at == nullptr || lines == nullptr) {
      error(line_of(key), "macro " + name + " needs \"at\" (its first cell) and \"lines\" (its text)");
      continue;
    }
    if (!text(*at, "at", &where) || !address(where, line_of(*at), "macro " + name, &col, &row)) continue;
    const auto* list = lines->as_array();
    if (list == nullptr || list->empty()) {
      error(line_of(*lines), "lines of macro " + name + " must be a non-empty list of texts");
      continue;
    }
    int r = row;
    for (const toml::node& item : *list) {
      const int line = line_of(item);
      std::string textline;
      if (!text_max(item, "a line of macro " + name, kMaxLabel, &textline)) {
        // A faulty line still uses up its row. The lines after it keep the cells they would have
        // had, so addresses in further messages agree with the source.
        ++r;
        continue;
      }
      // Checked per line, so the lines that fit are placed and the first one past the end stops
      // the macro.
      if (r > src_.rows) {
        error(line, "macro " + name + " runs past the application's last row " + std::to_string(src_.rows));
        break;
      }
      // try_emplace leaves an existing cell untouched. A cell counts as given when another macro
      // or [cells] has it, even if a range key there set only a format.
      auto [it, fresh] = src_.cells.try_emplace({col, r});
      if (!fresh) {
        error(line, "macro " + name + ": cell " + column_letters(col) + std::to_string(r) + " is given twice");
      } else {
        CellDef& cell = it->second;
        cell.col = col;
        cell.row = r;
        cell.line = line;
        // Set directly instead of through set_label: a macro line may begin with a character that
        // is a label prefix, and it must stay part of the text.
        cell.has_text = true;
        cell.text = textline;
        cell.align = 0x00;
        // Only lines that were really placed are listed, so check_macro_text finds each of their
        // cells.
        macro_lines_.push_back({col, r, line, name});
      }
      ++r;
    }
    // The name is defined even when some lines failed. Menu items that refer to it then do not add
    // errors of their own.
    NameDef n;
    n.name = name;
    n.line = line_of(key);
    n.first_col = n.last_col = col;
    n.first_row = n.last_row = row;
    src_.names.push_back(n);
  }
  std::sort(src_.names.begin(), src_.names.end(), [](const NameDef& a, const NameDef& b) { return a.name < b.name; });
}

// The macro text of [macros], once every name is known.
void Reader::check_macro_text() {
  // Expects a name already in upper case and relies on the sorted name list. That is why the
  // method runs after both [names] and [macros]: a macro may mention a name defined further down.
  auto is_name = [&](const std::string& upper) {
    auto it = std::lower_bound(src_.names.begin(), src_.names.end(), upper,
                               [](const NameDef& a, const std::string& b) { return a.name < b; });
    return it != src_.names.end() && it->name == upper;
  };
  for (const MacroLine& m : macro_lines_) {
    const CellDef& cell = src_.cells.at({m.col, m.row});
    // check_macro_line sorts its findings into errors and warnings. Both are given the line of the
    // macro text in the source, with the cell and the column within the text in the message.
    for (const MacroIssue& issue : check_macro_line(cell.text, is_name)) {
      std::string message = "macro " + m.name + ", " + column_letters(m.col) + std::to_string(m.row) + " column " +
                            std::to_string(issue.column) + ": " + issue.message;
      if (issue.error) error(m.line, message);
      else src_.warnings.push_back({m.line, message});
    }
    // The macro runs on down its column while the cells hold labels.
    auto below = src_.cells.find({m.col, m.row + 1});
    // A line is the last of its run when no listed macro line occupies the cell right below. A
    // second macro placed directly underneath counts as a continuation, so the warning is about
    // labels that came from [cells].
    const bool last_line = std::none_of(macro_lines_.begin(), macro_lines_.end(),
                                        [&](const MacroLine& o) { return o.col == m.col && o.row == m.row + 1; });
    if (last_line && below != src_.cells.end() && below->second.has_text)
      src_.warnings.push_back({m.line, "macro " + m.name + ": the cell below its last line, " + column_letters(m.col) +
                                           std::to_string(m.row + 1) + ", holds a label, so the macro runs on into it"});
  }
}

void Reader::read_menu_items(const toml::array& items, std::vector<MenuItemDef>* out, int depth, const std::string& where) {
  // Level 13 is the last that passes: 1 for the first list and 12 below it. Named menus start at 1
  // like the main menu, while lists inside dialog controls start deeper, as their depth includes
  // the way to the dialog.
  if (depth > 1 + kMenuLevelsBelowFirst) {
    error(line_of(items), where + ": menus nest at most 12 levels below the main menu");
    return;
  }
  for (const auto& node : items) {
    const auto* t = node.as_table();
    if (!t) {
      error(line_of(node), where + ": a menu item must be a table");
      continue;
    }
    check_keys(*t, {"name", "description", "command", "macro", "items", "hidden", "dialog", "help"}, "a menu item");
    MenuItemDef item;
    item.line = line_of(node);
    // Taken before the sub-items are read, so the numbers follow the order of the source.
    item.id = next_item_id_++;
    if (const auto* n = t->get("name")) {
      if (text(*n, "a menu item name", &item.name)) {
        // The marker is not shown and does not count: "&Print" has 5 characters on the screen.
        std::size_t shown = item.name.size() - std::count(item.name.begin(), item.name.end(), '&');
        if (item.name.empty() || shown > kMaxMenuName) error(line_of(*n), "a menu item name must have 1 to 24 characters");
        if (std::count(item.name.begin(), item.name.end(), '&') > 1) error(line_of(*n), "a menu item name has more than one \"&\"");
        if (!item.name.empty() && item.name.back() == '&') error(line_of(*n), "the \"&\" of a menu item name must stand before a character");
      }
    } else {
      error(item.line, "a menu item needs a name");
    }
    if (const auto* n = t->get("description")) text_max(*n, "a menu item description", kMaxDescription, &item.description);
    if (const auto* n = t->get("hidden")) {
      int i = 0;
      // The states stored are 0 for "no", 2 for "macro" and 3 for "never"; the value 1 is passed
      // over, hence the shift by one for the last two words.
      if (choice(*n, "hidden", {"no", "macro", "never"}, &i)) item.state = i == 0 ? 0 : i + 1;
    }
    if (const auto* n = t->get("help")) {
      item.help_line = line_of(*n);
      // A topic may be given by number or by name. Both are kept as text, so help = 12 and help =
      // "12" store the same thing.
      if (const auto* i = n->as_integer())
        item.help = std::to_string(i->get());
      else
        text(*n, "help", &item.help);
      if (t->get("macro") || t->get("dialog"))
        error(item.help_line, "help: only command items and sub-menus have a help topic (macro items and dialogs keep other things in that field)");
    }
    // A command item may have items too: its sub-menu opens when the command stays (the
    // recording commands 1000 and 1018-1025 lead to the commands of their sub-menu). A dialog
    // stands alone.
    const auto* command = t->get("command");
    const auto* macro = t->get("macro");
    const auto* sub = t->get("items");
    const auto* dialog = t->get("dialog");
    // One condition for three cases. With a dialog the other three must be absent; with a macro,
    // command and items must be absent; otherwise at least one of command and items is needed. An
    // item with none of the four ends in the last case and is an error.
    if (dialog ? (command || macro || sub) : macro ? (command || sub) : !(command || sub)) {
      error(item.line, "a menu item needs one of command, macro and items (a command may have items), or a dialog alone");
    } else if (dialog) {
      // The types are 0 for a pure sub-menu, 1 for a command, 2 for a macro and 4 for a dialog.
      item.type = 4;
      item.dialog.emplace_back();
      read_dialog(*dialog, &item.dialog.back(), depth);
    } else if (macro) {
      item.type = 2;
      // Only the text is kept now and resolve_macro_targets turns it into a cell later. A
      // macro_line above 0 tells that method that there is a readable target.
      if (text(*macro, "macro", &item.macro_target)) item.macro_line = line_of(*macro);
    } else {
      // A command with a sub-menu keeps type 1; the items are read in either case.
      item.type = command ? 1 : 0;
      if (command) read_command(*command, item.name, &item.command);
      if (sub) {
        const auto* a = sub->as_array();
        if (!a || a->empty())
          error(line_of(*sub), "items must be a non-empty list of menu items");
        else
          read_menu_items(*a, &item.items, depth + 1, where);
      }
    }
    // The item is added even after errors, so that its sub-items and its siblings' hot keys are
    // still checked in the same run.
    out->push_back(std::move(item));
  }
  // Needs the finished list of this level. Deeper levels have had their own check in the recursive
  // call.
  check_hot_keys(*out, where);
}

// The hot-key character of a name: the one after "&", else the first.
char hot_key(const std::string& name) {
  // "E&xit" gives x and "Exit" gives E. A marker at the very end has nothing after it, so the
  // first character is used. An empty name gives the null character, which means no key.
  const std::size_t marker = name.find('&');
  if (marker != std::string::npos && marker + 1 < name.size()) return name[marker + 1];
  return name.empty() ? '\0' : name[0];
}

void Reader::check_hot_keys(const std::vector<MenuItemDef>& items, const std::string& where) {
  // Each item is compared with those before it, ignoring case, and the search stops at the first
  // match. Copy, Cut and Clear thus give two warnings, both naming Copy, the item that the key
  // reaches.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const char key = hot_key(items[i].name);
    if (key == '\0') continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (std::toupper(static_cast<unsigned char>(hot_key(items[j].name))) != std::toupper(static_cast<unsigned char>(key)))
        continue;
      warn(items[i].line, where + ": the items \"" + cp437_to_utf8(items[j].name) + "\" (line " +
                              std::to_string(items[j].line) + ") and \"" + cp437_to_utf8(items[i].name) +
                              "\" have the same hot key " +
                              cp437_to_utf8(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key))))) +
                              "; the key reaches only the first");
      break;
    }
  }
}

// A command item's command: a number or a name of the command table, which the run-time
// must handle (an item whose command does nothing is an error naming the item).
void Reader::read_command(const toml::node& n, const std::string& item_name, int* number) {
  // Serves menu items and the buttons of dialogs alike. *number is written in the last statement
  // only, so a refused command leaves the caller's value unchanged.
  const std::string item = "the menu item \"" + echoed(cp437_to_utf8(item_name)) + "\"";
  const CommandInfo* command = nullptr;
  if (const auto* name = n.as_string()) {
    command = find_command(name->get());
    if (!command) {
      error(line_of(n), item + ": \"" + echoed(name->get()) +
                            "\" is no command name (docs/authoring.md lists them)");
      return;
    }
  } else {
    int value = 0;
    if (!n.is_integer()) {
      error(line_of(n), item + ": command must be a command number or name");
      return;
    }
    // The range is checked before the lookup, so a number far off gets the message with the
    // allowed limits and one inside them gets the message that no such command exists.
    if (!integer(n, "command", 1000, 5999, &value)) return;
    command = find_command(value);
    if (!command) {
      error(line_of(n), item + ": " + std::to_string(value) + " is no command of the run-time");
      return;
    }
  }
  // Being in the table is not enough: an entry can be known by name and number and still not be
  // handled. Names and numbers reach this test by the same route, and in both cases the number is
  // what is stored.
  if (!command->handled) {
    error(line_of(n), item + ": the run-time does not handle command " + std::to_string(command->number) + " (" +
                          std::string(command->name) + ") yet");
    return;
  }
  *number = command->number;
}

void Reader::read_named_menus(const toml::table& t) {
  for (auto&& [key, node] : t) {
    std::string name;
    // Named menus keep their case, unlike range names, and the default menus are looked for by
    // exact name.
    if (!utf8_to_cp437(key.str(), &name) || name.empty() || name.size() > kMaxMenuName) {
      error(line_of(key), "a named menu needs a name of 1 to 24 characters");
      continue;
    }
    const auto* a = node.as_array();
    if (!a || a->empty()) {
      error(line_of(node), "the named menu " + name + " must be a non-empty list of menu items");
      continue;
    }
    NamedMenuDef menu;
    menu.name = name;
    // The menu goes into the list first and its items are read into it there. The pointer to
    // back() stays good because reading items does not add named menus.
    src_.named_menus.push_back(std::move(menu));
    read_menu_items(*a, &src_.named_menus.back().items, 1, "[named_menus] " + name);
  }
}

void Reader::read_messages(const toml::table& t) {
  // The catalogue forms the base and [messages] is laid over it. The method is therefore called
  // with an empty table when the source has no [messages].
  for (const auto& entry : default_catalogue()) src_.messages[entry.number] = {std::string(entry.text), entry.resident};
  for (auto&& [key, node] : t) {
    std::string k(key.str());
    int number = 0;
    // At most five digits are accepted before std::stoi is called, so the largest value is 99999
    // and the conversion cannot overflow. The real limit is tested afterwards.
    bool numeric = !k.empty() && k.size() <= 5 && std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isdigit(c); });
    if (numeric) number = std::stoi(k);
    if (!numeric || number < 1 || number > 32767) {
      error(line_of(key), "message numbers are whole numbers from 1 to 32767, not \"" + echoed(k) + "\"");
      continue;
    }
    // Such a text would have no effect, so giving it is an error and not a silent loss.
    if (builtin_message(number).has_value()) {
      error(line_of(key), "message " + k + " is built into the run-time and is never read from the file");
      continue;
    }
    // Noted before the text is checked, so the clash with title_hold is reported even when the
    // text itself is faulty.
    if (number == 39) messages_given_39_ = true;
    MessageDef def;
    if (const auto* tt = node.as_table()) {
      check_keys(*tt, {"text", "resident"}, "message " + k);
      const auto* tx = tt->get("text");
      if (!tx) {
        error(line_of(node), "message " + k + " needs a text");
        continue;
      }
      if (!text_max(*tx, "message " + k, kMaxMessage, &def.text)) continue;
      if (const auto* r = tt->get("resident")) boolean(*r, "resident", &def.resident);
    } else {
      if (!text_max(node, "message " + k, kMaxMessage, &def.text)) continue;
      // A plain text replaces the wording only and takes over the resident flag of the message it
      // replaces. A table without resident does not look at the old entry and gets the default of
      // MessageDef.
      auto old = src_.messages.find(number);
      def.resident = old != src_.messages.end() && old->second.resident;
    }
    src_.messages[number] = def;
  }
}

// Fields the tool computes, or that must not be given in the clear, are not settable by name.
bool field_settable(std::string_view name, bool settings) {
  // These names are refused even though the layout has such fields. The two lists are separate,
  // and the settings flag chooses between them.
  static constexpr std::string_view kSettingsComputed[] = {"DisplayCaps", "DataPassword", "AppPassword"};
  static constexpr std::string_view kStateComputed[] = {"RangeNameCount", "ColumnIndexPages", "ColumnIndexOffsets",
                                                        "AttributeLast", "AttributeWord1", "AttributeWord2",
                                                        "AttributeWord3", "FormulaCount", "NamedGraphCount"};
  if (settings) return std::find(std::begin(kSettingsComputed), std::end(kSettingsComputed), name) == std::end(kSettingsComputed);
  return std::find(std::begin(kStateComputed), std::end(kStateComputed), name) == std::end(kStateComputed);
}

// Reads [settings] or [state], whose keys are field names of the resource layout. The layout gives
// each field's kind and size, and these decide which values are accepted. The results are appended
// to the same lists that [print] and [data] add to.
void Reader::read_fields(const toml::table& t, bool settings) {
  const char* table = settings ? "[settings]" : "[state]";
  for (auto&& [key, node] : t) {
    const std::string name(key.str());
    const LayoutField* f = settings ? find_settings_field(name) : find_state_field(name);
    if (!f) {
      error(line_of(key), std::string(table) + ": no field named \"" + echoed(name) + "\" (see docs/resource-layout.md)");
      continue;
    }
    if (!field_settable(name, settings)) {
      error(line_of(key), std::string(table) + ": " + name + " is written by the tool itself and cannot be given");
      continue;
    }
    AppSource::FieldValue v;
    v.field = name;
    const int line = line_of(node);
    // An integer check that returns a value or nothing, for single numbers as well as for the
    // elements of lists.
    auto number = [&](const toml::node& n, long lo, long hi) -> std::optional<std::int32_t> {
      int value = 0;
      if (!integer(n, name, lo, hi, &value)) return std::nullopt;
      return value;
    };
    // Within the switch, break leads on to storing the value, while continue belongs to the loop
    // outside and drops the field after its error.
    switch (f->kind) {
      case FieldKind::U8:
      case FieldKind::I8:
      case FieldKind::I16:
      case FieldKind::U16:
      case FieldKind::I32: {
        // Bounds by kind: U8 0 to 255, I8 -128 to 127, I16 -32768 to 32767, and I32 its full
        // range. U16 takes -32768 to 65535, so that a word can be written signed or unsigned.
        const long lo = f->kind == FieldKind::U8 ? 0 : f->kind == FieldKind::I8 ? -128 : f->kind == FieldKind::I32 ? INT32_MIN : -32768;
        const long hi = f->kind == FieldKind::U8 ? 255 : f->kind == FieldKind::I8 ? 127 : f->kind == FieldKind::U16 ? 65535 : f->kind == FieldKind::I32 ? INT32_MAX : 32767;
        // A one-character text is taken as its character code (separators, prefixes).
        if (const auto* str = node.as_string(); str && str->get().size() == 1) {
          // A "," becomes 44. The test counts the bytes of the UTF-8 text, so only ASCII
          // characters pass; any other character goes on to the integer check and is refused
          // there.
          v.numbers.push_back(static_cast<unsigned char>(str->get()[0]));
        } else if (auto value = number(node, lo, hi)) {
          v.numbers.push_back(*value);
        } else {
          continue;
        }
        break;
      }
      case FieldKind::Text:
        // The field's size in the layout is the limit for the text, counted in converted
        // characters.
        if (!text_max(node, name, f->size, &v.text)) continue;
        break;
      case FieldKind::F64: {
        // value<double> accepts whole numbers too, so 3 need not be written as 3.0. Infinite and
        // undefined values are refused.
        const auto n = node.value<double>();
        if (!n || !std::isfinite(*n)) {
          error(line, name + " must be a number");
          continue;
        }
        v.number = *n;
        break;
      }
      case FieldKind::Bytes:
      case FieldKind::Words: {
        const auto* a = node.as_array();
        // The layout gives sizes in bytes and a word takes two, so a field of 8 bytes is a list of
        // 8 bytes or of 4 words. The list must have exactly that length; a shorter one is not
        // filled up.
        const std::size_t count = f->kind == FieldKind::Bytes ? f->size : f->size / 2u;
        if (!a || a->size() != count) {
          error(line, name + " must be a list of " + std::to_string(count) + (f->kind == FieldKind::Bytes ? " bytes" : " words"));
          continue;
        }
        bool ok = true;
        for (const auto& e : *a) {
          auto value = f->kind == FieldKind::Bytes ? number(e, 0, 255) : number(e, -32768, 65535);
          if (!value) {
            ok = false;
            break;
          }
          v.numbers.push_back(*value);
        }
        if (!ok) continue;
        break;
      }
    }
    (settings ? src_.settings_fields : src_.state_fields).push_back(std::move(v));
  }
}

// [print]: the print range, borders, header and footer, margins, page length and setup string
// (current and default alike), as the print settings' fields.
void Reader::read_print(const toml::table& t) {
  check_keys(t, {"range", "border_rows", "border_columns", "header", "footer", "left_margin", "right_margin",
                 "top_margin", "bottom_margin", "page_length", "column_gap", "setup", "formatted"},
             "[print]");
  auto add = [&](std::vector<AppSource::FieldValue>& to, const char* field, std::vector<std::int32_t> numbers,
                 std::string text = "") { to.push_back({field, std::move(numbers), std::move(text)}); };
  // Stores a range as four numbers: first column, first row, last column, last row. A range here
  // is written as addresses; range names are not looked up in this table.
  auto range_key = [&](const char* key, const char* field) {
    const toml::node* n = t.get(key);
    if (!n) return;
    std::string value;
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (!text(*n, std::string("[print] ") + key, &value) || !range(value, line_of(*n), std::string("[print] ") + key, &c1, &r1, &c2, &r2))
      return;
    add(src_.state_fields, field, {c1, r1, c2, r2});
  };
  range_key("range", "PrintRange");
  range_key("border_rows", "PrintBorderRows");
  range_key("border_columns", "PrintBorderColumns");
  // Header and footer are no state fields. They take the first two places of the string list,
  // header before footer.
  if (const toml::node* n = t.get("header")) text_max(*n, "[print] header", 242, &src_.strings[0]);
  if (const toml::node* n = t.get("footer")) text_max(*n, "[print] footer", 242, &src_.strings[1]);
  struct Number {
    const char* key;
    const char* current;
    const char* default_field;
    int low, high;
  };
  // Each key with its state field for the current value, its settings field for the default, and
  // the limits. The column gap has no default field, which the null pointer marks.
  static constexpr Number kNumbers[] = {
      {"left_margin", "PrintLeftMargin", "PrintDefaultLeft", 0, 240},
      {"right_margin", "PrintRightMargin", "PrintDefaultRight", 0, 240},
      {"top_margin", "PrintTopMargin", "PrintDefaultTop", 0, 32},
      {"bottom_margin", "PrintBottomMargin", "PrintDefaultBottom", 0, 32},
      {"page_length", "PrintPageLength", "PrintDefaultPageLength", 1, 100},
      {"column_gap", "PrintColumnGap", nullptr, 0, 240},
  };
  for (const Number& k : kNumbers) {
    const toml::node* n = t.get(k.key);
    int value = 0;
    if (!n || !integer(*n, std::string("[print] ") + k.key, k.low, k.high, &value)) continue;
    add(src_.state_fields, k.current, {value});
    // Current and default value are written together, so that a reset to the defaults gives what
    // the source asked for.
    if (k.default_field) add(src_.settings_fields, k.default_field, {value});
  }
  if (const toml::node* n = t.get("setup")) {
    std::string value;
    if (text_max(*n, "[print] setup", 40, &value)) {
      add(src_.state_fields, "PrintSetup", {}, value);
      add(src_.settings_fields, "PrintDefaultSetup", {}, value);
    }
  }
  if (const toml::node* n = t.get("formatted")) {
    bool on = true;
    // The stored number is the opposite of the key: formatted = true gives 0 and false gives 1.
    if (boolean(*n, "[print] formatted", &on)) add(src_.state_fields, "PrintFlags", {on ? 0 : 1});
  }
}

// [data]: the settings of the data commands, ranges by address or range name, stored in the
// state block's fields (a [state] table can still change them, being applied after).
void Reader::read_data(const toml::table& t) {
  check_keys(t, {"sort_range", "sort_key", "sort_order", "sort_second_key", "sort_second_order", "query_input",
                 "query_criteria", "query_output", "fill_range", "fill_start", "fill_step", "fill_stop",
                 "distribution_values", "distribution_bins", "matrix_invert", "matrix_invert_output",
                 "matrix_factor_1", "matrix_factor_2", "matrix_product_output", "regression_x", "regression_y",
                 "regression_output", "regression_constant"},
             "[data]");
  // Appends one field made of whole numbers. The lambdas below end in it, or build a field in the
  // same way for texts and decimals.
  auto words = [&](const char* field, std::vector<std::int32_t> numbers) {
    src_.state_fields.push_back(AppSource::FieldValue{field, std::move(numbers), {}, 0});
  };
  // Unlike [print], these keys accept range names as well, through graph_range_of, so [names] and
  // [macros] must have been read. An absent key adds no field.
  auto range_field = [&](const char* key, const char* field) {
    GraphRange r;
    if (const auto* n = t.get(key); n && graph_range_of(*n, std::string("[data] ") + key, &r))
      words(field, {r.col1, r.row1, r.col2, r.row2});
  };
  range_field("sort_range", "SortRange");
  range_field("query_input", "QueryInput");
  range_field("query_criteria", "QueryCriteria");
  range_field("query_output", "QueryOutput");
  range_field("fill_range", "FillRange");
  range_field("distribution_values", "DistributionValues");
  range_field("distribution_bins", "DistributionBins");
  range_field("matrix_invert", "MatrixInvertSource");
  range_field("matrix_factor_1", "MatrixFactor1");
  range_field("matrix_factor_2", "MatrixFactor2");
  range_field("regression_x", "RegressionX");
  range_field("regression_y", "RegressionY");
  // An output cell: the top-left cell of an address or range.
  auto cell_field = [&](const char* key, const char* field) {
    GraphRange r;
    if (const auto* n = t.get(key); n && graph_range_of(*n, std::string("[data] ") + key, &r))
      words(field, {r.col1, r.row1});
  };
  cell_field("matrix_invert_output", "MatrixInvertOutput");
  cell_field("matrix_product_output", "MatrixProduct");
  cell_field("regression_output", "RegressionOutput");
  if (const auto* n = t.get("regression_constant")) {
    int i = 0;
    // The position is the field's value: "computed" is 0 and "zero" is 1.
    if (choice(*n, "[data] regression_constant", {"computed", "zero"}, &i)) words("RegressionZeroIntercept", {i});
  }
  // A key is the first column of a cell or range; its text the column's row-1 cell as a range.
  auto key = [&](const char* key_name, const char* order_name, const char* column, const char* order,
                 const char* text) {
    GraphRange r;
    // A sort_key of "C5..D9" gives column 3 and the text "C1..C1". The rows and the further
    // columns of the range are dropped.
    if (const auto* n = t.get(key_name); n && graph_range_of(*n, std::string("[data] ") + key_name, &r)) {
      words(column, {r.col1});
      const std::string letters = column_letters(r.col1);
      src_.state_fields.push_back(AppSource::FieldValue{text, {}, letters + "1.." + letters + "1", 0});
    }
    if (const auto* n = t.get(order_name)) {
      int i = 0;
      // The stored codes run against the order of the words: ascending is 2 and descending is 1.
      // The order is read on its own, whether or not a key is given.
      if (choice(*n, std::string("[data] ") + order_name, {"ascending", "descending"}, &i)) words(order, {i == 0 ? 2 : 1});
    }
  };
  key("sort_key", "sort_order", "SortPrimaryColumn", "SortPrimaryOrder", "SortPrimaryText");
  key("sort_second_key", "sort_second_order", "SortSecondaryColumn", "SortSecondaryOrder", "SortSecondaryText");
  auto number = [&](const char* key_name, const char* field) {
    if (const auto* n = t.get(key_name)) {
      // Whole numbers and decimals are both taken, and the value goes into the number member of
      // the field instead of the list.
      const auto v = n->value<double>();
      if (!v || !std::isfinite(*v)) error(line_of(*n), std::string("[data] ") + key_name + " must be a number");
      else src_.state_fields.push_back(AppSource::FieldValue{field, {}, {}, *v});
    }
  };
  number("fill_start", "FillStart");
  number("fill_step", "FillStep");
  number("fill_stop", "FillStop");
}

// [[table]]: data tables. The one with `inputs` (one or two input cells, by address or range
// name) is the main table, of kind 1 or 2 by their number; the others are further tables of
// `kind` 1 (the default) or 2, whose input-cell addresses are labels beside them. As the
// data-table list's state fields.
void Reader::read_tables(const toml::array& tables) {
  // Ten slots, of which the first is kept for the main table and nine are for further ones. Each
  // property of the tables is a separate list over all slots, so the lists are filled in parallel
  // and unused places stay 0.
  constexpr int kSlots = 10;
  std::vector<std::int32_t> c1(kSlots), r1(kSlots), c2(kSlots), r2(kSlots), kind(kSlots);
  std::vector<std::int32_t> in1{0, 0}, in2{0, 0};
  int further = 0, main_line = 0;
  for (const auto& node : tables) {
    const auto* t = node.as_table();
    if (!t) {
      error(line_of(node), "[[table]]: a data table must be a table");
      continue;
    }
    check_keys(*t, {"range", "inputs", "kind"}, "[[table]]");
    GraphRange r;
    const toml::node* rn = t->get("range");
    if (!rn) {
      error(line_of(node), "[[table]]: the table needs a range");
      continue;
    }
    if (!graph_range_of(*rn, "[[table]] range", &r)) continue;
    // The difference of the corners is one less than the width or height, so below 1 means a
    // single column or row.
    if (r.col2 - r.col1 < 1 || r.row2 - r.row1 < 1) {
      error(line_of(*rn), "[[table]] range: a data table needs at least two columns and two rows");
      continue;
    }
    int slot = 0, k = 1;
    if (const toml::node* in = t->get("inputs")) {
      const auto* list = in->as_array();
      if (!list || list->empty() || list->size() > 2) {
        error(line_of(*in), "[[table]] inputs: one or two input cells");
        continue;
      }
      // main_line does double duty: apart from the place for this message, a value other than 0
      // says that the main table has been seen.
      if (main_line != 0) {
        error(line_of(*in), "[[table]]: only one table (the main table) names its input cells; the first is on line " +
                                std::to_string(main_line));
        continue;
      }
      // Set before the input cells are checked, so a main table with a faulty input still counts
      // as the one main table.
      main_line = line_of(*in);
      // One input cell makes kind 1 and two make kind 2. A kind key beside inputs is not
      // consulted.
      k = static_cast<int>(list->size());
      for (std::size_t i = 0; i < list->size(); ++i) {
        GraphRange cell;
        if (!graph_range_of((*list)[i], "[[table]] input cell", &cell)) continue;
        // A range name is accepted as long as it covers just one cell.
        if (cell.col1 != cell.col2 || cell.row1 != cell.row2) {
          error(line_of((*list)[i]), "[[table]] input cell: one cell, not a range");
          continue;
        }
        (i == 0 ? in1 : in2) = {cell.col1, cell.row1};
      }
      slot = 1;
    } else {
      if (const toml::node* kn = t->get("kind")) integer(*kn, "[[table]] kind", 1, 2, &k);
      if (further == kSlots - 1) {
        error(line_of(node), "[[table]]: at most nine further tables beside the main table");
        continue;
      }
      // The first further table gets slot 2 and the ninth slot 10. Slot 1 stays reserved even when
      // the main table comes later in the source or not at all.
      slot = 2 + further++;
    }
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    c1[i] = r.col1;
    r1[i] = r.row1;
    c2[i] = r.col2;
    r2[i] = r.row2;
    kind[i] = k;
  }
  // Without a usable table no fields are written, and the state keeps its defaults.
  if (main_line == 0 && further == 0) return;
  auto add = [&](const char* field, std::vector<std::int32_t> numbers) {
    src_.state_fields.push_back({field, std::move(numbers), ""});
  };
  // The count includes the main table's slot even if that is empty: two further tables without a
  // main one give 3, because they sit in slots 2 and 3.
  add("TableCount", {1 + further});
  add("TableSelected", {0});
  add("TableFirstColumn", c1);
  add("TableFirstRow", r1);
  add("TableLastColumn", c2);
  add("TableLastRow", r2);
  add("TableKind", kind);
  add("TableInput1", in1);
  add("TableInput2", in2);
}

// Macro items name their first cell by an address or a range name.
void Reader::resolve_macro_targets(std::vector<MenuItemDef>* items) {
  // Runs after all names are known and covers an item list with its sub-menus. It does not enter
  // dialogs; resolve_control_cells calls it for the item lists inside them.
  for (auto& item : *items) {
    // The second condition leaves out macro items whose target could not be read as text, which
    // have had their error.
    if (item.type == 2 && item.macro_line > 0) {
      std::string upper = item.macro_target;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      auto n = std::find_if(src_.names.begin(), src_.names.end(), [&](const NameDef& d) { return d.name == upper; });
      if (n != src_.names.end()) {
        // A name standing for a range means its upper left cell.
        item.macro_col = n->first_col;
        item.macro_row = n->first_row;
      } else {
        int col = 0, row = 0;
        // Parsed once here only to choose the message: a text that is no address at all may be a
        // misspelt name, and the error says so. The call to address then parses again and tests
        // the application's limits.
        if (!parse_cell_address(item.macro_target, &col, &row))
          error(item.macro_line, "macro: \"" + echoed(cp437_to_utf8(item.macro_target)) + "\" is neither a range name nor a cell address");
        else
          address(item.macro_target, item.macro_line, "macro", &item.macro_col, &item.macro_row);
      }
    }
    resolve_macro_targets(&item.items);
  }
}

// Takes a range name, an address or a range of addresses, and is used by the graphs, [data] and
// [[table]]. Names are tried first, without regard to case. Fails with an error already recorded.
bool Reader::graph_range_of(const toml::node& node, const std::string& what, GraphRange* out) {
  std::string t;
  if (!text(node, what, &t)) return false;
  std::string upper = t;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto n = std::find_if(src_.names.begin(), src_.names.end(), [&](const NameDef& d) { return d.name == upper; });
  if (n != src_.names.end()) {
    *out = GraphRange{n->first_col, n->first_row, n->last_col, n->last_row};
    return true;
  }
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!range(t, line_of(node), what, &c1, &r1, &c2, &r2)) return false;
  *out = GraphRange{c1, r1, c2, r2};
  return true;
}

// Also called with an empty list, so that a current_graph with no graph to match is still
// reported. A graph without a name becomes the current one; the others are sorted by name, and
// current_name may choose one of them.
void Reader::read_graphs(const toml::array& graphs, const std::string& current_name, int current_line) {
  static constexpr std::string_view kSeries[] = {"a", "b", "c", "d", "e", "f"};
  std::set<std::string> seen;
  bool unnamed = false;
  for (const auto& node : graphs) {
    const auto* t = node.as_table();
    if (!t) {
      error(line_of(node), "[[graph]]: a graph must be a table");
      continue;
    }
    const std::string where = "[[graph]]";
    check_keys(*t, {"name", "type", "x", "a", "b", "c", "d", "e", "f", "labels", "title", "subtitle", "x_title",
                    "y_title", "legends", "formats", "label_positions", "grid", "colour", "y_labels", "horizontal",
                    "stacked", "three_d", "frame", "margin", "zero_line", "x_scale", "y_scale", "skip", "x_format",
                    "y_format", "x_indicator", "y_indicator"},
               where);
    GraphDef g;
    g.line = line_of(node);
    // Each graph starts from the record of a reset graph, and only the keys present change it. The
    // option bits below are therefore altered within their field and not written from nothing.
    GraphRecord rec = graph_reset_record();
    if (const auto* n = t->get("name")) {
      if (text(*n, "graph name", &g.name)) {
        // Upper case makes graph names independent of case; read_source raises current_graph in
        // the same way before it is compared.
        for (auto& ch : g.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (g.name.empty() || g.name.size() > static_cast<std::size_t>(kGraphNameMax))
          error(line_of(*n), "graph name \"" + g.name + "\" must have 1 to 15 characters");
        else if (!seen.insert(g.name).second)
          error(line_of(*n), "graph name \"" + g.name + "\" is given twice");
      }
    } else if (unnamed) {
      error(g.line, "only one [[graph]] may be without a name (the current graph)");
    } else {
      unnamed = true;
    }
    if (const auto* n = t->get("type")) {
      // The position of the word is the type code in the record.
      int i = 0;
      if (choice(*n, "graph type", {"none", "line", "bar", "xy", "stacked", "pie", "hlco", "mixed"}, &i))
        field_set(rec, graph_field::Type, i);
    }
    GraphRange r;
    // The record's ranges are numbered: 0 is X, the data series follow from 1, and the data labels
    // come after the series, at 1 + kGraphSeries.
    if (const auto* n = t->get("x"); n && graph_range_of(*n, "graph X range", &r)) set_graph_range(rec, 0, r);
    for (int i = 0; i < kGraphSeries; ++i)
      if (const auto* n = t->get(kSeries[i]); n && graph_range_of(*n, "graph range " + std::string(kSeries[i]), &r))
        set_graph_range(rec, 1 + i, r);
    // Reads a table with one entry per series, such as legends = { a = "North" }, and calls apply
    // for the series present. The number passed on counts from 0 for a.
    auto per_series = [&](const char* key, auto&& apply) {
      const auto* n = t->get(key);
      if (!n) return;
      const auto* tt = n->as_table();
      if (!tt) {
        error(line_of(*n), std::string(key) + " must be a table of series a to f");
        return;
      }
      check_keys(*tt, {"a", "b", "c", "d", "e", "f"}, key);
      for (int i = 0; i < kGraphSeries; ++i)
        if (const auto* v = tt->get(kSeries[i])) apply(i, *v);
    };
    per_series("labels", [&](int i, const toml::node& v) {
      if (graph_range_of(v, "data labels " + std::string(kSeries[i]), &r)) set_graph_range(rec, 1 + kGraphSeries + i, r);
    });
    per_series("legends", [&](int i, const toml::node& v) {
      std::string s;
      if (text_max(v, "legend " + std::string(kSeries[i]), kGraphLegendMax, &s)) set_graph_legend(rec, i, s);
    });
    per_series("formats", [&](int i, const toml::node& v) {
      int f = 0;
      if (choice(v, "format " + std::string(kSeries[i]), {"neither", "lines", "symbols", "both", "area"}, &f)) {
        // "area" has no format code of its own: it is stored as 3, the code of "both", together
        // with the area fill. For the other words the fill is switched off.
        set_graph_series_format(rec, i, f == 4 ? 3 : f);
        set_graph_area_fill(rec, i, f == 4);
      }
    });
    per_series("label_positions", [&](int i, const toml::node& v) {
      int p = 0;
      if (choice(v, "label position " + std::string(kSeries[i]), {"centre", "left", "above", "right", "below", "hidden"}, &p))
        set_graph_label_position(rec, i, p);
    });
    const std::pair<const char*, const LayoutField*> titles[] = {
        {"title", &graph_field::Title1}, {"subtitle", &graph_field::Title2},
        {"x_title", &graph_field::XTitle}, {"y_title", &graph_field::YTitle}};
    for (const auto& [key, field] : titles)
      if (const auto* n = t->get(key)) {
        std::string s;
        if (text_max(*n, key, kGraphTitleMax, &s)) field_set_text(rec, *field, s);
      }
    // Sets or clears one bit and keeps the rest of its field. when_true tells which value of the
    // key sets the bit. The margin and zero line bits mean absence, so they pass false: margin =
    // true clears no_margin and margin = false sets it.
    auto flag = [&](const char* key, const LayoutField& f, int bit, bool when_true) {
      bool b = false;
      if (const auto* n = t->get(key); n && boolean(*n, key, &b)) {
        const int v = field_get(rec, f);
        field_set(rec, f, b == when_true ? (v | bit) : (v & ~bit));
      }
    };
    flag("colour", graph_field::Options1, graph_bits::colour, true);
    flag("horizontal", graph_field::Options2, graph_bits::horizontal, true);
    flag("stacked", graph_field::Options2, graph_bits::stacked, true);
    flag("three_d", graph_field::Options2, graph_bits::three_d, true);
    flag("margin", graph_field::Options3, graph_bits::no_margin, false);
    flag("zero_line", graph_field::Options3, graph_bits::no_zero_line, false);
    if (const auto* n = t->get("grid")) {
      int i = 0;
      // The two lowest bits hold the grid, and the positions match them: 1 horizontal, 2 vertical,
      // 3 both. The mask clears the old choice first.
      if (choice(*n, "grid", {"none", "horizontal", "vertical", "both"}, &i))
        field_set(rec, graph_field::Options1, (field_get(rec, graph_field::Options1) & ~3) | i);
    }
    if (const auto* n = t->get("y_labels")) {
      int i = 0;
      // In the order of the words below. Both label bits are cleared before the chosen ones are
      // set, so "none" needs no bit at all.
      static constexpr int kBits[] = {graph_bits::labels_left, graph_bits::labels_right,
                                      graph_bits::labels_left | graph_bits::labels_right, 0};
      if (choice(*n, "y_labels", {"left", "right", "both", "none"}, &i))
        field_set(rec, graph_field::Options1,
                  (field_get(rec, graph_field::Options1) & ~(graph_bits::labels_left | graph_bits::labels_right)) | kBits[i]);
    }
    if (const auto* n = t->get("frame")) {
      const auto* a = n->as_array();
      if (!a) {
        error(line_of(*n), "frame must be a list of the lines to draw: \"left\", \"right\", \"top\", \"bottom\"");
      } else {
        // The bits say which lines are missing. All four start as missing and each line named
        // takes its bit away, so an empty list gives no frame. The shift by position requires the
        // words in the order of the bits. The lower half of the field holds other options and is
        // kept.
        int off = 0xF0;
        for (const auto& e : *a) {
          int i = 0;
          if (choice(e, "frame line", {"left", "right", "top", "bottom"}, &i)) off &= ~(graph_bits::no_left << i);
        }
        field_set(rec, graph_field::Options2, (field_get(rec, graph_field::Options2) & 0x0F) | off);
      }
    }
    for (int axis = 0; axis < 2; ++axis) {
      const char* key = axis == 0 ? "x_scale" : "y_scale";
      const auto* n = t->get(key);
      if (!n) continue;
      const auto* tt = n->as_table();
      if (!tt) {
        error(line_of(*n), std::string(key) + " must be a table with lower and upper");
        continue;
      }
      check_keys(*tt, {"lower", "upper"}, key);
      const auto lo = (*tt)["lower"].value<double>(), hi = (*tt)["upper"].value<double>();
      // Written as "not below" so that equal limits are refused, and also nan, for which each
      // comparison is false.
      if (!lo || !hi || !(*lo < *hi)) {
        error(line_of(*n), std::string(key) + " needs numbers lower and upper, lower below upper");
        continue;
      }
      set_graph_limit(rec, axis == 0 ? graph_field::XLower : graph_field::YLower, *lo);
      set_graph_limit(rec, axis == 0 ? graph_field::XUpper : graph_field::YUpper, *hi);
      // Bit 1 marks a manual X scale and bit 2 a manual Y scale. They are added to what is there,
      // so both axes can be set.
      field_set(rec, graph_field::ManualScale, field_get(rec, graph_field::ManualScale) | (axis == 0 ? 1 : 2));
    }
    if (const auto* n = t->get("skip")) {
      int k = 1;
      if (integer(*n, "skip", 1, 8192, &k)) field_set(rec, graph_field::SkipFactor, k);
    }
    for (int axis = 0; axis < 2; ++axis) {
      const char* key = axis == 0 ? "x_format" : "y_format";
      if (const auto* n = t->get(key)) {
        std::string s, why;
        // Here continue goes on to the other axis, so a faulty X format does not hide one in the Y
        // format.
        if (!text(*n, key, &s)) continue;
        const auto f = parse_format(s, &why);
        if (!f) error(line_of(*n), std::string(key) + ": " + why);
        else set_graph_axis_format(rec, axis == 0, {f->w0, f->w1, f->w2});
      }
    }
    bool b = true;
    if (const auto* n = t->get("x_indicator"); n && boolean(*n, "x_indicator", &b)) field_set(rec, graph_field::XIndicator, b);
    if (const auto* n = t->get("y_indicator"); n && boolean(*n, "y_indicator", &b)) field_set(rec, graph_field::YIndicator, b);
    g.record = rec;
    // The nameless graph is kept only as the current one and does not appear among the named
    // graphs.
    if (g.name.empty()) {
      src_.has_current_graph = true;
      src_.current_graph = rec;
    } else {
      src_.graphs.push_back(std::move(g));
    }
  }
  std::sort(src_.graphs.begin(), src_.graphs.end(), [](const GraphDef& a, const GraphDef& b) { return a.name < b.name; });
  if (!current_name.empty()) {
    // Searched once all graphs are read, so current_graph may name any of them. The record is
    // copied; the named graph stays in its list.
    auto it = std::find_if(src_.graphs.begin(), src_.graphs.end(), [&](const GraphDef& d) { return d.name == current_name; });
    if (it == src_.graphs.end()) {
      error(current_line, "current_graph: no [[graph]] is named " + current_name);
    } else if (unnamed) {
      error(current_line, "current_graph names a graph, and an unnamed [[graph]] is the current graph too");
    } else {
      src_.has_current_graph = true;
      src_.current_graph = it->record;
    }
  }
}

// ---- dialogs ---------------------------------------------------------------------------

void Reader::read_dialog(const toml::node& node, DialogDef* d, int depth) {
  // Fills a dialog in place. The line is noted even when the node is no table, so that later
  // messages have one. Numbers are checked here one by one; check_dialogs goes over the dialogs
  // once the source has been read.
  const auto* t = node.as_table();
  d->line = line_of(node);
  if (!t) {
    error(d->line, "dialog must be a table");
    return;
  }
  // Same ceiling as for menus, and the depth is shared with them. A dialog starts at the depth of
  // its menu item, and a dialog opened from a control is one level deeper.
  if (depth > 1 + kMenuLevelsBelowFirst) {
    error(d->line, "dialogs nest at most 12 levels deep");
    return;
  }
  check_keys(*t, {"x", "y", "width", "height", "ok", "controls"}, "a dialog");
  // All four numbers of a dialog are required; there is no default place or size.
  auto number = [&](const char* key, int lo, int hi, int* out) {
    if (const auto* n = t->get(key))
      integer(*n, std::string("dialog ") + key, lo, hi, out);
    else
      error(d->line, std::string("a dialog needs ") + key);
  };
  number("x", 0, 79, &d->x);
  number("y", 0, 49, &d->y);
  number("width", 1, 80, &d->w);
  number("height", 1, 50, &d->h);
  // The callback for OK is optional. Without it the field keeps its initial value.
  if (const auto* n = t->get("ok")) d->callback = read_callback(*n, DialogCallbackUse::Dialog);
  if (const auto* n = t->get("controls"))
    read_controls(*n, &d->controls, depth);
  else
    error(d->line, "a dialog needs controls");
}

void Reader::read_controls(const toml::node& node, std::vector<ControlDef>* out, int depth) {
  const auto* a = node.as_array();
  if (!a || a->empty()) {
    error(line_of(node), "controls must be a non-empty list of controls");
    return;
  }
  for (const auto& item : *a) {
    const auto* t = item.as_table();
    if (!t) {
      error(line_of(item), "a control must be a table");
      continue;
    }
    ControlDef c;
    c.line = line_of(item);
    // The control is kept even if reading it broke off early, for instance at an unknown type.
    read_control(*t, &c, depth);
    out->push_back(std::move(c));
  }
}

// Turns a callback name into its number, with 0 for none or for a name refused with an error.
int Reader::read_callback(const toml::node& node, DialogCallbackUse use) {
  std::string name;
  if (!text(node, "callback", &name)) return 0;
  const DialogCallbackInfo* cb = find_dialog_callback(name);
  if (cb == nullptr) {
    error(line_of(node), "callback: \"" + name + "\" is not a callback of the callback table (docs/dialogs.md)");
    return 0;
  }
  // A callback is made for one kind of place and is refused in another. The words below are
  // indexed by the value of the use, so their order has to follow the enumeration.
  if (cb->use != use) {
    static constexpr const char* kUses[] = {"text and number fields", "custom fields", "the OK of a dialog"};
    error(line_of(node), "callback " + std::string(cb->name) + " is for " + kUses[static_cast<int>(cb->use)]);
    return 0;
  }
  return cb->number;
}

// variable = a name of the variable table, or cell = an address or range name.
int Reader::read_variable(const toml::table& t, ControlDef* c) {
  // The variable is stored in the control as well as returned. For a cell only the text and line
  // are kept and 0 is returned: resolve_control_cells assigns the variable number later.
  const auto* v = t.get("variable");
  const auto* cell = t.get("cell");
  if (v && cell) {
    error(line_of(*v), "a control takes variable or cell, not both");
    return 0;
  }
  if (cell) {
    if (text(*cell, "cell", &c->cell)) c->cell_line = line_of(*cell);
    return 0;
  }
  if (!v) return 0;
  std::string name;
  if (!text(*v, "variable", &name)) return 0;
  const DialogVariableInfo* info = find_dialog_variable(name);
  if (info == nullptr) {
    error(line_of(*v), "variable: \"" + name + "\" is not a dialog variable (docs/dialogs.md lists them)");
    return 0;
  }
  // Cell variables are handed out by dialog_cell_variable, one for each distinct cell. Naming one
  // directly would bypass that table.
  if (info->kind == DialogVariableKind::Cell) {
    error(line_of(*v), "variable: " + std::string(info->name) + " is given by cell = an address or range name");
    return 0;
  }
  c->variable = info->number;
  return info->number;
}

void Reader::read_control(const toml::table& t, ControlDef* c, int depth) {
  check_keys(t, {"type", "name", "x", "y", "width", "height", "length", "value", "bit", "variable", "cell", "callback",
                 "charset", "text", "command", "controls", "items", "dialog"},
             "a control");
  if (const auto* n = t.get("type")) {
    std::string word;
    if (text(*n, "type", &word)) {
      // Type 0 stands for no match. Without a type it is not known which keys belong to the
      // control, so reading ends there.
      for (const ControlKind& k : kControlKinds)
        if (k.word == word) c->type = k.type;
      if (c->type == 0) {
        std::string list;
        for (const ControlKind& k : kControlKinds) list += (list.empty() ? "" : ", ") + std::string(k.word);
        error(line_of(*n), "type: \"" + word + "\" is not a control type (" + list + ")");
        return;
      }
    }
  } else {
    error(c->line, "a control needs a type");
    return;
  }
  if (const auto* n = t.get("name")) {
    if (text(*n, "a control name", &c->name)) {
      std::size_t shown = c->name.size() - std::count(c->name.begin(), c->name.end(), '&');
      if (shown > kMaxMenuName) error(line_of(*n), "a control name has at most 24 characters");
    }
  }
  if (const auto* n = t.get("x")) integer(*n, "x", 0, 79, &c->x); else error(c->line, "a control needs x");
  if (const auto* n = t.get("y")) integer(*n, "y", 0, 49, &c->y); else error(c->line, "a control needs y");
  const int type = c->type;
  // Groups of types that share rules: 16 to 18 are input fields with width and length, 12 and 13
  // carry a value, and 14 and 15 carry a bit. The tests below are built from these.
  const bool field = type == 16 || type == 17 || type == 18;
  const bool option = type == 12 || type == 13;
  const bool check = type == 14 || type == 15;
  // Reports a key that has no place in a control of this type. It does not stop the reading below,
  // which goes through the keys regardless.
  auto allowed = [&](const char* key, bool ok) {
    if (const auto* n = t.get(key); n && !ok)
      error(line_of(*n), std::string(key) + " does not belong to a control of type \"" + std::string(control_word(type)) + "\"");
  };
  allowed("width", field || type == 19 || type == 20 || type == 23 || type == 3);
  allowed("height", type == 23 || type == 3);
  allowed("length", field);
  allowed("value", option);
  allowed("bit", check);
  allowed("variable", option || check || field || type == 19 || type == 22 || type == 6);
  allowed("cell", option || check || field || type == 19 || type == 22 || type == 6);
  allowed("callback", field || type == 19);
  allowed("charset", type == 16 || type == 17);
  allowed("text", type == 20);
  allowed("command", type == 10);
  allowed("controls", type == 3);
  allowed("items", type == 5 || type == 13);
  allowed("dialog", type == 6 || type == 7 || type == 22);
  // Two members serve several keys. The width of a field or frame, the value of an option and the
  // bit of a check all go into w, and a height or the length of a field goes into h. The checks
  // above see to it that no type may take two keys that share a member.
  if (const auto* n = t.get("width")) integer(*n, "width", 1, 80, &c->w);
  if (const auto* n = t.get("height")) integer(*n, "height", 1, 50, &c->h);
  if (const auto* n = t.get("length")) integer(*n, "length", 1, 89, &c->h);
  if (const auto* n = t.get("value")) integer(*n, "value", 0, 255, &c->w);
  if (const auto* n = t.get("bit")) integer(*n, "bit", 1, 16, &c->w);
  if (const auto* n = t.get("charset")) integer(*n, "charset", 0, 4, &c->charset);
  if (const auto* n = t.get("text")) text_max(*n, "text", kMaxDescription, &c->text);
  if (const auto* n = t.get("command")) read_command(*n, c->name, &c->command);
  // Only type 19 uses custom callbacks; fields use the field kind, and read_callback refuses a
  // mismatch.
  if (const auto* n = t.get("callback")) c->callback = read_callback(*n, type == 19 ? DialogCallbackUse::Custom : DialogCallbackUse::Field);
  read_variable(t, c);
  // Counterpart of allowed: reports a key that the type cannot do without. It tests for presence,
  // so a key with a faulty value gives one error and not two.
  auto needs = [&](const char* key, bool has) {
    if (!has) error(c->line, "a control of type \"" + std::string(control_word(type)) + "\" needs " + key);
  };
  if (option) needs("value", t.get("value") != nullptr);
  if (check) needs("bit", t.get("bit") != nullptr);
  if (field) needs("width", t.get("width") != nullptr);
  if (type == 19) needs("callback", t.get("callback") != nullptr);
  if (type == 20) needs("width", t.get("width") != nullptr);
  if (type == 23) needs("width and height", t.get("width") && t.get("height"));
  if (type == 10) needs("command", t.get("command") != nullptr);
  if (type == 5) needs("items", t.get("items") != nullptr);
  if (type == 3) needs("controls", t.get("controls") != nullptr);
  if (type == 6 || type == 7) needs("dialog", t.get("dialog") != nullptr);
  if ((check || field || type == 19 || type == 22 || type == 6) && !t.get("variable") && !t.get("cell"))
    needs("variable or cell", false);
  // The types listed may go without a name; for the others it is required.
  if (type != 23 && type != 24 && type != 22 && type != 17 && type != 19 && c->name.empty()) needs("name", false);
  // A field without a length gets the same number of characters as its width, so a field of width
  // 20 takes 20; type 18 gets 3. An h of 0 shows that no length was stored.
  if (field && c->h == 0) c->h = type == 18 ? 3 : std::min(c->w, 89);
  // Each way down, through controls, items or a dialog, adds one level, so the depth checks of
  // menus and dialogs cover any mixture of them.
  if (const auto* n = t.get("controls")) read_controls(*n, &c->controls, depth + 1);
  if (const auto* n = t.get("items")) {
    const auto* a = n->as_array();
    if (!a || a->empty())
      error(line_of(*n), "items must be a non-empty list of menu items");
    else
      read_menu_items(*a, &c->items, depth + 1, "a control");
  }
  if (const auto* n = t.get("dialog")) {
    c->dialog.emplace_back();
    read_dialog(*n, &c->dialog.back(), depth + 1);
  }
}

// The dialog cell table: each distinct cell a control names takes the next Cell variable.
int Reader::dialog_cell_variable(const std::string& target, int line) {
  // The cell may be given by name or address, and a name stands for its first cell. The result is
  // 0 after an error.
  std::string upper = target;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  int col = 0, row = 0;
  auto n = std::find_if(src_.names.begin(), src_.names.end(), [&](const NameDef& d) { return d.name == upper; });
  if (n != src_.names.end()) {
    col = n->first_col;
    row = n->first_row;
  } else if (!address(target, line, "cell", &col, &row)) {
    return 0;
  }
  auto& cells = src_.dialog_cells;
  // Cells are compared by position and not by text, so a name and an address for the same cell
  // share one variable. If C3 is the first cell named it gets Cell1, the next distinct cell gets
  // Cell1 + 1, and a second mention of C3 gives Cell1 again.
  auto it = std::find(cells.begin(), cells.end(), std::make_pair(col, row));
  if (it == cells.end()) {
    // The limit applies to distinct cells over all dialogs together, since they share one table.
    if (static_cast<int>(cells.size()) >= kDialogCellEntries) {
      error(line, "cell: the dialogs name more than " + std::to_string(kDialogCellEntries) + " cells");
      return 0;
    }
    cells.emplace_back(col, row);
    it = cells.end() - 1;
  }
  return dialog_variable::Cell1 + static_cast<int>(it - cells.begin());
}

void Reader::resolve_control_cells(std::vector<ControlDef>* controls) {
  // Goes through the controls and all that hangs below them: nested controls, item lists and
  // further dialogs. Together with resolve_dialog_cells it forms a mutual recursion that ends with
  // the source's own nesting. Variables are given out in this walking order.
  for (ControlDef& c : *controls) {
    if (!c.cell.empty()) c.variable = dialog_cell_variable(c.cell, c.cell_line);
    resolve_control_cells(&c.controls);
    // The walks over the main and named menus do not enter dialogs, so macro items in a control's
    // list get their cells here.
    resolve_macro_targets(&c.items);
    resolve_dialog_cells(&c.items);
    for (DialogDef& d : c.dialog) resolve_control_cells(&d.controls);
  }
}

void Reader::resolve_dialog_cells(std::vector<MenuItemDef>* items) {
  for (MenuItemDef& item : *items) {
    // An item's own dialog comes before its sub-items, which fixes the order of the cell
    // variables.
    for (DialogDef& d : item.dialog) resolve_control_cells(&d.controls);
    resolve_dialog_cells(&item.items);
  }
}

// ---- help ------------------------------------------------------------------------------

void Reader::read_help(const toml::table& t) {
  // Stores the topics as written. Links, topic numbers and the table address stay unresolved here,
  // and compile_help gets the source afterwards.
  check_keys(t, {"table_at", "topic"}, "[help]");
  src_.has_help = true;
  if (const auto* n = t.get("table_at")) {
    if (text(*n, "table_at", &src_.help_table_at)) src_.help_table_line = line_of(*n);
  }
  const auto* topics = t.get("topic");
  const auto* a = topics ? topics->as_array() : nullptr;
  if (!a || a->empty()) {
    // At least one topic is required. The error points to the topic key if there is one and to
    // [help] otherwise.
    error(topics ? line_of(*topics) : line_of(t), "[help] needs [[help.topic]] tables: the first is the index, topic 1");
    return;
  }
  for (const auto& node : *a) {
    const auto* tt = node.as_table();
    if (!tt) {
      error(line_of(node), "a help topic must be a table");
      continue;
    }
    check_keys(*tt, {"name", "number", "cells", "lines"}, "a help topic");
    HelpTopicDef topic;
    topic.line = line_of(node);
    if (const auto* n = tt->get("name")) text(*n, "a topic name", &topic.name);
    if (const auto* n = tt->get("number")) integer(*n, "number", 1, 65535, &topic.number);
    if (const auto* n = tt->get("cells")) {
      if (text(*n, "cells", &topic.cells)) topic.cells_line = line_of(*n);
    }
    const auto* lines = tt->get("lines");
    const auto* la = lines ? lines->as_array() : nullptr;
    if (lines && !la) error(line_of(*lines), "lines must be a list of lines");
    // A missing list is an error while an empty one is allowed, so a topic without text has to be
    // meant.
    if (!lines) error(topic.line, "a help topic needs lines (an empty list for an empty topic)");
    if (la) {
      // A topic with too many lines is still read to its end, so that mistakes in its lines show
      // up in the same run.
      if (la->size() > static_cast<std::size_t>(kHelpTopicLines))
        error(line_of(*lines), "a help topic has at most 18 lines (this one has " + std::to_string(la->size()) + ")");
      for (const auto& l : *la) {
        HelpLineDef line;
        line.line = line_of(l);
        if (const auto* lt = l.as_table()) {
          check_keys(*lt, {"text", "link"}, "a help line");
          if (const auto* n = lt->get("text")) text(*n, "a help line", &line.text);
          if (const auto* n = lt->get("link")) {
            // As with the help key of menu items, a link may be a number or a name, and a number
            // is kept as its text.
            if (const auto* i = n->as_integer())
              line.link = std::to_string(i->get());
            else
              text(*n, "link", &line.link);
            if (line.link.empty()) error(line_of(*n), "link: an empty topic name");
          }
        } else if (!text(l, "a help line", &line.text)) {
          continue;
        }
        // Counted in converted characters, one to a column of the window.
        if (line.text.size() > static_cast<std::size_t>(kHelpLineWidth))
          error(line.line, "a help line has at most 64 characters (the window's width)");
        topic.lines.push_back(std::move(line));
      }
    }
    src_.help_source.push_back(std::move(topic));
  }
  // For an application named LEDGER this gives LEDGER.HLP. It needs the name from read_application
  // and applies only if help_file was not set.
  if (src_.help_file.empty()) src_.help_file = src_.name + ".HLP";
}

// Builds a command item in code. Such items do not pass through read_menu_items, so none of its
// checks on length, markers or command numbers apply; whoever changes a menu below has to keep the
// rules by hand.
MenuItemDef command_item(const char* name, int command, const char* description = "") {
  MenuItemDef item;
  item.name = name;
  item.description = description;
  item.type = 1;
  item.command = command;
  return item;
}

// The system menus the run-time looks up by name, for sources that leave them out.
void Reader::add_default_named_menus() {
  // Compares exactly, so only a menu spelled in the same capitals takes the place of a default.
  auto has = [&](std::string_view name) {
    return std::any_of(src_.named_menus.begin(), src_.named_menus.end(), [&](const NamedMenuDef& m) { return m.name == name; });
  };
  // Missing menus are collected first and appended together, which leaves the source's own menus
  // at the front of the list.
  std::vector<NamedMenuDef> defaults;
  if (!has("FER"))
    // Cancel first: Enter on the highlighted first item must not destroy the existing file.
    // The descriptions say what the question is about: the menu shows no question of its own.
    defaults.push_back({"FER",
                        {command_item("&Cancel", 1044, "The file exists: keep it and do not write"),
                         command_item("&Replace", 1045, "The file exists: write over it"),
                         command_item("&Backup", 1046, "The file exists: keep it as a .BAK copy, then write")}});
  if (!has("VQ"))
    defaults.push_back({"VQ", {command_item("&No", 1140, "Do not leave the application"),
                               command_item("&Yes", 1139, "Leave the application; unsaved changes are lost")}});
  // The command numbers depend on the menu: 1045 is Replace in FER and Cancel here, and 1046 is
  // Backup there and Read-only here. A label must not be moved to another menu along with its
  // number.
  if (!has("RO"))
    defaults.push_back({"RO", {command_item("&Read-only", 1046, "The file can't be updated now (in use or read-only): open it read-only"),
                               command_item("&Cancel", 1045, "The file can't be updated now (in use or read-only): do not open it")}});
  if (!has("RSL")) {
    // Find and Replace are commands that have a sub-menu as well. Next and Quit have the same
    // numbers in both.
    MenuItemDef find = command_item("&Find", 5096);
    find.items = {command_item("&Next", 1053), command_item("&Quit", 1054)};
    MenuItemDef replace = command_item("&Replace", 5097);
    replace.items = {command_item("&Replace", 1051), command_item("&All", 1052), command_item("&Next", 1053),
                     command_item("&Quit", 1054)};
    defaults.push_back({"RSL", {find, replace}});
  }
  src_.named_menus.insert(src_.named_menus.end(), defaults.begin(), defaults.end());
}

}  // namespace

// Shortens a text from the source for use in a message. A text of up to 40 characters comes back
// whole; one of 50 gives its first 40 and "... (50 characters)".
std::string echoed(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::size_t at = 0, characters = 0;
  while (at < text.size() && characters < kShown) {
    // Steps by whole UTF-8 characters, so the cut does not split one. Each step is at least 1
    // byte, which keeps the loop moving over bytes that decode to nothing.
    at += static_cast<std::size_t>(std::max(1, utf8_decode(text.substr(at)).length));
    ++characters;
  }
  if (at >= text.size()) return std::string(text);
  std::size_t total = characters;
  for (std::size_t rest = at; rest < text.size(); ++total) rest += static_cast<std::size_t>(std::max(1, utf8_decode(text.substr(rest)).length));
  return std::string(text.substr(0, at)) + "... (" + std::to_string(total) + " characters)";
}

// Column number to letters, for columns from 1 up to two letters. 26 gives Z. For 27, 26 / 26 - 1
// = 0 and 26 % 26 = 0 give AA, and 256 gives IV.
std::string column_letters(int col) {
  std::string s;
  if (col > 26) s += static_cast<char>('A' + (col - 1) / 26 - 1);
  s += static_cast<char>('A' + (col - 1) % 26);
  return s;
}

// Accepts one or two letters and one to five digits, with "$" signs before either, and nothing
// else. *col and *row are written only on success. The row has no upper limit here beyond its five
// digits; Reader::address compares it with the application's rows.
bool parse_cell_address(const std::string& text, int* col, int* row) {
  std::size_t i = 0;
  auto skip_dollar = [&] {
    while (i < text.size() && text[i] == '$') ++i;
  };
  skip_dollar();
  int c = 0, letters = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28. The limits on letters and
    // digits also keep both numbers far from overflow.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    ++i;
    if (++letters > 2) return false;
  }
  skip_dollar();
  int r = 0, digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    r = r * 10 + (text[i] - '0');
    ++i;
    if (++digits > 5) return false;
  }
  // The whole text must be used up, so "A1B" fails. Two letters can reach 702, hence the separate
  // test against 256.
  if (letters == 0 || digits == 0 || i != text.size() || c < 1 || c > 256 || r < 1) return false;
  *col = c;
  *row = r;
  return true;
}

// Turns a text such as "fixed 2" or "currency 0 plus" into the three format words. The first word
// is the kind, some kinds take a number, and the rest are modifiers. Words are split at white
// space and must be in lower case. When nothing is returned, *error holds the reason; on success
// it is not touched.
std::optional<FormatWords> parse_format(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) {
    *error = "an empty format";
    return std::nullopt;
  }
  FormatWords f;
  std::size_t next = 1;
  // Reads the number after the kind and moves next past it. At most two digits reach std::stoi,
  // and 15 is the largest value, which fits the lowest four bits of the format word.
  auto decimals = [&](int* n) {
    if (next >= words.size() || words[next].empty() || words[next].size() > 2 ||
        !std::all_of(words[next].begin(), words[next].end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(words[next]) > 15) {
      *error = "\"" + echoed(words[0]) + "\" needs a number of decimals from 0 to 15";
      return false;
    }
    *n = std::stoi(words[next++]);
    return true;
  };
  // Exactly one of two bits goes with the decimals: "fixed 2" gives 0x0002 | 0x0020 = 0x0022, and
  // "fixed 0" gives 0x0080.
  auto point_or_round = [](int n) { return static_cast<std::uint16_t>(n > 0 ? 0x0020 : 0x0080); };
  const std::string& kind = words[0];
  int n = 0;
  if (kind == "general") {
    f.w1 = 0x0100;
    f.w2 = 0x0100;
  } else if (kind == "fixed") {
    if (!decimals(&n)) return std::nullopt;
    f.w2 = static_cast<std::uint16_t>(n | point_or_round(n));
  } else if (kind == "scientific") {
    if (!decimals(&n)) return std::nullopt;
    f.w2 = static_cast<std::uint16_t>(n | 0x0040);
  } else if (kind == "currency") {
    if (!decimals(&n)) return std::nullopt;
    // The base has its lowest four bits clear, so adding the decimals changes nothing else:
    // "currency 2" gives 0x8212 and, with the bit for decimals, 0x8232. Comma and percent work the
    // same way from other bases.
    f.w2 = static_cast<std::uint16_t>(n + 0x8210) | point_or_round(n);
  } else if (kind == "comma") {
    if (!decimals(&n)) return std::nullopt;
    f.w2 = static_cast<std::uint16_t>(n + 0x8010) | point_or_round(n);
  } else if (kind == "percent") {
    if (!decimals(&n)) return std::nullopt;
    f.w2 = static_cast<std::uint16_t>(n + 0x0400) | point_or_round(n);
  } else if (kind == "bar") {
    f.w1 = 0x1000;
  } else if (kind == "logical") {
    f.w1 = 0x2000;
  } else if (kind == "hidden") {
    f.w0 = 0x0080;
  } else if (kind == "date" || kind == "time") {
    // Borrows the decimals reader for the number of the date or time style. Its message about
    // decimals would mislead here, so it is overwritten whichever test failed. "date 3" gives
    // 0x0803.
    if (!decimals(&n) || (kind == "date" && (n < 1 || n > 5)) || (kind == "time" && (n < 6 || n > 9))) {
      *error = kind == "date" ? "dates are \"date 1\" to \"date 5\"" : "times are \"time 6\" to \"time 9\"";
      return std::nullopt;
    }
    f.w2 = static_cast<std::uint16_t>(0x0800 + n);
  } else {
    *error = "unknown format word \"" + echoed(kind) + "\"";
    return std::nullopt;
  }
  // Modifiers add to the format, as the format commands do.
  for (; next < words.size(); ++next) {
    const std::string& m = words[next];
    if (m == "plus") {
      // Plus, parentheses and CR/DR are three ways to show a sign, and each removes the others
      // first. For "currency 2 plus" the second word goes from 0x8232 to 0x0232 and the plus bit
      // is set in w1.
      f.w2 &= ~0x9000;
      f.w1 |= 0x0800;
    } else if (m == "parentheses" || m == "crdr") {
      f.w1 &= ~0x0800;
      f.w2 &= ~0x9000;
      f.w2 |= m == "parentheses" ? 0x8000 : 0x1000;
    } else if (m == "zero-blank") {
      f.w2 |= 0x4000;
    } else if (m == "trim-zeros") {
      f.w2 |= 0x0100;
    } else if (m == "point") {
      f.w2 |= 0x0020;
    } else {
      *error = "unknown format modifier \"" + echoed(m) + "\"";
      return std::nullopt;
    }
  }
  return f;
}

AppSource read_source(const std::string& path, std::vector<SourceError>* errors) {
  std::string text, reason;
  if (!quire::read_callers_file(path, kMaxSourceBytes, &text, &reason)) {
    errors->push_back({0, "cannot read the source: " + reason});
    AppSource none;
    none.path = path;
    return none;
  }
  return read_source(path, text, errors);
}

// Reads a source from its text. The order is fixed by what each step needs: limits before
// addresses, names before what refers to them, messages before the title hold, and menus before
// their targets and dialog cells are resolved. The result is returned even after errors, so a
// caller has to look at the error list before using it.
AppSource read_source(const std::string& path, const std::string& text, std::vector<SourceError>* errors) {
  Reader r(errors);
  r.src_.path = path;
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    // toml++ stops at the first syntax error, so this is the one error for such a text, and none
    // of the tables have been read.
    errors->push_back({static_cast<int>(e.source().begin.line), std::string(e.description())});
    return r.src_;
  }
  r.check_keys(root, {"application", "international", "worksheet", "cells", "names", "macros", "menu", "named_menus", "messages",
                      "settings", "print", "state", "graph", "data", "table", "help"},
               "the source");
  // Null means absent or of the wrong type. The second has been reported, so callers simply skip
  // the table.
  auto table_of = [&](const char* key) -> const toml::table* {
    const toml::node* n = root.get(key);
    if (!n) return nullptr;
    if (!n->is_table()) {
      r.error(line_of(*n), std::string("[") + key + "] must be a table");
      return nullptr;
    }
    return n->as_table();
  };
  if (const auto* t = table_of("application"))
    r.read_application(*t);
  else
    r.error(0, "the source needs an [application] table with the name");
  if (const auto* t = table_of("international")) r.read_international(*t);
  if (const auto* t = table_of("worksheet")) r.read_worksheet(*t);
  if (const auto* t = table_of("cells")) r.read_cells(*t);
  if (const auto* t = table_of("names")) r.read_names(*t);
  if (const auto* t = table_of("macros")) r.read_macros(*t);
  // Needs the names of both tables above as well as the placed cells.
  r.check_macro_text();
  {
    std::string current;
    int current_line = 0;
    // Looked up again here because the name is needed together with the graphs. [worksheet] may be
    // missing or of the wrong type, so both are tested.
    if (const auto* w = root.get("worksheet"); w && w->is_table())
      if (const auto* n = w->as_table()->get("current_graph")) {
        current_line = line_of(*n);
        if (r.text(*n, "current_graph", &current))
          for (auto& ch : current) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
    const toml::array none;
    const toml::node* g = root.get("graph");
    // A graph key of the wrong type is reported and treated as an empty list, so read_graphs still
    // runs and checks current_graph.
    if (g && !g->is_array())
      r.error(line_of(*g), "graph must be a list of [[graph]] tables");
    r.read_graphs(g && g->is_array() ? *g->as_array() : none, current, current_line);
  }
  if (const toml::node* n = root.get("menu")) {
    const auto* a = n->as_array();
    if (!a)
      r.error(line_of(*n), "menu must be a list of [[menu]] items");
    else
      r.read_menu_items(*a, &r.src_.main_menu, 1, "[[menu]]");
  }
  if (const auto* t = table_of("named_menus")) r.read_named_menus(*t);
  // After [named_menus], so that menus of the source take precedence over the built-in ones.
  r.add_default_named_menus();
  const toml::table empty;
  const auto* m = table_of("messages");
  // Called without a [messages] table too, because it also loads the default catalogue, which
  // place_title_hold relies on next.
  r.read_messages(m ? *m : empty);
  r.place_title_hold();
  if (const auto* t = table_of("print")) r.read_print(*t);
  if (const auto* t = table_of("data")) r.read_data(*t);
  if (const toml::node* n = root.get("table")) {
    if (const auto* a = n->as_array()) r.read_tables(*a);
    else r.error(line_of(*n), "table must be a list of [[table]] tables");
  }
  // Last of the tables that give fields. Their values stand behind those of [print], [data] and
  // [[table]] in the lists, so a field named directly can override them.
  if (const auto* t = table_of("settings")) r.read_fields(*t, true);
  if (const auto* t = table_of("state")) r.read_fields(*t, false);
  // Targets are resolved after all menus are in place. The same two passes run over the main menu
  // and each named menu, the built-in ones included.
  r.resolve_macro_targets(&r.src_.main_menu);
  for (auto& menu : r.src_.named_menus) r.resolve_macro_targets(&menu.items);
  r.resolve_dialog_cells(&r.src_.main_menu);
  for (auto& menu : r.src_.named_menus) r.resolve_dialog_cells(&menu.items);
  // Runs whether or not there were errors, but after the dialog cells have their variables.
  check_dialogs(r.src_, errors);
  if (const auto* t = table_of("help")) r.read_help(*t);
  // The last two steps work on the source as a whole and run only if no error was found, and an
  // error from the help compilation also holds back the formula check. The test looks at the
  // caller's list, so entries already in it on the way in would suppress both.
  if (errors->empty()) compile_help(&r.src_, errors);
  if (errors->empty()) check_formulas(r.src_, errors);
  return r.src_;
}

}  // namespace quire::build
