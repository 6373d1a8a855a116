// Printer ports and devices on the host: name mapping, CUPS spooling through lp, device and
// file paths, serial lines through termios.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos_file.h"

// run_lp hands this on unchanged, so lp sees the program's own environment variables.
extern char** environ;

namespace quire {
namespace {

// One job exists at a time, in g_job. printer_open fills a local Job and moves it there only once
// everything has succeeded, so a failed open leaves no half-open job behind; printer_close and
// printer_reset put a fresh Job in its place.
struct Job {
  bool open = false;
  PrinterTarget target;
  int fd = -1;              // the device, file or spool file
  std::string spool;        // Cups: the host spool file
  // Goes from true to false once and stays there for the rest of the job: a single control byte
  // means the spool file is handed to lp as it stands.
  bool plain_text = true;   // Cups: only printable bytes, CR, LF, FF and Tab so far
  // Set only when the opened path really is a terminal; printer_close then waits for the line to
  // drain.
  bool serial = false;
  std::size_t written = 0;         // bytes sent so far
  std::vector<std::size_t> page_ends;  // Cups: byte offsets where pages end
  int lines_per_page = 0;          // Cups: the longest page reported
};

Job g_job;
std::string g_error;
std::string g_title = "Quire";

constexpr int kWriteWaitMs = 10000;  // a device that takes nothing for this long has failed
constexpr int kLpWaitMs = 60000;     // lp that has not finished by then is given up

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string errno_text(int err) {
  const char* text = strerror(err);
  return text ? text : "error " + std::to_string(err);
}

// rfind with position 0 can match only at the start, so the rest of the string is not searched.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// B0 stands for "not supported" here. To termios it means hang up, which is why printer_open
// rejects such a speed before set_serial_line can use it.
speed_t speed_code(int speed) {
  switch (speed) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B0;
  }
}

bool set_serial_line(int fd, const SerialLine& line) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // 7 data bits give index 2, CS7; a value outside 5 to 8 falls back to index 3, CS8.
  t.c_cflag |= kSizes[line.data_bits >= 5 && line.data_bits <= 8 ? line.data_bits - 5 : 3];
  if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
  // 1 is odd, 2 even, 3 mark and 4 space parity; CMSPAR makes the parity bit constant, and PARODD
  // then selects mark. Other values leave parity off, as cleared above.
  switch (line.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // The printer paces the output with XON/XOFF and CTS; the line needs no modem control.
  t.c_cflag |= CREAD | CLOCAL | CRTSCTS;
  // Has to follow cfmakeraw, which clears IXON.
  t.c_iflag |= IXON;
  cfsetospeed(&t, speed_code(line.speed));
  cfsetispeed(&t, speed_code(line.speed));
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Writes everything, waiting for a device that is slow to take it.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    // A device may take only part of the data; the loop goes on with the remainder.
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Happens on descriptors opened with O_NONBLOCK, as printer_open does for serial lines. The
    // time limit applies to each stall and not to the whole job, so a slow printer that keeps
    // taking bytes may run for much longer.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int r;
      do r = poll(&p, 1, kWriteWaitMs);
      while (r < 0 && errno == EINTR);
      if (r == 0) {
        g_error = "the printer took nothing for ten seconds";
        return false;
      }
      if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        g_error = "the printer stopped taking output";
        return false;
      }
      continue;
    }
    // A write that returns 0 sets no errno, so it is reported as EIO.
    g_error = errno_text(n < 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool read_file(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<std::size_t>(n));
  close(fd);
  // n is 0 at the end of the file and negative after a read error; in the second case out may
  // already hold part of the data.
  return n == 0;
}

bool write_new_file(const std::string& path, const std::string& data) {
  // O_EXCL refuses a name that already exists, so no other file is overwritten.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, data.data(), data.size());
  // close stands first so that it runs even after a failed write; its own failure counts too,
  // since some file systems report write errors only then.
  ok = close(fd) == 0 && ok;
  return ok;
}

// A new host file name in the temporary directory (TMP, else the current directory).
std::string temp_host_name(const char* prefix) {
  std::string dos = dos_temp_name(dos_current_directory(), prefix);
  return dos.empty() ? "" : dos_to_host(dos);
}

