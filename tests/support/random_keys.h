// Test support: random key scripts (fixed seeds) the way users break programs: navigation,
// numbers, labels and formulas good and bad, F2 editing, menus, F5 with odd addresses, F6,
// F9, the file commands with odd names and their answers, mouse events.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire::test {

// A script of n pieces drawn by a fixed generator from seed; more_names join the file names
// the file commands type.
std::string random_script(std::uint32_t seed, int n, const std::vector<std::string>& more_names = {});

}  // namespace quire::test
