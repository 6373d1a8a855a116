// @DATEVALUE and @TIMEVALUE: dates and times read from text in the forms of the
// international date and time settings.
#include <cmath>
#include <string>

#include "format/format_state.h"
#include "formula/functions.h"
#include "formula/functions_library.h"
#include "formula/library_internal.h"
#include "formula/opcodes.h"
#include "platform/clock.h"

namespace quire {
namespace {

constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

// Reads a run of 1 to max_digits decimal digits at text[i]; false when there is none or it
// is longer.
bool read_digits(std::string_view text, std::size_t& i, int max_digits, long* out) {
  const std::size_t start = i;
  long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (static_cast<int>(i - start) >= max_digits) return false;
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  *out = v;
  return i > start;
}

// A three-letter month name at text[i] (upper case): 1-12, or 0.
int read_month(std::string_view text, std::size_t& i) {
  if (i + 3 > text.size()) return 0;
  const std::size_t at = kMonthNames.find(text.substr(i, 3));
  if (at == std::string_view::npos || at % 3 != 0) return 0;
  i += 3;
  return static_cast<int>(at / 3) + 1;
}

// The @DATE rule on a year as written: 2000-2099 have 1900 taken off, others stay.
std::optional<int32_t> serial_of(long year, long month, long day, bool written = true) {
  if (written && year >= 2000 && year <= 2099) year -= 1900;
  if (year > 32767 || month > 32767 || day > 32767) return std::nullopt;
  return date_serial(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// Numbers separated by `sep`: 2 or 3 of them, each at most 9 digits; the count read or 0.
int read_numeric(std::string_view text, char sep, long* parts) {
  std::size_t i = 0;
  int n = 0;
  while (n < 3) {
    if (!read_digits(text, i, 9, &parts[n])) return 0;
    ++n;
    if (i == text.size()) break;
    if (text[i] != sep) return 0;
    ++i;
  }
  return i == text.size() && n >= 2 ? n : 0;
}

}  // namespace

std::optional<int32_t> datevalue_of(std::string_view original, int date_setting, int current_year) {
  std::string text(original);
  for (char& c : text) c = lib::upper(c);
  // The current year is not a year as written: it goes to the @DATE rule as it is.
  const long this_year = current_year - 1900;
  // Forms with a month name: DD-Mon-YY, DD-Mon, Mon-YY.
  {
    std::size_t i = 0;
    long day = 0, year = 0;
    if (read_digits(text, i, 9, &day)) {
      if (i < text.size() && text[i] == '-') {
        ++i;
        if (const int month = read_month(text, i)) {
          if (i == text.size()) return serial_of(this_year, month, day, false);
          if (text[i] == '-') {
            ++i;
            if (read_digits(text, i, 9, &year) && i == text.size()) return serial_of(year, month, day);
          }
          return std::nullopt;
        }
      }
    } else if (const int month = read_month(text, i)) {
      if (i < text.size() && text[i] == '-') {
        ++i;
        if (read_digits(text, i, 9, &year) && i == text.size()) return serial_of(year, month, 1);
      }
      return std::nullopt;
    }
  }
  // The numeric form of the date setting.
  long p[3];
  const int setting = date_setting >= 1 && date_setting <= 4 ? date_setting : 1;
  const char sep = setting <= 2 ? '/' : setting == 3 ? '.' : '-';
  const int n = read_numeric(text, sep, p);
  if (n == 0) return std::nullopt;
  switch (setting) {
    case 1: return serial_of(n == 3 ? p[2] : this_year, p[0], p[1], n == 3);
    case 2: case 3: return serial_of(n == 3 ? p[2] : this_year, p[1], p[0], n == 3);
    default: return n == 3 ? serial_of(p[0], p[1], p[2]) : serial_of(this_year, p[0], p[1], false);
  }
}

std::optional<double> timevalue_of(std::string_view original, int time_setting) {
  std::string text(original);
  for (char& c : text) c = lib::upper(c);
  int setting = time_setting >= 1 && time_setting <= 4 ? time_setting : 1;
  int meridian = 0;  // 1 AM, 2 PM
  if (text.size() >= 2 && (text.ends_with("AM") || text.ends_with("PM"))) {
    meridian = text.ends_with("AM") ? 1 : 2;
    text.resize(text.size() - 2);
    // The display's times put a blank before AM and PM; it is read too.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    setting = 1;
  }
  static constexpr char kSeparators[] = {':', '.', ','};
  long part[3] = {0, 0, 0};
  std::size_t i = 0;
  int n = 0;
  if (setting == 4) {
    static constexpr char kLetters[] = {'H', 'M', 'S'};
    while (n < 3 && i < text.size()) {
      if (!read_digits(text, i, 5, &part[n]) || i == text.size() || text[i] != kLetters[n]) return std::nullopt;
      ++i;
      ++n;
    }
  } else {
    const char sep = kSeparators[setting - 1];
    while (n < 3) {
      if (!read_digits(text, i, 5, &part[n])) return std::nullopt;
      ++n;
      if (i == text.size()) break;
      if (text[i] != sep) return std::nullopt;
      ++i;
    }
  }
  if (i != text.size() || n < 2) return std::nullopt;
  long h = part[0];
  if (meridian == 1 && h == 12) h = 0;
  if (meridian == 2 && h != 12) h += 12;
  // The @TIME rule.
  if (h < 0 || h >= 24 || part[1] >= 60 || part[2] >= 60) return std::nullopt;
  return ((h * 60.0 + part[1]) * 60.0 + part[2]) / 86400.0;
}

namespace lib {

void datetime_text_function(int opcode) {
  int unused[1];
  if (!entry(1, 0x1, unused)) return;
  const std::string text = text_of(1, 0);
  const FormatSettings& settings = format_settings();
  if (opcode == op::F_DATEVALUE) {
    const auto serial = datevalue_of(text, effective_date_setting(settings), clock_now().year);
    finish(1, serial ? make_long(*serial) : make_type(kErr));
  } else {
    const auto t = timevalue_of(text, effective_time_setting(settings));
    if (!t) return finish(1, make_type(kErr));
    EvalState& s = eval_state();
    set_numeric_result(&s.stack[s.level], *t);
  }
}

}  // namespace lib
}  // namespace quire
