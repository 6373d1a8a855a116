// DOS handles over host file descriptors: open modes, the reservation lock, reads and
// writes, delete and rename, and the mapping of host errors to DOS errors.
//
// The reservation lock is an open-file-description lock (fcntl F_OFD_SETLK), so it holds
// between processes and between two opens in one process, and goes away with the descriptor
// (on close, at exit). The lock space has two regions: the data region [0, kReadMark), where
// a write lock denies writing and a read lock says "I write", and the read mark [kReadMark,
// end), where a write lock denies reading and a read lock says "I read". Deny-write opens take
// a write lock on the data region and a read lock on the read mark (a read lock over the
// whole file when the file cannot be opened for writing); creating takes a write lock over
// the whole file (denies everything); shared read-write opens a read lock over the whole file;
// ReadDenyNone a read lock on the read mark; shared read-only opens none. So two deny-write
// opens conflict, a deny-write and a shared writer conflict, a create conflicts with every
// locked open, a ReadDenyNone reader conflicts only with a create, and a plain shared reader
// never conflicts.
#include <fcntl.h>
#include <poll.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_internal.h"
#include "platform/host.h"

namespace quire {
namespace dos_detail {
namespace {

// Reads of a regular file go through a buffer of this size: small reads (a record header, a
// length, a body) cost no host call each. The host position runs ahead of the caller's by the
// bytes still buffered; every other call on the handle first gives them back (see drain).
constexpr uint32_t kReadBufferBytes = 64 * 1024;
// Writes of a handle that asked for it (dos_buffer_writes) gather in a buffer of this size
// and reach the host when it fills or at the handle's next other call; a failure then is that
// call's result.
constexpr uint32_t kWriteBufferBytes = 64 * 1024;

struct Handle {
  int fd = -1;            // host descriptor, -1 when the slot is free
  bool writable = false;  // opened for writing (ReadWrite, UpdateDenyWrite, create)
  bool regular = true;    // a regular file; others stay non-blocking (a FIFO, a device)
  std::string name;       // absolute DOS name, for critical-error reports
  std::unique_ptr<uint8_t[]> buffer;  // read-ahead of a regular file (made on first read)
  uint32_t buffered = 0;  // bytes read ahead into buffer
  uint32_t taken = 0;     // of which the caller has had this many
  bool gather = false;    // writes gather in `out` (dos_buffer_writes; regular files only)
  std::unique_ptr<uint8_t[]> out;  // writes not yet given to the host
  uint32_t pending = 0;   // bytes waiting in out
};

// How long a read or write of a FIFO or device waits for it to be ready before it fails.
constexpr int kDeviceWaitMs = 5000;
constexpr int kDeviceWaitSliceMs = 100;

struct FileState {
  std::array<Handle, kDosMaxHandles> handles;  // slot i is handle i + 1
  CriticalErrorHandler handler = nullptr;      // called for disk and device errors
  int last_errno = 0;                          // the last failed host call's errno, 0 none
};
FileState g_files;

Handle* slot_of(DosHandle h) {
  if (h < 1 || h > kDosMaxHandles) return nullptr;
  Handle* s = &g_files.handles[static_cast<size_t>(h - 1)];
  return s->fd >= 0 ? s : nullptr;
}

int free_slot() {
  for (size_t i = 0; i < g_files.handles.size(); ++i)
    if (g_files.handles[i].fd < 0) return static_cast<int>(i);
  return -1;
}

// Where the read mark of the lock space starts: past the end of any file.
constexpr off_t kReadMark = off_t{1} << 62;

flock lock_region(short type, off_t start, off_t length) {
  flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;  // 0: to the end and beyond
  return fl;
}

flock whole_file(short type) { return lock_region(type, 0, 0); }

enum class Lock { Taken, Conflict, Unsupported };

Lock set_lock(int fd, flock fl) {
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return Lock::Taken;
  return (errno == EAGAIN || errno == EACCES) ? Lock::Conflict : Lock::Unsupported;
}

Lock take_lock(int fd, short type) { return set_lock(fd, whole_file(type)); }

// Others may read but not write: a write lock on the data region, a read lock on the read mark.
Lock take_deny_write_lock(int fd) {
  const Lock data = set_lock(fd, lock_region(F_WRLCK, 0, kReadMark));
  if (data != Lock::Taken) return data;
  return set_lock(fd, lock_region(F_RDLCK, kReadMark, 0));
}

// Another open of the file (this process's or another's) holds a lock on it.
bool locked_elsewhere(const std::string& host) {
  int fd = host_open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  flock fl = whole_file(F_WRLCK);
  bool locked = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  host_close(fd);
  return locked;
}

bool regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int install(int fd, bool writable, const std::string& name, DosHandle* handle) {
  int slot = free_slot();
  if (slot < 0) {
    host_close(fd);
    return host_error(EMFILE, name, true);
  }
  // Only a regular file is read and written blocking: its calls always return.
  const bool regular = regular_file(fd);
  if (regular) clear_nonblocking(fd);
  g_files.handles[static_cast<size_t>(slot)] = Handle{fd, writable, regular, name, nullptr, 0, 0};
  *handle = slot + 1;
  return kDosOk;
}

// A non-blocking FIFO or device that is not ready: waits for it in slices, giving up after
// kDeviceWaitMs or at once when the run is asked to end. True when it became ready.
bool wait_ready(int fd, short events) {
  for (int waited = 0; waited < kDeviceWaitMs && !host_end_requested(); waited += kDeviceWaitSliceMs) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, kDeviceWaitSliceMs);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

// Gives the read-ahead back: the host position moves back to the caller's, so that a write, a
// seek or another open of the file sees the position the caller has reached.
void drain(Handle* h) {
  const uint32_t ahead = h->buffered - h->taken;
  h->buffered = h->taken = 0;
  if (ahead > 0) host_lseek(h->fd, -static_cast<off_t>(ahead), SEEK_CUR);
}

// Reads into p until count bytes came or the file ended; kDosOk or the DOS error.
int read_host(Handle* h, char* p, uint32_t count, uint32_t* done) {
  while (*done < count) {
    ssize_t n = host_read(h->fd, p + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && !h->regular && wait_ready(h->fd, POLLIN)) continue;
      return host_error(errno, h->name, true);
    }
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

// Writes count bytes from p; kDosOk or the DOS error, *done the bytes the host took.
int write_host(Handle* h, const char* p, uint32_t count, uint32_t* done) {
  while (*done < count) {
    ssize_t n = host_write(h->fd, p + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !h->regular && wait_ready(h->fd, POLLOUT)) continue;
    if (n <= 0) return host_error(n < 0 ? errno : ENOSPC, h->name, true);
    *done += static_cast<uint32_t>(n);
  }
  return kDosOk;
}

// Gives the gathered writes to the host. A failure drops them (the caller reports it; the
// file is then incomplete, as after a failed unbuffered write).
int write_out(Handle* h) {
  if (h->pending == 0) return kDosOk;
  uint32_t done = 0;
  const int e = write_host(h, reinterpret_cast<const char*>(h->out.get()), h->pending, &done);
  h->pending = 0;
  return e;
}

// Before any call on a handle but a read or a write: the host position becomes the caller's
// (gathered writes written, read-ahead given back).
int settle(Handle* h) {
  const int e = write_out(h);
  drain(h);
  return e;
}

}  // namespace

void note_host_error(int err) { g_files.last_errno = err; }

int critical_error(int device_error, const std::string& name) {
  if (g_files.handler) g_files.handler(device_error, kDosWriteProtect + device_error, name);
  return kDosWriteProtect + device_error;
}

int host_error(int err, const std::string& name, bool parent_found) {
  note_host_error(err);
  switch (err) {
    case ENOENT: return parent_found ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosInsufficientMemory;
    case EEXIST: return kDosFileExists;
    case EXDEV: return kDosNotSameDevice;
    case EINVAL:
    case ESPIPE: return kDosInvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    case EROFS: return critical_error(0, name);
    case ENXIO:
    case ENODEV:
    case EIO:
    case ENOMEDIUM: return critical_error(2, name);
    default: return kDosAccessDenied;  // EACCES, EPERM, EISDIR, EBUSY, ETXTBSY and the rest
  }
}

// ---- Host calls and the injected faults ------------------------------------------------

namespace {

struct FaultState {
  bool active = false;              // counting or armed: the only test a normal run makes
  bool armed = false;               // a fault waits for its call
  DosHostCall call = DosHostCall::Open;
  long nth = 0;                     // the call of that kind that meets it
  DosFault fault = DosFault::Fail;
  int error = 0;                    // errno of a failure
  bool fired = false;
  std::array<long, kDosHostCallKinds> calls{};  // calls of each kind since counting began
  std::vector<std::string> only;    // upper-cased parts of the host paths that count ({}: all)
  std::map<int, std::string> paths; // the host path of each descriptor opened meanwhile
};
FaultState g_faults;

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool counts(const std::string& path) {
  if (g_faults.only.empty()) return true;
  const std::string p = upper_ascii(path);
  for (const std::string& part : g_faults.only)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

// What the call about to be made meets: 0 nothing, else the errno to fail with (EINTR for an
// interruption); *shorten is set for a call to cut short.
int take_fault(DosHostCall call, const std::string& path, bool* shorten) {
  if (!counts(path)) return 0;
  const long n = ++g_faults.calls[static_cast<size_t>(call)];
  if (!g_faults.armed || call != g_faults.call || n != g_faults.nth) return 0;
  g_faults.armed = false;
  g_faults.fired = true;
  if (g_faults.fault == DosFault::Short) {
    *shorten = true;
    return 0;
  }
  return g_faults.fault == DosFault::Interrupt ? EINTR : g_faults.error;
}

inline int injected(DosHostCall call, const char* path, bool* shorten = nullptr) {
  bool unused = false;
  if (!g_faults.active) [[likely]] return 0;
  return take_fault(call, path, shorten ? shorten : &unused);
}
inline int injected(DosHostCall call, int fd, bool* shorten = nullptr) {
  if (!g_faults.active) [[likely]] return 0;
  const auto at = g_faults.paths.find(fd);
  return injected(call, at == g_faults.paths.end() ? "" : at->second.c_str(), shorten);
}

}  // namespace

int host_open(const char* path, int flags, mode_t mode) {
  for (;;) {
    if (const int e = injected(DosHostCall::Open, path)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    const int fd = ::open(path, flags, mode);
    if (fd < 0 && errno == EINTR) continue;
    if (fd >= 0 && g_faults.active) g_faults.paths[fd] = path;
    return fd;
  }
}

ssize_t host_read(int fd, void* buffer, size_t count) {
  bool shorten = false;
  if (const int e = injected(DosHostCall::Read, fd, &shorten)) {
    errno = e;
    return -1;  // EINTR too: the callers' loops repeat the read
  }
  return ::read(fd, buffer, shorten && count > 1 ? count / 2 : count);
}

ssize_t host_write(int fd, const void* buffer, size_t count) {
  bool shorten = false;
  if (const int e = injected(DosHostCall::Write, fd, &shorten)) {
    errno = e;
    return -1;
  }
  return ::write(fd, buffer, shorten && count > 1 ? count / 2 : count);
}

off_t host_lseek(int fd, off_t offset, int whence) {
  for (;;) {
    if (const int e = injected(DosHostCall::Seek, fd)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    return ::lseek(fd, offset, whence);
  }
}

int host_fsync(int fd) {
  for (;;) {
    if (const int e = injected(DosHostCall::Sync, fd)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    const int rc = ::fsync(fd);
    if (rc != 0 && errno == EINTR) continue;
    return rc;
  }
}

// The descriptor is gone whatever close says (Linux): an interruption is not repeated, and an
// injected failure still closes it.
int host_close(int fd) {
  const int e = injected(DosHostCall::Close, fd);
  if (g_faults.active) g_faults.paths.erase(fd);
  const int rc = ::close(fd);
  if (e != 0) {
    errno = e;
    return -1;
  }
  return rc;
}

int host_unlink(const char* path) {
  for (;;) {
    if (const int e = injected(DosHostCall::Unlink, path)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    const int rc = ::unlink(path);
    if (rc != 0 && errno == EINTR) continue;
    return rc;
  }
}

int host_rename(const char* from, const char* to, bool no_replace) {
  for (;;) {
    if (const int e = injected(DosHostCall::Rename, from)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    int rc = no_replace ? renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) : ::rename(from, to);
    if (rc != 0 && no_replace && (errno == EINVAL || errno == ENOSYS)) rc = ::rename(from, to);
    if (rc != 0 && errno == EINTR) continue;
    return rc;
  }
}

}  // namespace dos_detail

using namespace dos_detail;

void dos_set_critical_error_handler(CriticalErrorHandler handler) { g_files.handler = handler; }

int dos_open(const std::string& dos_name, DosOpen mode, DosHandle* handle) {
  if (!handle) return kDosInvalidFunction;
  *handle = 0;
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  if (free_slot() < 0) return host_error(EMFILE, r.dos, true);
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no blocking on a FIFO, no terminal
  bool writes = mode == DosOpen::ReadWrite || mode == DosOpen::UpdateDenyWrite;
  bool deny_write = mode == DosOpen::ReadDenyWrite || mode == DosOpen::UpdateDenyWrite;
  int fd = -1;
  if (mode == DosOpen::Read || mode == DosOpen::ReadDenyNone) {
    fd = host_open(r.host.c_str(), O_RDONLY | flags);
  } else {
    fd = host_open(r.host.c_str(), O_RDWR | flags);
    // A reading deny-write open of a file we may not write still works, with a read lock.
    if (fd < 0 && !writes && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
      fd = host_open(r.host.c_str(), O_RDONLY | flags);
    // An update open on a read-only file system is refused like one of a file we may not
    // write (the caller may open it read-only): no write was attempted, so no critical error.
    if (fd < 0 && writes && errno == EROFS) {
      note_host_error(EROFS);
      return kDosAccessDenied;
    }
  }
  if (fd < 0) return host_error(errno, r.dos, r.parent_found);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    host_close(fd);
    note_host_error(EISDIR);
    return kDosAccessDenied;
  }
  if (S_ISREG(st.st_mode) && mode != DosOpen::Read) {
    bool rw_fd = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    Lock lock = Lock::Taken;
    if (mode == DosOpen::ReadDenyNone) lock = set_lock(fd, lock_region(F_RDLCK, kReadMark, 0));
    else if (deny_write && rw_fd) lock = take_deny_write_lock(fd);
    else lock = take_lock(fd, F_RDLCK);
    if (lock == Lock::Conflict) {
      host_close(fd);
      note_host_error(EACCES);
      return kDosAccessDenied;
    }
  }
  return install(fd, writes, r.dos, handle);
}

namespace {

// Creates or truncates with a write lock over the whole file. A file another open holds is
// left as it is: a sharing violation through the critical-error handler, or (quiet) access
// denied.
int create_locked(const std::string& dos_name, DosHandle* handle, bool quiet) {
  if (!handle) return kDosInvalidFunction;
  *handle = 0;
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  if (free_slot() < 0) return host_error(EMFILE, r.dos, true);
  int fd = host_open(r.host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return host_error(errno, r.dos, r.parent_found);
  if (regular_file(fd)) {
    // Lock before truncating: the data of a file another open holds stays intact.
    if (take_lock(fd, F_WRLCK) == Lock::Conflict) {
      host_close(fd);
      note_host_error(EACCES);
      return quiet ? kDosAccessDenied : critical_error(13, r.dos);  // 19 + 13 = sharing violation
    }
    if (ftruncate(fd, 0) != 0) {
      int err = errno;
      host_close(fd);
      return host_error(err, r.dos, true);
    }
  }
  return install(fd, true, r.dos, handle);
}

}  // namespace

int dos_create(const std::string& dos_name, DosHandle* handle) { return create_locked(dos_name, handle, false); }

int dos_create_deny_all(const std::string& dos_name, DosHandle* handle) {
  return create_locked(dos_name, handle, true);
}

int dos_create_new(const std::string& dos_name, DosHandle* handle) {
  if (!handle) return kDosInvalidFunction;
  *handle = 0;
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  if (r.found) {  // in another letter case, too
    note_host_error(EEXIST);
    return kDosFileExists;
  }
  if (free_slot() < 0) return host_error(EMFILE, r.dos, true);
  int fd = host_open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return host_error(errno, r.dos, r.parent_found);
  take_lock(fd, F_WRLCK);  // nobody else can hold a lock on a file this new
  // A run cleaning up stale temporaries may have deleted it before it was locked: then the
  // name counts as taken and the caller tries the next one.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
    host_close(fd);
    note_host_error(EEXIST);
    return kDosFileExists;
  }
  return install(fd, true, r.dos, handle);
}

int dos_read(DosHandle handle, void* buffer, uint32_t count, uint32_t* read_count) {
  if (read_count) *read_count = 0;
  Handle* h = slot_of(handle);
  if (!h) return kDosInvalidHandle;
  if (count > 0 && !buffer) return kDosInvalidFunction;
  char* p = static_cast<char*>(buffer);
  uint32_t done = 0;
  int e = write_out(h);
  if (e != kDosOk) return e;
  if (!h->regular) {
    e = read_host(h, p, count, &done);
  } else {
    while (done < count) {
      if (h->taken < h->buffered) {
        const uint32_t n = std::min(count - done, h->buffered - h->taken);
        std::memcpy(p + done, h->buffer.get() + h->taken, n);
        h->taken += n;
        done += n;
        continue;
      }
      h->buffered = h->taken = 0;
      if (count - done >= kReadBufferBytes) {  // a large read goes straight to the caller
        e = read_host(h, p, count, &done);
        break;
      }
      if (!h->buffer) h->buffer = std::make_unique<uint8_t[]>(kReadBufferBytes);
      uint32_t got = 0;
      e = read_host(h, reinterpret_cast<char*>(h->buffer.get()), kReadBufferBytes, &got);
      h->buffered = got;
      if (e != kDosOk || got == 0) break;
    }
  }
  if (read_count) *read_count = done;
  return e;
}

int dos_write(DosHandle handle, const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  Handle* h = slot_of(handle);
  if (!h) return kDosInvalidHandle;
  if (!h->writable) {
    note_host_error(EBADF);
    return kDosAccessDenied;
  }
  if (count > 0 && !buffer) return kDosInvalidFunction;
  drain(h);
  const char* p = static_cast<const char*>(buffer);
  uint32_t done = 0;
  if (h->gather) {
    if (h->pending + count <= kWriteBufferBytes) {
      if (!h->out) h->out = std::make_unique<uint8_t[]>(kWriteBufferBytes);
      std::memcpy(h->out.get() + h->pending, p, count);
      h->pending += count;
      if (written) *written = count;
      return kDosOk;
    }
    if (const int e = write_out(h); e != kDosOk) return e;
    if (count < kWriteBufferBytes) return dos_write(handle, buffer, count, written);
  }
  const int e = write_host(h, p, count, &done);
  if (written) *written = done;
  return e;
}

void dos_buffer_writes(DosHandle handle) {
  if (Handle* h = slot_of(handle); h && h->writable && h->regular) h->gather = true;
}

int dos_seek(DosHandle handle, int64_t offset, int whence, int64_t* position) {
  Handle* h = slot_of(handle);
  if (!h) return kDosInvalidHandle;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return kDosInvalidFunction;
  if (const int e = settle(h); e != kDosOk) return e;
  off_t at = host_lseek(h->fd, static_cast<off_t>(offset), kWhence[whence]);
  if (at < 0) return host_error(errno, h->name, true);
  if (position) *position = static_cast<int64_t>(at);
  return kDosOk;
}

int dos_flush(DosHandle handle) {
  Handle* h = slot_of(handle);
  if (!h) return kDosInvalidHandle;
  if (const int e = settle(h); e != kDosOk) return e;
  if (host_fsync(h->fd) != 0 && errno != EINVAL && errno != EROFS) return host_error(errno, h->name, true);
  return kDosOk;
}

int dos_close(DosHandle handle) {
  Handle* h = slot_of(handle);
  if (!h) return kDosInvalidHandle;
  const int written = write_out(h);
  int fd = h->fd;
  std::string name = std::move(h->name);
  *h = Handle{};
  if (host_close(fd) != 0 && errno != EINTR && written == kDosOk) return host_error(errno, name, true);
  return written;
}

void dos_close_all() {
  for (int i = 1; i <= kDosMaxHandles; ++i)
    if (slot_of(i)) dos_close(i);
}

int dos_delete(const std::string& dos_name) {
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) return host_error(errno, r.dos, r.parent_found);
  if (S_ISDIR(st.st_mode)) {
    note_host_error(EISDIR);
    return kDosAccessDenied;
  }
  if (S_ISREG(st.st_mode) && locked_elsewhere(r.host)) {
    note_host_error(EACCES);
    return kDosAccessDenied;
  }
  if (host_unlink(r.host.c_str()) != 0) return host_error(errno, r.dos, r.parent_found);
  return kDosOk;
}

bool dos_locked_elsewhere(const std::string& dos_name) {
  Resolved r;
  return resolve(dos_name, &r) == kDosOk && r.found && locked_elsewhere(r.host);
}

int dos_delete_unlocked(const std::string& dos_name) {
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) return host_error(errno, r.dos, r.parent_found);
  if (!S_ISREG(st.st_mode)) {
    note_host_error(EPERM);
    return kDosAccessDenied;
  }
  const int fd = host_open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return host_error(errno, r.dos, true);
  flock fl = whole_file(F_WRLCK);
  const bool told = fcntl(fd, F_OFD_GETLK, &fl) == 0;
  host_close(fd);
  if (!told || fl.l_type != F_UNLCK) {
    note_host_error(told ? EACCES : ENOLCK);
    return kDosAccessDenied;
  }
  if (host_unlink(r.host.c_str()) != 0) return host_error(errno, r.dos, true);
  return kDosOk;
}

int dos_rename(const std::string& from, const std::string& to) {
  Resolved a, b;
  if (int e = resolve(from, &a); e != kDosOk) return e;
  if (int e = resolve(to, &b); e != kDosOk) return e;
  if (a.drive != b.drive) {
    note_host_error(EXDEV);
    return kDosNotSameDevice;
  }
  struct stat st;
  if (lstat(a.host.c_str(), &st) != 0) return host_error(errno, a.dos, a.parent_found);
  if (b.found) {
    note_host_error(EEXIST);
    return kDosAccessDenied;
  }
  if (!b.parent_found) {
    note_host_error(ENOENT);
    return kDosPathNotFound;
  }
  if (S_ISREG(st.st_mode) && locked_elsewhere(a.host)) {
    note_host_error(EACCES);
    return kDosAccessDenied;
  }
  const int rc = host_rename(a.host.c_str(), b.host.c_str(), true);
  if (rc != 0) {
    if (errno == EEXIST) {
      note_host_error(EEXIST);
      return kDosAccessDenied;
    }
    return host_error(errno, a.dos, true);
  }
  return kDosOk;
}

int dos_replace(const std::string& from, const std::string& to) {
  Resolved a, b;
  if (int e = resolve(from, &a); e != kDosOk) return e;
  if (int e = resolve(to, &b); e != kDosOk) return e;
  if (a.drive != b.drive) {
    note_host_error(EXDEV);
    return kDosNotSameDevice;
  }
  // The new file takes the old one's permission bits (a bound program stays executable).
  struct stat old;
  if (b.found && stat(b.host.c_str(), &old) == 0 && chmod(a.host.c_str(), old.st_mode & 07777) != 0) {
    note_host_error(errno);
    return kDosAccessDenied;
  }
  if (host_rename(a.host.c_str(), b.host.c_str(), false) != 0) {
    note_host_error(errno);
    return errno == ENOENT ? kDosFileNotFound : errno == ENOSPC ? kDosDiskFull : kDosAccessDenied;
  }
  // The new name is on disk only once its directory is.
  const std::size_t slash = b.dos.find_last_of('\\');
  if (slash != std::string::npos) dos_sync_directory(slash <= 2 ? b.dos.substr(0, 3) : b.dos.substr(0, slash));
  return kDosOk;
}

int64_t dos_free_space(int drive) {
  if (drive == 0) drive = dos_current_drive();
  std::string root = drive_root(drive);
  struct statvfs vfs;
  if (root.empty() || statvfs(root.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string dos_last_error_text() {
  if (g_files.last_errno == 0) return "";
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!c_locale) return std::strerror(g_files.last_errno);
  return strerror_l(g_files.last_errno, c_locale);
}

void dos_reset() {
  dos_close_all();
  g_files = FileState{};
  names_reset();
}

const char* dos_host_call_name(DosHostCall call) {
  static const char* const kNames[kDosHostCallKinds] = {"open", "read", "write", "seek", "sync", "close", "unlink",
                                                        "rename"};
  return kNames[static_cast<size_t>(call)];
}

void dos_inject_fault(DosHostCall call, long nth, DosFault fault, int error) {
  const std::vector<std::string> only = g_faults.only;
  g_faults = FaultState{};
  g_faults.only = only;
  g_faults.active = g_faults.armed = true;
  g_faults.call = call;
  g_faults.nth = nth;
  g_faults.fault = fault;
  g_faults.error = error;
}

void dos_count_host_calls() {
  const std::vector<std::string> only = g_faults.only;
  g_faults = FaultState{};
  g_faults.only = only;
  g_faults.active = true;
}

void dos_fault_only_on(const std::vector<std::string>& path_parts) {
  g_faults.only.clear();
  for (const std::string& p : path_parts) g_faults.only.push_back(upper_ascii(p));
}

long dos_host_calls(DosHostCall call) { return g_faults.calls[static_cast<size_t>(call)]; }
bool dos_fault_fired() { return g_faults.fired; }
void dos_faults_reset() { g_faults = FaultState{}; }

}  // namespace quire
