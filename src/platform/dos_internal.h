// Shared inside the DOS file layer: resolving a DOS name to a host path, and turning a host
// error number into a DOS error (raising the critical error where DOS would).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace quire::dos_detail {

struct Resolved {
  int drive = 0;                   // 1 = A:
  std::vector<std::string> parts;  // DOS components below the root, "." and ".." folded
  std::string dos;                 // "C:\DIR\NAME", upper-cased
  std::string host;                // host path, existing components in their host spelling
  bool parent_found = true;        // every directory component exists on the host
  bool found = false;              // the last component exists too
};

// kDosOk, or kDosInvalidDrive (drive not mapped), kDosPathNotFound (empty name or a NUL).
int resolve(const std::string& dos_name, Resolved* out);

// Host root of a mapped drive (1 = A:), "" when the drive is not mapped.
std::string drive_root(int drive);

// Records err as the last host error and returns the DOS error for it. Write protection,
// device-not-ready errors and (with sharing) lock conflicts call the critical-error handler
// with name and return 19 + device error.
int host_error(int err, const std::string& name, bool parent_found);
// The critical error itself: handler(device_error, 19 + device_error, name), returns 19 + it.
int critical_error(int device_error, const std::string& name);
void note_host_error(int err);

// The host calls of the services, through the fault injection of the tests. Each repeats a
// call that was interrupted (EINTR), except close, which is not repeated.
int host_open(const char* path, int flags, mode_t mode = 0);
ssize_t host_read(int fd, void* buffer, size_t count);
ssize_t host_write(int fd, const void* buffer, size_t count);
off_t host_lseek(int fd, off_t offset, int whence);
int host_fsync(int fd);
int host_close(int fd);
int host_unlink(const char* path);
int host_rename(const char* from, const char* to, bool no_replace);

// Name state (drive map, current drive, remembered directories, temp counter).
void names_reset();

}  // namespace quire::dos_detail
