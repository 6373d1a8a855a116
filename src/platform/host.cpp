// The host session: key script feeding, terminal input, snapshots, waits, signals.
#include "platform/host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/callers_files.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/graphics_canvas.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/snapshot.h"
#include "platform/speaker.h"
#include "platform/terminal_image.h"
#include "platform/terminal_input.h"
#include "platform/terminal_presenter.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"

namespace quire {
namespace {

constexpr int kFlushIntervalMs = 100;
constexpr size_t kMaxTyped = 4096;  // decoded terminal input waiting for room in the queue

struct HostState {
  bool running = false;
  bool terminal = false;              // the ncurses presenter shows the screen
  bool ending = false;                // the end hook is running
  HostOptions options;
  size_t script_pos = 0;              // next script item
  int64_t sleep_until = -1;           // a {SLEEP} holds feeding until this clock time
  int snapshots = 0;                  // snapshots written so far
  bool snapshot_error_reported = false;
  HostEndHook end_hook = nullptr;
  HostModeText mode_text = nullptr;
  HostRefusedKey refused_hook = nullptr;
  TerminalDecoder decoder;
  std::deque<InputEvent> typed;       // terminal input not yet delivered
  int64_t last_flush = 0;             // clock time of the last flush
  int64_t last_input = 0;             // clock time of the last terminal bytes
  int64_t last_read = -1;             // clock time host_pump last read the terminal
  long fed = 0;                       // keystrokes and mouse events fed so far
  bool input_closed = false;          // the terminal reported end of input
  int pictures = 0;                   // graph pictures shown so far
  bool picture_shown = false;         // one covers the screen now
  TerminalImageForm picture_form = TerminalImageForm::Symbols;
  std::chrono::steady_clock::time_point deadline;  // --timeout: when the run must end
};
HostState g_host;
int g_exit_status = 0;                // the status the orderly shutdown exits with

// A run whose deadline passed and that has not ended in order this much later is stopped.
constexpr int kTimeoutGraceSeconds = 10;
constexpr char kTimeoutLine[] = "quire: --timeout: the run did not end in time\n";

// Signal side: flags and the wake-up pipe that poll watches.
std::atomic<int> g_end_requests{0};
std::atomic<bool> g_resized{false};
int g_wake[2] = {-1, -1};
bool g_atexit_registered = false;
bool g_snapshot_failed = false;  // a snapshot of the run could not be written (outlives host_stop)

// The screen file, open for the whole run, so that a FIFO's reader sees one stream.
struct ScreenFile {
  int fd = -1;       // -1: none opened (each snapshot opens the file itself)
  std::string name;  // the file it was opened as
};
ScreenFile g_screen;

// Writes all of text to a descriptor that may be non-blocking (a FIFO, a device), waiting at
// most kCallersFileWaitMs each time it is full.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kCallersFileWaitMs) > 0) continue;
      errno = EAGAIN;
    }
    return false;
  }
  return true;
}

struct SavedSignal {
  int number;
  struct sigaction action;
};
SavedSignal g_saved[16];
int g_saved_count = 0;

void wake() {
  if (g_wake[1] >= 0) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] ssize_t w = ::write(g_wake[1], &b, 1);
    errno = saved;
  }
}

