// The menu commands (core/commands.def): each number of the dispatch tables with its name for
// application sources ("file-save"), whether the run-time handles it yet, and what it does.
// The run-time's dispatch registration names its numbers from here (cmd::file_save) and
// quire-build takes the names and the handled marks from here, so that neither can drift
// from the other.
//
// Global state: none (the table is constant; the names are made once, on first use).
#pragma once
#include <span>
#include <string_view>

namespace quire {

namespace cmd {
enum : int {
#define QUIRE_COMMAND(number, identifier, handled, text) identifier = number,
#include "core/commands.def"
#undef QUIRE_COMMAND
};
}  // namespace cmd

struct CommandInfo {
  int number;
  std::string_view name;  // "file-save"
  bool handled;           // the run-time registers a handler for it
  std::string_view text;  // what it does
};

// Every command, in number order.
std::span<const CommandInfo> command_table();
// The command of a number or of a name (exact, lower case); nullptr when there is none.
const CommandInfo* find_command(int number);
const CommandInfo* find_command(std::string_view name);

}  // namespace quire
