/*
 * Finds a message text by its number in a constant table, scanning linearly from the top, so a
 * lookup needs no set-up and allocates nothing.
 */
#include "files/builtin_messages.h"

namespace quire {
namespace {

struct BuiltinMessage {
  int number;
  // Views a string literal, so a returned text stays valid for the whole run.
  std::string_view text;
};

// Order is free, but numbers must stay unique: the scan would never reach a second entry with the
// same number.
constexpr BuiltinMessage kBuiltin[] = {
    {0, ""},  // reserved, never shown
    {34, "Correct Syntax is"},
    {35, "ProgramName"},
    {161, "[DataFileName]"},
    {364, "File not found"},
    {123, " Loading. Please Wait... "},
    {43, "Invalid Password"},
    {354, "Out of memory"},
    {104, "Can't open "},
    {105, "Found Improper Version of "},
    {261, "Out of memory. Press [Enter] and save your data"},
    {375, "Not a valid input file"},
    {370, "Not enough conventional memory for virtual buffers"},
    {350, "All VM buffers are locked"},
    {351, "All EMS buffers are locked"},
    {353, "Unexpected EMM error"},
    {382, "Can't open file"},
    {383, "File seek error"},
    {410, "Not enough disk space"},
};
static_assert(std::size(kBuiltin) == 19, "18 built-in messages and the reserved entry 0");

}  // namespace

std::optional<std::string_view> builtin_message(int number) {
  for (const auto& m : kBuiltin)
    if (m.number == number) return m.text;
  // An unlisted number, such as 36, ends here.
  return std::nullopt;
}

}  // namespace quire
