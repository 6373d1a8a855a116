// DOS file services over host files: DOS names (drive letter, "\" separators, upper case)
// resolved case-insensitively against the host file system, handles with DOS open and
// sharing modes, DOS error codes, and the critical-error handler for disk and device errors.
//
// Global state (owned here, reset with dos_reset): the drive map (read from the environment
// on first use), the current drive and the remembered directory of every other drive (the
// current directory itself is the host's), the handle table, the critical-error handler,
// the last host error number and the temporary-name counter.
//
// Rules of the mapping (docs/platform.md, "Files and directories"):
// - "/" and "\" both separate; "." and ".." fold lexically and ".." stops at the root.
// - Each component is looked up in the host directory: the exact name first, else the first
//   case-insensitive (ASCII) match in byte order. Components that do not exist keep the
//   case the program gave them, so new files get the program's name.
// - A host path outside every mapped drive has no DOS name: host_to_dos gives "".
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
  kDosNotSameDevice = 17,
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
  ReadDenyNone,    // read only, others may read and write; refused while another open denies
                   // reading (dos_create, dos_create_deny_all)
};

using DosHandle = int;  // > 0 when valid
constexpr int kDosMaxHandles = 255;  // open handles at one time; handles are 1..255

// Critical-error handler (interrupt 24h): device_error as DOS gives it (0 write protected,
// 2 not ready, 9 out of paper, 12 general failure), extended error 32 for a sharing
// violation. It shows its report; the failing call then returns 19 + device_error.
using CriticalErrorHandler = void (*)(int device_error, int extended_error, const std::string& name);
void dos_set_critical_error_handler(CriticalErrorHandler handler);

// Names. Drive C: is the host root unless QUIRE_DRIVE_C names a directory (likewise D:...).
std::string dos_to_host(const std::string& dos_name);   // resolved host path (may not exist)
std::string host_to_dos(const std::string& host_path);  // "C:\HOME\ANN" form, upper case
// "C:\HOME\ANN"; "" outside every drive, or when a directory's host name holds a backslash
// (DOS names have no spelling for it).
std::string dos_current_directory();
std::string host_current_directory();                  // the host path ("" when unreadable)
// The absolute DOS name, upper-cased, with "." and ".." folded ("" for an invalid drive).
std::string dos_absolute_name(const std::string& dos_name);
int dos_change_directory(const std::string& dos_name);  // DosError
int dos_current_drive();                                // 1 = A:
bool dos_exists(const std::string& dos_name);
bool dos_is_directory(const std::string& dos_name);

// What a name is on the host, symbolic links followed. Unreachable: the host could not tell
// (a directory on the way may not be searched, a link loops); dos_last_error_text() says why.
enum class DosFileKind { Missing, Regular, Directory, Fifo, CharDevice, BlockDevice, Socket, Unreachable };
DosFileKind dos_file_kind(const std::string& dos_name);
// "a directory", "a FIFO (named pipe)", "a device", "a socket"; "" for the other kinds.
const char* dos_file_kind_text(DosFileKind kind);

// What tells one version of a file from another: the host file's device and inode (a file
// replaced by a rename has another), its modification time and its size. found is false when
// the name leads to no file; two stamps of a missing file compare equal.
struct DosFileStamp {
  bool found = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;  // since the epoch
  int64_t size = 0;
  bool operator==(const DosFileStamp&) const = default;
};
DosFileStamp dos_file_stamp(const std::string& dos_name);  // links followed

// The name a chain of symbolic links at dos_name finally leads to (dos_name itself, made
// absolute, when it is no link): saving replaces that file, not the link. "" when the chain
// loops or leads outside every drive.
std::string dos_link_target(const std::string& dos_name);
// Makes the directory's entries durable (a rename in it survives a power loss).
int dos_sync_directory(const std::string& dos_dir);

