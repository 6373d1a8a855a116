// Dialog variables: the bindings by number, the cell variables, and the bindings of the
// settings this layer reaches.
#include "ui/dialog_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/settings_layout.h"
#include "files/resource.h"
#include "format/format_state.h"
#include "formula/recalc.h"
#include "platform/dos_file.h"
#include "screen/keyboard.h"
#include "storage/cell_store.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Reads and writes numbered dialog variables as 16-bit words or as texts. Each access first looks
// the number up in the variable table, whose kind decides the path: a Cell variable takes its
// column and row from the loaded state block and goes through the installed cell functions, while
// the other kinds use the functions registered for the number. Until those registrations have been
// made, reads give 0 or an empty text and writes do nothing. The range and number helpers at the
// end convert between text and state block fields for bindings built on them.
struct VariablesState {
  std::map<int, DialogVariableBinding> bindings;  // by variable number
  DialogCellAccess cells;                         // installed by cell entry
};
VariablesState g_vars;

// The result points into the map, so it must not be kept across dialog_variables_reset;
// registering the same number again changes the record it points to.
const DialogVariableBinding* binding_of(int number) {
  auto it = g_vars.bindings.find(number);
  return it == g_vars.bindings.end() ? nullptr : &it->second;
}

// ---- the settings of this layer --------------------------------------------------------

FormatSettings& fs() { return format_settings(); }

// The slots of each binding run get_word, set_word, get_text, set_text, which is why text settings
// begin with two nullptr. They are plain function pointers, so the lambdas cannot capture and
// fetch the settings anew on each call.
const std::pair<int, DialogVariableBinding> kSettingBindings[] = {
    {dialog_variable::Recalculation,
     {[] { return std::int16_t(recalculation_automatic() ? 0 : 1); },
      [](std::int16_t v) { recalculation_mode_command(v != 0 ? 1003 : 1002); }}},
    {dialog_variable::IterationCount,
     {[] { return std::int16_t(iteration_count()); }, [](std::int16_t v) { set_iteration_count(v); }}},
    {dialog_variable::ZeroDisplay,
     {[] { return std::int16_t(fs().zero_display); },
      [](std::int16_t v) { fs().zero_display = std::clamp<int>(v, 0, 2); }}},
    {dialog_variable::ZeroText,
     {nullptr, nullptr, [] { return fs().zero_text; }, [](std::string_view t) { set_zero_text(fs(), t); }}},
    {dialog_variable::DefaultColumnWidth,
     {[] { return view().win[static_cast<std::size_t>(view().current)].default_width; },
      [](std::int16_t v) {
        // Affects the current window only. Out-of-range widths are pulled to the nearest limit: 0
        // is stored as 1 and 300 as 240.
        view().win[static_cast<std::size_t>(view().current)].default_width = std::clamp<std::int16_t>(v, 1, 240);
        recompute_layout();
      }}},
    {dialog_variable::CurrentDirectory,
     {nullptr, nullptr, [] { return dos_current_directory(); },
      [](std::string_view t) {
        if (!t.empty()) dos_change_directory(std::string(t));
      }}},
    {dialog_variable::CurrencySymbol,
     {nullptr, nullptr, [] { return fs().currency; },
      [](std::string_view t) {
        // At most 16 characters (a field's NotEmpty callback keeps it from being emptied).
        std::string symbol(t.substr(0, 16));
        // The cut to 16 comes first, so zero bytes count towards it: 16 characters with two zero
        // bytes among them leave 14.
        symbol.erase(std::remove(symbol.begin(), symbol.end(), '\0'), symbol.end());
        fs().currency = symbol;
      }}},
    {dialog_variable::CurrencyBefore,
     {[] { return std::int16_t(fs().currency_before ? 1 : 0); }, [](std::int16_t v) { fs().currency_before = v != 0; }}},
    {dialog_variable::Punctuation,
     {[] { return std::int16_t(punctuation_from_characters(fs())); },
      [](std::int16_t v) { apply_punctuation(fs(), v); }}},
    {dialog_variable::DateSetting,
     {[] { return std::int16_t(effective_date_setting(fs())); },
      [](std::int16_t v) {
        // Values outside 1..4 are ignored, not clamped, so 0 or 5 leaves the present setting in
        // force.
        if (v >= 1 && v <= 4) fs().date_setting = v;
      }}},
    {dialog_variable::TimeSetting,
     {[] { return std::int16_t(effective_time_setting(fs())); },
      [](std::int16_t v) {
        if (v >= 1 && v <= 4) fs().time_setting = v;
      }}},
    {dialog_variable::Parentheses,
     {[] { return std::int16_t(fs().parentheses ? 1 : 0); }, [](std::int16_t v) { fs().parentheses = v != 0; }}},
    {dialog_variable::BeepOff,
     {[] { return std::int16_t(fs().beep_off ? 1 : 0); },
      [](std::int16_t v) {
        fs().beep_off = v != 0;
        // The setting says "off" while the keyboard layer is told "enabled", hence the negation.
        // Both have to change together.
        set_beep_enabled(!fs().beep_off);
      }}},
};

}  // namespace

// Only the functions of the variable's own kind are required, but any others in the binding are
// stored too and can be used later. Registering a number again replaces its binding.
bool register_dialog_variable(int number, const DialogVariableBinding& b) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return false;
  switch (info->kind) {
    case DialogVariableKind::Word:
      if (!b.get_word || !b.set_word) return false;
      break;
    case DialogVariableKind::Text:
      if (!b.get_text || !b.set_text) return false;
      break;
    case DialogVariableKind::Cell: return false;
  }
  g_vars.bindings[number] = b;
  return true;
}

