// Date and time texts of masked entries (see cell_entry_dates.h): the @DATEVALUE and
// @TIMEVALUE readers, after the blanks that unfilled mask positions leave around the text.
#include "formula/cell_entry_dates.h"

#include "formula/functions_library.h"

namespace quire {
namespace {

std::string_view without_surrounding_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<long> read_date_text(std::string_view text, int date_setting, int current_year) {
  const auto serial = datevalue_of(without_surrounding_blanks(text), date_setting, current_year);
  if (!serial) return std::nullopt;
  return static_cast<long>(*serial);
}

std::optional<double> read_time_text(std::string_view text, int time_setting) {
  return timevalue_of(without_surrounding_blanks(text), time_setting);
}

}  // namespace quire
