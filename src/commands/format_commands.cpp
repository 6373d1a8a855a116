// The settings commands that change how values look and whether the program beeps.
#include "commands/format_commands.h"

#include "core/commands.h"
#include "files/messages.h"
#include "format/format_state.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/dispatch.h"

namespace quire {
namespace {

// Action codes the menu engine reads.
constexpr int kBackOneLevel = 1;
constexpr int kStay = 2;
constexpr int kBeepCommandResult = 3;

// A display setting changes how values look: the worksheet and the cell line are drawn
// again in the new forms at once (the windows in full: nothing else has moved), and the
// status line.
void show_new_forms() {
  if (panel_settings().worksheet_drawn) {
    request_view_redraw();
    redraw_worksheet();
    update_cell_line();
  }
  draw_status_line();
}

int currency_symbol_command() {
  FormatSettings& s = format_settings();
  std::string text = s.currency;
  if (prompt_line(message_text(240), &text, static_cast<int>(settings_offset::currency_size)) &&
      !text.empty()) {
    // Zero bytes would end the stored symbol early; a symbol is 1 to 16 characters.
    std::string symbol;
    for (char c : text)
      if (c != '\0') symbol.push_back(c);
    if (!symbol.empty()) s.currency = symbol.substr(0, settings_offset::currency_size);
  }
  show_new_forms();
  return kStay;
}

constexpr int kZeroTextMessage = 146;
constexpr int kCommandError = 2;

// 1007 normal zeros, 1008 zeros blank, 1009 zeros shown as a text asked for with message 146.
// Esc at the prompt is an error and changes nothing.
int zero_display_command(int number) {
  FormatSettings& s = format_settings();
  std::string text;
  if (number == 1009) {
    text = s.zero_text;
    if (!prompt_line(message_text(kZeroTextMessage), &text, static_cast<int>(zero_text_max))) {
      redraw_worksheet();
      return kCommandError;
    }
  }
  s.zero_display = number - 1007;
  set_zero_text(s, text);
  show_new_forms();
  return 0;
}

}  // namespace

int format_settings_command(int number) {
  if (number >= 1007 && number <= 1009) return zero_display_command(number);
  FormatSettings& s = format_settings();
  if (number == 5039 || number == 5040) {
    s.beep_off = number == 5040;
    set_beep_enabled(!s.beep_off);
    if (number == 5039) draw_status_line();
    return kBeepCommandResult;
  }
  if (number >= 5042 && number <= 5049) {
    apply_punctuation(s, number - 5041);
    show_new_forms();
    return kBackOneLevel;
  }
  if (number == 5050) return currency_symbol_command();
  if (number >= 5051 && number <= 5062) {
    if (number == 5051 || number == 5052) s.currency_before = number == 5051;
    if (number >= 5053 && number <= 5056) s.date_setting = number - 5052;
    if (number >= 5057 && number <= 5060) s.time_setting = number - 5056;
    if (number == 5061 || number == 5062) s.parentheses = number == 5061;
    show_new_forms();
    return kBackOneLevel;
  }
  return 0;
}

void register_format_commands() { register_commands(cmd::zero_normal, cmd::zero_text, format_settings_command); }

}  // namespace quire
