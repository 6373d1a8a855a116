// Date and time texts of masked entries (see cell_entry_dates.h): the @DATEVALUE and
// @TIMEVALUE readers, after the blanks that unfilled mask positions leave around the text.
#include "entry/cell_entry_dates.h"

#include <array>
#include <cstdio>

#include "format/format_forms.h"
#include "formula/functions_library.h"

namespace quire {
namespace {

// Only the ends are trimmed, so blanks inside the text stay. The result is a view into the
// caller's characters, valid as long as they are; a text of blanks alone becomes empty.
std::string_view without_surrounding_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// The year as counted from 1900: "99", "126"; with a leading zero to three digits when asked.
std::string year_text(int year_from_1900, bool three) {
  char b[8];
  // The width is a minimum: year 5 gives "05", or "005" when three is set.
  std::snprintf(b, sizeof b, three || year_from_1900 >= 100 ? "%03d" : "%02d", year_from_1900);
  return b;
}

}  // namespace

std::string date_time_edit_text(double value, int form_code, const FormatSettings& s) {
  // Time forms leave before the date split, so the day test below does not apply to them.
  if (form_code >= 6 && form_code <= 9) return format_date_time(value, form_code, s);
  if (form_code < 1 || form_code > 5) return "";
  FormatDate d;
  if (!format_split_date(value, d) || d.day < 1) return "";
  // The name lookup has no range check of its own: it relies on the split giving a month from 1 to
  // 12.
  const std::string day = two(d.day), month = two(d.month), name = kMonthNames[static_cast<std::size_t>(d.month - 1)];
  const int setting = effective_date_setting(s);
  switch (form_code) {
    case 1: return day + "-" + name + "-" + year_text(d.year, false);
    case 2: return day + "-" + name;
    case 3: return name + "-" + year_text(d.year, false);
    case 4:
      if (setting == 1) return month + "/" + day + "/" + year_text(d.year, false);
      // The padding fills the three leading year positions of the mask 999S99S99: year 99 gives
      // 099-12-31.
      if (setting == 4) return year_text(d.year, true) + "-" + month + "-" + day;
      return day + (setting == 2 ? "/" : ".") + month + (setting == 2 ? "/" : ".") + year_text(d.year, false);
    default:
      // Without a year, 31 December is 12/31 in setting 1 and 12-31 in setting 4; day-first
      // settings give 31/12 or 31.12.
      if (setting == 1 || setting == 4) return month + (setting == 1 ? "/" : "-") + day;
      return day + (setting == 2 ? "/" : ".") + month;
  }
}

std::optional<long> read_date_text(std::string_view text, int date_setting, int current_year) {
  const auto serial = datevalue_of(without_surrounding_blanks(text), date_setting, current_year);
  // A failed read must leave here, before the serial is dereferenced.
  if (!serial) return std::nullopt;
  return static_cast<long>(*serial);
}

std::optional<double> read_time_text(std::string_view text, int time_setting) {
  return timevalue_of(without_surrounding_blanks(text), time_setting);
}

}  // namespace quire
