// The menu record store over the loaded tree: handles, texts, and the run-time operations.
#include "ui/menu_store.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "core/key_source.h"

namespace quire {
namespace {

// Checked in alloc_text only when the pool has to grow; a text that fits a freed block is stored
// even when the pool is full.
constexpr std::size_t kMaxPoolBytes = 0xFFFF;

struct FreeText {
  int offset;
  int size;  // bytes, the zero byte included
};

struct StoreState {
  std::map<int, int> owned_texts;      // pool offset → size of the texts allocated here
  std::vector<FreeText> free_texts;    // freed texts of owned_texts, reused first fit
  std::map<int, int> hints;            // record index → its description before the first hint
  std::set<int> app_items;             // record indexes of the items APPMENU added
  // While null, macro_level() decides. sync leaves it alone, since it does not describe the tree.
  MacroDrivingTest macro_driving = nullptr;
  // What the side tables above belong to: a newly loaded tree starts them afresh.
  const void* records_identity = nullptr;
  const void* pool_identity = nullptr;
};
StoreState g_store;

LoadedMenus& tree() { return loaded_menus(); }

// Forgets the side tables when the tree they describe was replaced.
void sync() {
  LoadedMenus& m = tree();
  if (m.records.data() == g_store.records_identity && m.pool.data() == g_store.pool_identity) return;
  if (g_store.records_identity != nullptr || g_store.pool_identity != nullptr || !g_store.hints.empty()) {
    g_store.owned_texts.clear();
    g_store.free_texts.clear();
    g_store.hints.clear();
    g_store.app_items.clear();
  }
  g_store.records_identity = m.records.data();
  g_store.pool_identity = m.pool.data();
}
// Must follow each growth of the records or the pool: growing a vector can move its buffer, and
// sync would then take the moved buffer for a new tree and forget the hints, the added items and
// the owned texts.
void note_identity() {
  g_store.records_identity = tree().records.data();
  g_store.pool_identity = tree().pool.data();
}

// A handle is the record index times kMenuRecordSize. Negative values, values between two records,
// indexes past the end and free records all give -1, so a handle to a released record stops being
// valid until the slot is used again.
int index_of(MenuHandle h) {
  if (h < 0 || h % kMenuRecordSize != 0) return -1;
  int i = h / kMenuRecordSize;
  if (i >= static_cast<int>(tree().records.size())) return -1;
  if (tree().records[static_cast<std::size_t>(i)].type == kFreeMenuRecord) return -1;
  return i;
}
MenuHandle handle_of(int index) { return index < 0 ? kNoMenu : index * kMenuRecordSize; }
// Does no checking, so the index must be in range. The reference lasts only until alloc_record
// grows the vector.
MenuRecord& rec(int index) { return tree().records[static_cast<std::size_t>(index)]; }

// ---- texts -----------------------------------------------------------------------------

int alloc_text(std::string_view text) {
  // Has to come before the search: offsets freed in a replaced tree would otherwise be handed out
  // in the new pool.
  sync();
  const int size = static_cast<int>(text.size()) + 1;
  std::vector<std::uint8_t>& pool = tree().pool;
  int offset = -1;
  for (auto it = g_store.free_texts.begin(); it != g_store.free_texts.end(); ++it) {
    if (it->size < size) continue;
    offset = it->offset;
    // A larger block is split and its tail stays free. For example, a text of 7 characters needs 8
    // bytes; from a block of 20 at offset 100 it takes offset 100 and leaves 12 bytes at 108.
    if (it->size > size)
      *it = FreeText{it->offset + size, it->size - size};
    else
      g_store.free_texts.erase(it);
    break;
  }
  if (offset < 0) {
    if (pool.size() + static_cast<std::size_t>(size) > kMaxPoolBytes) return -1;
    offset = static_cast<int>(pool.size());
    pool.resize(pool.size() + static_cast<std::size_t>(size));
  }
  std::copy(text.begin(), text.end(), pool.begin() + offset);
  pool[static_cast<std::size_t>(offset) + text.size()] = 0;
  g_store.owned_texts[offset] = size;
  note_identity();
  return offset;
}

// Texts that came with the file may be shared between records, so only the store's own
// texts go back for reuse.
void free_text(int offset) {
  // Lets callers pass -1 for a missing text or a failed allocation without testing it first.
  if (offset < 0) return;
  auto it = g_store.owned_texts.find(offset);
  if (it == g_store.owned_texts.end()) return;
  g_store.free_texts.push_back({it->first, it->second});
  g_store.owned_texts.erase(it);
}

// ---- records ---------------------------------------------------------------------------

int alloc_record() {
  std::vector<MenuRecord>& records = tree().records;
  if (records.empty()) {  // handle 0 is the root's: an empty store keeps it free
    records.push_back(MenuRecord{});
    records[0].type = kFreeMenuRecord;
  }
  // Starts at 1 so that the slot of handle 0 is not given out, even when it is marked free. A
  // reused slot is cleared to defaults; no identity update is needed because the vector does not
  // move.
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i].type == kFreeMenuRecord) {
      records[i] = MenuRecord{};
      return static_cast<int>(i);
    }
  if (records.size() >= kMaxMenuRecords) return -1;
  records.push_back(MenuRecord{});
  note_identity();
  return static_cast<int>(records.size()) - 1;
}

