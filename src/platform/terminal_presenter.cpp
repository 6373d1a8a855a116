// The ncursesw terminal presenter.
#include "platform/terminal_presenter.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace quire {
namespace {

constexpr char kModesOn[] = "\x1b[?2004h";
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kModesOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?2004l";

struct PresenterState {
  SCREEN* screen = nullptr;
  bool active = false;            // ncurses owns the terminal
  bool suspended = false;         // given back around a child program
  ColourMode mode = ColourMode::Mono;
  bool mouse = false;             // mouse reporting is on
  int esc_delay = 25;
  termios original{};             // settings before start, restored at the end
  bool have_original = false;
  std::array<uint16_t, kMaxScreenRows * kScreenColumns> shown{};  // cells on the terminal
  int shown_rows = 0;             // rows of the shadow; 0 = nothing valid
  bool notice = false;            // the "too small" notice is showing
  int cursor_visibility = -1;     // last curs_set value
  bool console = true;            // the Linux console ioctls may work (until one fails)
  bool picture = false;           // a picture covers the terminal; text flushes wait
};
PresenterState g_p;

// Written by signal handlers: a fixed buffer with the reset sequences.
char g_reset[512];
size_t g_reset_len = 0;
volatile sig_atomic_t g_reset_armed = 0;

void write_all(const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void append_reset(const char* cap) {
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = cap; *p && g_reset_len + 1 < sizeof g_reset; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // terminfo padding
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    g_reset[g_reset_len++] = *p;
  }
}

void build_reset_sequences() {
  g_reset_len = 0;
  append_reset(kModesOff);
  append_reset(tigetstr(const_cast<char*>("sgr0")));
  append_reset(tigetstr(const_cast<char*>("cnorm")));
  append_reset(tigetstr(const_cast<char*>("rmkx")));
  append_reset(tigetstr(const_cast<char*>("rmcup")));
}

void send_modes() {
  fflush(stdout);
  write_all(kModesOn, sizeof kModesOn - 1);
  if (g_p.mouse) write_all(kMouseOn, sizeof kMouseOn - 1);
}

void send_modes_off() {
  fflush(stdout);
  write_all(kModesOff, sizeof kModesOff - 1);
}

bool terminal_has_mouse() {
  const char* kmous = tigetstr(const_cast<char*>("kmous"));
  if (kmous != nullptr && kmous != reinterpret_cast<const char*>(-1) && *kmous) return true;
  const char* term = std::getenv("TERM");
  if (!term) return false;
  const std::string_view t(term);
  for (std::string_view prefix : {"xterm", "screen", "tmux", "rxvt", "alacritty", "kitty", "foot",
                                  "wezterm", "vte", "gnome", "konsole", "st-", "contour", "ghostty"})
    if (t.substr(0, prefix.size()) == prefix) return true;
  return false;
}

ColourMode choose_mode() {
  const char* no_color = std::getenv("NO_COLOR");
  if ((no_color && *no_color) || !has_colors()) return ColourMode::Mono;
  if (start_color() == ERR) return ColourMode::Mono;
  if (COLORS >= 16 && COLOR_PAIRS > 240) return ColourMode::Colour16x16;
  if (COLORS >= 16 && COLOR_PAIRS > 120) return ColourMode::Colour16;
  if (COLORS >= 8 && COLOR_PAIRS > 56) return ColourMode::Colour8;
  return ColourMode::Mono;
}

void init_pairs() {
  if (g_p.mode == ColourMode::Mono) return;
  const int nf = g_p.mode == ColourMode::Colour8 ? 8 : 16;
  const int nb = g_p.mode == ColourMode::Colour16x16 ? 16 : 8;
  for (int bg = 0; bg < nb; ++bg)
    for (int fg = 0; fg < nf; ++fg)
      if (fg != bg) init_pair(static_cast<short>(terminal_colour_pair(fg, bg, g_p.mode)), static_cast<short>(fg), static_cast<short>(bg));
}

void set_raw_modes() {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  def_prog_mode();
}

void draw_notice(int lines, int cols, int rows) {
  erase();
  const std::string text = terminal_notice_text(cols, lines, rows);
  for (size_t x = 0; x < text.size(); ++x)
    mvaddch(0, static_cast<int>(x), static_cast<chtype>(static_cast<unsigned char>(text[x])));
  curs_set(0);
  g_p.cursor_visibility = 0;
  g_p.notice = true;
  g_p.shown_rows = 0;
  wnoutrefresh(stdscr);
  doupdate();
}

// Hidden (0), normal (1) or very visible (2). Some terminals' "very visible" only changes
// the cursor's look (tmux and screen: no "show" in it), so a visible cursor is first shown
// in its normal form. Without the capability the standard show and hide sequences serve.
void set_cursor_visibility(int visibility) {
  if (visibility == 0) {
    if (curs_set(0) == ERR) putp("\x1b[?25l");
    return;
  }
  if (curs_set(1) == ERR) putp("\x1b[?25h");
  if (visibility == 2) curs_set(2);
}

void draw_cell(int row, int column, uint16_t cell) {
  const CellStyle st = terminal_cell_style(static_cast<uint8_t>(cell >> 8), g_p.mode);
  wchar_t text[2] = {static_cast<wchar_t>(st.blank ? U' ' : cp437_to_unicode(cell & 0xFF)), 0};
  attr_t a = A_NORMAL;
  if (st.bold) a |= A_BOLD;
  if (st.dim) a |= A_DIM;
  if (st.reverse) a |= A_REVERSE;
  if (st.underline) a |= A_UNDERLINE;
  short pair = 0;
  if (g_p.mode != ColourMode::Mono) {
    int fg = st.fg, bg = st.bg;
    if (fg == bg) fg = bg == 0 ? 7 : 0;  // blank cell: any other foreground
    pair = static_cast<short>(terminal_colour_pair(fg, bg, g_p.mode));
  }
  cchar_t cc;
  setcchar(&cc, text, a, pair, nullptr);
  mvadd_wch(row, column, &cc);
}

}  // namespace

