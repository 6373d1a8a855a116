// The host clock: real or virtual elapsed time, and the civil date and time either from the
// host or fixed by QUIRE_NOW.
#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace quire {
namespace {

struct ClockState {
  bool initialised = false;
  bool virtual_time = false;     // elapsed time advances only through clock_sleep
  timespec start_mono{};         // CLOCK_MONOTONIC at clock_init
  // Fixed at clock_init; clock_now adds the elapsed time to it, so later changes of the host's
  // date or time zone do not show.
  int64_t start_epoch_ms = 0;    // civil start as milliseconds since 1970 (local wall time)
  int64_t virtual_ms = 0;        // virtual elapsed milliseconds
};
ClockState g_clock;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01 y becomes 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same March-based years; January and February get their
// year back at the end. Day 0 gives era 4, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void civil_from_days(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Rounds down where "/" rounds towards zero: -1 ms belongs to day -1, not day 0, which keeps the
// time within the day from going negative in clock_now.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local wall-clock time of the host now, as milliseconds of a "local epoch".
int64_t host_local_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  // The local fields are counted as if they were UTC, so clock_now can split the sum again without
  // any time zone rules.
  const int64_t days = days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return ((days * 24 + local.tm_hour) * 60 + local.tm_min) * 60000 + local.tm_sec * 1000 +
         ts.tv_nsec / 1000000;
}

// Reads exactly n digits at pos, with no sign or blank allowed; *value changes only on success.
bool digits(const std::string& t, size_t pos, size_t n, int* value) {
  if (pos + n > t.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  *value = v;
  return true;
}

// Use before clock_init starts a real-time clock; a later clock_init starts over from zero.
void ensure_init() {
  if (!g_clock.initialised) clock_init(false);
}

}  // namespace

std::optional<CivilTime> clock_parse_iso(const std::string& t) {
  CivilTime c;
  // Only the lengths with and without seconds pass, which also makes the fixed positions below
  // valid to index.
  if (t.size() != 16 && t.size() != 19) return std::nullopt;
  if (!digits(t, 0, 4, &c.year) || t[4] != '-' || !digits(t, 5, 2, &c.month) || t[7] != '-' ||
      !digits(t, 8, 2, &c.day) || (t[10] != 'T' && t[10] != ' ') || !digits(t, 11, 2, &c.hour) ||
      t[13] != ':' || !digits(t, 14, 2, &c.minute))
    return std::nullopt;
  if (t.size() == 19 && (t[16] != ':' || !digits(t, 17, 2, &c.second))) return std::nullopt;
  // February has 29 here; the leap-year test below turns the 29th down in other years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > kDays[c.month - 1] || c.hour > 23 ||
      c.minute > 59 || c.second > 59)
    return std::nullopt;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  if (c.month == 2 && c.day == 29 && !leap) return std::nullopt;
  const int64_t days = days_from_civil(c.year, c.month, c.day);
  // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 11 % 7 = 4,
  // Thursday; day -1 gives 3, Wednesday.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return c;
}

void clock_init(bool virtual_time) {
  g_clock = ClockState{};
  g_clock.initialised = true;
  g_clock.virtual_time = virtual_time;
  clock_gettime(CLOCK_MONOTONIC, &g_clock.start_mono);
  g_clock.start_epoch_ms = host_local_ms();
  if (const char* now = std::getenv("QUIRE_NOW")) {
    // A malformed QUIRE_NOW is ignored without a message and the host's time stays.
    if (auto c = clock_parse_iso(now)) {
      const int64_t days = days_from_civil(c->year, c->month, c->day);
      g_clock.start_epoch_ms = ((days * 24 + c->hour) * 60 + c->minute) * 60000 + c->second * 1000;
    }
  }
}

int64_t clock_ms() {
  ensure_init();
  if (g_clock.virtual_time) return g_clock.virtual_ms;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond difference may be negative and then corrects the seconds: from 1.9 s to 3.1 s
  // is 2000 - 800 = 1200 ms.
  return (now.tv_sec - g_clock.start_mono.tv_sec) * 1000 +
         (now.tv_nsec - g_clock.start_mono.tv_nsec) / 1000000;
}

// Start time plus elapsed time, so under virtual time the date and time also stand still between
// sleeps.
CivilTime clock_now() {
  ensure_init();
  const int64_t ms = g_clock.start_epoch_ms + clock_ms();
  const int64_t days = floor_div(ms, 86400000);
  const int64_t in_day = ms - days * 86400000;
  CivilTime c;
  civil_from_days(days, &c.year, &c.month, &c.day);
  // For example, 36061230 ms into the day is 10:01:01 and 23 hundredths.
  c.hour = static_cast<int>(in_day / 3600000);
  c.minute = static_cast<int>(in_day / 60000 % 60);
  c.second = static_cast<int>(in_day / 1000 % 60);
  c.hundredths = static_cast<int>(in_day / 10 % 100);
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);
  return c;
}

bool clock_virtual() {
  ensure_init();
  return g_clock.virtual_time;
}

void clock_sleep(int ms) {
  ensure_init();
  if (ms <= 0) return;
  // Virtual time returns at once, having only moved the count on.
  if (g_clock.virtual_time) {
    g_clock.virtual_ms += ms;
    return;
  }
  // Split because nanosleep refuses a nanosecond part of a full second or more: 1500 ms is 1 s and
  // 500000000 ns.
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // Signals (break, resize) interrupt the sleep; the wait still takes its full time.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace quire