void die_of(int sig) {
  presenter_emergency_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_break(int) {
  kbd_bios_raise_break();
  wake();
}

void on_end(int sig) {
  if (g_end_requests.fetch_add(1) >= 1) die_of(sig);  // asked twice: stop now
  wake();
}

void on_resize(int) {
  g_resized.store(true);
  wake();
}

void on_fatal(int sig) { die_of(sig); }

// The timeout's last resort: the program did not reach a host call to end in order.
void on_alarm(int) {
  presenter_emergency_restore();
  [[maybe_unused]] ssize_t w = ::write(2, kTimeoutLine, sizeof kTimeoutLine - 1);
  _exit(kTimeoutExitStatus);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  SavedSignal& s = g_saved[g_saved_count];
  s.number = sig;
  if (sigaction(sig, &sa, &s.action) == 0) ++g_saved_count;
}

void install_signals(bool terminal, int64_t timeout_ms) {
  g_saved_count = 0;
  install(SIGTERM, on_end, SA_RESTART);
  install(SIGHUP, on_end, SA_RESTART);
  // A screen file's reader that went away is a failed write (EPIPE), not the end of the run.
  install(SIGPIPE, SIG_IGN, 0);
  if (timeout_ms > 0) {
    install(SIGALRM, on_alarm, SA_RESTART);
    itimerval t{};
    const int64_t ms = timeout_ms + kTimeoutGraceSeconds * 1000;
    t.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    t.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    setitimer(ITIMER_REAL, &t, nullptr);
  }
  if (!terminal) return;
  install(SIGINT, on_break, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
}

void restore_signals() {
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  for (int i = g_saved_count - 1; i >= 0; --i) sigaction(g_saved[i].number, &g_saved[i].action, nullptr);
  g_saved_count = 0;
}

void open_wake_pipe() {
  if (g_wake[0] >= 0) return;
  if (pipe(g_wake) != 0) {
    g_wake[0] = g_wake[1] = -1;
    return;
  }
  for (int fd : g_wake) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void drain_wake_pipe() {
  char buf[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

void at_exit() { host_stop(); }

[[noreturn]] void end_run() {
  g_host.ending = true;
  if (g_host.end_hook) g_host.end_hook();
  host_stop();
  std::exit(0);
}

bool timed_out() {
  return g_host.options.timeout_ms > 0 && !g_host.ending && std::chrono::steady_clock::now() >= g_host.deadline;
}

// Milliseconds of real time left before the deadline (-1: no deadline).
int64_t ms_to_deadline() {
  if (g_host.options.timeout_ms <= 0) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(g_host.deadline - std::chrono::steady_clock::now());
  return std::max<int64_t>(0, left.count());
}

bool script_given() { return g_host.options.has_script; }
bool script_used_up() { return g_host.script_pos >= g_host.options.script.size(); }

// Moves script items, then decoded terminal input, into the BIOS queue and the mouse driver
// as far as they may go now.
void feed() {
  auto& script = g_host.options.script;
  while (g_host.script_pos < script.size()) {
    const ScriptItem& item = script[g_host.script_pos];
    if (item.kind == ScriptItem::Sleep) {
      if (g_host.sleep_until < 0) g_host.sleep_until = clock_ms() + (item.ms > 0 ? item.ms : 0);
      if (clock_ms() < g_host.sleep_until) return;
      g_host.sleep_until = -1;
      ++g_host.script_pos;
    } else if (item.kind == ScriptItem::Snap) {
      return;  // taken by host_wait once the keys before it are consumed
    } else if (item.kind == ScriptItem::Mouse) {
      // Keys typed before the event must be read before it, as they were typed first.
      if (kbd_bios_count() > 0) return;
      mouse_driver_event(item.mask, item.column, item.row);
      ++g_host.script_pos;
      ++g_host.fed;
    } else if (item.word == 0) {
      if (kbd_bios_count() > 0) return;  // a break empties the queue: wait for it to drain
      kbd_bios_break_now();
      ++g_host.script_pos;
      ++g_host.fed;
    } else {
      if (!kbd_bios_push(item.word)) return;
      ++g_host.script_pos;
      ++g_host.fed;
    }
  }
  while (!g_host.typed.empty()) {
    const InputEvent& e = g_host.typed.front();
    if (e.kind == InputEvent::Key) {
      if (e.word == 0) {
        if (kbd_bios_count() > 0) return;
        kbd_bios_break_now();
      } else if (!kbd_bios_push(e.word)) {
        return;
      }
    } else if (e.kind == InputEvent::Mouse) {
      if (kbd_bios_count() > 0) return;
      mouse_driver_event(e.mask, e.column, e.row);
    } else {
      if (g_host.refused_hook) g_host.refused_hook();
      else host_bell();
    }
    if (e.kind != InputEvent::Refused) ++g_host.fed;
    g_host.typed.pop_front();
  }
}

void take_events(std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    if (g_host.typed.size() >= kMaxTyped) {
      host_bell();  // the type-ahead is full, as the BIOS beeps when its buffer is
      break;
    }
    g_host.typed.push_back(e);
  }
  events.clear();
}

// Reads what the terminal has sent, without blocking.
void read_terminal() {
  if (!g_host.terminal) return;
  if (g_resized.exchange(false)) {
    presenter_resized();
    video_bios_set_available_rows(presenter_lines());
    host_flush();
  }
  std::vector<InputEvent> events;
  const int fd = presenter_input_fd();
  for (int rounds = 0; rounds < 64 && !g_host.input_closed; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) g_host.input_closed = true;
      break;
    }
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      g_host.input_closed = true;
      break;
    }
    g_host.decoder.feed(std::string_view(buf, static_cast<size_t>(n)), &events);
    g_host.last_input = clock_ms();
  }
  if (g_host.decoder.pending() && clock_ms() - g_host.last_input >= presenter_esc_delay_ms())
    g_host.decoder.timeout(&events);
  take_events(events);
  const int shift = presenter_shift_state();
  if (shift >= 0) kbd_bios_set_shift_state(static_cast<uint8_t>(shift));
}

void check_end_request() {
  if (g_host.ending) return;
  if (timed_out()) {
    std::fprintf(stderr, "quire: --timeout: the run did not end within %lld ms; ended it\n",
                 static_cast<long long>(g_host.options.timeout_ms));
    g_exit_status = kTimeoutExitStatus;
    end_run();
  }
  // The terminal went away (end of input) or SIGTERM/SIGHUP: end as when the input is used up.
  if (g_end_requests.load() > 0 || g_host.input_closed) end_run();
}

bool snap_pending() {
  return g_host.script_pos < g_host.options.script.size() &&
         g_host.options.script[g_host.script_pos].kind == ScriptItem::Snap;
}

std::string mode_text() {
  std::string m = g_host.mode_text ? g_host.mode_text() : std::string();
  const size_t a = m.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return m.substr(a, m.find_last_not_of(' ') - a + 1);
}

}  // namespace

