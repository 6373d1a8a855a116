// The default message catalogue (messages.def): the texts an application gets for every
// message number the run-time reads from the resource file, unless its source changes them.
//
// Global state: none.
#pragma once
#include <span>
#include <string_view>

namespace quire::build {

struct CatalogueEntry {
  int number;
  bool resident;
  std::string_view text;
};

std::span<const CatalogueEntry> default_catalogue();

}  // namespace quire::build