std::string terminal_notice_text(int cols, int lines, int rows) {
  const std::string need = std::to_string(kScreenColumns) + " x " + std::to_string(rows);
  const std::string have = std::to_string(cols) + " x " + std::to_string(lines);
  const std::string forms[] = {
      "The screen needs " + need + " characters; this terminal has " + have + ". Please enlarge it.",
      "The screen needs " + need + "; this terminal has " + have + ". Please enlarge it.",
      "Needs " + need + ", has " + have + ". Please enlarge it.",
      "Enlarge to " + need,
      need,
  };
  const size_t width = cols > 0 ? static_cast<size_t>(cols) : 0;
  for (const std::string& f : forms)
    if (f.size() <= width) return f;
  return forms[std::size(forms) - 1].substr(0, width);
}

int ansi_colour_of_pc(int pc) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc & 7] + (pc & 8);
}

int terminal_colour_pair(int fg, int bg, ColourMode mode) {
  const int nf = mode == ColourMode::Colour8 ? 8 : 16;
  return 1 + bg * (nf - 1) + (fg < bg ? fg : fg - 1);
}

CellStyle terminal_cell_style(uint8_t attr, ColourMode mode) {
  CellStyle st;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = attr & 0x80;
  switch (mode) {
    case ColourMode::Mono: {
      st.fg = st.bg = -1;
      if ((attr & 0x7F) == 0) {
        st.blank = true;
      } else if (bg != 0 && ((fg & 7) == 0 || bg == 7)) {
        st.reverse = true;
      } else {
        st.bold = fg & 8;
        st.dim = fg == 8;
        if (st.dim) st.bold = false;
        st.underline = (fg & 7) == 1 && bg == 0;
      }
      return st;
    }
    case ColourMode::Colour8:
      st.fg = ansi_colour_of_pc(fg & 7);
      st.bg = ansi_colour_of_pc(bg);
      st.bold = fg & 8;
      if (st.fg == st.bg) {
        if (st.bold) {  // dark grey on black: dim light grey
          st.fg = st.bg == 7 ? 0 : 7;
          st.bold = false;
          st.dim = true;
        } else {
          st.blank = true;
        }
      }
      return st;
    case ColourMode::Colour16:
      st.fg = ansi_colour_of_pc(fg);
      st.bg = ansi_colour_of_pc(bg);
      st.blank = st.fg == st.bg;
      return st;
    case ColourMode::Colour16x16:
      st.fg = ansi_colour_of_pc(fg);
      st.bg = ansi_colour_of_pc(bg | (blink ? 8 : 0));
      st.blank = st.fg == st.bg;
      return st;
  }
  return st;
}

