/*
 * Draws the control panel, the status line and the mode indicator, builds and shows messages, and
 * runs the one-line prompts. All of it works on the single g_panel; panel_texts and panel_settings
 * hand out references into it, and a change made through them shows only at the next drawing call.
 * A message is first built with start_message and the append functions, then shown by acknowledge
 * or one of its relatives, which redraw the covered row afterwards. A prompt opens an area, places
 * its text, runs the line editor and closes the area again.
 */
#include "view/panel.h"

#include <algorithm>

#include "core/errors.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/messages.h"
#include "files/resource.h"
#include "platform/clock.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/window.h"

namespace quire {
namespace {

struct PanelState {
  int mode = kModeReady;           // current mode number
  int indicator_column = 0;        // 1-based column where the mode indicator last started (0: none)
  std::string message;             // the message being built
  PanelTexts texts;
  PanelSettings settings;
  int page_number = 1;             // "#" in panel texts (printing sets it)
  unsigned redraw_requested = 0;   // the two redraw counters: differ when a full redraw is due
  unsigned redraw_done = 0;
  AcknowledgeHook acknowledge_hook = nullptr;
};
PanelState g_panel;

// Three letters a month without separators, so month m starts at offset (m - 1) * 3: March is at
// 6.
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Kept within 1 to 80 so that the column arithmetic below has at least one cell: a geometry of 0
// columns gives 1, one of 132 gives 80.
int panel_width() { return std::clamp(screen_geometry().panel_columns, 1, 80); }
// The geometry counts the status row from 0, while write_text and fill_cells take rows from 1.
int status_row_1based() { return screen_geometry().status_row + 1; }

// Cuts as well as fills: a longer text loses its end. A negative width must become 0 first, since
// the cast to size_t would turn it into a huge length.
std::string pad(std::string text, int width) {
  if (width < 0) width = 0;
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

std::string mode_name(int mode) {
  switch (mode) {
    case kModeWait: return "WAIT";
    case kModePoint: return "POINT";
    case kModeEdit: return "EDIT";
    case kModeMenu: return "MENU";
    case kModeFind: return "FIND";
    default: return "READY";
  }
}

// Either flag stops the status line and the mode indicator; draw_panel tests panel_frozen alone.
bool drawing_frozen() { return g_panel.settings.panel_frozen || g_panel.settings.worksheet_frozen; }

// The message row: row 1, or the status row with messages-at-bottom.
int message_row() { return g_panel.settings.messages_at_bottom ? status_row_1based() : 1; }

// Tests no panel freeze, so a message appears even while the panel is frozen. The padding makes it
// replace the whole row.
void show_built_message() {
  if (g_panel.settings.worksheet_frozen) clear_screen();
  write_text(message_row(), 1, pad(g_panel.message, panel_width()), colour(kColourWait));
}

// A key for a message's wait: the keys typed ahead of the message (already moved into the
// type-ahead ring) come first, so an Enter typed just after a refused key answers its
// message and the keys after it are not taken out of their order.
KeyCode message_key() {
  const KeyCode typed = take_typed_key();
  return typed != kKeyNone ? typed : wait_key();
}

void restore_after_message() {
  // Before the worksheet has been drawn there is nothing to put back, and the message stays on its
  // row.
  if (!g_panel.settings.worksheet_drawn) return;
  if (g_panel.settings.messages_at_bottom)
    draw_status_line();
  else
    draw_panel();
}

}  // namespace

int current_mode() { return g_panel.mode; }

void set_mode(int mode) {
  g_panel.mode = mode;
  draw_mode_indicator();
}

// Three cases: a text of just two quote characters shows nothing, an empty text shows the name of
// the current mode, and any other text is shown as it is.
std::string mode_indicator_text() {
  const std::string& text = g_panel.texts.indicator_text;
  if (text == "\"\"") return "";
  return text.empty() ? mode_name(g_panel.mode) : text;
}

void set_indicator_text(const std::string& text) {
  g_panel.texts.indicator_text = text;
  draw_mode_indicator();
}

void draw_mode_indicator() {
  if (drawing_frozen()) return;
  bool top = g_panel.settings.status_at_top;
  int row = top ? 1 : status_row_1based();
  int width = panel_width();
  uint8_t blank_attr = colour(top ? kColourPanel : kColourCells);
  // Erases from where the last indicator started to the right edge, so a shorter text leaves no
  // rest of a longer one. Column 0, or one beyond the width, means there is nothing to erase.
  if (g_panel.indicator_column > 0 && g_panel.indicator_column <= width)
    fill_cells(row, g_panel.indicator_column, width - g_panel.indicator_column + 1, ' ', blank_attr);
  std::string text = mode_indicator_text();
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
  // Right-aligned: at width 80 "READY" starts in column 76. An empty text gives 81, which the test
  // above skips next time.
  int column = width - static_cast<int>(text.size()) + 1;
  // The wait colour belongs to the mode's own name; a text set by set_indicator_text keeps the
  // mode colour even in WAIT.
  bool wait = g_panel.texts.indicator_text.empty() && g_panel.mode == kModeWait;
  if (!text.empty()) write_text(row, column, text, colour(wait ? kColourWait : kColourMode));
  g_panel.indicator_column = column;
}

void draw_status_line() {
  if (drawing_frozen()) return;
  int row = status_row_1based();
  int width = panel_width();
  // The whole row: what was drawn before the panel became narrower (the pull-down style's 72
  // columns) must not stay behind beyond it.
  fill_cells(row, 1, std::max(width, screen_geometry().columns), ' ', colour(kColourCells));
  // The row has just been blanked. A column kept from before would make the closing
  // draw_mode_indicator erase from there, possibly over text written below.
  if (!g_panel.settings.status_at_top) g_panel.indicator_column = 0;
  if (!g_panel.settings.bottom_line_hidden) {
    uint8_t attr = colour(kColourStatus);
    const PanelTexts& t = g_panel.texts;
    uint8_t shift = last_shift_state();
    const std::string* held = nullptr;
    // Alt goes before Ctrl and Ctrl before Shift: a state of 0x0C picks the Alt text. The mask
    // 0x03 accepts either Shift bit.
    if (shift & 0x08) held = &t.alt_status_text;
    else if (shift & 0x04) held = &t.ctrl_status_text;
    else if (shift & 0x03) held = &t.shift_status_text;
    const std::string* alone = nullptr;
    // A held key without a text of its own falls back to the ordinary status text; when that is
    // empty too, the separate indicators are shown.
    if (held && !held->empty()) alone = held;
    else if (!t.status_text.empty()) alone = &t.status_text;
    if (alone) {
      std::string text = format_panel_text(*alone, width);
      write_text(row, 1, text, attr);
      if (!g_panel.settings.status_at_top) {
        // Points the indicator's erasing at the first cell after the text: "ABC" ends at index 2,
        // which gives column 4. The rest of the row then gets the cell colour instead of the
        // status colour, and an all-blank text gives column 1, the whole row.
        size_t end = text.find_last_not_of(' ');
        g_panel.indicator_column = end == std::string::npos ? 1 : static_cast<int>(end) + 2;
      }
    } else {
      const PanelIndicators& i = panel_indicators();
      auto put = [&](int column, const char* text) { write_text(row, column, text, attr); };
      if (i.overwrite) put(3, "OVR");
      if (i.end) put(7, "END ");
      // Three-way values: -1 and 1 each have their own word in the same column, and any other
      // value shows nothing. The same goes for combine.
      if (i.save_contents == -1) put(11, "ALL");
      if (i.save_contents == 1) put(11, "BOTH");
      if (i.combine == -1) put(16, "SUB");
      if (i.combine == 1) put(16, "ADD");
      if (i.scroll_lock) put(20, "SCR");
      if (i.num_lock) put(24, "NUM");
      if (i.caps_lock) put(28, "CAP");
      if (i.macro_running) put(32, "CMD");
      if (i.calc) put(36, "CALC");
      if (i.read_only) put(41, "RO");
    }
  }
  if (!g_panel.settings.status_at_top) draw_mode_indicator();
}

// Row 1 shows the title when there is one (not in full-screen mode with the mode MENU).
static bool title_on_top_line() {
  return !g_panel.texts.title.empty() && !(g_panel.settings.full_screen && g_panel.mode == kModeMenu);
}

bool menu_bar_on_top_line() {
  if (g_panel.texts.menu_bar.empty()) return false;
  if (!title_on_top_line()) return true;
  // A title gives way to the bar only while run_main_menu has the main menu open in the pull-down
  // style.
  return g_panel.settings.main_menu_open && application_settings().pulldown_menus;
}

// The row that shows the cell line: 1 when row 1 has neither a title nor the menu bar. When
// the menu bar takes row 1 (pull-down menus) the cell line moves to the first of rows 2 and 3
// that has no text of the application, outside EDIT and MENU (which use those rows) and
// full-screen mode. 0: not shown (a title, or no free row).
static int cell_line_row() {
  if (!menu_bar_on_top_line()) return title_on_top_line() ? 0 : 1;
  if (g_panel.settings.full_screen || g_panel.mode == kModeEdit || g_panel.mode == kModeMenu) return 0;
  // For example, with the bar on row 1 in READY mode, an application text in line2 and none in
  // line3, the cell line goes to row 3.
  if (g_panel.texts.line2.empty()) return 2;
  if (g_panel.texts.line3.empty()) return 3;
  return 0;
}

void draw_panel() {
  if (g_panel.settings.panel_frozen) return;
  int width = panel_width();
  uint8_t attr = colour(kColourPanel);
  const PanelTexts& t = g_panel.texts;
  const bool full_screen = g_panel.settings.full_screen;
  const int cell_row = cell_line_row();
  // The menu bar is names, not a panel text: written as it is, without the formatter.
  std::string row1 = menu_bar_on_top_line() ? pad(t.menu_bar, width)
                     : title_on_top_line()  ? format_panel_text(t.title, width)
                                            : pad(t.cell_line, width);
  write_text(1, 1, row1, attr);
  // In full-screen mode and in EDIT, rows 2 and 3 are left untouched, so whatever is on them
  // stays.
  if (!full_screen && g_panel.mode != kModeEdit) {
    write_text(2, 1, g_panel.mode == kModeMenu ? pad("", width)
                     : cell_row == 2           ? pad(t.cell_line, width)
                                               : format_panel_text(t.line2, width), attr);
    write_text(3, 1, cell_row == 3 ? pad(t.cell_line, width) : format_panel_text(t.line3, width), attr);
  }
  if (g_panel.settings.status_at_top) {
    // Row 1 was rewritten over its full width, indicator included. The column is forgotten so that
    // nothing of the new text is erased, and the indicator then goes on top of it.
    g_panel.indicator_column = 0;
    draw_mode_indicator();
  }
  draw_mouse_arrow_column();
}

void set_calc_indicator(bool on) {
  panel_indicators().calc = on;
  draw_status_line();
}

// Lays out a text in up to three parts, left, centred and right, separated by "|", after dropping
// a pair of enclosing quotes and expanding "#" and "@". At width 40, "A|BB|CCC" gets a gap of 20 -
// 1 - 1 = 18 and then one of 40 - 21 - 3 = 16, so CCC ends in column 40.
std::string format_panel_text(const std::string& input, int width) {
  std::string text = input;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string expanded;
  for (char c : text) {
    if (c == '#') {
      expanded += std::to_string(g_panel.page_number);
    } else if (c == '@') {
      CivilTime now = clock_now();
      // Years of the 1900s lose their century, others are written in full: 1995 gives 95, 2004
      // stays 2004.
      int year = now.year >= 1900 && now.year <= 1999 ? now.year - 1900 : now.year;
      int month = std::clamp(now.month, 1, 12);
      expanded += std::to_string(now.day) + "-" + std::string(kMonths + (month - 1) * 3, 3) + "-" +
                  std::to_string(year) + " ";
    } else {
      expanded.push_back(c);
    }
  }
  std::string parts[3];
  int part = 0;
  for (char c : expanded) {
    // Only the first two bars separate; a third is an ordinary character of the right part.
    if (c == '|' && part < 2) { ++part; continue; }
    parts[part].push_back(c);
  }
  std::string out = parts[0];
  if (part >= 1) {
    int gap = width / 2 - static_cast<int>(parts[0].size()) - static_cast<int>(parts[1].size()) / 2;
    // Without room for a gap the parts follow each other directly, and the final pad cuts what
    // exceeds the width.
    if (gap > 0) out.append(static_cast<size_t>(gap), ' ');
    out += parts[1];
  }
  if (part == 2) {
    int gap = width - static_cast<int>(out.size()) - static_cast<int>(parts[2].size());
    if (gap > 0) out.append(static_cast<size_t>(gap), ' ');
    out += parts[2];
  }
  return pad(out, width);
}

int& panel_page_number() { return g_panel.page_number; }

void start_message(int number) { g_panel.message = message_text(number); }
void append_message_text(int number) { g_panel.message += message_text(number); }
void append_text(const std::string& text) { g_panel.message += text; }
// Error codes are offsets into the numbered messages: code 1 starts message 350.
void error_text(int code) { start_message(349 + code); }
const std::string& message_being_built() { return g_panel.message; }

void acknowledge() {
  // A hook that returns true has dealt with the message itself: nothing is drawn, no key is read
  // and nothing is restored.
  if (g_panel.acknowledge_hook && g_panel.acknowledge_hook()) return;
  show_built_message();
  beep();
  for (;;) {
    KeyCode key = message_key();
    // 0: no input can come any more (no host session); waiting on would never end.
    if (key == kKeyNone || key == kKeyEnter || key == kKeyEsc || key == kKeyBreak || key == kKeyExtended) break;
    // A key that does not end the wait is dropped, but a break flag found set after it ends the
    // wait all the same.
    if (break_flag() == -1) break;
  }
  restore_after_message();
}

void show_message_and_wait(int number) {
  start_message(number);
  acknowledge();
}

// Unlike acknowledge it does not beep, and the first key of whatever kind ends the wait; that key
// is consumed.
void show_message_any_key() {
  if (g_panel.acknowledge_hook && g_panel.acknowledge_hook()) return;
  show_built_message();
  message_key();
  restore_after_message();
}

void show_message_line() { show_built_message(); }
void restore_message_line() { restore_after_message(); }

void set_acknowledge_hook(AcknowledgeHook hook) { g_panel.acknowledge_hook = hook; }

void request_full_redraw() { ++g_panel.redraw_requested; }
bool full_redraw_pending() { return g_panel.redraw_requested != g_panel.redraw_done; }
// Copies the counter instead of adding one, so several requests made before a redraw are settled
// by that single redraw.
void full_redraw_done() { g_panel.redraw_done = g_panel.redraw_requested; }

PanelTexts& panel_texts() { return g_panel.texts; }
PanelSettings& panel_settings() { return g_panel.settings; }

// Runs a line editor on an offered text: the first key, when it is a printable character,
// replaces the offered text instead of adding to it.
LineEditResult run_offered(LineEditor* editor) {
  KeyCode (*source)() = editor->options.key_source != nullptr ? editor->options.key_source : next_key;
  // Callers come back here after a refused key. Once the text has been changed it is no longer an
  // offer, and the next character must not wipe it.
  bool first = !editor->changed;
  const LineCursorKeeper keeper;
  for (;;) {
    line_editor_draw(editor);
    KeyCode key = source();
    // The text is emptied before the key reaches the editor: with "12" offered, typing 5 gives
    // "5". Any other first key, such as a cursor key, keeps the offer for editing.
    if (first && key >= 32 && key <= 255) line_editor_start(editor, "");
    first = false;
    LineEditResult r = line_editor_key(editor, key);
    if (r.end != LineEnd::Editing) {
      line_editor_draw(editor);
      return r;
    }
  }
}

// Where a prompt and its edit line are shown: panel row 2, or in the pull-down menu style
// the edit box, a framed window whose top-left corner is the settings' edit-box column and
// row (1-based), three rows high and as wide as the prompt text plus 2.
PromptArea open_prompt_area(int text_cells) {
  PromptArea a;
  a.width = panel_width();
  a.attr = colour(kColourPanel);
  a.hidden = g_panel.settings.panel_frozen;
  if (a.hidden || !application_settings().pulldown_menus || !resource_is_open()) return a;
  const SettingsBlock& block = loaded_settings_block();
  const int rows = screen_geometry().last_row + 1;
  int column = field_get(block, settings_field::EditBoxLeft);
  int row = field_get(block, settings_field::EditBoxTop);
  // Settings out of range fall back to column 1 and row 2. On a screen of 25 rows the lowest row
  // accepted is 22.
  if (column < 1 || column > 60) column = 1;
  if (row < 1 || row + 3 > rows) row = 2;
  // With the column at most 60, column + 3 stays below 80, and right is at least column + 3. Both
  // clamps thus have their limits in order, as std::clamp requires. Column 60 on a panel of 72
  // columns leaves a box of at most 13 cells.
  const int right = std::clamp(panel_width(), column + 3, 80);
  const int width = std::clamp(text_cells + 2, 4, right - column + 1);
  a.slot = window_open(column - 1, row - 1, width, colour(kColourEntryLine), colour(22), colour(kColourEntryLine), 3);
  if (a.slot == 0) return a;  // no window slot left: the panel row serves
  // The box's corner is at row - 1 and column - 1 counted from 0, so the first cell inside the
  // frame is at row and column counted from 0, which is how the area is addressed. The frame's
  // sides take two cells of the width.
  a.row = row;
  a.column = column;
  a.width = width - 2;
  a.attr = colour(kColourEntryLine);
  return a;
}

// Has to be called on each way out of a prompt, or the box keeps its window slot. Without a box
// the panel row is blanked instead.
void close_prompt_area(const PromptArea& a) {
  if (a.hidden) return;
  if (a.slot != 0) window_close(a.slot);
  else write_text(a.row + 1, 1, pad("", panel_width()), a.attr);
}

// Cuts the prompt so that room cells stay free for the edit line. The returned text is what was
// kept; its length decides where the editor starts, and it is the same when the area is hidden.
std::string place_prompt(const PromptArea& a, const std::string& prompt, int room) {
  std::string shown = prompt.substr(0, static_cast<size_t>(std::max(0, a.width - room)));
  std::string line = shown;
  line.resize(static_cast<size_t>(a.width), ' ');
  if (!a.hidden) write_text(a.row + 1, a.column + 1, line, a.attr);
  return shown;
}

// The caller's text is the offer and is overwritten only on acceptance; after a cancel or Break it
// is unchanged and the result is false.
bool prompt_line(const std::string& prompt, std::string* text, int max_length, KeyCode (*source)()) {
  const int length = std::clamp(max_length, 1, kLineEditorMaxLength);
  // Asks for the prompt, one space and at most 30 edit cells: a prompt of 20 with a limit of 50
  // gives 51 cells, although 50 characters may still be typed.
  const PromptArea area = open_prompt_area(static_cast<int>(prompt.size()) + 1 + std::min(length, 30));
  std::string shown = place_prompt(area, prompt, 3);
  LineEditor editor;
  editor.options.max_length = length;
  editor.options.esc = LineEsc::ClearThenCancel;
  editor.options.key_source = source;
  editor.view.row = area.row;
  editor.view.column = area.column + static_cast<int>(shown.size()) + 1;
  editor.view.width = area.column + area.width - editor.view.column;
  editor.view.attr = area.attr;
  line_editor_start(&editor, *text);
  for (;;) {
    LineEditResult r = run_offered(&editor);
    if (r.end == LineEnd::Accepted) {
      *text = editor.text;
      break;
    }
    if (r.end == LineEnd::Cancelled || r.key == kKeyBreak) {
      close_prompt_area(area);
      return false;
    }
    // Any other ending is refused with a beep, and editing goes on with the text as it stands.
    beep();
  }
  close_prompt_area(area);
  return true;
}

// The limits may come in either order. The caller's value changes only on acceptance, but on_step
// is called at once for each step and not again on a cancel, so a caller that applies the steps
// has to undo them itself.
bool prompt_number(int message, int low, int high, int* value, KeyCode (*source)(), void (*on_step)(int)) {
  if (low > high) std::swap(low, high);
  std::string text = message_text(message) + " (" + std::to_string(low) + "-" + std::to_string(high) + ")";
  const PromptArea area = open_prompt_area(static_cast<int>(text.size()) + 1 + 11);
  std::string shown = place_prompt(area, text, 8);
  int current = std::clamp(*value, low, high);
  LineEditor editor;
  editor.options.max_length = 11;
  editor.options.esc = LineEsc::Cancel;
  editor.options.exit_keys = {kKeyLeft, kKeyRight};
  editor.options.key_source = source;
  editor.view.row = area.row;
  editor.view.column = area.column + static_cast<int>(shown.size()) + 1;
  editor.view.width = area.column + area.width - editor.view.column;
  editor.view.attr = area.attr;
  line_editor_start(&editor, std::to_string(current));
  bool accepted = false;
  for (;;) {
    LineEditResult r = run_offered(&editor);
    if (r.end == LineEnd::Cancelled || r.key == kKeyBreak) break;
    if (r.end == LineEnd::Key && (r.key == kKeyLeft || r.key == kKeyRight)) {
      // Steps count from the last offered number, not from digits typed since: with 5 offered and
      // 8 typed, Right gives 6. At a limit the number stays, yet on_step is still called.
      current = std::clamp(current + (r.key == kKeyLeft ? -1 : 1), low, high);
      if (on_step) on_step(current);
      line_editor_start(&editor, std::to_string(current));
      continue;
    }
    if (r.end != LineEnd::Accepted) {
      beep();
      continue;
    }
    const std::string& t = editor.text;
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // At least one and at most 10 digits after an optional sign, so a lone "-" is refused and
    // std::stoll below can neither fail nor overflow.
    bool digits = i < t.size() && t.size() - i <= 10;
    for (size_t k = i; digits && k < t.size(); ++k) digits = t[k] >= '0' && t[k] <= '9';
    if (!digits) {
      beep();
      continue;
    }
    long long typed = std::stoll(t);
    // Compared as long long before the narrowing to int, since 10 digits can exceed an int.
    if (typed < low || typed > high) {
      beep();
      // The nearer limit becomes the new offer and still needs accepting: 99 in a range of 1 to 50
      // offers 50.
      current = typed < low ? low : high;
      line_editor_start(&editor, std::to_string(current));
      continue;
    }
    *value = static_cast<int>(typed);
    accepted = true;
    break;
  }
  close_prompt_area(area);
  return accepted;
}

void set_cell_line(const std::string& text) {
  // Stored even when nothing is drawn below, so the next draw_panel shows the current text.
  g_panel.texts.cell_line = text.substr(0, std::min<size_t>(text.size(), 80));
  const int row = cell_line_row();
  if (g_panel.settings.panel_frozen || row == 0) return;
  // Rows 2 and 3 may lie under a window (a pull-down box, the edit box): not written over.
  if (row > 1)
    for (const WindowSlot& w : window_table().slots)
      if (w.state == kWindowShown && w.top <= row - 1 && row - 1 < w.top + w.height + 1) return;
  write_text(row, 1, pad(g_panel.texts.cell_line, panel_width()), colour(kColourPanel));
  // As in draw_panel, writing row 1 has covered the indicator, which must be drawn again.
  if (row == 1 && g_panel.settings.status_at_top) {
    g_panel.indicator_column = 0;
    draw_mode_indicator();
  }
}

void register_panel() {
  ReportPresenter presenter;
  // Only builds the text and hands it back; nothing appears until show is called.
  presenter.compose = [](int number, const std::string& text) {
    start_message(number);
    append_text(text);
    return message_being_built();
  };
  // Builds the message anew from the text it is given, so a message under construction at that
  // moment is replaced.
  presenter.show = [](const std::string& text, ReportWait wait) {
    start_message(0);
    append_text(text);
    if (wait == ReportWait::AnyKey)
      show_message_any_key();
    else
      acknowledge();
  };
  set_report_presenter(presenter);
  key_source_hooks().redraw_status = draw_status_line;
}

// Also drops the acknowledge hook, the texts and the freeze flags, and draws nothing. The
// presenter and the redraw hook set by register_panel are not part of g_panel.
void panel_reset() {
  g_panel = PanelState();
  indicators_reset();
}

}  // namespace quire
