/*
 * Opens the application's resource file, with the linked file its layout may name, and spreads
 * what it holds over the run-time: menus, messages, settings, worksheet state, cells and formula
 * chain. resource_open finds the layout and keeps the handles; resource_load needs both, reads the
 * sections into a local image and hands them out. One global keeps names, handles and layout
 * between the calls. The message catalogue goes on reading texts from the file after the load, so
 * the reader it is given has to suit the handles kept here.
 */
#include "files/resource.h"

#include <algorithm>
#include <cstring>

#include "core/dos_names.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "core/startup_hooks.h"
#include "core/startup_state.h"
#include "files/file_helpers.h"
#include "files/messages.h"
#include "format/format_state.h"
#include "formula/chain.h"
#include "formula/recalc.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

struct OpenFile {
  std::string name;
  DosHandle handle = 0;  // 0 when closed
  bool locked = false;   // opened with writers denied
};

// resource_close only closes the handles and clears the open flag; loaded_once lasts until
// resource_reset, so opening and loading again does not install the cells over a worksheet in use.
struct ResourceState {
  OpenFile main;
  OpenFile linked;
  ResourceLayout layout;
  bool open = false;         // resource_open succeeded and resource_close has not run
  bool loaded_once = false;  // the cell images and the formula chain have been installed
  std::int64_t other_texts_base = 0;  // where the on-disk message texts start in the interface file
  int loaded_shared = 0;              // the shared-resource setting as loaded
};

ResourceState g_resource;  // the open resource file and what it loaded

void close_file(OpenFile& f) {
  if (f.handle > 0) dos_close(f.handle);
  f.handle = 0;
  f.locked = false;
}

// The open of the resource file itself: for reading and writing with other writers denied,
// else read-only (another program holds it, or it may not be written).
DosHandle open_main(const std::string& name, ResourceMode mode, bool* locked) {
  DosHandle h = 0;
  *locked = false;
  // Update has no read-only fallback, and its handle is not marked as locked.
  if (mode == ResourceMode::Update) return dos_open(name, DosOpen::ReadWrite, &h) == kDosOk ? h : 0;
  if (dos_open(name, DosOpen::UpdateDenyWrite, &h) == kDosOk) {
    *locked = true;
    return h;
  }
  return dos_open(name, DosOpen::Read, &h) == kDosOk ? h : 0;
}

// Start-up step 2 of the second initialisation reads these from the application settings.
void apply_application_settings(const SettingsBlock& s, const StateBlock& state) {
  ApplicationSettings& app = application_settings();
  app.colour = field_get(s, settings_field::ColourChoice) != 0;
  const int rows = field_get(s, settings_field::ScreenRows);
  // Other row counts fall back to 24: a stored 50 gives 24.
  app.last_row = rows == 24 || rows == 42 || rows == 49 ? rows : 24;
  app.pulldown_menus = field_get(s, settings_field::MenuStyle) != 0;
  std::string extension = field_text(s, settings_field::DefaultExtension);
  if (!extension.empty()) app.data_extension = extension;
  app.start_message_mode = field_get(s, settings_field::StartMessageMode);
  app.message_column = field_get(s, settings_field::MessageColumn);
  app.message_row = field_get(s, settings_field::MessageRow);
  app.mouse_delay = field_get(s, settings_field::Mouse);
  app.confirm_quit = field_get(s, settings_field::ConfirmQuit) != 0;
  app.cell_macros = (field_get(s, settings_field::AppOptions) & 0x40) != 0;
  app.break_disabled = field_get(s, settings_field::BreakDisabled) != 0;
  // The file stores the beep as an off switch, so 0 turns it on.
  app.beep = field_get(s, settings_field::BeepOff) == 0;
  app.status_at_top = field_get(s, settings_field::StatusAtTop) != 0;
  app.messages_at_bottom = field_get(s, settings_field::MessagesAtBottom) != 0;
  app.label_prefix = static_cast<char>(field_get(state, state_field::LabelPrefix) & 0xFF);
}

