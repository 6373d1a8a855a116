// The screen settings commands: colour sets, rows, the mouse and the menu options.
#include "commands/screen_settings.h"

#include <algorithm>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/settings_layout.h"
#include "core/startup_hooks.h"
#include "core/startup_state.h"
#include "files/resource.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

namespace {

namespace sf = settings_field;

constexpr int kBackOneLevel = 1;
constexpr int kStay = 2;
constexpr int kBackTwoLevels = 3;
constexpr int kRowsMessage = 14;
constexpr int kMouseMessage = 390;
constexpr int kMouseOff = -1;
constexpr int kMouseMax = 500;
constexpr uint8_t kBlinkBit = 0x80;

// While edited_set is 0, an edit changes the active table and is copied to no set; choose_set
// gives it a value, and keep_edit reads it.
ScreenSettingsState g_settings;

// The entries of commands 3054-3085, in command order.
constexpr int kEntryOfCommand[32] = {0, 1, 2,  3,  14, 15, 16, 12, 10, 23, 4,  13, 6,  22, 5,  18,
                                     7, 8, 17, 9,  11, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31};

// An index below 0 or above 2 is clamped to the nearest set, so the result is never null.
const LayoutField* set_field(int index) {
  static const LayoutField* fields[3] = {&sf::ColourSet1, &sf::ColourSet2, &sf::ColourSetMono};
  return fields[std::clamp(index, 0, 2)];
}

// Copies at most the smaller of the field's size and 34 bytes, so a short field can't make the
// loop write into the field after it. Only the block in memory changes.
void write_set_to_settings(int index) {
  const ColourTable& t = default_colour_tables()[static_cast<size_t>(index)];
  std::span<uint8_t> block(loaded_settings_block());
  const LayoutField& f = *set_field(index);
  for (int i = 0; i < f.size && i < kColourEntries; ++i) le_put_u8(block, f.offset + static_cast<size_t>(i), t[static_cast<size_t>(i)]);
}

// 3040-3042: the set becomes the active table and the one edits go to.
int choose_set(int number) {
  // The monochrome set goes only with a monochrome adapter and the other two only with the rest:
  // 3042 on a colour adapter gives true != false, so it beeps and nothing changes.
  const bool mono = video_caps().monochrome;
  if ((number == cmd::colours_mono_set) != mono) {
    beep();
    return kStay;
  }
  const int index = number - cmd::colours_first_set;
  select_colour_set(static_cast<ColourSet>(index));
  // On a monochrome adapter the stored choice between the first two sets is left as it was.
  if (!mono) {
    application_settings().colour = index == 0;
    field_set(loaded_settings_block(), sf::ColourChoice, index == 0 ? 1 : 0);
  }
  g_settings.edited_set = number;
  redraw_after_screen_change();
  return kStay;
}

// last_row counts from 0, so the 25-line command passes 24. Refused rows leave the mode and the
// settings untouched.
int rows_command(int last_row) {
  if (!rows_allowed(last_row, video_caps())) {
    show_message_and_wait(kRowsMessage);  // the message beeps
    return kStay;
  }
  set_text_mode_and_rows(last_row);
  // The settings take the row count the screen reports after the mode is set, not the one asked
  // for. The layout is then recomputed before anything is drawn with it.
  const int shown = screen_geometry().last_row;
  application_settings().last_row = shown;
  field_set(loaded_settings_block(), sf::ScreenRows, shown);
  recompute_layout();
  redraw_after_screen_change();
  return kBackOneLevel;
}

int mouse_command() {
  // The prompt works on a copy, so cancelling it leaves the delay in use unchanged. The answer,
  // from -1 to 500, then goes to the mouse, the application settings and the block, which must
  // agree.
  int delay = mouse_repeat_delay();
  if (!prompt_number(kMouseMessage, kMouseOff, kMouseMax, &delay)) return kStay;
  mouse_repeat_delay() = delay;
  application_settings().mouse_delay = delay;
  field_set(loaded_settings_block(), sf::Mouse, delay);
  if (delay == kMouseOff) {
    mouse_shutdown();
  } else {
    const MouseState& m = mouse_state();
    // The position is copied out before mouse_setup runs, so that the pointer can be put back
    // where it was if a mouse is found.
    const int column = m.column, row = m.row;
    mouse_setup();
    if (mouse_state().present) set_mouse_position(column, row);
  }
  recompute_layout();  // the right margin leaves room for the arrow column only with a mouse
  redraw_after_screen_change();
  return kStay;
}

// The active table, edited, goes back into the edited set and the derived sets.
void keep_edit() {
  // The range check also covers 0, no set chosen. Otherwise the whole active table replaces the
  // set, in default_colour_tables() first because write_set_to_settings reads it from there.
  if (g_settings.edited_set >= cmd::colours_first_set && g_settings.edited_set <= cmd::colours_mono_set) {
    const int index = g_settings.edited_set - cmd::colours_first_set;
    default_colour_tables()[static_cast<size_t>(index)] = active_colours();
    write_set_to_settings(index);
  }
  redraw_after_screen_change();
}

int entry_command(int number) {
  const int entry = colour_command_entry(number);
  // The entry is recorded before the pickers open, so the blink command acts on it even after they
  // are cancelled.
  g_settings.edited_entry = entry;
  if (edit_colour_entry(entry)) keep_edit();
  switch (number) {
    // These entries keep the menu where it is and the others go back one level, whether or not a
    // colour was picked.
    case cmd::colour_entry_14: case cmd::colour_entry_15: case cmd::colour_entry_16: case cmd::colour_entry_10:
    case cmd::colour_entry_18: case cmd::colour_entry_17: case cmd::colour_entry_9: case cmd::colour_entry_11:
      return kStay;
    default: return kBackOneLevel;
  }
}

}  // namespace

