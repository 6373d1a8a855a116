// An application source as read from its TOML file: every key checked, texts converted to
// code page 437, addresses resolved. The resource writer turns it into the file's sections.
//
// Global state: none.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/help_file.h"

namespace quire::build {

struct SourceError {
  int line = 0;  // 1-based; 0 when the error belongs to the whole file
  std::string message;
};

// Input looks of an unprotected cell (bits of attribute word 0).
enum class InputLook : std::uint16_t { None = 0, Plain = 0x2000, Underscores = 0x4000, Periods = 0x6000 };

struct CellDef {
  int col = 0, row = 0;
  int line = 0;
  bool has_text = false;
  std::string text;        // code page 437, prefix removed
  int align = -1;          // alignment code 0x00..0x40; -1: the default label prefix's
  bool has_value = false;  // a data value (it belongs to the initial data file)
  double value = 0;
  bool has_formula = false;  // a formula: its text without the "=" (formulas.h compiles it)
  std::string formula;
  bool integer_formula = false;
  bool has_format = false;
  std::uint16_t format_w0 = 0, format_w1 = 0x0200, format_w2 = 0;  // words a format sets
  bool protect = true;
  InputLook input = InputLook::None;
  bool entry_template = false;
  bool hidden = false;
  bool tab_stop = false;   // Tab and Shift-Tab stop here (label flag 0x04, else word-0 bit 0x0100)
};

struct DialogDef;

struct MenuItemDef {
  int line = 0;
  int id = 0;               // its number in reading order, from 1 (the help keys' binding)
  std::string name;         // with its "&" marker, code page 437
  std::string description;  // "" = none
  int type = 0;             // 0 sub-menu, 1 command, 2 macro, 4 dialog
  int state = 0;            // the state byte: 0 visible, 2 only while a macro runs, 3 never
  int command = 0;
  int macro_col = 0, macro_row = 0;
  std::string macro_target;  // as written: an address or a range name
  int macro_line = 0;
  std::string help;          // help = a topic name or number, as written ("" none)
  int help_line = 0;
  std::vector<MenuItemDef> items;
  std::vector<DialogDef> dialog;  // type 4: the dialog
};

// A control of a dialog: one menu record of type 3 and 5 to 24 (docs/dialogs.md).
struct ControlDef {
  int line = 0;
  int type = 0;
  std::string name;          // the label, with its "&" marker
  std::string text;          // a text with value: its text (the record's description)
  int x = 0, y = 0, w = 0, h = 0;
  int variable = 0;          // the dialog variable's number (0 none)
  std::string cell;          // cell = an address or a range name (a Cell variable), as written
  int cell_line = 0;
  int callback = 0;
  int charset = 0;           // text fields: the character set
  int command = 0;           // command buttons
  std::vector<ControlDef> controls;  // a group's controls
  std::vector<MenuItemDef> items;    // a sub-menu's or an option menu's items
  std::vector<DialogDef> dialog;     // a sub-dialog button's or a choice display's dialog
};

struct DialogDef {
  int line = 0;
  int x = 0, y = 0, w = 0, h = 0;  // the window (0-based screen column and row)
  int callback = 0;                // the OK callback
  std::vector<ControlDef> controls;
};

struct NamedMenuDef {
  std::string name;
  std::vector<MenuItemDef> items;
};

struct NameDef {
  std::string name;  // upper-cased, at most 15 characters
  int first_col = 0, first_row = 0, last_col = 0, last_row = 0;
  int line = 0;
};

// A [[graph]]: its settings record, stored as a named graph when it has a name; the unnamed
// one, or the one [worksheet] current_graph names, is also the current graph.
struct GraphDef {
  std::string name;  // upper-cased, 1..15 characters; "" for the current graph only
  std::array<std::uint8_t, 466> record{};
  int line = 0;
};

struct MessageDef {
  std::string text;  // code page 437, at most 79 characters
  bool resident = false;
};

// A topic of the [help] source as written.
struct HelpLineDef {
  int line = 0;
  std::string text;
  std::string link;  // a topic name or number as written, "" none
};
struct HelpTopicDef {
  int line = 0;
  std::string name;        // "" none
  int number = 0;          // number = ..., 0 when not given
  std::string cells;       // cells = a range or range name for the help table, "" none
  int cells_line = 0;
  std::vector<HelpLineDef> lines;
};

struct AppSource {
  std::string path;  // the source file
  // [application]
  std::string name;
  std::string data_extension = "WKQ";
  int columns = 256;
  int rows = 2048;
  bool pulldown = false;
  bool confirm_quit = false;
  bool shared = false;
  bool cell_macros = false;
  bool status_at_top = false;       // the mode indicator on the panel's first row
  bool messages_at_bottom = false;  // acknowledged messages on the status line
  std::string help_file;
  std::vector<std::string> title;  // stored lines, "{colour}" kept
  // title_hold: after loading, message 39 at the message position until a key is pressed;
  // the loading message 123 shows at the same position while loading.
  bool title_hold = false;
  int message_column = 0, message_row = 0;  // 1-based; 0 = no position
  // [international]
  std::string currency = "$";
  bool currency_before = true;
  int punctuation = 1;
  int date = 1;
  int time = 1;
  // [worksheet]
  int default_width = 9;
  std::uint16_t default_w0 = 0, default_w1 = 0x0100, default_w2 = 0x0100;  // "general"
  char label_prefix = '\'';
  bool manual_recalc = false;
  bool iteration_allowed = false;   // iteration_allowed
  int iterations = 1;               // iterations, 1..50
  int mark_col = 0, mark_row = 0;   // full_evaluation_from: row 0 = none
  std::map<int, int> widths;  // column → width
  std::vector<int> hidden_columns;  // columns hidden on the screen (macros can live there)
  int pointer_col = 1, pointer_row = 1;
  // [cells], [names], menus, [messages]
  std::map<std::pair<int, int>, CellDef> cells;  // (column, row)
  std::vector<NameDef> names;                    // sorted by name bytes
  std::vector<MenuItemDef> main_menu;
  std::vector<NamedMenuDef> named_menus;         // FER, VQ, RO, RSL first, then the others
  std::vector<GraphDef> graphs;                  // named ones sorted by name
  bool has_current_graph = false;
  std::array<std::uint8_t, 466> current_graph{}; // the state block's current graph
  std::map<int, MessageDef> messages;            // the catalogue with the source's changes
  // Dialogs: the cells behind the variables Cell1.. (column, row), in that order.
  std::vector<std::pair<int, int>> dialog_cells;
  int dialogs = 1;                  // dialogs = "off" 0, "on" 1, "show" 2
  // [help]: the topics as written, then compiled (help_topics[i] is topic i + 1), and the
  // help table the run-time starts with (first column 0: none).
  bool has_help = false;
  std::string help_table_at;
  int help_table_line = 0;
  std::vector<HelpTopicDef> help_source;
  std::vector<HelpTopic> help_topics;
  int help_table[4] = {0, 0, 0, 0};
  // [settings] and [state]: fields by their layout names, applied over everything else.
  struct FieldValue {
    std::string field;
    std::vector<std::int32_t> numbers;  // one value, or the bytes / words of an array field
    std::string text;                   // text fields
    double number = 0;                  // F64 fields
  };
  std::vector<FieldValue> settings_fields, state_fields;
  // Things that build but are likely slips (two items of a menu level with one hot key, unknown keywords in macro text).
  std::vector<SourceError> warnings;
  // The seven worksheet strings: [print] gives the header (1) and the footer (2).
  std::array<std::string, 7> strings;
};

// Reads and checks a source file's text (path names it in the reports). Errors are
// collected (each with its line); the result is usable only when errors is empty.
AppSource read_source(const std::string& path, const std::string& text, std::vector<SourceError>* errors);
// A source larger than this is refused (no application source comes near it).
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;
// The same for the file at path (a file that cannot be read is an error of line 0).
AppSource read_source(const std::string& path, std::vector<SourceError>* errors);

// Display format words ("fixed 2", "currency 0 parentheses" ...): word 0 (hidden), 1 and 2.
struct FormatWords {
  std::uint16_t w0 = 0, w1 = 0, w2 = 0;
};
std::optional<FormatWords> parse_format(const std::string& text, std::string* error);

// Source text quoted in a message (UTF-8): at most 40 characters, a longer one cut with
// "..." and its length, so that a huge key does not fill the terminal.
std::string echoed(std::string_view text);

// "A1", "$B$7", "IV32000" → column and row (1-based); limits checked by the caller.
bool parse_cell_address(const std::string& text, int* col, int* row);
std::string column_letters(int col);

}  // namespace quire::build
