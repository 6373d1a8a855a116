/*
 * Answers look-ups in the two constant dialog tables and gives the characters of each text-field
 * set. The four finders share one linear scan, find_in, and differ only in the table and the test
 * they pass. Results point into the tables themselves, so they stay valid for the whole run.
 */
#include "files/dialog_tables.h"

namespace quire {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z alone ('A' 65 + 32 = 'a' 97), independent of the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <typename Table, typename Match>
auto find_in(const Table& table, Match match) -> decltype(&table[0]) {
  // Must iterate by reference: the address of a copied entry would dangle after return.
  for (const auto& entry : table)
    if (match(entry)) return &entry;
  return nullptr;
}

}  // namespace

const DialogVariableInfo* find_dialog_variable(int number) {
  return find_in(kDialogVariables, [&](const DialogVariableInfo& v) { return v.number == number; });
}
const DialogVariableInfo* find_dialog_variable(std::string_view name) {
  return find_in(kDialogVariables, [&](const DialogVariableInfo& v) { return same_name(v.name, name); });
}
const DialogCallbackInfo* find_dialog_callback(int number) {
  return find_in(kDialogCallbacks, [&](const DialogCallbackInfo& c) { return c.number == number; });
}
const DialogCallbackInfo* find_dialog_callback(std::string_view name) {
  return find_in(kDialogCallbacks, [&](const DialogCallbackInfo& c) { return same_name(c.name, name); });
}

std::string_view dialog_character_set(int set) {
  switch (set) {
    case 1:
    case 4: return ".$%&0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz{}~";
    case 2: return "#$%&()*-.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_abcdefghijklmnopqrstuvwxyz{}~";
    case 3: return " 0123456789";
    default: return "";
  }
}

}  // namespace quire
