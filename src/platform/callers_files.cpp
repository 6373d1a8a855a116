/*
 * Reads named input into memory within a byte limit, and keeps descriptors 0 to 2 occupied so that
 * output has somewhere to go. The bit mask from open_closed_standard_descriptors has to be taken
 * before other files are opened, and is then handed to write_standard_output. Failures come back
 * as false with a readable reason, and nothing is remembered between calls.
 */
#include "platform/callers_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quire {

std::string callers_file_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

int open_closed_standard_descriptors() {
  int closed = 0;
  // Goes upwards because open returns the lowest free number: with 0 already filled, a closed 1 is
  // normally opened as 1 itself. With 1 and 2 closed the result is 2 + 4 = 6.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

bool write_standard_output(const std::string& text, int closed, std::string* reason) {
  // Bit 1 stands for descriptor 1. Without this test the text would vanish into /dev/null and
  // count as written.
  if (closed & 2) {
    *reason = "standard output is closed";
    return false;
  }
  // Cleared so that an old errno is not reported for a failure that sets none.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  *reason = errno ? std::strerror(errno) : "write error";
  return false;
}

std::string size_text(std::size_t bytes) {
  // Only exact multiples get the larger unit: 1.5 GiB fails here and comes out as "1536 MiB".
  if (bytes >= (1u << 30) && bytes % (1u << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool read_callers_file(const std::string& path, std::size_t max_bytes, std::string* bytes, std::string* reason) {
  bytes->clear();
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  auto fail = [&](const std::string& why) {
    ::close(fd);
    bytes->clear();
    *reason = why;
    return false;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("it is a directory");
  const bool regular = S_ISREG(st.st_mode);
  const std::string too_large = "it is larger than " + size_text(max_bytes);
  // Checked again while reading, since a regular file can grow after fstat and other kinds have no
  // useful size.
  if (regular && static_cast<std::size_t>(st.st_size) > max_bytes) return fail(too_large);
  char buffer[65536];
  for (;;) {
    if (!regular) {
      // A FIFO that never had a writer reads as its end: wait for data or a writer's close.
      pollfd p{fd, POLLIN, 0};
      const int n = ::poll(&p, 1, kCallersFileWaitMs);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(std::strerror(errno));
      if (n == 0) return fail("nothing was written to it for " + std::to_string(kCallersFileWaitMs / 1000) + " seconds");
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    // Tested before appending, so *bytes never exceeds max_bytes; exactly max_bytes is accepted.
    if (bytes->size() + static_cast<std::size_t>(n) > max_bytes) return fail(too_large);
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace quire