// Gives back all that the store keeps for the record. With a hint in place r.text is the hint and
// the table holds the earlier description, so both are freed. Removing the index from the side
// tables matters because a later record may get the same slot. Links of neighbours and parent are
// left to the caller.
void release_record(int index) {
  MenuRecord& r = rec(index);
  free_text(r.name);
  free_text(r.text);
  auto hint = g_store.hints.find(index);
  if (hint != g_store.hints.end()) {
    free_text(hint->second);
    g_store.hints.erase(hint);
  }
  g_store.app_items.erase(index);
  r = MenuRecord{};
  r.type = kFreeMenuRecord;
  r.child = -1;
}

// The record indexes of a list in walk order.
std::vector<int> list_members(int head) {
  std::vector<int> out;
  for_each_in_list(handle_of(head), [&](MenuHandle h) {
    out.push_back(h / kMenuRecordSize);
    return true;
  });
  return out;
}

// Relinks the records as one circular list with fresh positions.
void relink(const std::vector<int>& members) {
  const std::size_t n = members.size();
  for (std::size_t i = 0; i < n; ++i) {
    MenuRecord& r = rec(members[i]);
    r.next = members[(i + 1) % n];
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0. For the
    // members 5, 9, 2 the record 5 gets prev 2 and next 9, and the positions become 1, 2, 3. A
    // single record links to itself with position 1.
    r.prev = members[(i + n - 1) % n];
    r.position = static_cast<std::uint8_t>(i == 0 ? 1 : (i + 1 == n ? 3 : 2));
  }
}

// Calls f on every record of the list and of all its sub-lists, each record once.
template <typename F>
void walk_tree(int head, std::vector<bool>& seen, F&& f) {
  for (int i : list_members(head)) {
    if (seen[static_cast<std::size_t>(i)]) continue;
    seen[static_cast<std::size_t>(i)] = true;
    f(i);
    if (rec(i).child >= 0 && index_of(handle_of(rec(i).child)) >= 0) walk_tree(rec(i).child, seen, f);
  }
}
template <typename F>
void walk_main_menu(F&& f) {
  sync();
  MenuHandle head = main_menu();
  if (head < 0) return;
  // Sized once for the whole walk, so f must not add records.
  std::vector<bool> seen(tree().records.size(), false);
  walk_tree(head / kMenuRecordSize, seen, f);
}

// Frees a list and everything below it, children first. The members are copied before anything is
// released, because release_record wipes the links that the walk follows. The seen flags stop the
// recursion where lists share records or lead back to themselves.
void free_list(int head, std::vector<bool>& seen) {
  std::vector<int> members = list_members(head);
  for (int i : members) {
    if (seen[static_cast<std::size_t>(i)]) continue;
    seen[static_cast<std::size_t>(i)] = true;
    int child = rec(i).child;
    if (child >= 0 && index_of(handle_of(child)) >= 0) free_list(child, seen);
  }
  // A member may already have been released through a deeper list, hence the type test.
  for (int i : members)
    if (rec(i).type != kFreeMenuRecord) release_record(i);
}

// Removes the macro items of the child list of the parent record and of all deeper lists.
void purge_macro_items(int parent, std::vector<bool>& seen) {
  int head = rec(parent).child;
  if (head < 0 || index_of(handle_of(head)) < 0) return;
  std::vector<int> kept;
  for (int i : list_members(head)) {
    if (seen[static_cast<std::size_t>(i)]) continue;
    seen[static_cast<std::size_t>(i)] = true;
    // A macro item goes together with its whole sub-tree, whatever types that holds. Other items
    // stay and are searched in turn, even if their own list ends up empty.
    if (rec(i).type == 2) {
      int child = rec(i).child;
      if (child >= 0 && index_of(handle_of(child)) >= 0) free_list(child, seen);
      release_record(i);
    } else {
      purge_macro_items(i, seen);
      kept.push_back(i);
    }
  }
  relink(kept);
  // The old head may have been released, so the parent is pointed at the first survivor, or at -1
  // when none is left.
  rec(parent).child = kept.empty() ? -1 : kept.front();
}