// Runs lp on a file; true when it took the job. *reason: why not; *reply: what it said.
bool run_lp(const std::string& queue, const std::string& file, const LpText& text, std::string* reason, std::string* reply) {
  std::vector<std::string> args = printer_lp_arguments(queue, file, text);
  // argv points into the strings of args, so args must stay alive and unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of lp; the copies made by dup2 below stay
  // open in it.
  if (pipe2(out, O_CLOEXEC) != 0) {
    *reason = "cannot run lp: " + errno_text(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals stay ignored across exec, and a blocked mask is inherited as well. lp
  // therefore gets the default SIGPIPE and SIGINT and an empty mask, whatever this program has set
  // up.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Without this the read below would never see end of file, and each job would last until the
  // deadline.
  close(out[1]);
  if (err != 0) {
    close(out[0]);
    *reason = err == ENOENT ? "the lp command was not found (is CUPS installed?)" : "cannot run lp: " + errno_text(err);
    return false;
  }

  std::string said;
  // One deadline covers all of lp's output: each poll gets only the time that is left, so output
  // in small pieces cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLpWaitMs);
  bool timed_out = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timed_out = r == 0;
      break;
    }
    char buffer[1024];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Beyond 4096 bytes the output is still read but dropped; if reading stopped, lp could block
    // on a full pipe.
    if (said.size() < 4096) said.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Must come before waitpid, which would otherwise wait for as long as lp hangs.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);

  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
  *reply = said;
  if (timed_out) {
    *reason = "lp did not finish within a minute";
    return false;
  }
  if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // The first line lp wrote says why ("lp: The printer or class does not exist.").
  std::string first = said.substr(0, said.find('\n'));
  if (first.empty()) first = waited == pid && WIFEXITED(status) ? "lp failed with status " + std::to_string(WEXITSTATUS(status)) : "lp failed";
  *reason = first;
  return false;
}

// The job's bytes as CUPS's text filter reads them: UTF-8, a form feed where each page but
// the last ends; *longest: characters of the longest line.
std::string text_job(const std::string& raw, const std::vector<std::size_t>& page_ends, int* longest) {
  std::string out;
  out.reserve(raw.size() + page_ends.size());
  size_t next_end = 0;
  int column = 0;
  *longest = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Offsets ascend because the byte count only grows. With "ab\ncd\n" and ends at 3 and 6, a
    // form feed goes in before "c"; 6 is never reached by i, so the last page gets none. A page
    // that already ended in a form feed, or two ends at the same offset, do not produce a second
    // one.
    while (next_end < page_ends.size() && page_ends[next_end] <= i) {
      if (page_ends[next_end] == i && (out.empty() || out.back() != '\f')) out.push_back('\f');
      ++next_end;
    }
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    // A carriage return restarts the count, so a line printed twice for emphasis counts once:
    // "ab\rabc" has a length of 3. A tab counts as one character.
    if (c == '\r' || c == '\n' || c == '\f') {
      column = 0;
    } else {
      *longest = std::max(*longest, ++column);
    }
    if (c < 128) out.push_back(static_cast<char>(c));
    else utf8_append(out, cp437_to_unicode(c));
  }
  return out;
}

PrinterClose close_cups_job() {
  PrinterClose result;
  result.handed_to_cups = true;
  bool written = close(g_job.fd) == 0;
  // Marks the descriptor as closed, whatever close returned.
  g_job.fd = -1;
  if (!written) {
    result.ok = false;
    result.reason = "the spool file could not be written: " + errno_text(errno);
  }
  std::string handed = g_job.spool;
  std::string converted;
  LpText text;
  // If any step of the conversion fails, text.plain stays false and the untouched spool file goes
  // to lp without layout options.
  if (result.ok && g_job.plain_text) {
    std::string raw;
    converted = temp_host_name("QPU");
    if (!converted.empty() && read_file(g_job.spool, &raw) &&
        write_new_file(converted, text_job(raw, g_job.page_ends, &text.longest_line))) {
      handed = converted;
      text.plain = true;
      text.lines_per_page = g_job.lines_per_page;
    } else {
      if (!converted.empty()) unlink(converted.c_str());
      converted.clear();
    }
  }
  if (result.ok) result.ok = run_lp(g_job.target.queue, handed, text, &result.reason, &result.cups_reply);
  if (!converted.empty()) unlink(converted.c_str());
  if (result.ok) {
    unlink(g_job.spool.c_str());
  } else {
    // Nothing is lost: the job stays in a print file beside the spool name.
    std::string kept = g_job.spool + ".PRN";
    struct stat st;
    // rename would replace an existing file, so a taken name leaves the job under its spool name.
    if (stat(kept.c_str(), &st) != 0 && rename(g_job.spool.c_str(), kept.c_str()) == 0) result.kept_file = kept;
    else result.kept_file = g_job.spool;
  }
  return result;
}

}  // namespace

