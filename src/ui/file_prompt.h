// The file-name prompt: a default name to accept, a name or pattern to edit, and the list of
// matching files and subdirectories to move in and choose from, in the control panel or in a
// full-screen box (F3). The prompted open operations build on it.
//
// Name list (hidden column 794 of the cell store): one label per row while it is built, then
// sorted and packed four names per row into 64-character rows, each name padded to 16. A
// subdirectory is stored as "\NAME\" so that it sorts after names beginning with a letter
// or digit; the packed rows drop the leading backslash, so it shows as "NAME\". The column is
// grown 50 rows at a time with label records (the state block's FileListRows counts them).
//
// Global state (owned here, reset with file_prompt_reset): the rows reserved in column 794,
// whether the last list was shown in the box, and the key source of the tests.
#pragma once
#include <string>
#include <vector>

#include "files/replacing_write.h"
#include "platform/dos_file.h"
#include "core/keys.h"

namespace quire {

constexpr int kFileListColumn = 794;
constexpr int kFileListGrowth = 50;
constexpr int kFileListNamesPerRow = 4;
constexpr int kFileListNameWidth = 16;
constexpr int kFileNameEditLength = 64;
constexpr int kModeFiles = 3;  // the mode while a file name is asked for (shown as READY)

// Asks for a file name: message number of the prompt, default extension, default name
// ("" = start with the list), frame flag (reserved for the box drawing). Returns the full
// upper-cased name, or "" when cancelled.
std::string file_name_prompt(int message, const std::string& extension, const std::string& default_name,
                             bool frame = false);

// The prompt followed by the open: reading (a missing file is error 35 with the name), writing
// (after the "FER" question: the new file replaces the old one at file->commit(), files/
// replacing_write.h) and text reading. The name is given back in *name. False when cancelled
// or the open failed (error 33 with the name).
bool prompt_open_read(int message, const std::string& extension, DosHandle* handle, std::string* name);
bool prompt_open_write(int message, const std::string& extension, ReplacingWrite* file, std::string* name);
bool prompt_open_text(int message, const std::string& extension, DosHandle* handle, std::string* name);

// Shows entries in the prompt's list (entry_width characters each, as many to a 64-character
// row as fit; F3 switches to the full-screen box) under a header on the prompt line. The list
// only shows: Enter, a click on an entry or a typed key beeps and the list stays; Esc
// closes it.
void show_list_box(const std::string& header, const std::vector<std::string>& entries, int entry_width);

// Builds the name list of a directory in column 794: files matching the pattern and every
// subdirectory, sorted and packed. Returns the names in list order ("NAME\" for directories).
std::vector<std::string> build_file_list(const std::string& directory, const std::string& pattern);
// The packed rows of column 794 as stored (tests and the display).
std::vector<std::string> file_list_rows(int count);

// Keys for tests; nullptr: next_key.
using FilePromptKeySource = KeyCode (*)();
void set_file_prompt_key_source(FilePromptKeySource source);

void file_prompt_reset();

}  // namespace quire
