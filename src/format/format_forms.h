// The special display forms: logical (Y / N), bar (a row of "+" or "-"), the five date
// forms and the four time forms, each under the date or time setting.
//
// Global state: none.
#pragma once
#include <cstddef>
#include <string>

#include "format/format_settings.h"

namespace quire {

// A date serial split into its parts: day 0-31, month 1-12, year counted from 1900
// (0-199). Serial 0 is day 0 of January 1900.
struct FormatDate {
  int day = 0;
  int month = 0;
  int year = 0;
};

// A time of day split into its parts, rounded to the second.
struct FormatTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The value truncated and rounded to a serial and split as the day, month and year
// functions do. False when the serial is not 0 to 73050 (or the value is not finite).
bool format_split_date(double value, FormatDate& out);

// The fraction of the day (plus half a second) split into hours, minutes and seconds as
// the hour, minute and second functions do; a time that rounds up to 24:00:00 becomes
// 00:00:00. False for a negative or non-finite value.
bool format_split_time(double value, FormatTime& out);

// The text of date form 1-5 or time form 6-9 for the value under the given settings;
// empty when the value is not a valid date or time or the code is not 1 to 9.
std::string format_date_time(double value, int form_code, const FormatSettings& s);

// Logical form: "Y" for a value other than zero, "N" for zero.
std::string format_logical(double value);

// Bar form: the value truncated to n; n "+" for n >= 1, |n| "-" for n <= -1, the decimal
// character for 0. Empty when the bar would be longer than max_length.
std::string format_bar(double value, int max_length, char decimal);

}  // namespace quire