bool dialog_variable_bound(int number) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return false;
  // For a Cell variable this tells only that cell access is installed, not that its table entry
  // names a cell; dialog_cell_of answers that.
  if (info->kind == DialogVariableKind::Cell) return g_vars.cells.get_word != nullptr;
  return binding_of(number) != nullptr;
}

void set_dialog_cell_access(const DialogCellAccess& access) { g_vars.cells = access; }

// Entry i keeps its column in word 2i and its row in word 2i + 1, so the number Cell1 + 2 reads
// words 4 and 5. On false, *col and *row are left untouched.
bool dialog_cell_of(int number, int* col, int* row) {
  const int entry = number - dialog_variable::Cell1;
  if (entry < 0 || entry >= kDialogCellEntries) return false;
  const StateBlock& state = loaded_state_block();
  const int c = field_word(state, state_field::DialogCells, static_cast<std::size_t>(entry) * 2);
  const int r = field_word(state, state_field::DialogCells, static_cast<std::size_t>(entry) * 2 + 1);
  if (c < 1 || c > 256 || r < 1 || r > 32000) return false;
  *col = c;
  *row = r;
  return true;
}

std::int16_t dialog_word(int number) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return 0;
  if (info->kind == DialogVariableKind::Cell) {
    int col = 0, row = 0;
    if (!g_vars.cells.get_word || !dialog_cell_of(number, &col, &row)) return 0;
    return g_vars.cells.get_word(col, row);
  }
  const DialogVariableBinding* b = binding_of(number);
  // A binding without get_word, like the text settings above, reads as 0.
  return b && b->get_word ? b->get_word() : 0;
}

void set_dialog_word(int number, std::int16_t value) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return;
  if (info->kind == DialogVariableKind::Cell) {
    int col = 0, row = 0;
    if (g_vars.cells.set_word && dialog_cell_of(number, &col, &row)) g_vars.cells.set_word(col, row, value);
    return;
  }
  const DialogVariableBinding* b = binding_of(number);
  if (b && b->set_word) b->set_word(value);
}

std::string dialog_text(int number) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return "";
  if (info->kind == DialogVariableKind::Cell) {
    int col = 0, row = 0;
    if (!g_vars.cells.get_text || !dialog_cell_of(number, &col, &row)) return "";
    return g_vars.cells.get_text(col, row);
  }
  const DialogVariableBinding* b = binding_of(number);
  if (b == nullptr) return "";
  // A text getter is preferred; only without one is the word converted, so 25 reads as "25".
  if (b->get_text) return b->get_text();
  return b->get_word ? std::to_string(b->get_word()) : "";
}

// The cut applies to cells and settings alike: a size of 16 keeps 15 characters, and a size of 0
// or 1 leaves an empty text that is still passed on. There is no conversion in this direction, so
// a binding with only word functions ignores the write.
void set_dialog_text(int number, std::string_view text) {
  const DialogVariableInfo* info = find_dialog_variable(number);
  if (info == nullptr) return;
  // A text never holds more than its buffer (less its zero byte).
  text = text.substr(0, static_cast<std::size_t>(std::max(0, info->size - 1)));
  if (info->kind == DialogVariableKind::Cell) {
    int col = 0, row = 0;
    if (g_vars.cells.set_text && dialog_cell_of(number, &col, &row)) g_vars.cells.set_text(col, row, text);
    return;
  }
  const DialogVariableBinding* b = binding_of(number);
  if (b && b->set_text) b->set_text(text);
}

std::string state_range_text(const LayoutField& field, bool cell) {
  const StateBlock& st = loaded_state_block();
  // A cell field has two words, so words 0 and 1 serve as both corners and nothing past them is
  // read.
  const CellRange r{field_word(st, field, 0), field_word(st, field, 1), field_word(st, field, cell ? 0 : 2),
                    field_word(st, field, cell ? 1 : 3)};
  if (r.col1 < 1 || r.row1 < 1) return "";
  return cell ? format_address(r.col1, r.row1) : format_range(r);
}

void set_state_range_text(const LayoutField& field, bool cell, std::string_view text) {
  StateBlock& st = loaded_state_block();
  const std::size_t words = cell ? 2 : 4;
  CellRange r;
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    // A blank text stores zeros, which state_range_text reads back as "".
    r = CellRange{0, 0, 0, 0};
  } else if (!parse_range(text, &r, kParseSilent)) {
    return;
  }
  const int values[4] = {r.col1, r.row1, r.col2, r.row2};
  // For a cell only the first corner is written: corners (2,2) and (4,9) store 2 and 2.
  for (std::size_t i = 0; i < words; ++i) field_set_word(st, field, i, static_cast<std::int16_t>(values[i]));
}

std::string state_number_text(const LayoutField& field) {
  char buf[32];
  // Fifteen significant digits show 0.1 as "0.1". The longest results, such as
  // -1.23456789012345e-308, take 22 characters and fit the buffer.
  std::snprintf(buf, sizeof buf, "%.15g", field_number(loaded_state_block(), field));
  return buf;
}

void set_state_number_text(const LayoutField& field, std::string_view text) {
  const std::string t(text);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // No number at the start, or one that is infinite or not a number (1e999, "nan"), leaves the
  // field as it was.
  if (end == t.c_str() || !std::isfinite(v)) return;
  while (*end == ' ') ++end;
  // Only blanks may follow the number: "12 " is stored, "12x" is not.
  if (*end != '\0') return;
  field_set_number(loaded_state_block(), field, v);
}

void register_setting_variables() {
  for (const auto& [number, binding] : kSettingBindings) register_dialog_variable(number, binding);
}

// Drops the cell access along with the bindings, so both must be installed again before variables
// can be used.
void dialog_variables_reset() { g_vars = VariablesState(); }

}  // namespace quire