bool serial_speed_valid(int speed) { return speed_code(speed) != B0; }

bool printer_target(const std::string& name, PrinterTarget* target) {
  const std::string n = upper(name);
  *target = PrinterTarget();
  int port = 0;
  bool serial = false;
  // The form with a colon covers ports 1 and 2 of LPT and COM. Without a colon, LPT and PRN take 1
  // to 4, while a bare COM1 is not recognised.
  if (n.size() == 5 && n[4] == ':' && (n[3] == '1' || n[3] == '2') && (starts_with(n, "LPT") || starts_with(n, "COM"))) {
    port = n[3] - '0';
    serial = starts_with(n, "COM");
  } else if (n.size() == 4 && n[3] >= '1' && n[3] <= '4' && (starts_with(n, "LPT") || starts_with(n, "PRN"))) {
    port = n[3] - '0';
  } else if (n == "PRN" || n == "PRN:") {
    port = 1;
  } else {
    return false;
  }
  target->serial = serial;
  target->port = port;
  // "com2:" looks up QUIRE_COM2 and, when that is unset or empty, uses /dev/ttyS1.
  const std::string variable = std::string(serial ? "QUIRE_COM" : "QUIRE_LPT") + std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  std::string v = value ? value : "";
  if (serial && v.empty()) v = "/dev/ttyS" + std::to_string(port - 1);
  // "lp:office" selects the queue "office"; an empty value or a bare "lp:" leaves the queue empty,
  // so that no -d is passed and lp picks its default destination.
  if (v.empty() || starts_with(v, "lp:")) {
    target->kind = PrinterTarget::Cups;
    target->queue = v.empty() ? "" : v.substr(3);
  } else if (starts_with(v, "pdf:")) {
    target->kind = PrinterTarget::Pdf;
    target->path = v.substr(4);
  } else {
    target->kind = PrinterTarget::Path;
    target->path = v;
  }
  return true;
}

std::vector<std::string> printer_lp_arguments(const std::string& queue, const std::string& file, const LpText& text) {
  std::vector<std::string> args{"lp"};
  auto option = [&](const std::string& o) {
    args.push_back("-o");
    args.push_back(o);
  };
  if (!queue.empty()) {
    args.push_back("-d");
    args.push_back(queue);
  }
  args.push_back("-t");
  args.push_back(g_title);
  if (text.plain) {
    option("document-format=text/plain");
    // Letter paper less a quarter inch at each edge: 10.5 by 8 inches, A4 has more.
    char value[32];
    // Up to 80 columns print at 10 characters to the inch; 132 columns give 132 / 8 = 16.50.
    std::snprintf(value, sizeof value, "cpi=%.2f", std::max(10.0, text.longest_line / 8.0));
    option(value);
    if (text.lines_per_page > 0) {
      // 60 lines stay at 6 to the inch; 66 lines give 66 / 10.5 = 6.29.
      std::snprintf(value, sizeof value, "lpi=%.2f", std::max(6.0, text.lines_per_page / 10.5));
      option(value);
    }
    for (const char* edge : {"page-top=18", "page-bottom=18", "page-left=18", "page-right=18"}) option(edge);
  }
  args.push_back(file);
  return args;
}