// Position of the hot-key marker in a name, npos when there is none.
std::size_t marker_position(std::string_view name) {
  // A doubled marker stands for a shown '&' and is skipped as a pair: "A&&B&C" gives 4, the marker
  // before C. A single '&' at the very end marks nothing and counts as none.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '&') continue;
    if (i + 1 < name.size() && name[i + 1] == '&') {
      ++i;
      continue;
    }
    return i + 1 < name.size() ? i : std::string_view::npos;
  }
  return std::string_view::npos;
}

// Cuts a name to count shown characters (markers take none).
std::string cut_name(std::string_view name, int count) {
  std::string out;
  int cells = 0;
  for (std::size_t i = 0; i < name.size() && cells < count; ++i) {
    if (name[i] == '&') {
      if (i + 1 < name.size() && name[i + 1] == '&') {
        out += "&&";
        ++i;
        ++cells;
        continue;
      }
      out.push_back('&');
      continue;
    }
    out.push_back(name[i]);
    ++cells;
  }
  // A name that ends in a single marker loses it, as there is no character for it to mark: "ab&"
  // becomes "ab".
  if (!out.empty() && out.back() == '&' && (out.size() < 2 || out[out.size() - 2] != '&')) out.pop_back();
  return out;
}

// The cast is needed because std::toupper is undefined for negative values other than EOF, which a
// signed char above 127 would give.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

}  // namespace

// Points into the record vector, so the pointer must not be kept across a call that adds a record.
MenuRecord* menu_record(MenuHandle h) {
  int i = index_of(h);
  return i < 0 ? nullptr : &rec(i);
}
bool menu_valid(MenuHandle h) { return index_of(h) >= 0; }

// The stored child index is checked as well, so a link to a released record reads as no child.
MenuHandle menu_child(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  if (r == nullptr || r->child < 0) return kNoMenu;
  MenuHandle c = handle_of(r->child);
  return menu_valid(c) ? c : kNoMenu;
}
MenuHandle menu_next(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  if (r == nullptr) return kNoMenu;
  MenuHandle n = handle_of(r->next);
  return menu_valid(n) ? n : kNoMenu;
}
MenuHandle menu_prev(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  if (r == nullptr) return kNoMenu;
  MenuHandle p = handle_of(r->prev);
  return menu_valid(p) ? p : kNoMenu;
}
std::string menu_name(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  return r == nullptr ? std::string() : menu_pool_text(tree(), r->name);
}
std::string menu_description(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  return r == nullptr ? std::string() : menu_pool_text(tree(), r->text);
}
int menu_type(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  return r == nullptr ? -1 : r->type;
}

// Without a marker the first character is the hot key; an empty name gives '\0', which
// find_by_path does not match.
char hot_key_of(std::string_view name) {
  std::size_t m = marker_position(name);
  if (m != std::string_view::npos) return name[m + 1];
  return name.empty() ? '\0' : name[0];
}

// Turns "Save && E&xit" into "Save & Exit".
std::string strip_hot_key(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '&') {
      if (i + 1 < name.size() && name[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

// Marks the first character in the range 33 to 96, which takes in capitals and digits but neither
// blanks nor small letters: "save As" becomes "save &As". A name like "open" stays unmarked, and
// hot_key_of then falls back to its first letter.
std::string with_hot_key(std::string_view name) {
  std::string out(name);
  if (marker_position(name) != std::string_view::npos) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 33 && c <= 96) {
      out.insert(i, 1, '&');
      break;
    }
  }
  return out;
}

bool macro_drives_menus() {
  return g_store.macro_driving ? g_store.macro_driving() : macro_level() > 0;
}
void set_macro_driving_test(MacroDrivingTest test) { g_store.macro_driving = test; }

bool menu_visible(MenuHandle h) {
  const MenuRecord* r = menu_record(h);
  if (r == nullptr) return false;
  // hidden 1 hides the item from everyone; 2 shows it only while a macro drives the menus.
  return r->hidden == 0 || (r->hidden == 2 && macro_drives_menus());
}

MenuHandle menu_root() { return tree().records.empty() || tree().records[0].type == kFreeMenuRecord ? kNoMenu : 0; }
MenuHandle main_menu() { return menu_root() < 0 ? kNoMenu : menu_child(0); }

// Compares the full stored name, markers and case included, with the records of the root list. The
// result is the child list of the first match, not the matching record itself.
MenuHandle find_menu(std::string_view name) {
  MenuHandle found = kNoMenu;
  if (menu_root() < 0) return found;
  for_each_in_list(0, [&](MenuHandle h) {
    if (menu_name(h) != name) return true;
    found = menu_child(h);
    return false;
  });
  return found;
}

MenuHandle find_by_path(std::string_view path) {
  if (path.empty() || menu_root() < 0) return kNoMenu;
  // Each character picks one item by hot key, ignoring case, and the search goes on in that item's
  // child list. The first character is looked up in the root list, so with items "&Main", "&File"
  // and "&Save" nested in that order, "mfs" finds the last one. If two items share a key, the
  // first in the list wins.
  MenuHandle list = 0, match = kNoMenu;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (list < 0) return kNoMenu;
    match = kNoMenu;
    for_each_in_list(list, [&](MenuHandle h) {
      if (menu_type(h) == 4) return true;
      char key = hot_key_of(menu_name(h));
      if (key == '\0' || upper(key) != upper(path[i])) return true;
      match = h;
      return false;
    });
    if (match < 0) return kNoMenu;
    list = menu_child(match);
  }
  return match;
}

