// The run-time's resource file: the start-up hooks that open and verify it (resource_open),
// load every section and install it (resource_load), and release and close it again; and the
// loaded application state that other modules read. The title screen it loads is shown by
// view/title_screen.h.
//
// Installing a loaded image: the menu tree (loaded_menus), the message catalogue (the file
// stays open for the message lookup, or is closed and reopened per lookup when the settings
// mark it shared), the settings block (its first 10 bytes keep the run-time's display
// flags), the application settings start-up reads, the display settings, the worksheet
// state block and its seven strings, the title screen, and on the first load the cell
// store's state, the cell images and texts and the formula chain.
//
// Global state (owned here, reset with resource_reset): the open files (main and linked,
// their names and handles), the layout of the open file, whether a first load has happened,
// the base of the on-disk message texts and the shared setting as loaded. The loaded settings
// block, state block and strings it installs are core's (core/application_state.h);
// resource_reset empties them too.
#pragma once
#include <array>
#include <string>

#include "core/application_state.h"
#include "files/resource_reader.h"

namespace quire {

enum class ResourceMode { Read, Update };

// Opens the file, finds the trailer, checks the header, opens the linked file; reports its
// failures (error 33, 34, 26, 15, message 105, library texts) before returning false.
bool resource_open(const std::string& dos_name, ResourceMode mode = ResourceMode::Read);
// Reads and installs every section; reports its failures before returning false (start-up
// then ends the program).
bool resource_load();
// Releases the menu tree, the pool, the message catalogue and the title screen.
void resource_free();
void resource_close();

// Puts a loaded image's cells into the cell store (its column index, range-name count,
// attribute table, limits, the cell images and texts), as the first load does; the store
// must be initialised. False when the area does not fit the page memory. quire-build uses it
// to evaluate an application's formulas before writing its initial data file.
bool resource_install_cells(const ResourceImage& image);

// Shows a failure as the run-time reports it (message, blank, name; or the library text).
void report_resource_failure(const ResourceFailure& failure);

// The open resource file and its linked interface file (name "" and handle 0 when none).
struct ResourceFiles {
  std::string main_name;
  DosHandle main = 0;
  bool main_locked = false;   // held with other writers denied
  std::string linked_name;
  DosHandle linked = 0;
};
ResourceFiles resource_files();
// The shared-resource setting (offset 220) as the application was loaded.
int resource_loaded_shared_setting();
// After the write-back replaced the files: closes the old handles, opens the new files as
// loading does, reads the new layout and moves the message reader by message_shift (the
// distance the on-disk message texts moved). False when the new file cannot be opened.
bool resource_replaced(std::int64_t message_shift);

// SAVEOVRON (keep true): the resource file (and its linked interface file) is opened and kept
// open, and messages are read through that handle; SAVEOVROFF: the files are closed and each
// message read opens and closes the file. False when the file cannot be opened again.
bool resource_keep_open(bool keep);

// The open file.
const ResourceLayout& open_resource_layout();
bool resource_is_open();

void resource_reset();

}  // namespace quire
