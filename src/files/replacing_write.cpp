// Temporaries beside the file they replace, and the write that puts them in place.
#include "files/replacing_write.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/dos_names.h"
#include "core/errors.h"
#include "core/shutdown.h"

namespace quire {
namespace {

struct TemporaryState {
  std::vector<std::string> open;  // temporaries being written
  int exit_action = -1;           // the generation of exit actions that deletes them
};
TemporaryState g_temps;

void forget(const std::string& temp) {
  g_temps.open.erase(std::remove(g_temps.open.begin(), g_temps.open.end(), temp), g_temps.open.end());
}

}  // namespace

bool create_temporary_beside(const std::string& target, std::string* temp, DosHandle* handle) {
  // Everything that allocates comes before the file exists: a run that runs out of memory
  // here has no temporary yet, or one the exit action knows.
  if (g_temps.exit_action != exit_actions_generation()) {
    g_temps.exit_action = exit_actions_generation();
    add_exit_action([] {
      for (const std::string& t : g_temps.open) dos_delete(t);
      g_temps.open.clear();
    });
  }
  const std::string dir = directory_part(target);
  for (int i = 0; i < 1000; ++i) {
    char part[16];
    // The pattern start-up looks for when it removes leftovers (startup/temporaries.h).
    std::snprintf(part, sizeof part, "QSV%05d.TMP", (static_cast<int>(::getpid()) + i) % 100000);
    g_temps.open.push_back(join_dos_path(dir, part));
    const std::string& candidate = g_temps.open.back();
    const int e = dos_create_new(candidate, handle);
    if (e == kDosOk) {
      *temp = candidate;
      return true;
    }
    g_temps.open.pop_back();
    if (e != kDosFileExists) return false;
  }
  return false;
}

void temporary_discarded(DosHandle handle, const std::string& temp) {
  if (handle > 0) dos_close(handle);
  dos_delete(temp);
  forget(temp);
}

void temporary_committed(const std::string& temp) { forget(temp); }

bool ReplacingWrite::begin(const std::string& target, OverwriteChoice choice) {
  discard();
  target_ = target;
  choice_ = choice;
  return create_temporary_beside(target, &temp_, &handle_);
}

bool ReplacingWrite::commit() {
  if (handle_ <= 0) return false;
  if (dos_flush(handle_) != kDosOk) {
    if (critical_error_seen())
      critical_error_seen() = false;
    else
      show_runtime_error(dos_last_error_text());
    discard();
    return false;
  }
  dos_close(handle_);
  handle_ = 0;
  if (choice_ != OverwriteChoice::NoFile && open_file_checks().close_if_open) open_file_checks().close_if_open(target_);
  if (choice_ == OverwriteChoice::Backup && dos_exists(target_) && !rename_to_backup(target_)) {
    discard();
    return false;
  }
  if (dos_replace(temp_, target_) != kDosOk) {
    show_runtime_error(dos_last_error_text());
    discard();
    return false;
  }
  temporary_committed(temp_);
  temp_.clear();
  return true;
}

void ReplacingWrite::discard() {
  if (temp_.empty()) return;
  temporary_discarded(handle_, temp_);
  handle_ = 0;
  temp_.clear();
}

void replacing_write_reset() { g_temps = TemporaryState{}; }

}  // namespace quire
