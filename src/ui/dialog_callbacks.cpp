// The dialog callbacks of this layer (the table is files/dialog_callbacks.def).
#include <algorithm>
#include <string>

#include "files/dialog_tables.h"
#include "format/format_state.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/video.h"
#include "ui/dialog.h"
#include "ui/dialog_variables.h"
#include "ui/field_editor.h"
#include "view/panel.h"

namespace quire {
namespace {

constexpr int kCurrencyDigitMessage = 461;

int not_empty(const DialogCallbackCall& call) {
  const MenuRecord* r = menu_record(call.record);
  return r != nullptr && !dialog_text(r->number).empty() ? 1 : 0;
}

int iteration_range(const DialogCallbackCall& call) {
  const MenuRecord* r = menu_record(call.record);
  const int v = r ? dialog_word(r->number) : 0;
  return v >= 1 && v <= 50 ? 1 : 0;
}

// The sample number of a punctuation setting: 1,234.56 with its decimal and thousands
// characters, and the setting's digit.
std::string punctuation_sample(int setting) {
  FormatSettings s;
  if (!apply_punctuation(s, setting)) return "?";
  std::string out = "1";
  out += s.thousands;
  out += "234";
  out += s.decimal;
  out += "56 (" + std::to_string(setting) + ")";
  return out;
}

// A custom field of 14 cells: "[1,234.56 (1)]". Editing takes the setting's digit 1..8;
// anything else is refused.
int punctuation_field(const DialogCallbackCall& call) {
  const MenuRecord* r = menu_record(call.record);
  if (r == nullptr) return 1;
  constexpr int kCells = 12;
  const uint8_t attr = colour(call.highlighted ? kDialogHighlight : kDialogText);
  switch (call.operation) {
    case 0: return 2;
    case 1:
      put_text(r->x, r->y, attr, ' ', "[" + punctuation_sample(dialog_word(r->number)) + "]", kCells + 2);
      return 1;
    default: {
      FieldLayout layout;
      layout.column = r->x + 1;
      layout.row = r->y;
      layout.attr = colour(kDialogHighlight);
      layout.width = kCells;
      layout.max_length = 1;
      layout.allowed = dialog_character_set(3);
      layout.key_source = call.keys;
      std::string text = std::to_string(dialog_word(r->number));
      int cursor = 0;
      const FieldResult result = edit_field(layout, &text, &cursor);
      if (!result.accepted) return 1;
      const int digit = text.size() == 1 ? text[0] - '0' : 0;
      if (digit < 1 || digit > 8) return 0;
      set_dialog_word(r->number, static_cast<int16_t>(digit));
      return 1;
    }
  }
}

// The OK callback of a settings dialog: a currency symbol holding a digit would read as part
// of the number; the dialog stays open and says so.
int check_settings(const DialogCallbackCall&) {
  const std::string& symbol = format_settings().currency;
  if (std::any_of(symbol.begin(), symbol.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    show_message_and_wait(kCurrencyDigitMessage);
    return 0;
  }
  return 2;
}

}  // namespace

void register_setting_callbacks() {
  register_dialog_callback(dialog_callback::NotEmpty, not_empty);
  register_dialog_callback(dialog_callback::IterationRange, iteration_range);
  register_dialog_callback(dialog_callback::PunctuationSample, punctuation_field);
  register_dialog_callback(dialog_callback::CheckSettings, check_settings);
}

}  // namespace quire
