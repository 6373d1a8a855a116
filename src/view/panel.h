// The control panel: the three top lines, the status line with the mode indicator, and the
// numbered messages that the user acknowledges.
//
// Global state (owned here, reset with panel_reset):
//   the current mode and the indicator text, the panel texts (title, lines 2 and 3, status
//   text), the message being built, the column where the mode indicator last started, and
//   the settings status-at-top and messages-at-bottom. panel_reset also clears the status
//   indicators, which live in core (core/indicators.h) because the key source, recalculation
//   and the data file below the panel switch them.
#pragma once
#include <cstdint>
#include <string>

#include "core/indicators.h"
#include "core/keys.h"

namespace quire {

// Mode numbers.
enum PanelMode : int {
  kModeReady = 0,
  kModeWait = 1,
  kModePoint = 2,
  kModeEdit = 4,
  kModeMenu = 5,
  kModeFind = 8,
};

int current_mode();
void set_mode(int mode);                 // stores the mode and redraws the indicator
std::string mode_indicator_text();       // as shown ("" for the two-double-quote text)
void set_indicator_text(const std::string& text);

void draw_status_line();
void draw_mode_indicator();
void draw_panel();                       // rows 1 to 3 (row 1 only in full-screen mode), arrow column
void set_calc_indicator(bool on);        // the CALC state, and the status line redrawn

// Messages: start_message (n) begins a new text with message n, append_message_text (n)
// appends it, append_text appends plain text; error_text (code) starts message 349 + code.
void start_message(int number);
void append_message_text(int number);
void append_text(const std::string& text);
void error_text(int code);
const std::string& message_being_built();
// Shows the text being built on row 1 (the status row with messages-at-bottom) in colour
// entry 11, padded to the panel width, beeps, and waits for Enter, Esc or a break.
void acknowledge();
void show_message_and_wait(int number);
// Shows the text being built on the message line as acknowledge does, without waiting and
// without offering it to the macro error branch (FATAL and NONFATAL read their own keys);
// restore_message_line puts the panel back afterwards.
void show_message_line();
void restore_message_line();
// Shows the text being built the same way and waits for any key (start-up reports).
void show_message_any_key();

// Texts the application and macros set; cleared when an application is loaded.
struct PanelTexts {
  std::string title, line2, line3, cell_line;
  std::string status_text, alt_status_text, ctrl_status_text, shift_status_text;
  std::string indicator_text;
  // The menu bar text (the main menu's names, rebuilt by the menu system): shown on row 1
  // when the title is empty, and in the pull-down style also while the main menu is open.
  std::string menu_bar;
};
PanelTexts& panel_texts();
// Whether row 1 shows the menu bar text now (in place of the title or the cell line).
bool menu_bar_on_top_line();

// The text formatter for panel lines, borders, titles and print headers: surrounding double
// quotes removed, "#" the page number, "@" today's date, "|" left, centre and right parts;
// cut or padded to width.
std::string format_panel_text(const std::string& text, int width);
int& panel_page_number();

// A macro error branch may take a message that waits (acknowledge, show_message_any_key)
// instead of showing it (true: taken).
using AcknowledgeHook = bool (*)();
void set_acknowledge_hook(AcknowledgeHook hook);

// Asks for the whole screen to be redrawn before the next key (the two redraw counters).
void request_full_redraw();
bool full_redraw_pending();
void full_redraw_done();

struct PanelSettings {
  bool protection = false;      // the global protection switch (commands 1004 and 1005)
  bool worksheet_drawn = false; // the worksheet and panel have been drawn once
  bool status_at_top = false;
  bool messages_at_bottom = false;
  bool panel_frozen = false;
  bool worksheet_frozen = false;
  bool bottom_line_hidden = false;
  bool full_screen = false;     // full-screen mode (the worksheet view keeps the same switch)
  bool main_menu_open = false;  // the main loop's menu is running
};
PanelSettings& panel_settings();

// One-line prompts on panel row 2 (the pull-down style's edit box is the menu engine's):
// the prompt text, then the answer edited with the line editor. prompt_line offers *text and
// gives back the accepted answer (false: Esc or a break). Keys come from next_key unless a
// source is given.
bool prompt_line(const std::string& prompt, std::string* text, int max_length,
                 KeyCode (*source)() = nullptr);
// A whole number between low and high: the message, " (low-high)", the current value offered;
// Left and Right step it by one within the bounds; a typed number outside the range beeps and
// is replaced by the nearer bound; text that is not a number beeps and is asked again.
// on_step, when given, is called with each value Left and Right step to (a live preview).
bool prompt_number(int message, int low, int high, int* value, KeyCode (*source)() = nullptr,
                   void (*on_step)(int value) = nullptr);

// Where prompts are shown: panel row 2, or in the pull-down menu style the edit box, a
// framed window (colour entry 6, shadow entry 22) at the settings' edit-box column and row,
// three rows high and as wide as text_cells plus 2. close_prompt_area removes the box (or
// blanks panel row 2); place_prompt writes a prompt, leaving at least `room` cells. While
// the panel is frozen the area is hidden: nothing of it is drawn.
struct PromptArea {
  int slot = 0;     // the edit box's window, 0 on panel row 2
  int row = 1;      // 0-based screen row of the text
  int column = 0;   // 0-based first column of the text
  int width = 80;   // cells for the text
  uint8_t attr = 0;
  bool hidden = false;  // the panel is frozen (PANELOFF): nothing is drawn, no box opened
};
PromptArea open_prompt_area(int text_cells);
void close_prompt_area(const PromptArea& area);
std::string place_prompt(const PromptArea& area, const std::string& prompt, int room);

// The cell line of row 1 (see update_cell_line); the worksheet view supplies the text.
void set_cell_line(const std::string& text);

// Installs the panel in core: as the presenter of the reports of core/errors.h (the message
// and the text are shown on the message line and wait as acknowledge or show_message_any_key
// do), and as the status line the key source redraws when it switches an indicator.
void register_panel();

void panel_reset();

}  // namespace quire
