// The print commands and their registration.
#include "output/print_commands.h"

#include "ui/file_prompt.h"
#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_update.h"
#include "output/print_destination.h"
#include "output/print_dialog.h"
#include "output/print_external.h"
#include "output/print_job.h"
#include "output/print_settings.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/dispatch.h"
#include "core/shutdown.h"
#include "core/startup_hooks.h"
#include "storage/cell_store.h"
#include "ui/menu.h"
#include "ui/menu_store.h"

namespace quire {
namespace {

// Action codes the menu engine reads.
constexpr int kDone = 0;
constexpr int kBackOneLevel = 1;
constexpr int kStay = 2;
constexpr int kNoAction = 3;

constexpr int kPrintFileMessage = 38;
constexpr int kRangeMessage = 42;
constexpr int kBorderMessage = 217;
constexpr int kSetupMessage = 58;
constexpr int kPageLengthMessage = 52;
constexpr int kDefaultPageLengthMessage = 54;
constexpr int kLeftMessage = 55, kRightMessage = 53, kTopMessage = 215, kBottomMessage = 216;
constexpr int kGapMessage = 56;
constexpr int kHeaderMessage = 213, kFooterMessage = 214;

PrintSettings& ps() { return print_settings(); }

// Prompts on a copy, so a cancelled prompt leaves the setting as it was. The result tells
// margin_command whether there is a new value to store.
bool ask_number(int message, int low, int high, int* value) {
  int v = *value;
  if (!prompt_number(message, low, high, &v)) return false;
  *value = v;
  return true;
}

bool ask_text(int message, std::string* value, std::size_t max) {
  std::string text = *value;
  if (!prompt_line(message_text(message), &text, static_cast<int>(max))) return false;
  // The limit is applied again to what the prompt returned, so the stored text cannot be longer
  // than max whatever the prompt let through.
  if (text.size() > max) text.resize(max);
  *value = text;
  return true;
}

// offer says whether the present range is proposed to the user. Callers pass false for a range
// that is not set, so that an empty one is not put forward. The range is replaced only when the
// prompt succeeds.
bool ask_range(int message, ViewRange* value, bool offer) {
  ViewRange r;
  if (!prompt_range(message, &r, offer ? value : nullptr)) return false;
  *value = r;
  return true;
}

void opened(bool ok) {
  // Only a destination that really opened needs the hook, which closes it again when the user
  // escapes from the print menu.
  if (ok) set_menu_escape_hook(print_menu_escape);
}

// 5106-5110 and 5147-5150, 5156: a margin or the page length.
int margin_command(int number) {
  PrintSettings& s = ps();
  struct Margin {
    int message, low, high;
    int *current, *default_value;
  };
  const bool is_default = number >= 5106 && number <= 5110;
  // The result indexes margins[] below, so its order must stay left, right, top, bottom, page
  // length. 5108 gives 2, the default top margin; 5148 gives 1, the current right margin. 5156,
  // the current page length, lies outside the run from 5147 and is mapped to 4 by hand.
  const int which = is_default ? number - 5106 : number == 5156 ? 4 : number - 5147;
  const Margin margins[] = {
      {kLeftMessage, 0, kMarginMax, &s.left_margin, &s.default_left_margin},
      {kRightMessage, 0, kMarginMax, &s.right_margin, &s.default_right_margin},
      {kTopMessage, 0, kVerticalMarginMax, &s.top_margin, &s.default_top_margin},
      {kBottomMessage, 0, kVerticalMarginMax, &s.bottom_margin, &s.default_bottom_margin},
      {is_default ? kDefaultPageLengthMessage : kPageLengthMessage, kPageLengthMin, kPageLengthMax, &s.page_length,
       &s.default_page_length},
  };
  const Margin& m = margins[which];
  int value = is_default ? *m.default_value : *m.current;
  if (!ask_number(m.message, m.low, m.high, &value)) return kStay;
  *m.current = value;
  // Setting a default also changes the current value, already stored above; setting a current
  // value leaves the default alone.
  if (is_default) *m.default_value = value;
  return kStay;
}

// 5162-5166: the printer strings.
int printer_string_command(int number) {
  PrintSettings& s = ps();
  struct Entry {
    int message;
    std::string* value;
  };
  // Entries stand in command order, not message order: 5164 takes the third, the page-start
  // string. The index is not checked here, so print_command must pass only 5162 to 5166.
  const Entry entries[] = {{279, &s.emphasis_on}, {280, &s.emphasis_off}, {272, &s.page_start},
                           {276, &s.after_header}, {273, &s.before_footer}};
  const Entry& e = entries[number - 5162];
  ask_text(e.message, e.value, kPrinterStringMax);
  return kStay;
}

int border_command(int number) {
  PrintSettings& s = ps();
  if (number == 5152) {
    ask_range(kBorderMessage, &s.border_rows, has_border_rows(s));
  } else if (number == 5153) {
    ask_range(kBorderMessage, &s.border_columns, has_border_columns(s));
  } else {
    // Any other number sets both borders to one range. The prompt offers the border rows if they
    // are set, otherwise the columns, and works on a copy so that cancelling changes neither.
    ViewRange r = has_border_rows(s) ? s.border_rows : s.border_columns;
    if (ask_range(kBorderMessage, &r, has_border_rows(s) || has_border_columns(s))) s.border_rows = s.border_columns = r;
  }
  return kStay;
}

int print_file_command() {
  const std::string name = file_name_prompt(kPrintFileMessage, "PRN", "");
  // An empty name means there is no file to open, so whatever is open now stays as it is.
  if (name.empty()) return kStay;
  opened(print_open(name));
  return kStay;
}

int go_command() {
  // Mode 1 is set by command 5168 and sends the job through the external path; 5167 returns to the
  // normal one.
  if (ps().mode == 1) print_external_go();
  else print_go();
  return kStay;
}

int serial_command(int number) {
  PrintSettings& s = ps();
  static constexpr int kSpeeds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};
  // The tests run upwards, so each branch needs only its upper bound. 5125 picks speed index 7,
  // 9600; 5129 gives parity 2; 5133 gives 6 data bits.
  if (number <= 5126) s.serial_speed = kSpeeds[number - 5118];
  else if (number <= 5131) s.serial_parity = number - 5127;
  else if (number <= 5135) s.serial_data_bits = number - 5132 + 5;
  else s.serial_stop_bits = number == 5136 ? 1 : 2;
  return kBackOneLevel;
}

int external_option_command(int number) {
  // A reference into the live settings, so each case takes effect at once. Portrait and landscape
  // exclude each other, so setting one clears the other. The horizontal and vertical bits can also
  // be set together (5282) or both cleared (5283). The casts are there because the bit operations
  // yield int.
  uint16_t& o = ps().external_options;
  switch (number) {
    case 5275: o = static_cast<uint16_t>((o | kExternalPortrait) & ~kExternalLandscape); break;
    case 5276: o = static_cast<uint16_t>((o | kExternalLandscape) & ~kExternalPortrait); break;
    case 5277: o = static_cast<uint16_t>(o & ~(kExternalPortrait | kExternalLandscape)); break;
    case 5278: o = static_cast<uint16_t>(o & ~kExternalNoFormFeed); break;
    case 5279: o = static_cast<uint16_t>(o | kExternalNoFormFeed); break;
    case 5280: o = static_cast<uint16_t>((o | kExternalHorizontal) & ~kExternalVertical); break;
    case 5281: o = static_cast<uint16_t>((o | kExternalVertical) & ~kExternalHorizontal); break;
    case 5282: o = static_cast<uint16_t>(o | kExternalHorizontal | kExternalVertical); break;
    case 5283: o = static_cast<uint16_t>(o & ~(kExternalHorizontal | kExternalVertical)); break;
    default: return 0;
  }
  return kBackOneLevel;
}

// Loads the settings that come with the application each time it is loaded.
void load_with_application() {
  // Header and footer are the first two strings, in the same order as the write-back registered
  // below stores them.
  const auto& strings = worksheet_strings();
  load_print_settings(loaded_settings_block(), loaded_state_block(), strings[0], strings[1]);
}

}  // namespace

