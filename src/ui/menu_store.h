// The menu record store: the loaded menu tree (files/resource_menus.h) addressed by 16-bit
// handles, and the operations that look records up, build macro items and lists, hide and
// annotate items at run time.
//
// A handle is a record's position in the store: record index × 24; -1 means no record. The
// first record (handle 0) is the root: it and its siblings are the named menus, each with
// its menu in child; the root's own child list is the application's main menu. Sibling lists
// are circular and doubly linked; the first record has position 1, the last 3, a record that
// stands alone 0. Names carry the hot-key marker "&" before the hot-key character.
//
// Records freed at run time get the type kFreeMenuRecord and are reused by later
// allocations; texts the store allocated itself are reused the same way. The store holds at
// most kMaxMenuRecords records (so every handle fits 16 bits) and a text pool of at most
// 65535 bytes.
//
// Global state (owned here, reset with menu_store_reset): the remembered descriptions of the
// items that have a hint in place, the free texts of the pool, the test that says whether a
// macro drives the menus without waiting for input, the records APPMENU added (so that the
// next APPMENU removes those and leaves the application's own macro items alone). A newly
// loaded tree forgets the side tables. The records and the pool themselves
// are the LoadedMenus of files/resource_menus.h.
#pragma once
#include <string>
#include <string_view>

#include "files/resource_menus.h"

namespace quire {

using MenuHandle = int;
constexpr MenuHandle kNoMenu = -1;
using MenuRecord = LoadedMenuRecord;  // links are record indexes (handle / 24), -1 none

constexpr int kMaxMenuRecords = 2730;
constexpr std::uint16_t kFreeMenuRecord = 0xFFFF;
constexpr int kMaxMenuName = 24;          // characters, the marker not counted
constexpr int kMaxMenuDescription = 200;

// Record access. menu_record gives nullptr for -1, a handle that is not a multiple of 24,
// one beyond the store and a freed record.
MenuRecord* menu_record(MenuHandle h);
bool menu_valid(MenuHandle h);
MenuHandle menu_child(MenuHandle h);
MenuHandle menu_next(MenuHandle h);
MenuHandle menu_prev(MenuHandle h);
std::string menu_name(MenuHandle h);         // with its marker
std::string menu_description(MenuHandle h);  // "" when none
int menu_type(MenuHandle h);                 // -1 for no record

// The hot-key character of a name (the character after the marker, or the first character
// when there is none; 0 for an empty name), and the name with the markers removed.
char hot_key_of(std::string_view name);
std::string strip_hot_key(std::string_view name);
// Puts the marker before the first character in the range 33..96 when the name has none.
std::string with_hot_key(std::string_view name);

// The records of a sibling list from its head, in order; a walk stops after the record
// marked 3, when it comes back to the head, at a bad link, and after kMaxMenuRecords steps.
template <typename F>
void for_each_in_list(MenuHandle head, F&& f) {
  MenuHandle h = head;
  for (int steps = 0; steps < kMaxMenuRecords && menu_valid(h); ++steps) {
    const MenuRecord* r = menu_record(h);
    if (!f(h)) return;
    if (r->position == 3) return;
    h = menu_next(h);
    if (h == head) return;
  }
}

// Visibility: hidden state 0, or 2 while a macro runs without waiting for input.
bool menu_visible(MenuHandle h);
using MacroDrivingTest = bool (*)();
// Replaces the test for "a macro runs without waiting for input" (default: the macro
// nesting level is above 0). nullptr restores the default.
void set_macro_driving_test(MacroDrivingTest test);
bool macro_drives_menus();

// The root and the main menu.
MenuHandle menu_root();        // 0 when a tree is loaded, else -1
MenuHandle main_menu();        // the root's child, -1 when none

// Store operations.
MenuHandle find_menu(std::string_view name);
MenuHandle find_by_path(std::string_view path);
MenuHandle new_item(std::string_view name, std::string_view description, MenuHandle predecessor, int column,
                    int row);
bool append_macro_item(std::string_view parent_path, std::string_view name, std::string_view description,
                       int column, int row);
void remove_macro_items();
// APPMENU's items: append_macro_item that remembers the new record; removing takes away
// only the remembered records (wherever they hang) and forgets them. app_menu_items counts
// the remembered records.
bool append_app_menu_item(std::string_view parent_path, std::string_view name, std::string_view description,
                          int column, int row);
void remove_app_menu_items();
int app_menu_items();
bool hide_item(std::string_view path);
void unhide_all();
bool set_hint(std::string_view path, std::string_view text);
void restore_hints();
void free_tree(MenuHandle list);
std::string menu_bar_text();

// Counts for tests and checks: records in use, bytes of the pool in use by live texts the
// store allocated.
int menu_records_in_use();

// A new application's tree is in place: the side tables of the old one are forgotten. (The
// store also notices a replaced tree by its storage address, which a new tree may reuse.)
void menu_store_tree_loaded();

void menu_store_reset();

}  // namespace quire