void printer_page_end(int lines_per_page) {
  if (!g_job.open || g_job.target.kind != PrinterTarget::Cups) return;
  // The offset counts the bytes written so far, so this has to be called after the page's last
  // byte went through printer_write.
  g_job.page_ends.push_back(g_job.written);
  g_job.lines_per_page = std::max(g_job.lines_per_page, lines_per_page);
}

// The title is read when lp is started, at the close of the job, so it may still change while the
// job is open.
void set_printer_job_title(const std::string& title) { g_title = title.empty() ? "Quire" : title; }

PrinterOpen printer_open(const PrinterTarget& target, const SerialLine* line) {
  if (g_job.open) printer_close();
  // Cleared after the close, because converting the previous job can set it.
  g_error.clear();
  Job job;
  job.target = target;
  if (target.kind == PrinterTarget::Pdf) {
    g_error = "a PDF target is drawn by the output layer";
    return PrinterOpen::Failed;
  }
  if (target.kind == PrinterTarget::Cups) {
    job.spool = temp_host_name("QPR");
    if (!job.spool.empty()) job.fd = open(job.spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (job.fd < 0) {
      g_error = "no spool file for the print job: " + (job.spool.empty() ? std::string("no temporary name") : errno_text(errno));
      return PrinterOpen::Failed;
    }
  } else {
    if (line && !serial_speed_valid(line->speed)) return PrinterOpen::BadSpeed;
    // A serial device must already exist, so a missing one fails with ENOENT and becomes NoPort;
    // other paths are created or appended to. O_NONBLOCK keeps open from waiting for a carrier and
    // lets write_all time out. O_NOCTTY keeps the line from becoming the controlling terminal.
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (line ? O_NONBLOCK : O_CREAT | O_APPEND);
    job.fd = open(target.path.c_str(), flags, 0644);
    if (job.fd < 0) {
      // Saved first, since building the message could change errno.
      int err = errno;
      g_error = target.path + ": " + errno_text(err);
      if (line && (err == ENOENT || err == ENXIO || err == ENODEV)) return PrinterOpen::NoPort;
      return PrinterOpen::Failed;
    }
    // A COM port may be mapped to a plain file, which has no line settings to make.
    if (line && isatty(job.fd)) {
      job.serial = true;
      if (!set_serial_line(job.fd, *line)) {
        g_error = target.path + ": the serial line cannot be set up: " + errno_text(errno);
        close(job.fd);
        return PrinterOpen::Failed;
      }
    }
  }
  job.open = true;
  g_job = std::move(job);
  return PrinterOpen::Ok;
}

bool printer_job_open() { return g_job.open; }

bool printer_write(const char* data, std::size_t size) {
  if (!g_job.open) {
    g_error = "no printer job is open";
    return false;
  }
  if (g_job.target.kind == PrinterTarget::Cups && g_job.plain_text) {
    for (std::size_t i = 0; i < size; ++i) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      // Bytes from 128 up count as text; text_job converts them from code page 437.
      if ((c < 32 && c != '\r' && c != '\n' && c != '\f' && c != '\t') || c == 127) {
        g_job.plain_text = false;
        break;
      }
    }
  }
  if (!write_all(g_job.fd, data, size)) return false;
  // Advances only after the whole block was written; page ends are measured against it.
  g_job.written += size;
  return true;
}

PrinterClose printer_close() {
  PrinterClose result;
  if (!g_job.open) return result;
  if (g_job.target.kind == PrinterTarget::Cups) {
    result = close_cups_job();
  } else {
    // Waits until the bytes still queued in the driver have been sent.
    if (g_job.serial) tcdrain(g_job.fd);
    if (close(g_job.fd) != 0) {
      result.ok = false;
      result.reason = g_job.target.path + ": " + errno_text(errno);
    }
  }
  g_job = Job();
  return result;
}

const std::string& printer_error() { return g_error; }

// Abandons the job: the spool file is deleted and lp is not run, whereas printer_close would hand
// it over. Bytes already written to a device or file stay there.
void printer_reset() {
  if (g_job.open) {
    if (g_job.fd >= 0) close(g_job.fd);
    if (!g_job.spool.empty()) unlink(g_job.spool.c_str());
  }
  g_job = Job();
  g_error.clear();
  g_title = "Quire";
}

}  // namespace quire
