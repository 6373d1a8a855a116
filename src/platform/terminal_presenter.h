// The terminal presenter: shows the emulated text screen through ncursesw in the top-left
// corner of the terminal, puts the terminal into the raw-ish input mode the keyboard
// decoder needs, and gives it back unchanged on every way out.
//
// Terminal modes while it runs: no echo, no canonical input, no CR/NL translation, IXON
// and IXOFF off (Ctrl-S and Ctrl-Q reach the program), ISIG on for Ctrl-C only (the quit
// and suspend characters are disabled), keypad transmit mode, xterm mouse reporting
// (1000, 1002, 1003 with SGR coordinates 1006) where the terminal has a mouse, bracketed
// paste (2004).
//
// Global state (owned here, cleared by presenter_stop): the ncurses screen, the shadow copy
// of the cells the terminal shows, the colour mode, the saved terminal settings and the
// reset sequences written by signal handlers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/terminal_input.h"
#include "platform/text_screen.h"

namespace quire {

// How attribute bytes become terminal colours.
enum class ColourMode : uint8_t {
  Mono,       // no colours: reverse, bold and underline as a monochrome adapter shows them
  Colour8,    // 8 colours: bright foreground as bold, blink bit ignored
  Colour16,   // 16 foreground colours, 8 backgrounds, blink bit ignored
  Colour16x16 // 16 foreground and background colours: blink bit gives a bright background
};

// The terminal look of one attribute byte (pure; exposed for tests).
struct CellStyle {
  int fg = 7, bg = 0;           // terminal colour numbers (ANSI order), -1 in Mono
  bool bold = false, dim = false, reverse = false, underline = false;
  bool blank = false;           // the character is invisible (foreground = background)
};
CellStyle terminal_cell_style(uint8_t attr, ColourMode mode);
// The colour pair that shows fg on bg in a mode (1 … 240; fg differs from bg).
int terminal_colour_pair(int fg, int bg, ColourMode mode);
// The ANSI colour number of a PC colour 0–15 (PC: blue 1, red 4; ANSI: red 1, blue 4).
int ansi_colour_of_pc(int pc_colour);

// The notice shown while the terminal (cols × lines) is smaller than the screen of rows
// lines: the longest of its forms that fits on one line of cols cells (pure; for tests).
std::string terminal_notice_text(int cols, int lines, int rows);

// Starts ncursesw on the controlling terminal; false with a message when there is none.
bool presenter_start(std::string* error);
// Restores the terminal (idempotent).
void presenter_stop();
bool presenter_active();
// Gives the terminal back around a child program, and takes it again.
void presenter_suspend();
void presenter_resume();

// Sends the cells that changed since the last flush, and the cursor.
void presenter_flush(const TextScreen& screen);
// Shows everything again at the next flush (after a resize or a child program).
void presenter_invalidate();
// The terminal changed size: asks the terminal for its size and adapts.
void presenter_resized();
void presenter_bell();

// A picture over the whole terminal (the graph screen): the terminal is cleared and the
// escape sequences written as they are; text flushes are held back until the picture ends,
// then the next flush shows every cell again after the clearing sequences given.
void presenter_show_picture(const std::string& escapes);
void presenter_end_picture(const std::string& clear);
bool presenter_picture_shown();
// The size of a character cell in pixels as the terminal reports it (0 when it does not).
void presenter_cell_pixels(int* width, int* height);

int presenter_lines();
int presenter_columns();
bool presenter_has_colour();       // at least 8 colours and NO_COLOR not set
bool presenter_has_mouse();
int presenter_esc_delay_ms();       // ESCDELAY, default 25
int presenter_input_fd();
// Adds the terminal's own key strings (terminfo) to a decoder.
void presenter_add_terminfo_keys(TerminalDecoder* decoder);
// BIOS shift-state bits the terminal can tell (Linux console: held keys and lock LEDs);
// -1 when it cannot.
int presenter_shift_state();

// For fatal signals: writes the reset sequences and restores the terminal settings using
// only async-signal-safe calls.
void presenter_emergency_restore();

}  // namespace quire
