// Date and time texts of date- and time-masked entries, read by the rules of @DATEVALUE and
// @TIMEVALUE: "DD-Mon-YY", "DD-Mon", "Mon-YY" and the numeric form of the international date
// setting; hours, minutes and optional seconds with the time setting's separator, or ":" with
// a trailing AM or PM. Years 2000 to 2099 count from 1900; other years are taken as written.
// Both are datevalue_of / timevalue_of (functions_library.h) on the text without the blanks
// around it. The edit text of a date or time cell is made to be read back by them.
//
// Global state: none.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "format/format_settings.h"

namespace quire {

// The date serial (1 = 1 January 1900), or nullopt when the text matches no form or the
// date does not exist. current_year: the full year used when the text leaves it out.
std::optional<long> read_date_text(std::string_view text, int date_setting, int current_year);
// The day fraction, or nullopt.
std::optional<double> read_time_text(std::string_view text, int time_setting);

// The edit text (F2) of a value in date form 1-5 or time form 6-9: the form's mask filled
// position by position, so that it reads back as the same date or time whatever the column
// width. A year has its digits as counted from 1900: two for 1900 to 1999 ("99"), three
// from 2000 ("126"), three with a leading zero where the year comes first (date setting 4,
// "099-12-31"). "" when the value is no date or time.
std::string date_time_edit_text(double value, int form_code, const FormatSettings& s);

}  // namespace quire
