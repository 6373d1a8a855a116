// The output group's command table: one row for every number from 5000 to 5283, in number
// order, saying which handler serves it. Several numbers share a handler, which tells them
// apart by the number. Rows whose handler is empty belong to a subsystem that registers its
// own handlers (printing, graphs, file exchange, the settings dialog) or is not built yet;
// register_output_commands leaves those numbers alone, so the owner's registration is the
// only one. Adding a group means filling its row here or registering it from its own module.
//
// Global state: none (the table is constant; dispatch.h holds the registered handlers).
#pragma once
#include <span>

#include "core/dispatch.h"

namespace quire {

constexpr int kOutputFirst = 5000;
constexpr int kOutputLast = 5283;

struct OutputCommandRow {
  int first = 0;                     // first number of the row
  int last = 0;                      // last number (inclusive)
  CommandHandler handler = nullptr;  // nullptr: registered by its owner, or not built
  const char* what = "";             // the commands, in words
};

// The rows, in number order, covering 5000–5283 without gaps or overlaps.
std::span<const OutputCommandRow> output_command_table();

// Registers every row that has a handler.
void register_output_commands();

}  // namespace quire
