// Terminal tests: a child process on a pseudo-terminal whose output drives a libvterm
// screen, with its rows, colours and terminal modes read back. Only for test programs built
// with libvterm (QUIRE_HAVE_VTERM).
#pragma once
#ifdef QUIRE_HAVE_VTERM
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace quire::test {

// A child process on a pty whose output drives a libvterm screen.
class PtySession {
 public:
  // libvterm keeps the pointers to callbacks_ and to this object, so the session must stay at one
  // address for as long as vt_ lives. The callbacks go in before start(), so no mode change made
  // by the child is missed.
  PtySession(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &PtySession::on_prop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &PtySession::on_output, this);
  }
  ~PtySession() {
    // Once wait_exit has reaped the child its pid may belong to another process, so exited_ keeps
    // the kill away from it. Otherwise the child is killed and reaped here, leaving no zombie.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  // Runs body in the child (it must _exit), with TERM=term.
  void start(const std::function<void()>& body, const std::string& term = "xterm-256color") {
    // The size is given to forkpty so that the child's first size query already matches the
    // libvterm screen.
    winsize ws{static_cast<unsigned short>(rows_), static_cast<unsigned short>(cols_), 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", term.c_str(), 1);
      // These changes happen after the fork, so they affect the child alone; variables inherited
      // from the tester's shell are removed to keep runs alike.
      for (const char* v : {"NO_COLOR", "QUIRE_ADAPTER", "ESCDELAY", "QUIRE_NOW"}) unsetenv(v);
      body();
      // Reached only if body returns; without it the child would carry on as a second copy of the
      // test program.
      _exit(127);
    }
    // read_available reads until nothing is left, which needs a read that fails instead of
    // blocking when the pty is empty.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  // Reads what the child wrote for up to ms milliseconds, or until done() holds.
  bool pump_until(const std::function<bool()>& done, int ms) {
    // done() is tested after each read and before the deadline, so it is tested at least once even
    // when ms is 0. Each round waits at most 20 ms for output, which bounds how late a condition
    // that needs no output is noticed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      read_available(20);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }

  void send(const std::string& bytes) {
    // The master is non-blocking, so a long string may be accepted only in part; that fails the
    // assertion, and the rest is not retried.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void resize(int rows, int cols) {
    rows_ = rows, cols_ = cols;
    // The libvterm screen changes size before the child is told, so the repaint that follows
    // SIGWINCH is interpreted at the new size.
    vterm_set_size(vt_, rows, cols);
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  pid_t pid() const { return pid_; }

  // Waits for the child to end; its exit status, or -1.
  int wait_exit(int ms) {
    // Output is pumped during the wait, so a child blocked on a full pty can still finish. The
    // status is stored when the child is reaped, so a later call returns the same result without a
    // second waitpid. A child ended by SIGKILL (9) gives 137, and one still running after ms gives
    // -1.
    int status = 0;
    pump_until([&] {
      if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true, status_ = status;
      return exited_;
    }, ms);
    read_available(50);  // the last bytes
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

  // The row with box-drawing lines as '+', '-', '|' and anything else beyond ASCII as '?'.
  std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
      // An unwritten cell holds 0 and becomes a blank. With one byte added per cell, an index into
      // the string is also the column.
      const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
      if (ch < 0x80) s += static_cast<char>(ch);
      else if (ch == 0x2500) s += '-';
      else if (ch == 0x2502) s += '|';
      else if (ch == 0x250C || ch == 0x2510 || ch == 0x2514 || ch == 0x2518 || ch == 0x251C || ch == 0x2524) s += '+';
      else s += '?';
    }
    return s;
  }

  // The row as the terminal shows it, in UTF-8 (a blank for an empty cell).
  std::string row_utf8(int row) {
    // Characters take one to four bytes, so here a string index is not a column. For example,
    // U+2500 takes the three-byte branch and becomes E2 94 80.
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
      const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
      if (ch < 0x80) {
        s += static_cast<char>(ch);
      } else if (ch < 0x800) {
        s += static_cast<char>(0xC0 | (ch >> 6)), s += static_cast<char>(0x80 | (ch & 0x3F));
      } else if (ch < 0x10000) {
        s += static_cast<char>(0xE0 | (ch >> 12)), s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (ch & 0x3F));
      } else {
        s += static_cast<char>(0xF0 | (ch >> 18)), s += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F)), s += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    return s;
  }

  // The colours a cell shows as "rrggbb/rrggbb" (foreground/background), reverse video
  // applied.
  std::string shown_colours(int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    // A cell may hold a palette index or a default colour, so both are converted to RGB before
    // they are printed. The swap for reverse video makes black on white and reversed white on
    // black give the same text, "000000/ffffff".
    VTermColor fg = cell.fg, bg = cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    if (cell.attrs.reverse) std::swap(fg, bg);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x/%02x%02x%02x", fg.rgb.red, fg.rgb.green, fg.rgb.blue, bg.rgb.red,
                  bg.rgb.green, bg.rgb.blue);
    return buf;
  }

  // Reads until the child has written nothing for quiet_ms (at most ms in all).
  void settle(int quiet_ms = 300, int ms = 10000) {
    // Quiet time counts from the call, not from the last output before it, so this takes at least
    // quiet_ms unless ms is shorter. Each growth of output_ restarts the count. Reaching ms ends
    // the wait without any sign to the caller.
    std::size_t seen = output_.size();
    auto last = std::chrono::steady_clock::now();
    pump_until([&] {
      const auto now = std::chrono::steady_clock::now();
      if (output_.size() != seen) seen = output_.size(), last = now;
      return now - last >= std::chrono::milliseconds(quiet_ms);
    }, ms);
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The text is matched against row_text, so box-drawing lines must be given as '+', '-' and '|'.
  bool wait_row(int row, const std::string& text, int ms = 10000) {
    return pump_until([&] { return row_text(row).find(text) != std::string::npos; }, ms);
  }

  // Looks only at output already fed to libvterm and reads nothing from the child, so pump or
  // settle first. Text that wraps over two rows is not found.
  bool screen_contains(const std::string& text) {
    for (int r = 0; r < rows_; ++r)
      if (row_text(r).find(text) != std::string::npos) return true;
    return false;
  }

  // Unlike shown_colours, this leaves reverse video unapplied: fg and bg are the cell's own
  // colours.
  void colours_at(int row, int col, VTermColor* fg, VTermColor* bg) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    *fg = cell.fg;
    *bg = cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, fg);
    vterm_screen_convert_color_to_rgb(screen_, bg);
  }

  // The terminal's cursor, 0-based.
  VTermPos cursor() {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  // The raw bytes since the start, escape sequences included; nothing is removed as the screen
  // changes.
  const std::string& output() const { return output_; }
  // on_prop updates these while output is being read, so they are only as fresh as the last pump.
  // saw_altscreen stays set after the child leaves the alternate screen.
  bool altscreen = false, cursor_visible = true, saw_altscreen = false;
  int mouse_mode = 0;
  int altscreen_exits = 0;

 private:
  void read_available(int ms) {
    // Waits up to ms for the first bytes only, then takes all that is ready. Each block goes to
    // output_ and to libvterm, which may call on_prop and on_output before vterm_input_write
    // returns.
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[8192];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
    }
  }
  static int on_prop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) {
      // Counts only changes from on to off, so switching off a screen that is already off adds
      // nothing.
      if (self->altscreen && !val->boolean) ++self->altscreen_exits;
      self->altscreen = val->boolean;
      self->saw_altscreen |= val->boolean;
    }
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
    if (prop == VTERM_PROP_MOUSE) self->mouse_mode = val->number;
    return 1;
  }
  static void on_output(const char* s, size_t len, void* user) {
    auto* self = static_cast<PtySession*>(user);
    // The terminal's replies to queries from the child go back as if typed. Before start() there
    // is no pty to write to.
    if (self->master_ >= 0) [[maybe_unused]] ssize_t w = write(self->master_, s, len);
  }

  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace quire::test

#endif  // QUIRE_HAVE_VTERM
