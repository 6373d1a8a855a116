/*
 * Turns stored menu records into a tree linked by record indexes, and pairs stored state bytes
 * with its records. decode_menu_tree builds a local tree and hands it to *out only when every link
 * and text offset has passed, so a refused tree leaves *out as it was. apply_menu_states depends
 * on the walk order of menu_state_order, so a change to that walk moves states to other records.
 * The installed tree is one shared object that loaded_menus returns by reference.
 */
#include "files/resource_menus.h"

#include "core/settings_layout.h"

namespace quire {
namespace {
LoadedMenus g_menus;  // the loaded application's tree
}

MenuDecode decode_menu_tree(std::span<const std::uint8_t> records_bytes, std::span<const std::uint8_t> pool,
                            LoadedMenus* out) {
  const std::size_t count = records_bytes.size() / kMenuRecordSize;
  LoadedMenus menus;
  menus.records.resize(count);
  menus.pool.assign(pool.begin(), pool.end());
  int running = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::span<const std::uint8_t> r = records_bytes.subspan(i * kMenuRecordSize, kMenuRecordSize);
    LoadedMenuRecord& m = menus.records[i];
    m.type = le_u16(r, 0);
    m.hidden = r[2];
    m.position = r[3];
    m.number = static_cast<std::int16_t>(le_u16(r, 4));
    m.callback = static_cast<std::int16_t>(le_u16(r, 6));
    m.extra = static_cast<std::int16_t>(le_u16(r, 8));
    m.x = r[10];
    m.y = r[11];
    m.w = r[12];
    m.h = r[13];
    const std::uint16_t name = le_u16(r, 14), text = le_u16(r, 16);
    const std::uint16_t child = le_u16(r, 18), next = le_u16(r, 20), prev = le_u16(r, 22);
    // With at least one record a link of 0 passes this test, as it names record 0.
    if (child >= count || next >= count || prev >= count) return MenuDecode::BadLink;
    // Offset 0 of an empty pool reads as an empty text.
    auto bad_text = [&](std::uint16_t off) { return off >= pool.size() && !(off == 0 && pool.empty()); };
    if (bad_text(name) || bad_text(text)) return MenuDecode::BadText;
    m.name = name;
    m.text = pool.empty() || pool[text] == 0 ? -1 : text;
    // Record 0 is the root and cannot be a child, which frees 0 to mean none in the file.
    m.child = child == 0 ? -1 : child;
    m.next = next;
    m.prev = prev;
    // The running number replaces the stored extra: types 0, 5, 1 get extra 1, the stored value,
    // and 2.
    if (m.type < 2) m.extra = static_cast<std::int16_t>(++running);
  }
  *out = std::move(menus);
  return MenuDecode::Ok;
}

std::vector<int> menu_state_order(const LoadedMenus& menus) {
  std::vector<int> order;
  const int count = static_cast<int>(menus.records.size());
  if (count == 0) return order;
  std::vector<bool> seen(count, false);
  // Each stack entry is the record to visit next and the first record of its list.
  struct Step { int record; int head; };
  std::vector<Step> stack{{0, 0}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    // The seen test ends the walk when links form a loop that does not lead back to the list's
    // head.
    if (s.record < 0 || s.record >= count || seen[s.record]) continue;
    seen[s.record] = true;
    const LoadedMenuRecord& r = menus.records[s.record];
    if (r.type < 20 && r.type != 8) order.push_back(s.record);
    // The sibling comes after the children, so it goes on the stack first.
    if (r.position != 3 && r.next != s.head) stack.push_back({r.next, s.head});
    if (r.child >= 0) stack.push_back({r.child, r.child});
  }
  return order;
}

void apply_menu_states(LoadedMenus* menus, std::span<const std::uint8_t> states) {
  std::vector<int> order = menu_state_order(*menus);
  for (std::size_t i = 0; i < order.size() && i < states.size(); ++i)
    menus->records[order[i]].hidden = states[i] == 1 ? 0 : states[i];
}

std::string menu_pool_text(const LoadedMenus& menus, int offset) {
  std::string text;
  if (offset < 0) return text;
  for (std::size_t i = static_cast<std::size_t>(offset); i < menus.pool.size() && menus.pool[i] != 0; ++i)
    text.push_back(static_cast<char>(menus.pool[i]));
  return text;
}

int menu_name_cells(std::string_view name) {
  int cells = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '&') {
      // "&Save && Exit" has 13 characters and takes 11 cells. A single "&" at the end takes none.
      if (i + 1 < name.size() && name[i + 1] == '&') {
        ++i;
        ++cells;
      }
      continue;
    }
    ++cells;
  }
  return cells;
}

LoadedMenus& loaded_menus() { return g_menus; }
void loaded_menus_reset() { g_menus = LoadedMenus{}; }

}  // namespace quire
