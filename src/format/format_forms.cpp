// Logical, bar, date and time forms.
#include "format/format_forms.h"

#include <array>
#include <cmath>

namespace quire {
namespace {

// Fifty blocks of four years with 1461 days each, 50 × 1461 = 73050, cover the years 0 to 199.
constexpr int last_serial = 73050;  // 31 December 2099
constexpr std::array<const char*, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// February is held with 28 days; format_split_date adds the leap day when it walks the months.
constexpr std::array<int, 12> month_lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Serial of day 0 of year y (y counted from 1900); every fourth year from 1900 is a leap year.
int year_base(int y) { return 1461 * (y / 4) + (y % 4 != 0 ? 365 * (y % 4) + 1 : 0); }

// Two digits with a leading zero; "??" outside 0 to 99.
void two_digits(std::string& out, int n) {
  if (n < 0 || n > 99) {
    out += "??";
    return;
  }
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}

// Two-digit year, preceded by its century outside 1900 to 1999.
void year_digits(std::string& out, int year_from_1900) {
  int full = 1900 + year_from_1900;
  // Year 105 is 2005 and gives "2005", while year 99 gives just "99", so the text grows by two
  // characters outside the 1900s.
  if (full < 1900 || full > 1999) two_digits(out, full / 100);
  two_digits(out, full % 100);
}

}  // namespace

bool format_split_date(double value, FormatDate& out) {
  if (!std::isfinite(value)) return false;
  double t = std::trunc(value);
  if (t < 0 || t > last_serial) return false;
  int serial = static_cast<int>(t);
  if (serial == 0) {
    out = FormatDate{0, 1, 0};
    return true;
  }
  // Subtracting 1 keeps the last day of a four-year block inside it: serial 1461 gives y = 0, not
  // 4. The loop then moves y to 3, whose base is 1096, leaving day 365, 31 December 1903.
  int y = (serial - 1) / 1461 * 4;
  while (y + 1 < 200 && year_base(y + 1) < serial) ++y;
  int day = serial - year_base(y);
  bool leap = y % 4 == 0;
  int m = 0;
  // day starts as the day of the year and loses each full month. Day 60 of a leap year becomes 29
  // after January and stops in February; in another year it goes on to 1 March. The loop ends at
  // index 11, so December takes what is left.
  for (; m < 11; ++m) {
    int len = month_lengths[static_cast<std::size_t>(m)] + (m == 1 && leap ? 1 : 0);
    if (day <= len) break;
    day -= len;
  }
  out = FormatDate{day, m + 1, y};
  return true;
}

bool format_split_time(double value, FormatTime& out) {
  if (!std::isfinite(value) || value < 0) return false;
  // 1 / 172800 of a day is half a second. It is added once, before the split, so that hours,
  // minutes and seconds all come from the same rounded moment and a carry reaches each of them.
  double f = value - std::floor(value) + 1.0 / 172800.0;
  double h24 = 24.0 * f;
  double m1440 = 1440.0 * f;
  int hour = static_cast<int>(std::floor(h24));
  int minute = static_cast<int>(std::floor(60.0 * (h24 - std::floor(h24))));
  int second = static_cast<int>(std::floor(60.0 * (m1440 - std::floor(m1440))));
  if (hour >= 24) hour -= 24;  // the last half second of a day rounds to midnight
  out = FormatTime{hour, minute, second};
  return true;
}

std::string format_date_time(double value, int form_code, const FormatSettings& s) {
  std::string out;
  if (form_code >= 1 && form_code <= 5) {
    FormatDate d;
    // The empty text is the failure signal; format_cell_for_display shows it as asterisks.
    if (!format_split_date(value, d)) return out;
    const char* mon = month_names[static_cast<std::size_t>(d.month - 1)];
    int setting = effective_date_setting(s);
    switch (form_code) {
      case 1:
        two_digits(out, d.day);
        out += '-';
        out += mon;
        out += '-';
        year_digits(out, d.year);
        break;
      case 2:
        two_digits(out, d.day);
        out += '-';
        out += mon;
        break;
      case 3:
        out += mon;
        out += '-';
        year_digits(out, d.year);
        break;
      case 4:
        if (setting == 1) {  // MM/DD/YY
          two_digits(out, d.month);
          out += '/';
          two_digits(out, d.day);
          out += '/';
          year_digits(out, d.year);
        } else if (setting == 4) {  // YY-MM-DD
          year_digits(out, d.year);
          out += '-';
          two_digits(out, d.month);
          out += '-';
          two_digits(out, d.day);
        } else {  // DD/MM/YY or DD.MM.YY
          // Settings other than 1, 2 and 4 end here with dots.
          char sep = setting == 2 ? '/' : '.';
          two_digits(out, d.day);
          out += sep;
          two_digits(out, d.month);
          out += sep;
          year_digits(out, d.year);
        }
        break;
      default:  // 5
        // Form 5 is form 4 without the year, with the same order and separator for each setting.
        if (setting == 1 || setting == 4) {  // MM/DD or MM-DD
          two_digits(out, d.month);
          out += setting == 1 ? '/' : '-';
          two_digits(out, d.day);
        } else {  // DD/MM or DD.MM
          two_digits(out, d.day);
          out += setting == 2 ? '/' : '.';
          two_digits(out, d.month);
        }
        break;
    }
    return out;
  }
  if (form_code >= 6 && form_code <= 9) {
    FormatTime t;
    if (!format_split_time(value, t)) return out;
    if (form_code <= 7) {
      // Hours 0 and 12 both show as 12, and 13 becomes 1. The AM or PM choice below must use
      // t.hour, since h no longer tells the halves of the day apart.
      int h = t.hour == 0 ? 12 : (t.hour > 12 ? t.hour - 12 : t.hour);
      two_digits(out, h);
      out += ':';
      two_digits(out, t.minute);
      if (form_code == 6) {
        out += ':';
        two_digits(out, t.second);
      }
      out += t.hour < 12 ? " AM" : " PM";
      return out;
    }
    int setting = effective_time_setting(s);
    bool seconds = form_code == 8;
    // This setting puts a letter after each part instead of a separator between them: 14h05m09s in
    // form 8, 14h05m in form 9.
    if (setting == 4) {
      two_digits(out, t.hour);
      out += 'h';
      two_digits(out, t.minute);
      out += 'm';
      if (seconds) {
        two_digits(out, t.second);
        out += 's';
      }
    } else {
      char sep = setting == 1 ? ':' : (setting == 2 ? '.' : ',');
      two_digits(out, t.hour);
      out += sep;
      two_digits(out, t.minute);
      if (seconds) {
        out += sep;
        two_digits(out, t.second);
      }
    }
  }
  return out;
}

std::string format_logical(double value) { return value != 0.0 ? "Y" : "N"; }

std::string format_bar(double value, int max_length, char decimal) {
  // NaN would pass the length test below, as comparisons with it are false, and then reach the
  // conversion to size_t. Infinities are caught by the length test.
  if (std::isnan(value)) return {};
  double n = std::trunc(value);
  // Zero still takes one column for its decimal character, so with max_length 0 it fails like a
  // longer bar. A value of -3.7 gives three minus signs, and 0.6 counts as zero.
  double length = n == 0 ? 1.0 : std::fabs(n);
  if (length > max_length) return {};
  if (n == 0) return std::string(1, decimal);
  return std::string(static_cast<std::size_t>(length), n > 0 ? '+' : '-');
}

}  // namespace quire
