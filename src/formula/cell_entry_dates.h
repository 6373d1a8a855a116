// Date and time texts of date- and time-masked entries, read by the rules of @DATEVALUE and
// @TIMEVALUE: "DD-Mon-YY", "DD-Mon", "Mon-YY" and the numeric form of the international date
// setting; hours, minutes and optional seconds with the time setting's separator, or ":" with
// a trailing AM or PM. Years 2000 to 2099 count from 1900; other years are taken as written.
// Both are datevalue_of / timevalue_of (functions_library.h) on the text without the blanks
// around it.
//
// Global state: none.
#pragma once
#include <optional>
#include <string_view>

namespace quire {

// The date serial (1 = 1 January 1900), or nullopt when the text matches no form or the
// date does not exist. current_year: the full year used when the text leaves it out.
std::optional<long> read_date_text(std::string_view text, int date_setting, int current_year);
// The day fraction, or nullopt.
std::optional<double> read_time_text(std::string_view text, int time_setting);

}  // namespace quire
