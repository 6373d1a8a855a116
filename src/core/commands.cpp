/*
 * Turns the rows of commands.def into a lookup table for commands by number or by name. The rows
 * are expanded at compile time, and the first call of a public function builds the shared table,
 * which stays unchanged after that. Lookup by number is a binary search, so it depends on the
 * ascending order asserted here.
 */
#include "core/commands.h"

#include <algorithm>
#include <array>
#include <string>

namespace quire {
namespace {

struct Row {
  int number;
  std::string_view identifier;
  bool handled;
  std::string_view text;
};

constexpr Row kRows[] = {
#define QUIRE_COMMAND(number, identifier, handled, text) {number, #identifier, handled != 0, text},
#include "core/commands.def"
#undef QUIRE_COMMAND
};
constexpr std::size_t kCount = std::size(kRows);

constexpr bool in_number_order() {
  for (std::size_t i = 1; i < kCount; ++i)
    if (kRows[i - 1].number >= kRows[i].number) return false;
  return true;
}
static_assert(in_number_order(), "commands.def lists each number once, in order");

struct Table {
  std::array<std::string, kCount> names;  // the identifiers with "-" for "_"
  std::array<CommandInfo, kCount> commands;
  Table() {
    for (std::size_t i = 0; i < kCount; ++i) {
      names[i] = std::string(kRows[i].identifier);
      std::replace(names[i].begin(), names[i].end(), '_', '-');
      commands[i] = CommandInfo{kRows[i].number, names[i], kRows[i].handled, kRows[i].text};
    }
  }
};

// Built once, on first use, so it can be called during the start-up of other globals.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

std::span<const CommandInfo> command_table() { return table().commands; }

// Returns null for a number that is not listed.
const CommandInfo* find_command(int number) {
  const auto& c = table().commands;
  auto it = std::lower_bound(c.begin(), c.end(), number, [](const CommandInfo& a, int n) { return a.number < n; });
  return it != c.end() && it->number == number ? &*it : nullptr;
}

// Compares exactly, case included, and expects "-" where the identifier has "_".
const CommandInfo* find_command(std::string_view name) {
  for (const CommandInfo& c : table().commands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace quire
