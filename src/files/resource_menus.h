// The menu tree as loaded from the resource file, kept in memory until the menu engine's
// record store takes it over: the records with their links turned into record indexes and
// their texts into pool offsets, and the text pool.
//
// File form of a record (24 bytes, little-endian; see the menu engine for the meaning):
//   +0 type (16)  +2 hidden (8)  +3 position (8)  +4 number (16)  +6 callback (16)
//   +8 extra (16)  +10 x  +11 y  +12 w  +13 h (8 each)  +14 name: pool offset (16)
//   +16 text: pool offset (16)  +18 child: record index, 0 = none  +20 next  +22 prev
// In memory (LoadedMenuRecord) child is -1 for none; a text whose first pool byte is 0 is
// -1 ("none"); the record handle of record i in the record store is i * 24 (its position
// in the loaded tree). Records of type 0 and 1 carry their running number (from 1, in
// record order) in extra.
//
// Global state (owned here, reset with loaded_menus_reset): the LoadedMenus of the loaded
// application.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

constexpr int kMenuRecordSize = 24;

struct LoadedMenuRecord {
  std::uint16_t type = 0;
  std::uint8_t hidden = 0;     // the state byte: 0 visible, 1 removed, 2, 3
  std::uint8_t position = 0;   // 1 first, 2 middle, 3 last, 0 alone
  std::int16_t number = 0;
  std::int16_t callback = 0;
  std::int16_t extra = 0;
  std::uint8_t x = 0, y = 0, w = 0, h = 0;
  int name = 0;    // pool offset of the name
  int text = -1;   // pool offset of the description, -1 none
  int child = -1;  // record index of the first child, -1 none
  int next = 0;    // record indexes of the siblings (circular list)
  int prev = 0;
};

struct LoadedMenus {
  std::vector<LoadedMenuRecord> records;  // record 0 is the root
  std::vector<std::uint8_t> pool;         // the text pool as stored
  // The two button labels that live beside the pool in the tree's memory block.
  std::string ok_label = "   OK   ";
  std::string cancel_label = " CANCEL ";
};

// Why a tree was refused.
enum class MenuDecode { Ok, BadLink, BadText };

// Turns the decoded bytes (records then pool) into the in-memory form. records_bytes holds
// count * 24 bytes, pool the P pool bytes.
MenuDecode decode_menu_tree(std::span<const std::uint8_t> records_bytes, std::span<const std::uint8_t> pool,
                            LoadedMenus* out);

// The records of type below 20 other than 8, in the order of a depth-first walk from the
// root (each record, then its children, then its next sibling). A list ends at its record
// marked 3 or when the walk comes back to its first record; no record is visited twice.
std::vector<int> menu_state_order(const LoadedMenus& menus);
// Applies the menu state string: one state byte per record of menu_state_order; a state of
// 1 is taken as 0. A short string sets the records it reaches.
void apply_menu_states(LoadedMenus* menus, std::span<const std::uint8_t> states);

// The text at a pool offset, up to its zero byte or the end of the pool ("" for -1).
std::string menu_pool_text(const LoadedMenus& menus, int offset);

// The screen cells a record name shows: each hot-key marker "&" takes none, "&&" shows one "&".
int menu_name_cells(std::string_view name);

// The loaded application's tree.
LoadedMenus& loaded_menus();
void loaded_menus_reset();

}  // namespace quire
