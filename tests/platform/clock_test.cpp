// Clock: QUIRE_NOW parsing, virtual time, the speaker's waits.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace quire {
namespace {

TEST(Clock, ParsesIsoDateTimes) {
  auto t = clock_parse_iso("2026-12-22T10:00:00");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->year, 2026);
  EXPECT_EQ(t->month, 12);
  EXPECT_EQ(t->day, 22);
  EXPECT_EQ(t->hour, 10);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(t->weekday, 2);  // a Tuesday
  auto no_seconds = clock_parse_iso("2024-02-29T23:59");
  ASSERT_TRUE(no_seconds.has_value());
  EXPECT_EQ(no_seconds->minute, 59);
  EXPECT_EQ(no_seconds->second, 0);
  EXPECT_EQ(no_seconds->weekday, 4);  // a Thursday
  EXPECT_EQ(clock_parse_iso("1900-01-01T00:00:00")->weekday, 1);  // a Monday

  // The time of day is required, at least to the minute, and nothing may follow it, not even a Z.
  // Days are checked against the month and year: 2026 is no leap year, so 29 February fails, while
  // 2024-02-29 passes above.
  for (const char* bad : {"", "2026-12-22", "2026-12-22T10", "2026-13-01T00:00:00",
                          "2026-02-29T00:00:00", "2026-04-31T00:00:00", "2026-12-22T24:00:00",
                          "2026-12-22T10:60:00", "2026-12-22T10:00:61", "2026-12-22T10:00:00Z",
                          "2026/12/22T10:00:00", "20a6-12-22T10:00:00", "2026-12-22X10:00:00"})
    EXPECT_FALSE(clock_parse_iso(bad).has_value()) << bad;
}

// The environment variable and the clock mode outlive a test, so TearDown removes the variable
// first and then returns to the real clock.
class VirtualClock : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("QUIRE_NOW");
    clock_init(false);
    speaker_reset();
  }
};

TEST_F(VirtualClock, FixedStartAndWaitsOnly) {
  // The start time is set before clock_init so that the virtual clock can begin from it.
  setenv("QUIRE_NOW", "2026-12-31T23:59:58", 1);
  clock_init(true);
  EXPECT_EQ(clock_ms(), 0);
  CivilTime t = clock_now();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.second, 58);
  // 23:59:58 plus 1500 ms is 23:59:59.50, hence 50 hundredths.
  clock_sleep(1500);
  EXPECT_EQ(clock_ms(), 1500);
  t = clock_now();
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.hundredths, 50);
  clock_sleep(1000);  // over midnight and the year's end
  t = clock_now();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.weekday, 5);  // a Friday
  // A negative wait is ignored: the total stays at 1500 + 1000 = 2500 ms.
  clock_sleep(-5);
  EXPECT_EQ(clock_ms(), 2500);
}

TEST_F(VirtualClock, MalformedNowFallsBackToTheHostClock) {
  setenv("QUIRE_NOW", "tomorrow", 1);
  clock_init(true);
  // The malformed text must not make clock_now fail, so only a plausible host year is checked.
  EXPECT_GE(clock_now().year, 2024);
}

TEST_F(VirtualClock, TonesAreCountedAndTakeTheirTime) {
  clock_init(true);
  speaker_reset();
  // The clock is virtual, so a tone moves it on by its length: 85 + 0 ms. The tone of zero length
  // still counts.
  speaker_tone(1400, 85);
  speaker_tone(440, 0);
  EXPECT_EQ(speaker_tone_count(), 2);
  EXPECT_EQ(clock_ms(), 85);
}

TEST(RealClock, SleepTakesRealTime) {
  clock_init(false);
  const int64_t before = clock_ms();
  clock_sleep(30);
  EXPECT_GE(clock_ms() - before, 30);
}

}  // namespace
}  // namespace quire