// Whole runs of numbers go to their helpers first, and the switch handles the rest. The return
// value is the action code for the menu engine: switches and choices go back one level, prompts
// and printing actions mostly stay.
int print_command(int number) {
  PrintSettings& s = ps();
  if (number >= 5031 && number <= 5038) {
    s.destination = number - 5031;
    // A destination still open belongs to the earlier choice, so it is closed and later output
    // cannot go on to it.
    if (print_destination_open()) print_close();
    return kBackOneLevel;
  }
  if (number >= 5118 && number <= 5138) return serial_command(number);
  if (number >= 5275 && number <= 5283) return external_option_command(number);
  if ((number >= 5106 && number <= 5110) || (number >= 5147 && number <= 5150) || number == 5156)
    return margin_command(number);
  if (number >= 5162 && number <= 5166) return printer_string_command(number);
  switch (number) {
    // The two numbers of such a pair share a case, and the comparison gives the value: 5104 turns
    // the setting on, 5105 off. The pairs 5111, 5157 and 5160 work alike, but for the mode it is
    // the second number, 5168, that selects 1.
    case 5104: case 5105: s.line_feed = number == 5104; return kBackOneLevel;
    case 5111: case 5112: s.wait_between_pages = number == 5111; return kBackOneLevel;
    case 5113: ask_text(kSetupMessage, &s.default_setup, kPrinterStringMax); return kStay;
    case 5114:
      // The dialog shows the borders as text, so both are written out from the current ranges
      // here; an unset border is passed on as such.
      s.dialog_border_rows = print_range_text(s.border_rows, has_border_rows(s));
      s.dialog_border_columns = print_range_text(s.border_columns, has_border_columns(s));
      return kStay;
    case 5115: opened(print_open_destination(s.destination)); return kStay;
    case 5116: return print_file_command();
    case 5139: ask_range(kRangeMessage, &s.range, has_print_range(s)); return kStay;
    case 5140: print_line_command(); return kStay;
    case 5141: print_page_command(); return kStay;
    case 5142: print_align_command(); return kStay;
    case 5143: return go_command();
    case 5144: print_close(); return kDone;
    case 5145: ask_text(kHeaderMessage, &s.header, kHeaderMax); return kStay;
    case 5146: ask_text(kFooterMessage, &s.footer, kHeaderMax); return kStay;
    case 5151:
      // Affects the current margins only: the defaults and the page length keep their values.
      s.left_margin = s.top_margin = s.bottom_margin = 0;
      s.right_margin = kMarginMax;
      return kStay;
    case 5152: case 5153: case 5154: return border_command(number);
    case 5155: ask_text(kSetupMessage, &s.setup, kPrinterStringMax); return kStay;
    case 5157: case 5158: s.formatted = number == 5157; return kBackOneLevel;
    case 5159: ask_number(kGapMessage, 0, kMarginMax, &s.column_gap); return kStay;
    case 5160: case 5161: s.double_spacing = number == 5160; return kBackOneLevel;
    case 5167: case 5168: s.mode = number == 5168 ? 1 : 0; return kBackOneLevel;
    case 5169: return kNoAction;
    case 5170: clear_print_all(s); return kBackOneLevel;
    // A default-constructed range stands for no range.
    case 5171: s.range = ViewRange(); return kBackOneLevel;
    case 5172: s.border_rows = s.border_columns = ViewRange(); return kBackOneLevel;
    case 5173: clear_print_format(s); return kBackOneLevel;
    default: return 0;
  }
}