MenuHandle new_item(std::string_view name, std::string_view description, MenuHandle predecessor, int column,
                    int row) {
  sync();
  if (predecessor != kNoMenu && !menu_valid(predecessor)) return kNoMenu;
  // The marker is added before cutting, and cut_name does not count it, so it takes no room from
  // the shown name.
  std::string stored_name = cut_name(with_hot_key(name), kMaxMenuName);
  std::string_view desc = description.substr(0, std::min<std::size_t>(description.size(), kMaxMenuDescription));
  int index = alloc_record();
  if (index < 0) return kNoMenu;
  int name_text = alloc_text(stored_name);
  int desc_text = desc.empty() ? -1 : alloc_text(desc);
  if (name_text < 0 || (!desc.empty() && desc_text < 0)) {
    free_text(name_text);
    free_text(desc_text);
    // Marking the slot free is enough to undo the allocation: the other fields still have their
    // defaults and nothing links to the record yet.
    rec(index).type = kFreeMenuRecord;
    return kNoMenu;
  }
  // Taken only after all allocations, since alloc_record may move the vector.
  MenuRecord& r = rec(index);
  r.type = 2;
  r.number = static_cast<std::int16_t>(column);
  r.extra = static_cast<std::int16_t>(row);
  r.name = name_text;
  r.text = desc_text;
  r.child = -1;
  if (predecessor == kNoMenu) {
    r.position = 1;
    r.next = r.prev = index;
  } else {
    int pred = predecessor / kMenuRecordSize;
    int follower = rec(pred).next;
    r.prev = pred;
    r.next = follower;
    // In a circular list a follower with position 1 means the predecessor was the last record, so
    // the new one becomes the last (3) and a former last record turns into a middle one (2). A
    // predecessor that was alone keeps position 1.
    r.position = static_cast<std::uint8_t>(rec(follower).position == 1 ? 3 : 2);
    if (rec(pred).position == 3) rec(pred).position = 2;
    rec(pred).next = index;
    rec(follower).prev = index;
  }
  return handle_of(index);
}

bool append_macro_item(std::string_view parent_path, std::string_view name, std::string_view description,
                       int column, int row) {
  MenuHandle parent = find_by_path(parent_path);
  MenuHandle head = menu_child(parent);
  // An unknown path and a parent without a child list both end here; an item can only be added to
  // a list that already has one.
  if (head < 0) return false;
  MenuHandle last = head;
  for_each_in_list(head, [&](MenuHandle h) {
    last = h;
    return true;
  });
  return new_item(name, description, last, column, row) != kNoMenu;
}

bool append_app_menu_item(std::string_view parent_path, std::string_view name, std::string_view description,
                          int column, int row) {
  sync();
  if (!append_macro_item(parent_path, name, description, column, row)) return false;
  // The new record is the last of its parent's list.
  MenuHandle head = menu_child(find_by_path(parent_path));
  // The list is circular, so the record before the head is the last one.
  g_store.app_items.insert(menu_prev(head) / kMenuRecordSize);
  return true;
}