// The worksheet's cell store from the state block, the cell images and the cell texts.
// False when the store cannot take them (the area does not fit the page memory).
bool install_cells(const ResourceImage& image) {
  const StateBlock& st = image.state;
  CellStoreState& cs = cell_store_state();
  for (int c = 0; c < kColumnIndexSize; ++c) {
    cs.index_page[c] = static_cast<std::uint16_t>(field_word(st, state_field::ColumnIndexPages, c));
    cs.index_offset[c] = static_cast<std::uint16_t>(field_word(st, state_field::ColumnIndexOffsets, c));
  }
  cs.name_count = static_cast<std::int16_t>(field_get(st, state_field::RangeNameCount));
  cs.attr_last = static_cast<std::int16_t>(field_get(st, state_field::AttributeLast));
  // The three tables lie in separate fields of the state block; the pointers let one loop copy
  // them.
  const LayoutField* words[3] = {&state_field::AttributeWord1, &state_field::AttributeWord2, &state_field::AttributeWord3};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < kAttributeCount; ++i)
      cs.attr_words[w][i] = static_cast<std::uint16_t>(field_word(st, *words[w], i));
  cs.column_limit = static_cast<std::int16_t>(field_get(st, state_field::ColumnLimit));
  cs.row_limit = static_cast<std::int16_t>(field_get(st, state_field::RowLimit));
  if (!cell_store_reserve_area()) return false;
  // The images page by page: flag word and row, the value field cleared.
  for (std::uint32_t first = 0; first < image.cells.size(); first += kRecordsPerPage) {
    // Records fill the pages without gaps: record i goes to page i / kRecordsPerPage, at the
    // remainder times kCellRecordBytes. The last page may be only partly filled.
    std::uint8_t* page = vm_page(static_cast<int>(first / kRecordsPerPage));
    if (page == nullptr) return false;
    const std::uint32_t end = std::min<std::uint32_t>(first + kRecordsPerPage, static_cast<std::uint32_t>(image.cells.size()));
    for (std::uint32_t i = first; i < end; ++i) {
      std::uint8_t* r = page + (i - first) * kCellRecordBytes;
      std::memset(r, 0, kCellRecordBytes);
      le_put_u16(std::span<std::uint8_t>(r, kCellRecordBytes), 0, image.cells[i].flags);
      le_put_u16(std::span<std::uint8_t>(r, kCellRecordBytes), 2, static_cast<std::uint16_t>(image.cells[i].row));
    }
  }
  // Texts come after the images because each is attached to a record picked by its number.
  for (const CellTextEntry& t : image.cell_texts) {
    if (!cell_select(cell_index_pos(static_cast<long>(t.record)))) return false;
    cell_set_text(t.text.data(), static_cast<int>(t.text.size()), t.run_count);
  }
  return true;
}

}  // namespace

bool resource_install_cells(const ResourceImage& image) { return install_cells(image); }

void report_resource_failure(const ResourceFailure& failure) {
  if (failure.message == 0) {
    show_runtime_error(failure.library_text);
    return;
  }
  report_message(failure.message, failure.name.empty() ? "" : " " + failure.name, ReportWait::AnyKey);
}

bool resource_open(const std::string& dos_name, ResourceMode mode) {
  // Ends an earlier open, so its handles are closed before they are overwritten, and a failure
  // below leaves no file open.
  resource_close();
  ResourceState& r = g_resource;
  // A FIFO or device would never deliver its trailer: only a regular file is opened.
  if (!check_regular_file(dos_name)) return false;
  // 1. Reading: for reading and writing with others denied writing, else read-only.
  bool locked = false;
  const DosHandle h = open_main(dos_name, mode, &locked);
  if (h <= 0) {
    show_file_error(kErrCannotOpen, dos_name);
    return false;
  }
  r.main = {dos_name, h, locked};
  DosInput input(h);
  std::string linked_name;
  DosHandle linked_handle = 0;
  // Opens the linked file by the name stored in the main file. A null result comes with the
  // failure filled in. The raw handle is also kept in linked_handle, because this function has to
  // store or close it afterwards.
  LinkedFileOpener opener = [&](const std::string& stored, std::string* found,
                                ResourceFailure* failure) -> std::unique_ptr<ResourceInput> {
    *found = find_linked_file(stored);
    if (found->empty()) {
      failure->message = error_message_number(kErrFileNotFound);
      failure->name = upper_case(stored);
      failure->detail = "the linked file is not found";
      return nullptr;
    }
    if (dos_open(*found, DosOpen::ReadWrite, &linked_handle) != kDosOk) {
      failure->message = error_message_number(kErrCannotOpen);
      failure->name = *found;
      failure->detail = "cannot open the linked file";
      return nullptr;
    }
    linked_name = *found;
    return std::make_unique<DosInput>(linked_handle);
  };
  ResourceFailure failure;
  std::unique_ptr<ResourceInput> linked;
  ResourceLayout layout;
  if (!read_resource_layout(input, dos_name, opener, &layout, &linked, &failure)) {
    // The layout can still fail after the opener ran, and g_resource does not hold the linked
    // handle yet, so it is closed here.
    if (linked_handle > 0) dos_close(linked_handle);
    close_file(r.main);
    report_resource_failure(failure);
    return false;
  }
  r.linked = {linked_name, linked ? linked_handle : 0};
  r.layout = std::move(layout);
  r.open = true;
  return true;
}

