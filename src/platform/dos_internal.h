// Shared inside the DOS file layer: resolving a DOS name to a host path, and turning a host
// error number into a DOS error (raising the critical error where DOS would).
#pragma once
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

// Name state (drive map, current drive, remembered directories, temp counter).
void names_reset();

}  // namespace quire::dos_detail