bool presenter_start(std::string* error) {
  if (g_p.active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (error) *error = "standard input and output must be a terminal (or use --headless)";
    return false;
  }
  if (!std::getenv("TERM") || !*std::getenv("TERM")) {
    if (error) *error = "TERM is not set";
    return false;
  }
  // Only the character type follows the locale: numbers keep the C conventions.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  g_p = PresenterState{};
  g_p.have_original = tcgetattr(STDIN_FILENO, &g_p.original) == 0;
  if (const char* e = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    const long v = std::strtol(e, &end, 10);
    if (end != e && *end == 0 && v >= 0 && v <= 10000) g_p.esc_delay = static_cast<int>(v);
  }
  g_p.screen = newterm(nullptr, stdout, stdin);
  if (g_p.screen == nullptr) {
    if (error) *error = std::string("cannot use the terminal type \"") + std::getenv("TERM") + "\"";
    return false;
  }
  set_term(g_p.screen);
  // A terminal that cannot place the cursor ("dumb", a printing terminal) would show every
  // update as lines scrolling by.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(g_p.screen);
    if (g_p.have_original) tcsetattr(STDIN_FILENO, TCSANOW, &g_p.original);
    g_p = PresenterState{};
    if (error) *error = std::string("cannot use the terminal type \"") + std::getenv("TERM") + "\": it cannot move the cursor";
    return false;
  }
  set_escdelay(g_p.esc_delay);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  g_p.mode = choose_mode();
  init_pairs();
  g_p.mouse = terminal_has_mouse();
  set_raw_modes();
  build_reset_sequences();
  g_reset_armed = 1;
  g_p.active = true;
  erase();
  wnoutrefresh(stdscr);
  doupdate();
  send_modes();
  return true;
}

void presenter_stop() {
  if (!g_p.active) return;
  g_reset_armed = 0;
  if (!g_p.suspended) {
    send_modes_off();
    curs_set(1);
    endwin();
  }
  delscreen(g_p.screen);
  if (g_p.have_original) tcsetattr(STDIN_FILENO, TCSANOW, &g_p.original);
  fflush(stdout);
  g_p = PresenterState{};
}

bool presenter_active() { return g_p.active; }

void presenter_suspend() {
  if (!g_p.active || g_p.suspended) return;
  send_modes_off();
  curs_set(1);
  endwin();
  fflush(stdout);
  g_p.suspended = true;
}

void presenter_resume() {
  if (!g_p.active || !g_p.suspended) return;
  g_p.suspended = false;
  reset_prog_mode();
  set_raw_modes();
  keypad(stdscr, FALSE);
  keypad(stdscr, TRUE);
  clearok(curscr, TRUE);
  presenter_invalidate();
  wnoutrefresh(stdscr);
  doupdate();
  send_modes();
}

void presenter_invalidate() {
  g_p.shown_rows = 0;
  g_p.notice = false;
  g_p.cursor_visibility = -1;
}

void presenter_resized() {
  if (!g_p.active) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  presenter_invalidate();
}

void presenter_flush(const TextScreen& s) {
  if (!g_p.active || g_p.suspended || g_p.picture) return;
  int lines, cols;
  getmaxyx(stdscr, lines, cols);
  const int rows = (s.rows > 0 && s.rows <= kMaxScreenRows) ? s.rows : 25;
  if (lines < rows || cols < kScreenColumns) {
    if (!g_p.notice) draw_notice(lines, cols, rows);
    return;
  }
  const bool all = g_p.shown_rows != rows || g_p.notice;
  if (all) {
    erase();
    g_p.notice = false;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const int i = r * kScreenColumns + c;
      if (all || g_p.shown[i] != s.cells[i]) {
        draw_cell(r, c, s.cells[i]);
        g_p.shown[i] = s.cells[i];
      }
    }
  }
  g_p.shown_rows = rows;
  const bool hidden = (s.cursor_shape & 0x2000) != 0 || s.cursor_row < 0 || s.cursor_row >= rows ||
                      s.cursor_column < 0 || s.cursor_column >= kScreenColumns;
  // A cursor of four or more scan lines (the insert shapes) shows as the block cursor.
  const int start = (s.cursor_shape >> 8) & 0x1F, end = s.cursor_shape & 0x1F;
  const int visibility = hidden ? 0 : (end - start >= 2 ? 2 : 1);
  if (visibility != g_p.cursor_visibility) {
    set_cursor_visibility(visibility);
    g_p.cursor_visibility = visibility;
  }
  if (!hidden) move(s.cursor_row, s.cursor_column);
  wnoutrefresh(stdscr);
  doupdate();
}

void presenter_show_picture(const std::string& escapes) {
  if (!g_p.active || g_p.suspended) return;
  erase();
  curs_set(0);
  g_p.cursor_visibility = 0;
  refresh();
  std::fflush(stdout);
  write_all("\x1b[H\x1b[2J", 7);
  write_all(escapes.data(), escapes.size());
  g_p.picture = true;
}

