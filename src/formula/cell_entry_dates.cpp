// Date and time texts of masked entries (see cell_entry_dates.h).
#include "formula/cell_entry_dates.h"

#include <string>
#include <vector>

#include "formula/functions.h"

namespace quire {
namespace {

constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

std::string upper_trimmed(std::string_view text) {
  std::string t(text);
  for (char& c : t) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// A decimal number of 1 to max_digits digits.
std::optional<int> number(std::string_view s, std::size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<int> month_name(std::string_view s) {
  if (s.size() != 3) return std::nullopt;
  for (std::size_t m = 0; m < 12; ++m)
    if (kMonths.substr(m * 3, 3) == s) return static_cast<int>(m) + 1;
  return std::nullopt;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Years written 2000 to 2099 count from 1900.
int year_of(int written) { return written >= 2000 && written <= 2099 ? written - 1900 : written; }

std::optional<long> serial(int y, int m, int d) {
  const auto s = date_serial(y, m, d);
  if (!s) return std::nullopt;
  return static_cast<long>(*s);
}

}  // namespace

std::optional<long> read_date_text(std::string_view text, int date_setting, int current_year) {
  const std::string t = upper_trimmed(text);
  const int this_year = year_of(current_year);
  // The forms with a month name.
  const auto dashed = split(t, '-');
  if (dashed.size() == 3) {
    const auto d = number(dashed[0], 2), m = month_name(dashed[1]), y = number(dashed[2], 4);
    if (d && m && y) return serial(year_of(*y), *m, *d);
  }
  if (dashed.size() == 2) {
    if (const auto d = number(dashed[0], 2); d) {
      if (const auto m = month_name(dashed[1]); m) return serial(this_year, *m, *d);
    }
    if (const auto m = month_name(dashed[0]); m) {
      if (const auto y = number(dashed[1], 4); y) return serial(year_of(*y), *m, 1);
    }
  }
  // The numeric form of the date setting.
  const char sep = date_setting == 3 ? '.' : date_setting == 4 ? '-' : '/';
  const auto parts = split(t, sep);
  std::vector<int> n;
  for (std::string_view p : parts) {
    const auto v = number(p, 4);
    if (!v) return std::nullopt;
    n.push_back(*v);
  }
  if (n.size() == 3) {
    switch (date_setting) {
      case 2: case 3: return serial(year_of(n[2]), n[1], n[0]);
      case 4: return serial(year_of(n[0]), n[1], n[2]);
      default: return serial(year_of(n[2]), n[0], n[1]);
    }
  }
  if (n.size() == 2) {
    switch (date_setting) {
      case 2: case 3: return serial(this_year, n[1], n[0]);
      default: return serial(this_year, n[0], n[1]);  // settings 1 and 4: month, day
    }
  }
  return std::nullopt;
}

std::optional<double> read_time_text(std::string_view text, int time_setting) {
  std::string t = upper_trimmed(text);
  int am_pm = 0;  // 1 AM, 2 PM
  if (t.size() >= 2 && (t.ends_with("AM") || t.ends_with("PM"))) {
    am_pm = t.ends_with("AM") ? 1 : 2;
    t.resize(t.size() - 2);
    while (!t.empty() && t.back() == ' ') t.pop_back();
  }
  std::vector<int> n;
  if (am_pm == 0 && time_setting == 4) {
    // Letters after the parts: 10H30M, 10H30M15S.
    const std::string_view v(t);
    const std::size_t h_at = v.find('H');
    const std::size_t m_at = h_at == std::string_view::npos ? h_at : v.find('M', h_at + 1);
    if (m_at == std::string_view::npos) return std::nullopt;
    const auto hours = number(v.substr(0, h_at), 5), minutes = number(v.substr(h_at + 1, m_at - h_at - 1), 5);
    if (!hours || !minutes) return std::nullopt;
    n = {*hours, *minutes};
    const std::string_view rest = v.substr(m_at + 1);
    if (!rest.empty()) {
      if (rest.back() != 'S') return std::nullopt;
      const auto seconds = number(rest.substr(0, rest.size() - 1), 5);
      if (!seconds) return std::nullopt;
      n.push_back(*seconds);
    }
  } else {
    const char sep = am_pm != 0 || time_setting <= 1 || time_setting > 4 ? ':' : time_setting == 2 ? '.' : ',';
    for (std::string_view p : split(t, sep)) {
      const auto v = number(p, 5);
      if (!v) return std::nullopt;
      n.push_back(*v);
    }
  }
  if (n.size() < 2 || n.size() > 3) return std::nullopt;
  int h = n[0];
  const int m = n[1], s = n.size() == 3 ? n[2] : 0;
  if (am_pm == 1 && h == 12) h = 0;
  if (am_pm == 2 && h != 12) h += 12;
  if (h < 0 || h >= 24 || m < 0 || m >= 60 || s < 0 || s >= 60) return std::nullopt;
  return ((h * 60.0 + m) * 60.0 + s) / 86400.0;
}

}  // namespace quire
