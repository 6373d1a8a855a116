// Writing a resource block from an application source.
//
// Block layout written (offsets from the block base; every section starts right after the
// one before it, LZW streams always cover whole 8-byte blocks):
//   0     header: seven 32-bit section offsets (index 6 is 0)
//   28    formula chain: LZW stream, the end record (column 0, row -1)
//         title screen: LZW stream, 25 strings
//         worksheet section: LZW stream (state block, seven strings), LZW stream (cell
//           images: flag word and row per record), LZW stream (cell texts: page, offset,
//           string; ended by page 0, offset -1)
//         settings section: length 494, the 492-byte settings block
//         menu and message section: counts N P A B (16 bits each); one LZW stream with the
//           N + 1 menu records and the P-byte text pool; the message index (6 bytes per
//           entry: number, state -1 resident / 0 on disk, offset); A resident and B other
//           80-byte text records
//         menu state section: LZW stream, one string of state bytes
//   end   trailer: L = bytes from the base to the trailer + 1, signature 1DEBED67h
// The run-time's write-back after a save keeps the block up to the worksheet section and
// writes the worksheet and the interface sections anew behind it, so the file keeps its size.
// With a linked interface file the settings, menu and message, and menu state sections go
// to that file instead (12-byte header of their offsets, the sections, then 22h 22h 22h
// 22h); the block's index 0 is 0 and index 1 the offset of the file's name record (16-bit
// length, the name).
//
// Menu records are numbered depth first: record 0 is the root (its child list is the main
// menu), then its sub-items, then each named menu with its items; the root and the named
// menus form the top sibling list. Pool offset 0 holds an empty text ("no description").
//
// Cell area: the records of every column in order, rows ascending, 1365 per 16 KB page
// at offsets 0, 12, ... 16368, pages 0, 1, 2 ...; the column index gives each column's first
// position and entry 799 the end. Range names are label records of column 798.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_source.h"

namespace quire::build {

struct WriteOptions {
  std::string interface_name;  // the linked interface file's name as the block stores it; "" = none
};

struct BuiltResource {
  std::vector<std::uint8_t> block;           // the resource block with its trailer
  std::vector<std::uint8_t> interface_file;  // with interface_name: the linked file
  std::vector<SourceError> warnings;         // formulas that form cycles
  std::vector<std::uint8_t> help_file;       // with a [help] source: the help file
};

constexpr std::uint32_t kResourceSignature = 0x1DEBED67u;
constexpr int kCellsPerPage = 1365;
constexpr int kNameColumn = 798;

// The bytes of the resource file; nullopt with *error set when the source does not fit the
// format (too many attribute combinations, menu records, message texts ...).
std::optional<BuiltResource> write_resource(const AppSource& source, const WriteOptions& options, std::string* error);

// The help context of each menu item of types 0 and 1 by the item's id: its running number in
// record order, as the run-time's loader gives it. *count: the last running number.
std::map<int, int> menu_running_numbers(const AppSource& source, int* count);

}  // namespace quire::build