void presenter_end_picture(const std::string& clear) {
  if (!g_p.picture) return;
  g_p.picture = false;
  if (!g_p.active || g_p.suspended) return;
  write_all(clear.data(), clear.size());
  clearok(curscr, TRUE);
  presenter_invalidate();
}

bool presenter_picture_shown() { return g_p.picture; }

void presenter_cell_pixels(int* width, int* height) {
  *width = *height = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
      ws.ws_ypixel > 0) {
    *width = ws.ws_xpixel / ws.ws_col;
    *height = ws.ws_ypixel / ws.ws_row;
  }
}

void presenter_bell() {
  if (g_p.active && !g_p.suspended) beep();
}

int presenter_lines() { return g_p.active ? LINES : 0; }
int presenter_columns() { return g_p.active ? COLS : 0; }
bool presenter_has_colour() { return g_p.active && g_p.mode != ColourMode::Mono; }
bool presenter_has_mouse() { return g_p.active && g_p.mouse; }
int presenter_esc_delay_ms() { return g_p.esc_delay; }
int presenter_input_fd() { return STDIN_FILENO; }

void presenter_add_terminfo_keys(TerminalDecoder* d) {
  if (!g_p.active || d == nullptr) return;
  struct Cap {
    const char* name;
    uint16_t word;
  };
  const Cap caps[] = {
      {"kf1", bios_word_for_named_key(NamedKey::F1, 0)},   {"kf2", bios_word_for_named_key(NamedKey::F2, 0)},
      {"kf3", bios_word_for_named_key(NamedKey::F3, 0)},   {"kf4", bios_word_for_named_key(NamedKey::F4, 0)},
      {"kf5", bios_word_for_named_key(NamedKey::F5, 0)},   {"kf6", bios_word_for_named_key(NamedKey::F6, 0)},
      {"kf7", bios_word_for_named_key(NamedKey::F7, 0)},   {"kf8", bios_word_for_named_key(NamedKey::F8, 0)},
      {"kf9", bios_word_for_named_key(NamedKey::F9, 0)},   {"kf10", bios_word_for_named_key(NamedKey::F10, 0)},
      {"kf11", bios_word_for_named_key(NamedKey::F11, 0)}, {"kf12", bios_word_for_named_key(NamedKey::F12, 0)},
      {"kcuu1", bios_word_for_named_key(NamedKey::Up, 0)}, {"kcud1", bios_word_for_named_key(NamedKey::Down, 0)},
      {"kcub1", bios_word_for_named_key(NamedKey::Left, 0)}, {"kcuf1", bios_word_for_named_key(NamedKey::Right, 0)},
      {"khome", bios_word_for_named_key(NamedKey::Home, 0)}, {"kend", bios_word_for_named_key(NamedKey::End, 0)},
      {"kpp", bios_word_for_named_key(NamedKey::PgUp, 0)}, {"knp", bios_word_for_named_key(NamedKey::PgDn, 0)},
      {"kich1", bios_word_for_named_key(NamedKey::Ins, 0)}, {"kdch1", bios_word_for_named_key(NamedKey::Del, 0)},
      {"kcbt", 0x0F00},
  };
  for (const Cap& c : caps) {
    const char* s = tigetstr(const_cast<char*>(c.name));
    // Only escape sequences: single bytes (Backspace, Delete) keep the built-in meaning.
    if (s != nullptr && s != reinterpret_cast<const char*>(-1) && s[0] == 0x1B && s[1] != 0)
      d->add_sequence(s, c.word);
  }
}

int presenter_shift_state() {
  if (!g_p.active || !g_p.console) return -1;
  char leds = 0;
  if (ioctl(STDIN_FILENO, KDGETLED, &leds) != 0) {  // not the Linux console
    g_p.console = false;
    return -1;
  }
  int state = 0;
  if (leds & LED_SCR) state |= 0x10;
  if (leds & LED_NUM) state |= 0x20;
  if (leds & LED_CAP) state |= 0x40;
  char arg = 6;  // TIOCLINUX 6: the shift state of the console keyboard
  if (ioctl(STDIN_FILENO, TIOCLINUX, &arg) == 0) {
    if (arg & (1 << KG_SHIFT)) state |= 0x02;
    if (arg & (1 << KG_CTRL)) state |= 0x04;
    if (arg & (1 << KG_ALT)) state |= 0x08;
  }
  return state;
}

void presenter_emergency_restore() {
  if (!g_reset_armed) return;
  g_reset_armed = 0;
  write_all(g_reset, g_reset_len);
  if (g_p.have_original) tcsetattr(STDIN_FILENO, TCSANOW, &g_p.original);
}

}  // namespace quire
