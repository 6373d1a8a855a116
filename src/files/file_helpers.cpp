// File helpers: open modes, absolute names, directories, PATH search, the overwrite question
// and deleting files.
#include "files/file_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/dos_names.h"
#include "core/errors.h"

namespace quire {
namespace {

// Both members start empty, so each use tests its std::function first; calling an empty one throws
// std::bad_function_call.
struct HelperState {
  SystemMenuRunner menu_runner;  // installed by the menu engine
  OpenFileChecks checks;
};
HelperState g_helpers;

// The length test comes first so that n[0] and n[1] exist. The cast is needed because std::isalpha
// is undefined for negative char values.
bool has_drive(const std::string& n) {
  return n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':';
}

std::string normalise(std::string n) {
  n = upper_case(std::move(n));
  std::replace(n.begin(), n.end(), '/', '\\');
  return n;
}

// Reports an error with the name unless the critical-error handler already reported.
void report(int code, const std::string& name) {
  // The flag is cleared as it is read: it silences one report, and the next failure is shown
  // again.
  if (critical_error_seen()) {
    critical_error_seen() = false;
    return;
  }
  show_file_error(code, name);
}

// Deletes the file; a failure is reported with the system's text unless the
// critical-error handler already reported it.
bool delete_reporting(const std::string& name) {
  if (dos_delete(name) == kDosOk) return true;
  // A pending flag is consumed here too; left set, it would suppress the report of some later,
  // unrelated failure.
  if (critical_error_seen())
    critical_error_seen() = false;
  else
    show_runtime_error(dos_last_error_text());
  return false;
}

}  // namespace

void show_file_error_with_reason(int code, const std::string& name, const std::string& reason) {
  if (critical_error_seen()) {
    critical_error_seen() = false;
    return;
  }
  show_file_error(code, reason.empty() ? name : name + ": " + reason);
}

std::string host_reason() { return dos_last_error_text(); }

bool check_regular_file(const std::string& name) {
  const DosFileKind kind = dos_file_kind(name);
  // Missing passes as well, so true does not mean that the file exists.
  if (kind == DosFileKind::Regular || kind == DosFileKind::Missing) return true;
  const std::string what = dos_file_kind_text(kind);
  // An empty kind text leaves nothing to say about the file, so the host's error text takes its
  // place.
  show_file_error_with_reason(kErrCannotOpen, name, what.empty() ? host_reason() : "it is " + what);
  return false;
}

void set_system_menu_runner(SystemMenuRunner runner) { g_helpers.menu_runner = std::move(runner); }
int ask_system_menu(const std::string& menu_name) {
  // Without a runner the answer is 0, the same as Esc, so ask_overwrite then answers Cancel for an
  // existing file.
  return g_helpers.menu_runner ? g_helpers.menu_runner(menu_name) : 0;
}
bool system_menu_available() { return static_cast<bool>(g_helpers.menu_runner); }
// Hands out the live object: callers install their hooks by assigning to its members, and
// file_helpers_reset empties them in place.
OpenFileChecks& open_file_checks() { return g_helpers.checks; }

int open_existing_read(const std::string& name, DosHandle* handle) {
  // A file that cannot be opened for update may still be readable. When both attempts fail, the
  // caller gets the code of the second one.
  if (dos_open(name, DosOpen::UpdateDenyWrite, handle) == kDosOk) return kDosOk;
  return dos_open(name, DosOpen::Read, handle);
}
int open_existing_update(const std::string& name, DosHandle* handle) {
  return dos_open(name, DosOpen::UpdateDenyWrite, handle);
}
int create_for_write(const std::string& name, DosHandle* handle) { return dos_create(name, handle); }
// Text and binary opens are the same on the host.
int open_text_read(const std::string& name, DosHandle* handle) { return open_existing_read(name, handle); }
int create_text_write(const std::string& name, DosHandle* handle) { return dos_create(name, handle); }

std::string file_part(const std::string& name) {
  size_t p = name.find_last_of("\\/");
  if (p != std::string::npos) return name.substr(p + 1);
  // With no separator a drive prefix still has to go: "C:X.WKQ" gives "X.WKQ".
  return has_drive(name) ? name.substr(2) : name;
}

std::string directory_part(const std::string& name) {
  size_t p = name.find_last_of("\\/");
  // "C:X.WKQ" gives "C:", a drive without a directory, and plain "X.WKQ" gives an empty string.
  if (p == std::string::npos) return has_drive(name) ? name.substr(0, 2) : std::string();
  if (p == 2 && has_drive(name)) return name.substr(0, 3);  // the root keeps its backslash
  // For "\X.WKQ" the separator is the whole directory; cutting before it would leave an empty
  // string.
  if (p == 0) return name.substr(0, 1);
  return name.substr(0, p);
}

bool same_file_name(const std::string& a, const std::string& b) {
  // An empty name matches nothing, not even another empty name.
  if (a.empty() || b.empty()) return false;
  return dos_absolute_name(normalise(a)) == dos_absolute_name(normalise(b));
}

// Works on a copy and stores the result only after the last check, so *name is unchanged on
// failure.
bool make_absolute(std::string* name) {
  std::string n = normalise(*name);
  if (n.empty() || n.size() > kMaxFileName) {
    report(kErrNoDirectory, n);
    return false;
  }
  // The drive is cut off first so that its own colon does not count. "C:\A:B\X" leaves the
  // directory "\A:B", which is refused.
  std::string rest = has_drive(n) ? n.substr(2) : n;
  size_t slash = rest.find_last_of('\\');
  std::string dir = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  if (dir.find(':') != std::string::npos) {
    report(kErrColonInDirectory, n);
    return false;
  }
  std::string full = dos_absolute_name(n);
  if (full.empty()) {  // the drive does not answer
    report(kErrNoDirectory, n);
    return false;
  }
  std::string full_dir = directory_part(full);
  // A two-character directory is taken as a bare drive and gets a backslash, because "C:" alone
  // means the current directory of that drive, not its root.
  if (!full_dir.empty() && !dos_is_directory(full_dir.size() == 2 ? full_dir + "\\" : full_dir)) {
    report(kErrNoDirectory, n);
    return false;
  }
  // The length is tested again because completion can lengthen a name that passed the first test.
  if (full.size() > kMaxFileName) {
    report(kErrNoDirectory, n);
    return false;
  }
  *name = full;
  return true;
}

// Trailing backslashes are dropped, so "C:\DIR\" becomes "C:\DIR", but "C:\" and "\" keep theirs,
// since without it they would no longer name the root.
bool change_directory(const std::string& path) {
  std::string p = normalise(path);
  while (p.size() > 1 && p.back() == '\\' && !(p.size() == 3 && has_drive(p))) p.pop_back();
  // The tests run left to right, so the directory change is tried only for a non-empty path that
  // resolves.
  if (p.empty() || dos_absolute_name(p).empty() || dos_change_directory(p) != kDosOk) {
    report(kErrNoDirectory, p);
    return false;
  }
  return true;
}

bool search_path(const std::string& name, const std::string& variable, std::string* result) {
  std::string n = normalise(name);
  std::string here = dos_absolute_name(n);
  // The name as given, including its own directory, wins over the variable. A directory of that
  // name does not count as a hit.
  if (!here.empty() && dos_exists(here) && !dos_is_directory(here)) {
    *result = here;
    return true;
  }
  const char* value = std::getenv(variable.c_str());
  // An unset variable is an ordinary "not found": nothing is reported, and *result stays
  // untouched.
  if (value == nullptr) return false;
  // Only the file part is joined to the listed directories: "SUB\X.WKQ" is looked for as "X.WKQ"
  // in each.
  std::string file = file_part(n);
  for (const std::string& dir : split_path_list(value)) {
    if (dir.empty()) continue;
    std::string candidate = dos_absolute_name(join_dos_path(normalise(dir), file));
    if (!candidate.empty() && dos_exists(candidate) && !dos_is_directory(candidate)) {
      *result = candidate;
      return true;
    }
  }
  return false;
}

std::string add_directory(const std::string& name) {
  std::string n = normalise(name);
  // A drive alone is enough to leave the name as it is, so "C:X.WKQ" comes back without a
  // directory.
  if (has_drive(n) || n.find('\\') != std::string::npos) return n;
  return join_dos_path(dos_current_directory(), n);
}

std::string set_extension(const std::string& name, const std::string& extension) {
  if (extension.empty()) return name;
  return with_extension(name, upper_case(extension), false);
}

OverwriteChoice ask_overwrite(const std::string& name) {
  if (!dos_exists(name)) return OverwriteChoice::NoFile;
  // The cases are command numbers of the menu's items. Any other answer, 0 included, cancels, so
  // the existing file is kept.
  switch (ask_system_menu("FER")) {
    case 1045: return OverwriteChoice::Replace;
    case 1046: return OverwriteChoice::Backup;
    default: return OverwriteChoice::Cancel;
  }
}

bool rename_to_backup(const std::string& name) {
  std::string bak = with_extension(name, "BAK", true);
  // An existing backup that cannot be deleted ends the routine before the rename, so the file
  // keeps its own name. Both failures report the backup's name, not the original's.
  if (dos_exists(bak) && dos_delete(bak) != kDosOk) {
    report(kErrBackupRename, bak);
    return false;
  }
  if (dos_rename(name, bak) != kDosOk) {
    report(kErrBackupRename, bak);
    return false;
  }
  return true;
}

bool confirm_overwrite(const std::string& name) { return carry_out_overwrite(name, ask_overwrite(name)); }

bool carry_out_overwrite(const std::string& name, OverwriteChoice choice) {
  // NoFile and Cancel return before the hook runs, so an open file is closed only when it is
  // really going to be replaced.
  if (choice == OverwriteChoice::NoFile) return true;
  if (choice == OverwriteChoice::Cancel) return false;
  // Closing must come before the rename or the delete, which would otherwise act on a file still
  // held open.
  if (g_helpers.checks.close_if_open) g_helpers.checks.close_if_open(name);
  if (choice == OverwriteChoice::Backup) return rename_to_backup(name);
  return delete_reporting(name);
}

bool delete_file(const std::string& raw) {
  std::string name = raw;
  // make_absolute reports its own failures. Both hooks and the delete below then see the completed
  // name, not the one the caller typed.
  if (!make_absolute(&name)) return false;
  // The reserved test precedes the close, so a refused file stays open.
  if (g_helpers.checks.is_reserved && g_helpers.checks.is_reserved(name)) {
    report_message(51);
    return false;
  }
  if (g_helpers.checks.close_if_open) g_helpers.checks.close_if_open(name);
  return delete_reporting(name);
}

// Drops the menu runner as well as the checks; both must be installed again afterwards.
void file_helpers_reset() { g_helpers = HelperState{}; }

}  // namespace quire
