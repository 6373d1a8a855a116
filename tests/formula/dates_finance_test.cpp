// Dates over the whole serial range against an independent civil-calendar computation, times,
// the financial functions against long-double formulas, @IRR and @RAND.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formula/formula_fixture.h"
#include "formula/functions.h"
#include "formula/random.h"
#include "platform/clock.h"

namespace quire::test {
namespace {

// Days since 1 March of year 0 in the proleptic Gregorian calendar (the era algorithm).
long civil_days(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe);
}

// The worksheet serial of a real calendar date: 1 January 1900 is 1; the serials count the
// non-existent 29 February 1900 (60), so real dates from 1 March 1900 on are one higher.
long sheet_serial(long y, unsigned m, unsigned d) {
  const long days = civil_days(y, m, d) - civil_days(1899, 12, 31);
  return days >= 60 ? days + 1 : days;
}

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

TEST(Dates, EverySerialAgreesWithTheCivilCalendar) {
  reset_all();
  long serial = 1;
  // Walk the real calendar from 1 January 1900 to 31 December 2099, inserting 29 February 1900.
  const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int checked = 0;
  for (long y = 1900; y <= 2099; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 || y == 1900;
    for (unsigned m = 1; m <= 12; ++m) {
      const unsigned n = lengths[m - 1] + (m == 2 && leap ? 1 : 0);
      for (unsigned d = 1; d <= n; ++d, ++serial) {
        if (!(y == 1900 && m == 2 && d == 29)) {
          ASSERT_EQ(sheet_serial(y, m, d), serial) << y << "-" << m << "-" << d;
        }
        auto s = date_serial(static_cast<int>(y - 1900), static_cast<int>(m), static_cast<int>(d));
        ASSERT_TRUE(s.has_value());
        ASSERT_EQ(*s, serial) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        ASSERT_TRUE(serial_date(static_cast<int32_t>(serial), &yy, &mm, &dd));
        ASSERT_EQ(yy, y - 1900);
        ASSERT_EQ(mm, static_cast<int>(m));
        ASSERT_EQ(dd, static_cast<int>(d));
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 73050);
  EXPECT_FALSE(serial_date(73051, nullptr, nullptr, nullptr));
}

TEST(Dates, TheFunctionsAgreeThroughTheEvaluator) {
  reset_all();
  // Every 7th serial (and the ends) through @DAY/@MONTH/@YEAR and back through @DATE.
  for (long s = 1; s <= 73050; s += (s < 100 || s > 72950) ? 1 : 7) {
    const std::string t = std::to_string(s);
    const std::string code = t + " @YEAR " + t + " @MONTH " + t + " @DAY @DATE";
    ASSERT_EQ(describe(eval_text(code)), "L " + t) << code;
    // A time of day does not change the date.
    ASSERT_EQ(describe(eval_text(t + ".75 @DAY")), describe(eval_text(t + " @DAY")));
  }
  EXPECT_EQ(eval_text("0 @YEAR").type, "S");  // serial 0 is valid input
  EXPECT_EQ(eval_text("73050.99 @YEAR").type, "S");
  EXPECT_EQ(eval_text("73051 @DAY").type, "ERR");
  EXPECT_EQ(eval_text("-0.5 @DAY").type, "S");  // truncated to 0
  EXPECT_EQ(eval_text("1e10 @DAY").type, "ERR");
  // Leap days: every fourth year, 1900 and 2000 included.
  for (int y = 0; y <= 199; ++y) {
    const std::string t = std::to_string(y) + " 2 29 @DATE";
    EXPECT_EQ(eval_text(t).type, y % 4 == 0 ? "L" : "ERR") << t;
  }
}

TEST(Times, PartsRoundToTheNearestSecond) {
  reset_all();
  struct { int h, m, s; } times[] = {{0, 0, 0}, {0, 0, 59}, {12, 0, 0}, {23, 59, 59}, {6, 30, 1}, {17, 5, 30}};
  for (auto& t : times) {
    const double f = ((t.h * 60.0 + t.m) * 60.0 + t.s) / 86400.0;
    for (double jitter : {0.0, 0.49 / 86400, -0.49 / 86400}) {
      const double v = 1000 + f + jitter;
      if (v < 1000) continue;
      EXPECT_EQ(describe(eval_text(num(v) + " @HOUR")), "S " + std::to_string(t.h)) << v;
      EXPECT_EQ(describe(eval_text(num(v) + " @MINUTE")), "S " + std::to_string(t.m)) << v;
      EXPECT_EQ(describe(eval_text(num(v) + " @SECOND")), "S " + std::to_string(t.s)) << v;
    }
    const std::string made = std::to_string(t.h) + " " + std::to_string(t.m) + " " + std::to_string(t.s) + " @TIME";
    Got g = eval_text(made);
    ASSERT_EQ(g.type, "N");
    EXPECT_DOUBLE_EQ(g.number, f);
  }
  // Half a second before midnight rounds into the next day: 0:00:00.
  EXPECT_EQ(describe(eval_text("1 0.2 86400 / - @HOUR")), "S 0");
  EXPECT_EQ(describe(eval_text("1 0.2 86400 / - @SECOND")), "S 0");
}

TEST(Now, IsTheClockAsASerial) {
  reset_all();
  setenv("QUIRE_NOW", "2026-12-22T10:30:00", 1);
  clock_init(true);  // virtual time: the clock stands still
  Got g = eval_text("@NOW");
  unsetenv("QUIRE_NOW");
  clock_init(false);
  ASSERT_EQ(g.type, "N");
  EXPECT_DOUBLE_EQ(g.number, sheet_serial(2026, 12, 22) + 10.5 / 24);
}

// --- financial functions against long-double formulas ---

using LD = long double;

struct Fin {
  const char* fn;
  LD (*f)(LD, LD, LD, LD);
  int args;
};

LD pmt(LD p, LD r, LD n, LD) { return r == 0 ? p / n : p * r / (1 - std::pow(1 + r, -n)); }
LD pv(LD a, LD r, LD n, LD) { return a * (1 - std::pow(1 + r, -n)) / r; }
LD fv(LD a, LD r, LD n, LD) { return a * (std::pow(1 + r, n) - 1) / r; }
LD rate(LD f, LD p, LD n, LD) { return std::pow(f / p, 1 / n) - 1; }
LD term(LD a, LD r, LD f, LD) { return std::log(1 + f * r / a) / std::log(1 + r); }
LD cterm(LD r, LD f, LD p, LD) { return std::log(f / p) / std::log(1 + r); }
LD sln(LD c, LD s, LD l, LD) { return (c - s) / l; }
LD syd(LD c, LD s, LD l, LD p) { return (c - s) * (l - p + 1) * 2 / (l * (l + 1)); }
LD ddb(LD c, LD s, LD l, LD p) {
  // Depreciation summed period by period at twice the straight-line rate.
  LD book = c;
  for (int k = 1; k < static_cast<int>(p); ++k) book -= book * 2 / l;
  const LD dep = book * 2 / l;
  if (book - s > dep) return dep;
  return book - s > 0 ? book - s : 0;
}

TEST(Financial, AgreeWithLongDoubleFormulas) {
  reset_all();
  const Fin fns[] = {{"PMT", pmt, 3}, {"PV", pv, 3},   {"FV", fv, 3},   {"RATE", rate, 3}, {"TERM", term, 3},
                     {"CTERM", cterm, 3}, {"SLN", sln, 3}, {"SYD", syd, 4}, {"DDB", ddb, 4}};
  const double firsts[] = {1000, 250.5, 100000};
  const double rates[] = {0.005, 0.01, 0.075, 0.12, 0.3};
  const double counts[] = {1, 5, 12, 36, 360};
  int compared = 0;
  for (const Fin& f : fns) {
    for (double a : firsts)
      for (double r : rates)
        for (double n : counts) {
          double x[4];
          if (f.args == 4) {  // cost, salvage, life, period
            x[0] = a; x[1] = a * r; x[2] = n < 2 ? 2 : n; x[3] = n < 2 ? 1 : std::ceil(n / 3);
          } else if (std::string(f.fn) == "RATE") {
            x[0] = a * (1 + r * n); x[1] = a; x[2] = n;
          } else if (std::string(f.fn) == "CTERM") {
            x[0] = r; x[1] = a * 3; x[2] = a;
          } else if (std::string(f.fn) == "TERM") {
            x[0] = a; x[1] = r; x[2] = a * n;
          } else {
            x[0] = a; x[1] = r; x[2] = n;
          }
          std::string code;
          for (int k = 0; k < f.args; ++k) code += num(x[k]) + " ";
          code += "@" + std::string(f.fn);
          // The assembler reads the printed arguments back; compute from those same values.
          LD v[4] = {0, 0, 0, 0};
          for (int k = 0; k < f.args; ++k) v[k] = std::stold(num(x[k]));
          const LD want = f.f(v[0], v[1], v[2], v[3]);
          Got g = eval_text(code);
          ASSERT_EQ(g.type, "N") << code;
          EXPECT_NEAR(g.number, static_cast<double>(want), std::fabs(static_cast<double>(want)) * 1e-11 + 1e-9) << code;
          ++compared;
        }
  }
  EXPECT_GT(compared, 300);
}

TEST(Financial, ErrConditions) {
  reset_all();
  const char* errs[] = {
      "1000 -1 10 @PMT",   "1000 -1.5 10 @PMT", "100 0 10 @PV",      "100 -2 0.5 @PV",  "100 0 10 @FV",
      "100 0 10 @RATE",    "100 50 0 @RATE",    "-100 50 3 @RATE", "0 0.1 100 @TERM", "100 0 100 @TERM",
      "0 100 50 @CTERM",   "0.1 100 0 @CTERM",  "0.1 -1 50 @CTERM",  "1 2 0 @SLN",      "100 0 0 1 @SYD",
      "100 0 3 4 @SYD",    "100 0 3 0 @SYD",    "100 0 3 4 @DDB",    "-1 0 3 1 @DDB",   "100 0 0.5 0.5 @DDB"};
  for (const char* e : errs) EXPECT_EQ(eval_text(e).type, "ERR") << e;
  // A huge term: t above 700 gives principal × rate.
  EXPECT_EQ(describe(eval_text("1000 0.5 2000 @PMT")), "N 500");
  // principal × e^t would overflow, the payment does not.
  Got g = eval_text("1e10 0.5 1700 @PMT");
  ASSERT_EQ(g.type, "N");
  EXPECT_NEAR(g.number, 5e9, 1);
}

// --- @IRR ---

void set_flows(const std::vector<double>& flows) {
  for (size_t k = 0; k < flows.size(); ++k) set_number("H" + std::to_string(k + 1), flows[k]);
}

long double npv_at(const std::vector<double>& flows, long double r) {
  long double s = 0, p = 1;
  for (double f : flows) {
    s += f * p;
    p /= 1 + r;
  }
  return s;
}

TEST(Irr, FindsTheRateThatZeroesTheNetPresentValue) {
  const std::vector<std::vector<double>> cases = {
      {-100, 110},
      {-1000, 300, 400, 500},
      {-5000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
      {200, -50, -50, -50, -50, -50},  // positive first flow: all negated
      {-100, 0, 0, 0, 150},
      {-1000, 5000},  // a high rate
      {-1000, 100, 100, 100},  // a negative rate
  };
  for (const auto& flows : cases) {
    reset_all();
    set_flows(flows);
    const std::string range = "H1..H" + std::to_string(flows.size());
    Got g = eval_text("0.1 " + range + " @IRR");
    ASSERT_EQ(g.type, "N") << range << " first " << flows[0];
    EXPECT_NEAR(static_cast<double>(npv_at(flows, g.number)), 0, std::fabs(flows[0]) * 1e-6) << flows[0];
  }
}

TEST(Irr, ErrCasesAndTheRestart) {
  reset_all();
  set_flows({0, 100});
  EXPECT_EQ(eval_text("0 H1..H2 @IRR").type, "ERR");  // a first flow of 0
  reset_all();
  set_flows({-100, -100, -100});  // no sign change: no rate
  Got g = eval_text("0 H1..H3 @IRR");
  EXPECT_TRUE(g.type == "ERR" || (g.type == "S" && g.number == -1)) << describe(g);
  reset_all();
  set_flows({-100, 110});
  EXPECT_EQ(eval_text("-5 H1..H2 @IRR").type, "N");  // a guess below -1 is replaced by 0
  EXPECT_EQ(eval_text("@NA H1..H2 @IRR").type, "NA");
  set_text("H3", "x");
  g = eval_text("0 H1..H3 @IRR");  // text counts as a zero flow
  ASSERT_EQ(g.type, "N");
  EXPECT_NEAR(g.number, 0.1, 1e-7);
  // The iteration is bounded: a direct call on flows without a root ends.
  bool flat = false;
  const double flows[] = {-1, 0.5, -1, 0.5, -1};
  auto r = irr_iterate(0.3, flows, &flat);
  EXPECT_TRUE(!r || flat || std::isfinite(*r));
}

TEST(Rand, FollowsTheGeneratorAndStaysInRange) {
  reset_all();
  random_seed(12345);
  uint32_t s = 12345;
  for (int i = 0; i < 1000; ++i) {
    s = s * 214013u + 2531011u;
    const double want = static_cast<double>((s >> 16) & 0x7FFF) / 32767.0;
    Got g = eval_text("@RAND");
    ASSERT_EQ(g.type, "N");
    ASSERT_EQ(g.number, want);
    ASSERT_GE(g.number, 0);
    ASSERT_LE(g.number, 1);
  }
}

}  // namespace
}  // namespace quire::test
