// The run-time side of the dialog variable table (files/dialog_tables.h): each entry is bound to
// the program setting it stands for through a get and a set function, registered by the
// subsystem that owns the setting; controls read and write their variable only through here.
// The settings reachable from this layer (recalculation, the international and display
// settings, zero display, beep, the default column width, the current directory) are bound
// by register_setting_variables; the Cell variables go through the cell access that cell
// entry installs, with their cells taken from the loaded dialog cell table (state block
// DialogCells).
//
// Global state (owned here, reset with dialog_variables_reset): the binding of every variable
// number, the cell access.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/application_state.h"
#include "core/settings_layout.h"
#include "files/dialog_tables.h"

namespace quire {

struct DialogVariableBinding {
  std::int16_t (*get_word)() = nullptr;
  void (*set_word)(std::int16_t value) = nullptr;
  std::string (*get_text)() = nullptr;
  void (*set_text)(std::string_view text) = nullptr;
};

// Binds a Word or Text variable of the table; false for a number the table does not hold, a
// Cell variable, or a binding that lacks the functions of the variable's kind.
bool register_dialog_variable(int number, const DialogVariableBinding& binding);
bool dialog_variable_bound(int number);

// Reading and writing a cell of the dialog cell table (1-based column and row).
struct DialogCellAccess {
  std::int16_t (*get_word)(int col, int row) = nullptr;   // the number, 0 for none
  void (*set_word)(int col, int row, std::int16_t value) = nullptr;
  std::string (*get_text)(int col, int row) = nullptr;    // a label's text, "" for none
  void (*set_text)(int col, int row, std::string_view text) = nullptr;
};
void set_dialog_cell_access(const DialogCellAccess& access);
// The cell of a Cell variable from the dialog cell table; false when the entry is not set.
bool dialog_cell_of(int number, int* col, int* row);

// The value of variable `number` as a 16-bit value or as a text. A number that is not in the
// table or not bound reads as 0 or "", and writing it changes nothing. A Text variable read
// as a word is 0; a Word variable read as a text is its decimal value.
std::int16_t dialog_word(int number);
void set_dialog_word(int number, std::int16_t value);
std::string dialog_text(int number);
void set_dialog_text(int number, std::string_view text);

// The settings of this layer and the layers below.
void register_setting_variables();

// ---- Bindings of fields of the loaded worksheet state block ------------------------------
// A 16-bit field as a Word; a range (4 words, first column 0 = none) or a cell (2 words) as
// its address text ("A1..B4", "C7"; "" for none): an empty text clears it, a range name or
// addresses set it (a cell takes the range's first corner), anything else leaves it; a
// number (F64) as its shortest text, set from a text that is a number; a text as it is.
std::string state_range_text(const LayoutField& field, bool cell);
void set_state_range_text(const LayoutField& field, bool cell, std::string_view text);
std::string state_number_text(const LayoutField& field);
void set_state_number_text(const LayoutField& field, std::string_view text);

template <const LayoutField& F>
DialogVariableBinding state_word_binding() {
  return {[] { return static_cast<std::int16_t>(field_get(loaded_state_block(), F)); },
          [](std::int16_t v) { field_set(loaded_state_block(), F, v); }};
}
template <const LayoutField& F, bool Cell = false>
DialogVariableBinding state_range_binding() {
  return {nullptr, nullptr, [] { return state_range_text(F, Cell); },
          [](std::string_view t) { set_state_range_text(F, Cell, t); }};
}
template <const LayoutField& F>
DialogVariableBinding state_number_binding() {
  return {nullptr, nullptr, [] { return state_number_text(F); }, [](std::string_view t) { set_state_number_text(F, t); }};
}

void dialog_variables_reset();

}  // namespace quire