bool resource_load() {
  ResourceState& r = g_resource;
  SettingsBlock& settings = loaded_settings_block();
  StateBlock& state = loaded_state_block();
  // After its load a shared file counts as open but its handle is 0, so loading again needs
  // resource_open or resource_keep_open(true) first.
  if (!r.open || r.main.handle <= 0) {
    show_file_error(kErrCannotOpen, r.main.name);
    return false;
  }
  DosInput main(r.main.handle);
  DosInput linked(r.linked.handle);
  ResourceInput& interface = r.layout.linked ? static_cast<ResourceInput&>(linked) : main;
  ResourceImage image;
  image.layout = r.layout;
  ResourceFailure failure;
  // Until this read succeeds only the local image is filled, so a failure returns before the
  // loaded menus, messages and settings are replaced.
  if (!read_resource_sections(main, interface, &image, &failure)) {
    report_resource_failure(failure);
    return false;
  }
  // Menus and messages.
  LoadedMenus& menus = loaded_menus();
  menus = std::move(image.menus);
  if (image.has_menu_states) apply_menu_states(&menus, image.menu_states);
  // Settings: the display-capability bytes stay the run-time's own.
  std::array<std::uint8_t, 10> caps;
  std::memcpy(caps.data(), settings.data(), caps.size());
  settings = image.settings;
  std::memcpy(settings.data(), caps.data(), caps.size());
  r.loaded_shared = field_get(settings, settings_field::SharedResource);
  const bool shared = r.loaded_shared != 0;
  OpenFile& message_file = r.layout.linked ? r.linked : r.main;
  r.other_texts_base = image.other_texts_base;
  // A shared file is given with handle 0, which makes the reader open it by name; its present
  // handle would be dead once the files are closed at the end of this load.
  install_message_catalogue(std::move(image.message_index), std::move(image.resident_texts),
                            dos_message_reader(message_file.name, shared ? 0 : message_file.handle,
                                               image.other_texts_base));
  load_format_settings(settings);
  // Title screen and worksheet state.
  loaded_title_screen() = image.title;
  state = image.state;
  worksheet_strings() = image.strings;
  load_attribute_table(state);
  apply_application_settings(settings, state);
  recalc_load_settings();
  // A later load refreshes menus, messages, settings and state but leaves the cells and the
  // formula chain in memory alone.
  if (!r.loaded_once) {
    const StateBlock& st = state;
    cell_store_init(vm_config_from_environment(startup_state().swap_file_name));
    if (!install_cells(image)) {
      show_file_error(kErrInvalidInput, r.main.name);
      return false;
    }
    const ChainLoad chain = image.formula_chain.empty()
                                ? ChainLoad::Ok
                                : chain_load(image.formula_chain, static_cast<std::uint32_t>(field_get(st, state_field::FormulaCount)),
                                             field_get(st, state_field::MarkCellColumn),
                                             field_get(st, state_field::MarkCellRow));
    if (chain == ChainLoad::NoSpace) {
      show_error(kErrOutOfMemory);
      return false;
    }
    if (chain == ChainLoad::Damaged) {
      show_file_error(kErrInvalidInput, r.main.name);
      return false;
    }
    // Formula cells carry no values yet: the first recalculation is a full pass.
    if (!image.formula_chain.empty()) recalc_after_chain_load();
    // Set only when cells and chain are both in, so a load that failed on the way does them again
    // next time.
    r.loaded_once = true;
  }
  // 5. A shared file is closed now and reopened for each message read.
  if (shared) {
    // This has to follow the last section read. The names and the open flag stay, so the file
    // still counts as open and resource_keep_open can reopen it.
    close_file(r.main);
    close_file(r.linked);
  }
  return true;
}