// Opens an existing file. Other files than regular ones stay non-blocking: a read or write
// that cannot go on waits at most a few seconds (less once the run is asked to end) and then
// fails, so no call blocks for ever (a FIFO without a writer, a full pipe). A deny-write open fails with kDosAccessDenied while another open of
// the file (in any process) holds the reservation or has it open for shared writing; a
// ReadWrite open fails the same way while the file is reserved; Read always succeeds.
int dos_open(const std::string& dos_name, DosOpen mode, DosHandle* handle);
// Creates or truncates for reading and writing with the reservation. Truncating a file
// that another open holds is a sharing violation (critical error, kDosSharingViolation).
int dos_create(const std::string& dos_name, DosHandle* handle);
// Creates or truncates for reading and writing; others may neither read nor write while it is
// open. A file another open holds (any lock, a ReadDenyNone open too) is refused with
// kDosAccessDenied, untouched and without a critical error (the macro file commands show
// nothing). New files get read and write permission (less the umask).
int dos_create_deny_all(const std::string& dos_name, DosHandle* handle);
// Creates a file that must not exist yet (kDosFileExists otherwise), with the reservation:
// for names from dos_temp_name, which are not reserved until the file exists.
int dos_create_new(const std::string& dos_name, DosHandle* handle);
int dos_read(DosHandle handle, void* buffer, uint32_t count, uint32_t* read);
int dos_write(DosHandle handle, const void* buffer, uint32_t count, uint32_t* written);
// The handle's later writes gather in a buffer (regular files open for writing; others are
// left alone) and reach the file when it fills or at the handle's next read, seek, flush or
// close, which then reports a failure of theirs: for the program's own outputs, whose writers
// check the close or flush. Files other programs share (macro files) stay unbuffered.
void dos_buffer_writes(DosHandle handle);
int dos_seek(DosHandle handle, int64_t offset, int whence, int64_t* position);  // 0 set, 1 cur, 2 end
int dos_flush(DosHandle handle);
int dos_close(DosHandle handle);
void dos_close_all();
int dos_delete(const std::string& dos_name);                     // kDosAccessDenied while open
// Another open (this process's or another's) holds a lock on the file: it is reserved.
bool dos_locked_elsewhere(const std::string& dos_name);
// Deletes a regular file (never a link) only when the host can tell that no open holds a lock
// on it: for temporaries left behind by a run that ended without its shutdown. kDosOk when
// deleted; kDosAccessDenied when it is held or the host cannot tell.
int dos_delete_unlocked(const std::string& dos_name);
int dos_rename(const std::string& from, const std::string& to);  // never replaces an existing file
// Replaces the file `to` with `from` in one step (a rename over it), `from` taking the
// permission bits of `to` first; the directory is synced afterwards. Failures raise no
// critical error: the DOS code, with the host's reason in dos_last_error_text.
int dos_replace(const std::string& from, const std::string& to);
int64_t dos_free_space(int drive);  // bytes, -1 unknown; drive 0 = current, 1 = A:

struct DosDirEntry {
  std::string name;    // upper-cased
  bool directory = false;
  int64_t size = 0;
};
// Entries of a directory matching a DOS pattern with "*" and "?" ("*.WK?"), sorted by name.
// Matching ignores ASCII case; "*" matches any run (dots too), "?" exactly one character;
// a pattern ending in ".*" also matches names without a dot, one ending in "." only names
// without a dot. Host names beginning with "." are left out unless the pattern begins with
// "."; "." and ".." are listed (as directories) in directories other than a drive root.
// Names containing a backslash are left out; an empty pattern matches everything. No match is
// kDosOk with an empty list.
int dos_list(const std::string& dos_dir, const std::string& pattern, std::vector<DosDirEntry>* out);
bool dos_pattern_match(const std::string& pattern, const std::string& name);  // the rule above

// Unique temporary name: directory from TMP when it exists, else dir, else TMPDIR, else /tmp,
// else the root of the current drive, else the current directory; prefix plus digits, name
// part at most 8 characters, not existing yet. Returns the full DOS name ("" when none can be
// made). A directory counts when it exists and may be written; TMP, TMPDIR and dir may be DOS
// or host names.
std::string dos_temp_name(const std::string& dir, const std::string& prefix);
// The directories of that order that exist and may be written, without repeats (the
// current directory last).
std::vector<std::string> dos_temp_directories(const std::string& dir);

// The run-time library's text for the last host error (strerror in the C locale; "" when no
// host call has failed since dos_reset).
std::string dos_last_error_text();

void dos_reset();

// ---- Fault injection (tests) -----------------------------------------------------------
// The host calls the services make, by kind. A test can make the n-th call of a kind (counted
// from dos_inject_fault) fail with an errno, be interrupted (EINTR: the services repeat the
// call) or be cut short (a read or write that moves fewer bytes: the services go on), and can
// count the calls a piece of work makes. Nothing is armed in a normal run: each host call then
// costs the test of one flag.
enum class DosHostCall : uint8_t { Open, Read, Write, Seek, Sync, Close, Unlink, Rename };
constexpr int kDosHostCallKinds = 8;
const char* dos_host_call_name(DosHostCall call);  // "open", "read", ...
enum class DosFault : uint8_t { Fail, Interrupt, Short };
// Arms one fault (replacing any other) and starts the counts afresh; error is the errno of Fail.
void dos_inject_fault(DosHostCall call, long nth, DosFault fault, int error = 0);
// Counts the calls without a fault.
void dos_count_host_calls();
long dos_host_calls(DosHostCall call);  // calls of the kind since the counting began
bool dos_fault_fired();                 // the armed fault has happened
// Only calls on host paths holding one of these parts (any letter case) count and meet the
// fault (a descriptor's calls go by the path it was opened with); {} for every call. Kept
// by dos_inject_fault and dos_count_host_calls.
void dos_fault_only_on(const std::vector<std::string>& path_parts);
void dos_faults_reset();                // nothing armed, nothing counted, every path

}  // namespace quire