ScreenSettingsState& screen_settings_state() { return g_settings; }
void screen_settings_reset() { g_settings = ScreenSettingsState(); }

// The command's distance from the first one indexes the table, since commands don't follow entry
// order: 3058 is 4 above 3054 and edits entry 14.
int colour_command_entry(int number) {
  if (number < cmd::colour_entry_0 || number > cmd::colour_entry_31) return -1;
  return kEntryOfCommand[number - cmd::colour_entry_0];
}

// The menu and dialog colours are refilled first, so that what is drawn next uses the new table.
// Without a worksheet on the screen only the full redraw is requested.
void redraw_after_screen_change() {
  refill_menu_dialog_colours();
  request_full_redraw();
  if (!panel_settings().worksheet_drawn) return;
  clear_screen();
  request_view_redraw();
  redraw_worksheet();
  draw_panel();
  draw_status_line();
}

void store_colour_sets_in_settings() {
  for (int i = 0; i < 3; ++i) write_set_to_settings(i);
}

// A set that is skipped keeps the values its table already has. The active table is not changed
// here; that takes select_colour_set.
void load_colour_sets_from_settings() {
  const SettingsBlock& block = loaded_settings_block();
  for (int i = 0; i < 3; ++i) {
    const std::span<const uint8_t> bytes = field_bytes(block, *set_field(i));
    if (bytes.size() < static_cast<size_t>(kColourEntries) ||
        std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
      continue;
    std::copy(bytes.begin(), bytes.begin() + kColourEntries, default_colour_tables()[static_cast<size_t>(i)].begin());
  }
}

// A number that is neither listed here nor a colour entry command returns 0.
int screen_settings_command(int number) {
  switch (number) {
    case cmd::colours_first_set: case cmd::colours_second_set: case cmd::colours_mono_set: return choose_set(number);
    case cmd::colours_load: case cmd::colours_save: return colour_file_command(number);
    case cmd::mouse_setting: return mouse_command();
    case cmd::mouse_arrows:
      mouse_arrow_column() = !mouse_arrow_column();
      redraw_after_screen_change();
      return kBackOneLevel;
    case cmd::screen_25_lines: return rows_command(24);
    case cmd::screen_43_lines: return rows_command(42);
    case cmd::screen_50_lines: return rows_command(49);
    case cmd::menu_option_216_on: case cmd::menu_option_216_off:
      field_set(loaded_settings_block(), sf::DialogsOn, number == cmd::menu_option_216_on ? 1 : 0);
      return kBackOneLevel;
    case cmd::menu_option_218_off: case cmd::menu_option_218_on:
      field_set(loaded_settings_block(), sf::DialogsShow, number == cmd::menu_option_218_on ? 1 : 0);
      return kBackOneLevel;
    case cmd::colour_blink: {
      // The exclusive or turns blinking on and off in turn: 0x1E becomes 0x9E, then 0x1E again.
      // The change is made in the active table itself, which keep_edit then copies to the edited
      // set.
      uint8_t& e = active_colours()[static_cast<size_t>(std::clamp(g_settings.edited_entry, 0, 31))];
      e = static_cast<uint8_t>(e ^ kBlinkBit);
      keep_edit();
      return kBackTwoLevels;
    }
    case cmd::colours_nothing: return kBackTwoLevels;
    default:
      if (colour_command_entry(number) >= 0) return entry_command(number);
      return 0;
  }
}

void register_screen_settings_commands() {
  register_commands(cmd::colours_first_set, cmd::colours_nothing, screen_settings_command);
  StartupHooks& hooks = startup_hooks();
  auto load = hooks.resource_load;
  // The hook set earlier is kept and runs first. If it reports failure, the colour sets are not
  // read from the block and the failure is passed on.
  hooks.resource_load = [load] {
    if (load && !load()) return false;
    load_colour_sets_from_settings();
    return true;
  };
}

}  // namespace quire
