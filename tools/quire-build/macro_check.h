// The checks of macro text that quire-build makes while it builds: brace items that do not
// close (or close inside double quotes) and a "}" that closes nothing are errors; a keyword
// that is neither in the keyword table nor a range name nor a cell address is a warning (the
// run-time would show message 278 for it).
//
// Global state: none.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::build {

struct MacroIssue {
  bool error = false;      // false: a warning
  int column = 0;          // 1-based position in the line
  std::string message;
};

// `is_name` says whether an upper-case text is a range name of the application.
std::vector<MacroIssue> check_macro_line(std::string_view line, const std::function<bool(const std::string&)>& is_name);

}  // namespace quire::build
