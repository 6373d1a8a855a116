// Cell entry: what happens between a key typed on a cell and the value stored in it. The
// entry template of the cell (smallest containing range of the template table) and its input
// mask, the protection test, the edit line (ui/entry_line.h) on control panel row 2 in EDIT
// mode, the classification of the accepted text (logical entries, numeric, date and time
// masks, values compiled and evaluated once as scratch expressions, labels with prefixes),
// the template's condition, the type check, and store_entry. Also the main loop's Del (erase
// the current cell), the input-look commands 5100–5103 and command 1012 (clear input cells).
//
// Template table (a worksheet range, four columns from its first column): per row a help
// topic number, the range text the template covers, its mask text and its condition; the cell
// in the first column one row above the table is the work cell that receives each entered
// value before the condition is tested.
//
// Protection settings byte (settings block offset 48), bits in pairs "always" / "restricted":
//   0x01 / 0x10  no new cells        0x02 / 0x20  template cells refused
//   0x04 / 0x40  protected cells     0x08 / 0x80  no change of a cell's type (text ↔ number)
// An input cell is one that is not a label record and has the template bit or attribute
// word 0 bit 0x2000 or 0x4000.
//
// Global state (owned here, reset with cell_entry_reset): the template table range, the
// restricted-state and help-topic hooks, and the last entry's outcome (tests, diagnostics).
#pragma once
#include <cstdint>
#include <string>

#include "storage/cell_store.h"

namespace quire {

// ---- Template table ------------------------------------------------------------------------

// Sets the template table (nullptr: none). The TEMPLATETABLE macro command calls this.
void set_entry_templates(const CellRange* table);
bool entry_templates(CellRange* table);   // false when no table is set

struct EntryTemplate {
  bool found = false;
  int table_col = 0;    // the table's first column
  int table_row1 = 0;   // the table's first row (the work cell is one row above)
  int row = 0;          // the worksheet row of the winning template
  CellRange covers;     // normalised
};
// The template whose range contains the cell with the smallest area (the first on a tie).
EntryTemplate find_entry_template(int col, int row);

// ---- Masks -----------------------------------------------------------------------------------

enum class MaskKind : uint8_t { None, Text, Numeric, Logical, Date, Time };
struct EntryMask {
  MaskKind kind = MaskKind::None;
  std::string text;     // upper-case mask characters (empty for None)
};
// The mask of a cell: the template's mask text, else one from the cell's logical, date or
// time format (by form code and the international date and time settings).
EntryMask entry_mask(int col, int row, const EntryTemplate& t);
// The mask a date or time form code (1..9) gives under the date and time settings (1..4).
std::string date_time_mask(int form_code, int date_setting, int time_setting);

// ---- Protection ------------------------------------------------------------------------------

// The restricted state: a macro runs, or the worksheet has not been drawn yet. A hook may
// replace the test (the macro engine).
using RestrictedTest = bool (*)();
void set_restricted_test(RestrictedTest test);
bool entry_restricted_state();
uint8_t protection_settings();
// 0 when the cell may be changed, else the message that refuses it (19, or 21 when only the
// protection switch refuses it).
int entry_protection_check(int col, int row);
// No protection setting and the protection switch off: entry_protection_check refuses no
// cell and entry_store_refusal none (commands over many cells skip the per-cell tests).
bool protection_inactive();
// Bit 0x08, or 0x80 in the restricted state: a cell may not change between text and number.
bool type_change_locked();

// ---- Values and storing ------------------------------------------------------------------------

struct EntryValue {
  enum Kind : uint8_t { Number, Integer, Text, Na, Err } kind = Err;
  double number = 0;
  int32_t integer = 0;
  std::string text;     // Text: the string; labels carry their prefix character first
  bool label = false;   // Text: a label (its first character is its prefix)
};

// The value on top of the evaluator's stack as an entry value (empty when the stack is
// empty); the stack is popped.
EntryValue pop_entry_value();

// Stores a value into a cell as an entry does (new records protected with input-cell
// attributes, label records becoming text cells, template cells gaining the formula bit),
// then redraws and runs the automatic recalculation. 0 on success, else message 19.
int store_entry(int col, int row, const EntryValue& value);
// 0 when store_entry would take a value (text or not) for the cell, else the message that
// refuses it (19: the cell may not change between text and number).
int entry_store_refusal(int col, int row, bool is_text);
// store_entry without the redraw and the recalculation, for commands that store many cells
// and redraw and recalculate once when they end.
int store_entry_value(int col, int row, const EntryValue& value);
// Every label record of a range becomes an ordinary text cell as an entry into it would make
// it (the label's alignment in its attribute entry, the input-cell bit, protected); the rows
// of a run inside the range become one text cell each.
void labels_to_text_cells(const CellRange& range);

// Why a command that stores values from outside the editor (an import, a parse) must leave a
// cell alone: the protection test's message (19 or 21), or 420 for a formula of the chain that
// automatic recalculation would compute over the value at once; 0 when it may store.
int entry_change_refusal(int col, int row);
// The default label prefix of the worksheet (apostrophe, "^" or double quote).
char default_label_prefix();

// The text the edit key (F2) puts on the edit line for a cell.
std::string edit_text_of_cell(int col, int row, MaskKind kind);

// ---- The entry ---------------------------------------------------------------------------------

// The whole entry on the cell pointer's cell: first is the first typed character, or −44 for
// the edit key. Returns when the entry is stored or abandoned.
void begin_entry(int first);

// How the last entry ended (tests and diagnostics).
enum class EntryOutcome : uint8_t { None, Stored, Abandoned, Refused };
EntryOutcome last_entry_outcome();

// Shows the help topic of a template row whose condition refused an entry (the help system
// installs it; without a hook nothing is shown).
using HelpTopicHook = void (*)(int topic);
void set_entry_help_hook(HelpTopicHook hook);

// ---- Erasing and input looks -------------------------------------------------------------------

// Erases the cells of a range: texts and values go, the cells keep their formats and
// protection (empty state); label records are removed. A cell the protection test refuses
// shows its message and ends the erase. False when refused.
bool erase_range(int col1, int row1, int col2, int row2);
// erase_range with or without the protection test (without: for cells a command has
// tested already).
bool erase_cells(int col1, int row1, int col2, int row2, bool check);
// 0 when every cell of the range may be erased, else the message that refuses the first one
// the protection test refuses (nothing is shown).
int erase_refusal(int col1, int row1, int col2, int row2);
// Del in the main loop: erase the pointer's cell, redraw, recalculate if automatic.
void erase_current_cell();
// Sets (look 0x2000, 0x6000, 0x4000) or clears (look 0) the input-cell bits of word 0 on the
// cells of a range; label records and template cells are left alone.
void set_input_look(int col1, int row1, int col2, int row2, uint16_t look);
// Command 1012: erases every cell (runs excepted) whose word 0 has 0x2000 or 0x4000.
void clear_input_cells();

// Commands 5100 (clear the input look) and 5101–5103 (set it); the output group's table
// registers them.
int input_look_command(int number);
// Command 1012 and the main-loop actions.
void register_cell_entry();
// The cells of the dialog variables Cell1..Cell8 (ui/dialog_variables.h): numbers are stored
// as entered integers, texts as labels with the apostrophe prefix.
void register_dialog_cells();

void cell_entry_reset();

}  // namespace quire