bool host_start(const HostOptions& options, std::string* error) {
  if (g_host.running) host_stop();
  const HostEndHook end_hook = g_host.end_hook;
  const HostModeText mode = g_host.mode_text;
  const HostRefusedKey refused = g_host.refused_hook;
  g_host = HostState{};
  g_host.end_hook = end_hook;
  g_host.mode_text = mode;
  g_host.refused_hook = refused;
  g_host.options = options;
  g_end_requests.store(0);
  g_resized.store(false);
  g_snapshot_failed = false;
  clock_init(options.headless);
  // The handlers come first: the curses library installs its own for SIGINT, SIGTERM and
  // others that are left at their defaults, which would end a run silently with status 1 and
  // be what restore_signals gives back.
  open_wake_pipe();
  install_signals(!options.headless, options.timeout_ms);
  if (options.headless) {
    video_bios_set_display(true, options.rows);
    mouse_driver_set_available(true);
  } else {
    if (!presenter_start(error)) {
      restore_signals();
      return false;
    }
    g_host.terminal = true;
    presenter_add_terminfo_keys(&g_host.decoder);
    video_bios_set_display(presenter_has_colour(), presenter_lines());
    mouse_driver_set_available(presenter_has_mouse());
  }
  g_exit_status = 0;
  g_host.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, options.timeout_ms));
  if (!g_atexit_registered) {
    std::atexit(at_exit);
    g_atexit_registered = true;
  }
  g_host.running = true;
  g_host.last_flush = clock_ms();
  return true;
}

void host_stop() {
  if (!g_host.running) return;
  g_host.running = false;
  if (!g_host.options.screen_file.empty()) host_snapshot();
  if (g_host.terminal) presenter_stop();
  restore_signals();
  g_host = HostState{};
}

bool host_running() { return g_host.running; }
bool host_end_requested() { return g_end_requests.load() > 0; }
int host_exit_status() { return g_exit_status; }
bool host_headless() { return g_host.running && !g_host.terminal; }
const HostOptions& host_options() { return g_host.options; }

void host_pump() {
  if (!g_host.running) return;
  // A running macro polls the keyboard at every item: the terminal is read at most once a
  // millisecond then (a wait always reads it, through host_wait).
  const int64_t now = g_host.terminal ? clock_ms() : 0;
  if (!g_host.terminal || now != g_host.last_read) {
    g_host.last_read = now;
    read_terminal();
  }
  check_end_request();
  feed();
  if (g_host.terminal && clock_ms() - g_host.last_flush >= kFlushIntervalMs) host_flush();
}

