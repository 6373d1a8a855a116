// Leftover temporaries: their name patterns and their removal at start-up.
#include "startup/temporaries.h"

#include <cctype>
#include <vector>

#include "core/dos_names.h"
#include "files/resource_update.h"
#include "platform/dos_file.h"

namespace quire {
namespace {

// Recognises leftover temporaries by the exact shape of their names and deletes those that can be
// removed without breaking a lock. The public removals differ in the directories they visit and in
// the name test they hand to remove_matching, which lists one directory and counts successful
// deletions. An empty directory name or a failed listing counts as 0, and a file that cannot be
// deleted is passed over.
bool digits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to || to > s.size()) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Deletes the files of dir whose names match and that no lock holds.
int remove_matching(const std::string& dir, bool (*matches)(const std::string&)) {
  std::vector<DosDirEntry> entries;
  if (dir.empty() || dos_list(dir, "*", &entries) != kDosOk) return 0;
  int removed = 0;
  for (const DosDirEntry& e : entries)
    if (!e.directory && matches(e.name) && dos_delete_unlocked(join_dos_path(dir, e.name)) == kDosOk) ++removed;
  return removed;
}

}  // namespace

bool is_swap_file_name(const std::string& n) {
  // QSC7 and QSC12345 pass; QSC alone and QSC123456 fail on length, and QSC12A fails in digits.
  return n.size() >= 4 && n.size() <= 8 && n.compare(0, 3, kSwapFilePrefix) == 0 && digits(n, 3, n.size());
}

bool is_save_temporary_name(const std::string& n) {
  return n.size() == 12 && n.compare(0, 3, "QSV") == 0 && digits(n, 3, 8) && n.compare(8, 4, ".TMP") == 0;
}

int remove_stale_swap_files(const std::string& vmpath) {
  int removed = 0;
  for (const std::string& dir : dos_temp_directories(vmpath)) removed += remove_matching(dir, is_swap_file_name);
  return removed;
}

namespace {

// The temporaries of one pattern beside a file and beside the file it links to.
int remove_beside(const std::string& file_name, bool (*matches)(const std::string&)) {
  const std::string here = dos_directory_of(dos_absolute_name(file_name));
  int removed = remove_matching(here, matches);
  const std::string link_target = dos_link_target(file_name);
  const std::string target = link_target.empty() ? "" : dos_directory_of(link_target);
  // A link whose target lies in the same directory adds nothing, because that directory has just
  // been swept.
  if (!target.empty() && target != here) removed += remove_matching(target, matches);
  return removed;
}

bool is_update_temporary(const std::string& n) { return is_update_temporary_name(n); }

}  // namespace

int remove_stale_save_temporaries(const std::string& data_file_name) {
  return remove_beside(data_file_name, is_save_temporary_name);
}

int remove_stale_update_temporaries(const std::string& resource_file_name, const std::string& linked_file_name) {
  int removed = resource_file_name.empty() ? 0 : remove_beside(resource_file_name, is_update_temporary);
  // When both files lie in one directory, the call for the resource file has swept it already, so
  // it is not listed twice.
  if (!linked_file_name.empty() && dos_directory_of(dos_absolute_name(linked_file_name)) !=
                                       dos_directory_of(dos_absolute_name(resource_file_name)))
    removed += remove_beside(linked_file_name, is_update_temporary);
  return removed;
}

}  // namespace quire