int print_menu_escape(int /*level*/, int first_item) {
  // The comparison takes the item's exact text, with its leading blank and ampersand, so rewording
  // that menu item must be matched here or escaping would no longer close the destination. The
  // hook then removes itself; the next successful opening installs it again.
  if (menu_name(first_item) == " &Print Settings") {
    print_close();
    set_menu_escape_hook(nullptr);
  }
  return kBackOneLevel;
}

bool print_dialog_open_destination() {
  const PrintSettings& s = ps();
  static constexpr const char* kDialogNames[8] = {"LPT1:", "COM1:", "LPT2:", "COM2:", "PRN1", "PRN2", "PRN3", "PRN4"};
  // A print file name takes precedence over the chosen device. The mask keeps the index within the
  // eight names: 9 would select entry 1, COM1.
  const bool ok = print_open(!s.dialog_print_file.empty() ? s.dialog_print_file
                                                          : kDialogNames[s.dialog_destination & 7]);
  opened(ok);
  return ok;
}

// Closing the dialog closes a device or print file; a port's CUPS job is handed over too.
void print_dialog_closed() { print_close(); }

void register_print_commands() {
  // The numbers handled in print_command must lie within these four ranges to be reached through
  // the registration; 5117 is left out.
  register_commands(5031, 5038, print_command);
  register_commands(5104, 5116, print_command);
  register_commands(5118, 5173, print_command);
  register_commands(5275, 5283, print_command);
  StartupHooks& hooks = startup_hooks();
  // The earlier hook is copied before it is replaced and captured by value, since this local is
  // gone when the hook runs. It runs first, and when it fails the print settings are not loaded.
  auto load = hooks.resource_load;
  hooks.resource_load = [load] {
    if (load && !load()) return false;
    load_with_application();
    return true;
  };
  // Covers leaving the program with a destination still open.
  add_exit_action(print_close_at_exit);
  register_print_dialog();
  // The write-back saves the settings with the application: the printer defaults in the
  // settings block, the current settings and ranges in the state block, header and footer
  // as the first two worksheet strings.
  resource_update_hooks().store_live_state.push_back([](SettingsBlock& settings, StateBlock& state, auto& strings) {
    // The strings are handed over by address so that header and footer are written straight into
    // the worksheet strings about to be saved.
    store_print_settings(settings, state, &strings[0], &strings[1]);
  });
}

}  // namespace quire
