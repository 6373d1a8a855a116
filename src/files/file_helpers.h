// File helpers shared by every part that reads or writes files: the open modes with their
// sharing rules, absolute names, changing drive and directory, searching a PATH-style
// variable, default directories and extensions, the overwrite confirmation ("FER") and
// deleting a file. Failures are reported through the common error display.
//
// Global state (owned here, reset with file_helpers_reset): the system-menu runner that the
// menu engine installs, and the checks delete_file asks about the open data and resource files.
#pragma once
#include <functional>
#include <string>

#include "platform/dos_file.h"

namespace quire {

// Error codes of the file helpers (shown as message 349 + code).
enum FileErrorCode : int {
  kErrFileMissing = 35,      // 384
  kErrNoDirectory = 36,      // 385
  kErrBackupRename = 38,     // 387
  kErrColonInDirectory = 39, // 388
};
constexpr int kMaxFileName = 144;

// Runs an application menu found by name ("FER", "RO", "VQ") and gives the chosen item's
// command number, or 0 for Esc (or when there is no such menu). Installed by the menu engine.
using SystemMenuRunner = std::function<int(const std::string& menu_name)>;
void set_system_menu_runner(SystemMenuRunner runner);
// 0 when no runner is installed.
int ask_system_menu(const std::string& menu_name);
bool system_menu_available();

// The open modes: the first mode is tried first.
int open_existing_read(const std::string& name, DosHandle* handle);   // update denied-write, else read
int open_existing_update(const std::string& name, DosHandle* handle); // update, writers denied
int create_for_write(const std::string& name, DosHandle* handle);     // truncating, writers denied
int open_text_read(const std::string& name, DosHandle* handle);
int create_text_write(const std::string& name, DosHandle* handle);

// Upper-cases and completes *name to drive, resolved directory, name and extension. Reports
// error 39 for a ":" in the directory part and error 36 with the name for a directory that
// cannot be resolved (or an invalid drive, or a name over 144 characters).
bool make_absolute(std::string* name);
// Changes drive and directory (error 36 with the name on failure).
bool change_directory(const std::string& path);
// The name relative to the current directory, else in each directory of the variable's value
// (";"-separated); *result is the first existing file's absolute name.
bool search_path(const std::string& name, const std::string& variable, std::string* result);
// A name without drive and directory gets the current directory.
std::string add_directory(const std::string& name);
// Adds the extension when the name has none.
std::string set_extension(const std::string& name, const std::string& extension);
std::string file_part(const std::string& name);       // "FILE.EXT" of "C:\DIR\FILE.EXT"
std::string directory_part(const std::string& name);  // "C:\DIR" of "C:\DIR\FILE.EXT"
bool same_file_name(const std::string& a, const std::string& b);

// The "FER" question before a file is replaced.
enum class OverwriteChoice { NoFile, Replace, Backup, Cancel };
OverwriteChoice ask_overwrite(const std::string& name);
// Renames name to NAME.BAK, deleting an existing backup first; error 38 on failure.
bool rename_to_backup(const std::string& name);
// Carries out an answer of ask_overwrite (delete, or rename to the backup name); the reserved
// data file is released first when it is the file to be replaced. True: proceed.
bool carry_out_overwrite(const std::string& name, OverwriteChoice choice);
// Asks and carries the answer out at once. True: proceed.
bool confirm_overwrite(const std::string& name);

// Shows error e with the name and why the host refused it: "Can't open file C:\X.WKQ:
// Permission denied". The critical-error report stands for itself (nothing more is shown).
void show_file_error_with_reason(int code, const std::string& name, const std::string& reason);
// The host's reason for the last failed file call ("Permission denied").
std::string host_reason();
// A data or resource file must be a regular file (links followed). For a directory, FIFO,
// device or socket, or a name the host cannot examine, shows error 33 with the name and
// what it is (or the host's reason) and returns false; a missing file is left to the caller.
bool check_regular_file(const std::string& name);

// Deletes a file: the data file and the resource file are closed first when they are the file
// (message 51 instead when they are reserved); a failure shows the library's error text.
bool delete_file(const std::string& name);

// What delete_file needs to know of the open data and resource files.
struct OpenFileChecks {
  std::function<bool(const std::string& name)> is_reserved;   // reserved: refuse
  std::function<void(const std::string& name)> close_if_open;
};
OpenFileChecks& open_file_checks();

void file_helpers_reset();

}  // namespace quire
