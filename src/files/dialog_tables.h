// The tables that dialog records refer to by number: the dialog variables (the settings a
// control edits) and the dialog callbacks (routines a record names), each one definition in a
// .def file. The run-time binds the entries to its settings (ui/dialog_variables.h,
// ui/dialog_callbacks.h); quire-build checks and resolves the names of application sources
// against them. docs/dialogs.md lists both tables.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace quire {

enum class DialogVariableKind : std::uint8_t {
  Word,  // a 16-bit value
  Text,  // a zero-terminated string
  Cell,  // a worksheet cell of the dialog cell table: a value, or a label text
};

struct DialogVariableInfo {
  int number;
  std::string_view name;
  DialogVariableKind kind;
  int size;  // bytes: 2 for Word, the buffer with its zero byte for Text and Cell
  std::string_view meaning;
};

enum class DialogCallbackUse : std::uint8_t {
  Field,   // text and number fields: accepts (non-zero) or refuses (0) an edited value
  Custom,  // custom fields: operations 0 size, 1 draw, 2 edit
  Dialog,  // OK callback of a dialog record
};

struct DialogCallbackInfo {
  int number;
  std::string_view name;
  DialogCallbackUse use;
  std::string_view meaning;
};

namespace dialog_variable {
enum : int {
#define QUIRE_DIALOG_VARIABLE(number, name, kind, size, meaning) name = number,
#include "files/dialog_variables.def"
#undef QUIRE_DIALOG_VARIABLE
};
}  // namespace dialog_variable

namespace dialog_callback {
enum : int {
#define QUIRE_DIALOG_CALLBACK(number, name, use, meaning) name = number,
#include "files/dialog_callbacks.def"
#undef QUIRE_DIALOG_CALLBACK
};
}  // namespace dialog_callback

inline constexpr DialogVariableInfo kDialogVariables[] = {
#define QUIRE_DIALOG_VARIABLE(number, name, kind, size, meaning) \
  DialogVariableInfo{number, #name, DialogVariableKind::kind, size, meaning},
#include "files/dialog_variables.def"
#undef QUIRE_DIALOG_VARIABLE
};

inline constexpr DialogCallbackInfo kDialogCallbacks[] = {
#define QUIRE_DIALOG_CALLBACK(number, name, use, meaning) DialogCallbackInfo{number, #name, DialogCallbackUse::use, meaning},
#include "files/dialog_callbacks.def"
#undef QUIRE_DIALOG_CALLBACK
};

// Numbers ascending and unique, 1..32767; sizes right for the kind. Callback numbers start at
// 1 (0 is the menu-escape hook).
constexpr bool dialog_variables_sound() {
  int last = 0;
  for (const auto& v : kDialogVariables) {
    if (v.number <= last || v.number > 32767) return false;
    if (v.kind == DialogVariableKind::Word ? v.size != 2 : v.size < 2) return false;
    last = v.number;
  }
  return true;
}
constexpr bool dialog_callbacks_sound() {
  int last = 0;
  for (const auto& c : kDialogCallbacks) {
    if (c.number <= last || c.number > 32767) return false;
    last = c.number;
  }
  return true;
}
static_assert(dialog_variables_sound());
static_assert(dialog_callbacks_sound());

// The cells a dialog cell table can name: Cell1 .. Cell8 (the state block's DialogCells).
constexpr int kDialogCellEntries = dialog_variable::Cell8 - dialog_variable::Cell1 + 1;
static_assert(kDialogCellEntries == 8);

// Look-ups by number and by name (names compare ignoring ASCII case); nullptr when unknown.
const DialogVariableInfo* find_dialog_variable(int number);
const DialogVariableInfo* find_dialog_variable(std::string_view name);
const DialogCallbackInfo* find_dialog_callback(int number);
const DialogCallbackInfo* find_dialog_callback(std::string_view name);

// The character sets of text fields (the field's `extra`): 0 all printable characters; an
// unknown set counts as 0 (an empty text means every character 32..126).
std::string_view dialog_character_set(int set);

}  // namespace quire
