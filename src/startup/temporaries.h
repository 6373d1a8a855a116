// The temporary files the program makes, and the removal at start-up of those a run that
// ended without its shutdown (killed, a power loss) left behind:
//   swap file        QSC and 1 to 5 digits, no extension   the first usable directory of the
//                                                           swap order (TMP, VMPATH, TMPDIR,
//                                                           /tmp, the drive root, the current
//                                                           directory)
//   save temporary   QSV and 5 digits, extension TMP        the directory of the data file (of
//                                                           the file it links to)
//   update temporary QL and 6 digits, no extension          the directories of the resource
//                                                           file and of a linked interface
//                                                           file (of the files they link to)
// Each is created new with the reservation lock and holds it while in use, so a file of
// exactly such a name that no lock holds is a leftover: it is deleted. Where the host cannot
// tell (no locks on that file system) nothing is deleted.
//
// Global state: none.
#pragma once
#include <string>

namespace quire {

constexpr const char* kSwapFilePrefix = "QSC";

bool is_swap_file_name(const std::string& file_part);
bool is_save_temporary_name(const std::string& file_part);

// Swap files left in any directory of the swap order for vmpath. The number deleted.
int remove_stale_swap_files(const std::string& vmpath);
// Save temporaries left beside the data file (and beside the file it links to).
int remove_stale_save_temporaries(const std::string& data_file_name);
// Temporaries of the resource file update left beside the resource file and the linked
// interface file ("" for none), and beside the files they link to.
int remove_stale_update_temporaries(const std::string& resource_file_name, const std::string& linked_file_name);

}  // namespace quire
