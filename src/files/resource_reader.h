// The resource file reader: finds the resource block through its trailer, checks the block
// header, follows the linked interface file, and reads every section into a ResourceImage.
// The run-time's start-up hooks (files/resource.h) install the image; quire-build --dump
// prints it. Nothing here shows anything: failures come back as a ResourceFailure that says
// which report the run-time gives.
//
// Container (all numbers little-endian):
//   trailer    last 8 bytes: stored length L (32), signature 1DEBED67h; block base = size - (L + 7)
//   header     28 bytes at the block base, seven 32-bit offsets from the block base:
//              0 settings (0: the interface part is in a linked file), 1 menus and messages
//              (linked: offset of the name record), 2 menu states (0 none), 3 formula chain,
//              4 title screen, 5 worksheet, 6 unused. Offsets 0, 3, 4, 5 must be 0..1e9.
//   linked     name record: 16-bit length below 144, the name. The file ends in 22222222h,
//              its first word is not 0, and its first 12 bytes are the offsets of the
//              settings, menus and messages, and menu states, from the start of that file.
// Sections: see docs/resource.md. An offset of 0 at index 3, 4 or 5 means the section is
// absent (the header itself lives at offset 0): no formulas, a blank title, the initial
// worksheet state without cells.
//
// Global state: none.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/application_state.h"
#include "core/settings_layout.h"
#include "files/messages.h"
#include "files/resource_input.h"
#include "files/resource_menus.h"
#include "files/resource_title.h"

namespace quire {

constexpr std::uint32_t kResourceSignature = 0x1DEBED67;
constexpr std::uint32_t kLinkedFileMark = 0x22222222;
constexpr std::int32_t kMaxSectionOffset = 1000000000;
constexpr int kHeaderOffsets = 7;
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kMaxLinkedName = 143;  // the name record's length must be below 144
constexpr int kCellAreaRecordsPerPage = 1365;
constexpr int kCellAreaLastOffset = 16368;
constexpr int kCellAreaLastPage = 2560;
constexpr int kMaxCellTextLength = 13600;            // the cell store's longest text
constexpr std::size_t kMaxSectionBytes = 2561u * 16384u;  // nothing larger fits the page memory

// What the run-time shows for a failure (and the details a dump prints).
struct ResourceFailure {
  int message = 0;           // 382, 383, 105, 375, 364, 354; 0: the library's error text
  std::string name;          // shown after a blank; "" for none
  std::string library_text;  // message 0: the run-time library's text
  bool fatal = false;        // the report ends the program
  std::string detail;        // what exactly was wrong, in words
};

struct ResourceLayout {
  std::string file_name;
  std::int64_t file_size = 0;
  std::uint32_t stored_length = 0;   // L of the trailer
  std::int64_t block_base = 0;
  std::array<std::uint32_t, kHeaderOffsets> header{};
  bool linked = false;               // the interface part lives in a linked file
  std::string linked_name;           // as the name record gives it
  std::string linked_file;           // the file that was opened
  std::array<std::uint32_t, 3> interface_header{};  // the linked file's three offsets
  std::int64_t interface_base = 0;   // block base, or 0 in the linked file

  // Offsets of the interface sections (settings, menus and messages, menu states).
  std::uint32_t interface_offset(int index) const { return linked ? interface_header[index] : header[index]; }
};

struct CellImage {
  std::uint16_t flags = 0;
  std::int16_t row = 0;
};

struct CellTextEntry {
  std::uint32_t record = 0;  // index in the cell area: page * 1365 + offset / 12
  int run_count = 0;         // run records: the rows covered; 0 for others
  std::string text;
};

struct ResourceImage {
  ResourceLayout layout;
  // Menu and message section.
  std::uint16_t menu_count = 0;      // N: the tree has N + 1 records
  std::uint16_t pool_size = 0;       // P
  std::uint16_t resident_count = 0;  // A
  std::uint16_t other_count = 0;     // B
  LoadedMenus menus;
  std::vector<MessageIndexEntry> message_index;  // A + B entries as read (states -1 or 0)
  std::vector<std::uint8_t> resident_texts;      // A records of 80 bytes
  std::int64_t other_texts_base = 0;             // position in the interface file
  // Settings section.
  std::uint16_t settings_length = 0;
  SettingsBlock settings = settings_initial_block();
  bool has_menu_states = false;
  std::vector<std::uint8_t> menu_states;
  // Title screen.
  std::array<std::string, kTitleLines> title_stored;  // the lines as stored
  TitleScreen title;                                  // with their colours taken off
  // Worksheet section.
  StateBlock state = state_initial_block();
  std::array<std::string, kWorksheetStrings> strings;
  std::uint32_t cell_count = 0;        // records of the cell area up to the index end
  int cell_pages = 0;                  // cell-area pages the column index needs
  std::vector<CellImage> cells;
  std::vector<CellTextEntry> cell_texts;
  // Formula chain section, decoded.
  std::vector<std::uint8_t> formula_chain;
};

// Opens the linked interface file named by the name record: searches it, opens it and
// returns its input (owned by the caller of read_resource_layout through the pointer), or
// nullptr with the failure set (15 not found, 33 cannot open).
using LinkedFileOpener = std::function<std::unique_ptr<ResourceInput>(
    const std::string& stored_name, std::string* found_name, ResourceFailure* failure)>;

// Opening: trailer, header, linked file. On success *linked_input holds the linked file's
// input when there is one.
bool read_resource_layout(ResourceInput& main, const std::string& file_name, const LinkedFileOpener& open_linked,
                          ResourceLayout* layout, std::unique_ptr<ResourceInput>* linked_input,
                          ResourceFailure* failure);

// Loading: every section in order (menus and messages, settings, menu states, title,
// worksheet, formula chain). interface is the linked file's input or main itself.
bool read_resource_sections(ResourceInput& main, ResourceInput& interface, ResourceImage* image,
                            ResourceFailure* failure);

// The 80-byte record of an on-disk message; false when it cannot be read whole.
bool read_message_record(ResourceInput& interface, std::int64_t other_texts_base, std::uint16_t offset,
                         std::uint8_t record[kMessageRecordSize]);
// The text of a message record (up to its zero byte, at most 79 characters).
std::string message_record_text(std::span<const std::uint8_t> record);

// Whole files for tools and tests. The DOS form searches the linked file as the run-time
// does (current directory, then PATH); the memory form takes the linked file's bytes.
struct ResourceRead {
  ResourceImage image;
  std::optional<ResourceFailure> failure;  // set when the file was refused
  // Every message text of the file by number (resident and on disk), in index order.
  std::vector<std::pair<int, std::string>> messages;
};
ResourceRead read_resource_file(const std::string& dos_name);
ResourceRead read_resource_memory(std::span<const std::uint8_t> file,
                                  std::optional<std::span<const std::uint8_t>> linked_file = std::nullopt);

// The search of the run-time: the name itself when it has a directory, else the current
// directory and then each directory of PATH. "" when not found.
std::string find_linked_file(const std::string& stored_name);

// A failure as one line of text ("Found Improper Version of  LOAN.OVR: ...").
std::string describe_failure(const ResourceFailure& failure);

}  // namespace quire