// Releases menus, messages and title screen only; the files, cells and formula chain are not
// touched.
void resource_free() {
  loaded_menus_reset();
  clear_message_catalogue();
  title_screen_reset();
}

void resource_close() {
  close_file(g_resource.main);
  close_file(g_resource.linked);
  g_resource.open = false;
}

ResourceFiles resource_files() {
  const ResourceState& r = g_resource;
  return ResourceFiles{r.main.name, r.main.handle, r.main.locked, r.linked.name, r.linked.handle};
}

int resource_loaded_shared_setting() { return g_resource.loaded_shared; }

// Takes up a rebuilt resource file without loading its sections again. message_shift is how far
// the base of the message texts moved: a base of 50000 and a shift of -160 give 49840.
bool resource_replaced(std::int64_t message_shift) {
  ResourceState& r = g_resource;
  const std::string name = r.main.name, linked_name = r.linked.name;
  close_file(r.main);
  close_file(r.linked);
  // Stays false on each failing return below; resource_close then closes what was reopened.
  r.open = false;
  bool locked = false;
  const DosHandle h = open_main(name, ResourceMode::Read, &locked);
  if (h <= 0) return false;
  r.main = {name, h, locked};
  DosHandle linked_handle = 0;
  if (!linked_name.empty() && dos_open(linked_name, DosOpen::ReadWrite, &linked_handle) != kDosOk &&
      dos_open(linked_name, DosOpen::Read, &linked_handle) != kDosOk)
    return false;
  r.linked = {linked_name, linked_handle, false};
  // The layout of the new file: the linked file is the one open already.
  DosInput input(h);
  // The stored name is ignored: the layout gets the linked file reopened above, under the name it
  // was found by before.
  LinkedFileOpener opener = [&](const std::string&, std::string* found, ResourceFailure*) -> std::unique_ptr<ResourceInput> {
    *found = linked_name;
    return std::make_unique<DosInput>(linked_handle);
  };
  ResourceFailure failure;
  std::unique_ptr<ResourceInput> linked;
  ResourceLayout layout;
  if (!read_resource_layout(input, name, opener, &layout, &linked, &failure)) return false;
  r.layout = std::move(layout);
  r.open = true;
  // Moved only after the layout was read, so a failed call leaves the base unchanged.
  r.other_texts_base += message_shift;
  if (r.loaded_shared == 0) {
    const OpenFile& message_file = r.layout.linked ? r.linked : r.main;
    replace_message_reader(dos_message_reader(message_file.name, message_file.handle, r.other_texts_base));
  }
  return true;
}

// Switches message reading between kept handles and opening by name. With keep, closed files are
// opened and the reader uses the handle; without it both are closed and the reader gets 0.
bool resource_keep_open(bool keep) {
  ResourceState& r = g_resource;
  if (!r.open) return false;
  if (keep && r.main.handle <= 0) {
    bool locked = false;
    const DosHandle h = open_main(r.main.name, ResourceMode::Read, &locked);
    if (h <= 0) return false;
    r.main.handle = h;
    r.main.locked = locked;
    // If the linked file cannot be opened its handle stays 0, and a reader over it falls back to
    // opening by name.
    if (!r.linked.name.empty() && r.linked.handle <= 0) {
      DosHandle linked = 0;
      if (dos_open(r.linked.name, DosOpen::Read, &linked) == kDosOk) r.linked.handle = linked;
    }
  } else if (!keep) {
    close_file(r.main);
    close_file(r.linked);
  }
  const OpenFile& message_file = r.layout.linked ? r.linked : r.main;
  replace_message_reader(dos_message_reader(message_file.name, keep ? message_file.handle : 0, r.other_texts_base));
  return true;
}

const ResourceLayout& open_resource_layout() { return g_resource.layout; }
bool resource_is_open() { return g_resource.open; }

void resource_reset() {
  // Closing comes first: the new empty state would lose the open handles.
  resource_close();
  resource_free();
  g_resource = ResourceState{};
  application_state_reset();
}

}  // namespace quire
