// The worksheet data file: saving the worksheet or a range (worksheet_save_as), retrieving,
// combining and linked loading (worksheet_load, links_load), and the reservation that keeps a
// second user from updating the same file (data_file_reserve, data_file_release). The record
// format is in files/data_file_format.h.
//
// A save never writes over the old file: the records go to a new temporary file in the same
// directory, which is flushed and then renamed over the old name; the "FER" choice (replace,
// or keep the old file as NAME.BAK) is carried out only then. The temporary file is created
// with the reservation lock, so after the rename the new file is already reserved and its
// handle becomes the reservation. A failed save deletes the temporary file and leaves the
// old file, and the reservation on it, untouched; so does a run that ends during the save
// (files/replacing_write's exit action).
//
// Lost updates: the reservation does not stop a user who opened the file read-only, or
// another program, from saving over a file someone else changed meanwhile. So the file's
// stamp (device, inode, modification time, size) is remembered after each retrieve and each
// save of it here; a save over that file when its stamp has changed first shows message 422
// with the name, then the "FER" question as always.
//
// Link list: text cells in column 536, rows 100 .. 99 + link_count. Each text: source column,
// source row (the linked file's record coordinates), target column, target row (16 bits
// each), the linked file's name, and last a 16-bit word with the name's length.
//
// Global state (owned here, reset with data_file_reset): DataFileState (reservation, its
// handle and name, whether the resource file was opened for it, combine mode, save-contents
// mode, link count, the read-only-without-asking switch, the remembered stamp of the file) and DataFileHooks; the injected
// write fault of the tests. The save's temporary is files/replacing_write's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos_file.h"
#include "storage/cell_store.h"

namespace quire {

enum class LoadPurpose : std::uint8_t { Retrieve, Combine, Linked };
enum class SaveMode : std::uint8_t { Save, Extract };

constexpr int kLinkColumn = 536;
constexpr int kFirstLinkRow = 100;

struct DataFileState {
  bool reserved = false;              // the data file is held open for update, writers denied
  DosHandle handle = 0;               // the reservation's handle
  std::string reserved_name;          // the file it belongs to
  bool resource_opened = false;       // the resource file was opened for the reservation
  int combine_mode = 0;               // 0 copy, 1 add, -1 subtract (ADD / SUB)
  int save_contents = 0;              // 0, 1 (BOTH), -1 (ALL)
  int link_count = 0;                 // links in column 536 from row 100
  bool read_only_without_asking = false;  // a reserved file opens read-only without "RO"
  bool unsaved_changes = false;       // cells changed since the worksheet was last saved or retrieved
  std::string known_name;             // the file last retrieved or saved here (links followed)
  DosFileStamp known_stamp;           // that file's identity, time and size just afterwards
};
DataFileState& data_file_state();

// What the data file needs from subsystems above it; each may be empty.
struct DataFileHooks {
  // The range prompt (message number); false when cancelled.
  std::function<bool(int message, CellRange* range)> prompt_range;
  // The cell pointer (the origin of combining).
  std::function<void(int* column, int* row)> pointer;
  // After a save of the data file: the worksheet state back into the resource file.
  std::function<void()> write_back_resource;
  // Reserving: open the resource file for update when it is not open (true: opened now).
  std::function<bool()> open_resource_for_update;
  std::function<void()> close_resource;
  std::function<void()> redraw_worksheet;
  std::function<void()> recalculate_if_automatic;
  // Loading turns the global protection switch off for its stores: sets it, gives the
  // previous setting.
  std::function<bool(bool on)> swap_protection;
};
DataFileHooks& data_file_hooks();

// The save of commands 1029 and 1033 once the name (and for an extract the range) is known,
// steps from the reservation check on: area is the saved range. True when everything was
// written.
bool worksheet_save_as(const std::string& name, SaveMode mode, const CellRange& area);

// The retrieve command's load: the file is opened and checked first (it is a data file, its
// first record is valid, the "RO" question is answered); only then are the worksheet's values
// and the link list cleared and the file loaded. A failure before that point changes nothing.
bool worksheet_retrieve(const std::string& name);
// Loads a file; true on success. range_name is used only when combining ("" = whole file).
// A file that ends before its end-of-file record loads what it holds and is reported as
// incomplete (message 421 with its name).
bool worksheet_load(const std::string& name, LoadPurpose purpose, const std::string& range_name = "");
// Loads the values of every linked worksheet, then recalculates.
void links_load();
// Counts the links in column 536 from row 100 (consecutive text cells) into link_count.
int count_links();

// Commands 2001 and 2002 with their messages.
void data_file_reserve();
void data_file_release();
// Releases without messages (closing the handle); the resource file opened for it is closed.
void data_file_release_quietly();

// Empties the worksheet's data values for a retrieve: records in the user's columns that are
// plain values (no formula, no template, not label records) keep their flags and lose their
// value; clear_link_list empties the link list.
void clear_worksheet_values();
// A user or macro changed the worksheet's cells: the quit question asks before leaving.
void note_worksheet_changed();
void clear_link_list();

// Tests: the data file's writes fail after this many bytes (-1: never).
void data_file_inject_write_fault(long after_bytes);

// Registers the file commands, the start-up hooks (steps 9 and 10) and the hook-ups above.
void register_data_file_subsystem();

void data_file_reset();

}  // namespace quire
