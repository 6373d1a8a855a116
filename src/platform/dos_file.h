// DOS file services over host files: DOS names (drive letter, "\" separators, upper case)
// resolved case-insensitively against the host file system, handles with DOS open and
// sharing modes, DOS error codes, and the critical-error handler for disk and device errors.
//
// Global state (owned here, reset with dos_reset): the drive map, the current drive and
// directory, the open handles, the critical-error handler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

// DOS error codes returned by the services (AX after a failed call).
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  // 19 + device error code when the critical-error handler failed the call
  kDosWriteProtect = 19,
  kDosNotReady = 21,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosDiskFull = 39,   // no DOS code; reported by our write service when the disk is full
  kDosFileExists = 80,
};

enum class DosOpen {
  Read,            // read only, shared (always succeeds on an existing file)
  ReadWrite,       // read and write, shared
  ReadDenyWrite,   // read, others may not write: takes the reservation lock
  UpdateDenyWrite, // read and write, others may not write: takes the reservation lock
};

using DosHandle = int;  // > 0 when valid

// Critical-error handler (interrupt 24h): device_error as DOS gives it (0 write protected,
// 2 not ready, 9 out of paper, 12 general failure), extended error 32 for a sharing
// violation. It shows its report; the failing call then returns 19 + device_error.
using CriticalErrorHandler = void (*)(int device_error, int extended_error, const std::string& name);
void dos_set_critical_error_handler(CriticalErrorHandler handler);

// Names. Drive C: is the host root unless QUIRE_DRIVE_C names a directory (likewise D:...).
std::string dos_to_host(const std::string& dos_name);   // resolved host path (may not exist)
std::string host_to_dos(const std::string& host_path);  // "C:\HOME\ANN" form, upper case
std::string dos_current_directory();                    // "C:\HOME\ANN"
int dos_change_directory(const std::string& dos_name);  // DosError
int dos_current_drive();                                // 1 = A:
bool dos_exists(const std::string& dos_name);
bool dos_is_directory(const std::string& dos_name);

int dos_open(const std::string& dos_name, DosOpen mode, DosHandle* handle);
int dos_create(const std::string& dos_name, DosHandle* handle);  // truncates; write with deny-write
int dos_read(DosHandle handle, void* buffer, uint32_t count, uint32_t* read);
int dos_write(DosHandle handle, const void* buffer, uint32_t count, uint32_t* written);
int dos_seek(DosHandle handle, int64_t offset, int whence, int64_t* position);  // 0 set, 1 cur, 2 end
int dos_flush(DosHandle handle);
int dos_close(DosHandle handle);
void dos_close_all();
int dos_delete(const std::string& dos_name);
int dos_rename(const std::string& from, const std::string& to);
int64_t dos_free_space(int drive);  // bytes, -1 unknown

struct DosDirEntry {
  std::string name;    // upper-cased
  bool directory = false;
  int64_t size = 0;
};
// Entries of a directory matching a DOS pattern with "*" and "?" ("*.WK?").
int dos_list(const std::string& dos_dir, const std::string& pattern, std::vector<DosDirEntry>* out);

// Unique temporary name: directory from TMP when it exists, else dir, else the root of the
// current drive, else the current directory; prefix plus digits, name part at most 8
// characters, not existing yet. Returns the full DOS name.
std::string dos_temp_name(const std::string& dir, const std::string& prefix);

// The run-time library's text for the last host error (strerror in the C locale).
std::string dos_last_error_text();

void dos_reset();

}  // namespace quire
