// The host clock. QUIRE_NOW (ISO 8601, "2026-12-22T10:00:00") fixes the starting date and
// time; headless runs use virtual time that only waits advance, so runs are reproducible.
//
// Global state (owned here, reset with clock_init): the start instant, the civil start time
// when fixed, and the virtual elapsed milliseconds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quire {

struct CivilTime {
  int year = 1900, month = 1, day = 1;     // month 1–12
  int hour = 0, minute = 0, second = 0;
  int hundredths = 0;
  int weekday = 0;                         // 0 = Sunday
};

// virtual_time: elapsed time advances only through clock_sleep (headless runs).
void clock_init(bool virtual_time);
int64_t clock_ms();                        // milliseconds since clock_init, monotonic
CivilTime clock_now();                     // local date and time
void clock_sleep(int ms);                  // a wait of ms milliseconds
bool clock_virtual();                      // time moves only through clock_sleep
// Parses "YYYY-MM-DDTHH:MM:SS" (seconds optional); nullopt when malformed.
std::optional<CivilTime> clock_parse_iso(const std::string& text);

}  // namespace quire