void host_wait(int max_ms) {
  if (!g_host.running) return;
  g_host.last_read = -1;
  const long fed_before = g_host.fed;
  host_pump();
  if (snap_pending() && kbd_bios_count() == 0) {
    host_snapshot();
    ++g_host.script_pos;
    feed();
    return;  // the program looks for the keys that follow
  }
  if (kbd_bios_count() == 0 && !g_host.ending &&
      ((script_given() && script_used_up()) || (!g_host.terminal && !script_given())))
    end_run();
  host_flush();
  // Input that came with this pump (the caller's own poll may not have read the terminal,
  // see host_pump) is there to be read: no waiting for more.
  if (g_host.fed != fed_before) return;

  if (!g_host.terminal) {
    // Virtual time: a wait takes no real time; only a {SLEEP} or a timed wait moves it.
    int64_t advance = max_ms > 0 ? max_ms : 0;
    if (g_host.sleep_until >= 0) {
      const int64_t left = g_host.sleep_until - clock_ms();
      advance = max_ms >= 0 ? std::min<int64_t>(left, max_ms) : left;
    }
    if (advance > 0) clock_sleep(static_cast<int>(std::min<int64_t>(advance, 1 << 30)));
    feed();
    return;
  }

  int timeout = max_ms;
  auto limit = [&](int64_t ms) {
    if (ms < 0) ms = 0;
    if (timeout < 0 || ms < timeout) timeout = static_cast<int>(std::min<int64_t>(ms, 1 << 30));
  };
  if (g_host.sleep_until >= 0) limit(g_host.sleep_until - clock_ms());
  if (ms_to_deadline() >= 0) limit(ms_to_deadline());
  if (g_host.decoder.pending()) limit(presenter_esc_delay_ms() - (clock_ms() - g_host.last_input));
  if (!g_host.typed.empty()) limit(10);  // input waits for room in the queue
  pollfd fds[2] = {{presenter_input_fd(), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  poll(fds, g_wake[0] >= 0 ? 2 : 1, timeout);
  drain_wake_pipe();
  g_host.last_read = -1;  // what woke the wait is read now
  host_pump();
}

void host_flush() {
  if (!g_host.running || !g_host.terminal) return;
  presenter_flush(text_screen());
  g_host.last_flush = clock_ms();
}

void host_bell() {
  if (g_host.running && g_host.terminal) presenter_bell();
}

void host_snapshot() {
  const std::string& file = g_host.options.screen_file;
  if (file.empty()) return;
  ++g_host.snapshots;
  const std::string text = snapshot_text(g_host.snapshots, text_screen(), speaker_tone_count(),
                                         mode_text(), g_host.options.attrs, host_picture_number());
  // The descriptor opened at the start of the run, else the file opened for this snapshot.
  const bool kept = g_screen.fd >= 0 && g_screen.name == file;
  const int fd = kept ? g_screen.fd : ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  bool ok = fd >= 0 && write_all(fd, text);
  if (fd >= 0 && !kept && ::close(fd) != 0) ok = false;
  if (!ok) {
    const int e = errno;
    g_snapshot_failed = true;
    if (!g_host.snapshot_error_reported) {
      g_host.snapshot_error_reported = true;
      std::fprintf(stderr, "quire: cannot write the screen file %s: %s\n", file.c_str(), std::strerror(e));
    }
  }
}

bool host_start_screen_file(const std::string& file, std::string* error) {
  if (g_screen.fd >= 0) ::close(g_screen.fd);
  g_screen = ScreenFile{};
  if (file.empty()) return true;
  // Non-blocking: a FIFO without a reader refuses the open (ENXIO) instead of blocking it.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(file.c_str(), flags, 0666);
  for (int waited = 0; fd < 0 && errno == ENXIO && waited < kCallersFileWaitMs; waited += 50) {
    ::poll(nullptr, 0, 50);
    fd = ::open(file.c_str(), flags, 0666);
  }
  if (fd < 0) {
    *error = "cannot write the screen file " + file + ": " +
             (errno == ENXIO ? std::string("nothing reads from it") : std::strerror(errno));
    return false;
  }
  g_screen = ScreenFile{fd, file};
  return true;
}

bool host_snapshot_failed() { return g_snapshot_failed; }

void host_set_end_hook(HostEndHook hook) { g_host.end_hook = hook; }
void host_set_mode_text(HostModeText source) { g_host.mode_text = source; }
void host_set_refused_key_hook(HostRefusedKey hook) { g_host.refused_hook = hook; }

void host_show_picture(const GraphicsCanvas& canvas) {
  if (!g_host.running) return;
  ++g_host.pictures;
  g_host.picture_shown = true;
  if (!g_host.terminal) {
    const std::string& dir = g_host.options.graph_png_dir;
    if (!dir.empty()) {
      const std::string file = dir + "/graph-" + std::to_string(g_host.pictures) + ".png";
      if (!canvas.write_png(file)) std::fprintf(stderr, "quire: cannot write the graph picture %s\n", file.c_str());
    }
    return;
  }
  g_host.picture_form = terminal_image_form();
  int cell_w = 0, cell_h = 0;
  presenter_cell_pixels(&cell_w, &cell_h);
  std::string escapes = terminal_image(canvas.rgba(), canvas.width(), canvas.height(), presenter_columns(),
                                       presenter_lines(), g_host.picture_form, cell_w, cell_h);
  if (g_host.picture_form == TerminalImageForm::Symbols)
    escapes += terminal_image_texts(canvas.texts(), canvas.mode(), canvas.width(), canvas.height(), presenter_columns(),
                                    presenter_lines(), cell_w, cell_h);
  presenter_show_picture(escapes);
}

bool host_picture_texts_apart() {
  return g_host.running && g_host.terminal && terminal_image_form() == TerminalImageForm::Symbols;
}

void host_end_picture() {
  if (!g_host.picture_shown) return;
  g_host.picture_shown = false;
  if (g_host.terminal) {
    presenter_end_picture(terminal_image_clear(g_host.picture_form));
    host_flush();
  }
}

int host_picture_number() { return g_host.running && g_host.picture_shown ? g_host.pictures : 0; }

void host_suspend() {
  if (g_host.running && g_host.terminal) presenter_suspend();
}

void host_terminal_line(const std::string& text) {
  if (!g_host.running || !g_host.terminal) return;
  const std::string line = cp437_to_utf8(text) + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void host_resume() {
  if (!g_host.running || !g_host.terminal) return;
  presenter_resume();
  host_flush();
}

}  // namespace quire
