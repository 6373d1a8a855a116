// Writing a file without losing the one it replaces: the bytes go to a new temporary file
// ("QSV" and five digits, extension TMP, the name start-up looks for beside the data file) in
// the target's directory, created with the reservation lock; only when everything is written
// and flushed is the "FER" choice carried out (Backup: the old file becomes NAME.BAK) and the
// temporary renamed over the name in one step (it keeps the old file's permission bits). A
// failure, or a run that ends meanwhile (an exit action), deletes the temporary and leaves
// the old file as it was.
//
// Global state (owned here, reset with replacing_write_reset): the temporaries being written
// and the generation of exit actions its own was added in (core/shutdown.h).
#pragma once
#include <string>

#include "files/file_helpers.h"
#include "platform/dos_file.h"

namespace quire {

// A new temporary beside target (links followed by the caller), with the reservation lock;
// false when none can be made (dos_last_error_text says why). It counts as being written
// until temporary_discarded or temporary_committed.
bool create_temporary_beside(const std::string& target, std::string* temp, DosHandle* handle);
// Closes the handle (when open) and deletes the temporary.
void temporary_discarded(DosHandle handle, const std::string& temp);
// The temporary has been renamed over its target: nothing to delete at the exit.
void temporary_committed(const std::string& temp);

class ReplacingWrite {
 public:
  ReplacingWrite() = default;
  ReplacingWrite(const ReplacingWrite&) = delete;
  ReplacingWrite& operator=(const ReplacingWrite&) = delete;
  ~ReplacingWrite() { discard(); }

  // Starts the write of target after choice (NoFile, Replace or Backup); false when the
  // temporary cannot be made (the reason as host_reason() gives it).
  bool begin(const std::string& target, OverwriteChoice choice);
  DosHandle handle() const { return handle_; }
  // Flushes, carries out the choice and puts the new file in place. A failure is shown (the
  // host's reason, error 38 for the backup) and the old file stays. False then.
  bool commit();
  void discard();

 private:
  DosHandle handle_ = 0;
  std::string temp_, target_;
  OverwriteChoice choice_ = OverwriteChoice::NoFile;
};

void replacing_write_reset();

}  // namespace quire
