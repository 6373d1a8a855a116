/*
 * Keeps the handlers in a two-dimensional array and finds every entry through slot(), whose null
 * result stands for a number outside 1000–5999. Registration, lookup and dispatch all share
 * g_dispatch. dispatch_command only calls the handler found; it leaves the current and leading
 * command to its callers.
 */
#include "core/dispatch.h"

#include <array>
#include <cstddef>

namespace quire {
namespace {

constexpr int kGroups = 5;
constexpr int kGroupSize = 1000;

struct DispatchState {
  std::array<std::array<CommandHandler, kGroupSize>, kGroups> tables{};  // [group − 1][number − first]
  int current_command = 0;
  std::vector<int> refused;  // numbers whose second registration was refused
  int leading_command = 0;   // the current command before the engine set it for this one
};
DispatchState g_dispatch;

// Number 3018 gives group 3 and so tables[2][18].
CommandHandler* slot(int number) {
  if (number < 1000 || number > 5999) return nullptr;
  int group = number / 1000;
  return &g_dispatch.tables[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(number - group * 1000)];
}

}  // namespace

bool register_command(int number, CommandHandler handler) {
  CommandHandler* s = slot(number);
  if (!s) return false;
  // Registering the same handler again succeeds; only a different one is refused.
  if (*s && *s != handler) {
    g_dispatch.refused.push_back(number);
    return false;
  }
  *s = handler;
  return true;
}

bool register_commands(int first, int last, CommandHandler handler) {
  // The groups adjoin, so valid ends mean that every number between them has a slot.
  if (first > last || !slot(first) || !slot(last)) return false;
  bool all = true;
  // The call stands before "&& all" so that one refusal does not stop the rest of the range from
  // being registered.
  for (int n = first; n <= last; ++n) all = register_command(n, handler) && all;
  return all;
}

void replace_command(int number, CommandHandler handler) {
  if (CommandHandler* s = slot(number)) *s = handler;
}

const std::vector<int>& refused_command_registrations() { return g_dispatch.refused; }

CommandHandler command_handler(int number) {
  CommandHandler* s = slot(number);
  return s ? *s : nullptr;
}

int dispatch_command(int number) {
  CommandHandler handler = command_handler(number);
  return handler ? handler(number) : 0;
}

int& current_command() { return g_dispatch.current_command; }
int& leading_command() { return g_dispatch.leading_command; }

void dispatch_reset() { g_dispatch = DispatchState(); }

}  // namespace quire