void remove_app_menu_items() {
  sync();
  if (g_store.app_items.empty()) return;
  // Every list hangs below a record's child (the root list itself holds no added items).
  std::vector<int> members, kept;
  // release_record takes each removed item out of app_items, so the scan ends as soon as the last
  // one is gone.
  for (std::size_t p = 0; p < tree().records.size() && !g_store.app_items.empty(); ++p) {
    int head = rec(static_cast<int>(p)).child;
    if (rec(static_cast<int>(p)).type == kFreeMenuRecord || head < 0 || index_of(handle_of(head)) < 0) continue;
    members = list_members(head);
    kept.clear();
    for (int i : members)
      if (g_store.app_items.count(i) == 0) kept.push_back(i);
    if (kept.size() == members.size()) continue;
    for (int i : members)
      if (g_store.app_items.count(i) != 0) {
        int child = rec(i).child;
        std::vector<bool> seen(tree().records.size(), false);
        seen[static_cast<std::size_t>(i)] = true;
        if (child >= 0 && index_of(handle_of(child)) >= 0) free_list(child, seen);
        release_record(i);
      }
    // Done after the releases, using the copied member list, because the released records no
    // longer have usable links.
    relink(kept);
    rec(static_cast<int>(p)).child = kept.empty() ? -1 : kept.front();
  }
  g_store.app_items.clear();
}

int app_menu_items() {
  sync();
  return static_cast<int>(g_store.app_items.size());
}

void remove_macro_items() {
  sync();
  if (main_menu() < 0) return;
  std::vector<bool> seen(tree().records.size(), false);
  seen[0] = true;
  // Starts from record 0, so only the main menu and the lists below it are purged. Items added
  // through append_app_menu_item are macro items too and go with them.
  purge_macro_items(0, seen);
}

bool hide_item(std::string_view path) {
  MenuRecord* r = menu_record(find_by_path(path));
  if (r == nullptr) return false;
  // A value of 2 is left as it is; unhide_all resets only 1, so overwriting it would lose the
  // macro-only setting.
  if (r->hidden == 0) r->hidden = 1;
  return true;
}

void unhide_all() {
  walk_main_menu([](int i) {
    if (rec(i).hidden == 1) rec(i).hidden = 0;
  });
}

bool set_hint(std::string_view path, std::string_view text) {
  sync();
  if (text.empty()) return false;
  MenuHandle h = find_by_path(path);
  if (h < 0) return true;  // an unknown path is ignored
  int index = h / kMenuRecordSize;
  // Allocated before anything is released, so a full pool leaves the present description or hint
  // in place.
  int hint = alloc_text(text.substr(0, std::min<std::size_t>(text.size(), 79)));
  if (hint < 0) return false;
  // Only the description from before the first hint is kept. With description A, then hint B, then
  // hint C, the table still holds A, and B is freed when C arrives.
  auto it = g_store.hints.find(index);
  if (it == g_store.hints.end())
    g_store.hints[index] = rec(index).text;
  else
    free_text(rec(index).text);
  rec(index).text = hint;
  rec(index).callback = 1;  // a hint is in place; the earlier description is kept aside
  return true;
}

void restore_hints() {
  sync();
  for (auto& [index, earlier] : g_store.hints) {
    if (index >= static_cast<int>(tree().records.size())) continue;
    MenuRecord& r = rec(index);
    free_text(r.text);
    r.text = earlier;
    r.callback = 0;
  }
  g_store.hints.clear();
}

// Refuses the root list. Links that lead to the freed list from outside are not changed, so this
// suits lists held only by handle, such as one begun by new_item without a predecessor.
void free_tree(MenuHandle list) {
  sync();
  if (!menu_valid(list) || list == 0) return;
  std::vector<bool> seen(tree().records.size(), false);
  seen[0] = true;
  free_list(list / kMenuRecordSize, seen);
}

std::string menu_bar_text() {
  std::string out;
  for_each_in_list(main_menu(), [&](MenuHandle h) {
    if (menu_visible(h)) out += strip_hot_key(menu_name(h)) + " ";
    // Returning false stops the walk once 79 characters are reached; the item that crosses the
    // limit is cut below.
    return out.size() < 79;
  });
  if (out.size() > 79) out.resize(79);
  return out;
}

int menu_records_in_use() {
  int n = 0;
  for (const MenuRecord& r : tree().records) n += r.type != kFreeMenuRecord;
  return n;
}

// An explicit restart, because sync compares only buffer addresses and a new tree may lie at the
// same ones. The macro-driving test survives, unlike in menu_store_reset.
void menu_store_tree_loaded() {
  MacroDrivingTest driving = g_store.macro_driving;
  g_store = StoreState();
  g_store.macro_driving = driving;
  note_identity();
}

void menu_store_reset() { g_store = StoreState(); }

}  // namespace quire
