// format_number on a million mixed values and formats beside snprintf("%.15g") on the same
// values, in one run; prints the time per value of each and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "format/format_number.h"
#include "../support/timing.h"

namespace {

using quire::bench::best_time;

using quire::FormatSettings;
using quire::NumberFormat;
using quire::NumberValue;

// The digit separators aside, this is also the divisor that turns the time of a pass into time per
// value.
constexpr std::size_t value_count = 1'000'000;

struct Sample {
  NumberValue value;
  // Points into the static vector returned by formats(), which is const and lives until exit, so
  // the pointer stays valid.
  const NumberFormat* format;
  int width;
};

const std::vector<NumberFormat>& formats() {
  static const std::vector<NumberFormat> f = {
      quire::decode_number_format(0x0100, 0x0100),  // general
      quire::decode_number_format(0x0100, 0x0000),  // general, zeros kept
      quire::decode_number_format(0, 0x0022),       // fixed 2
      quire::decode_number_format(0, 0x8212),       // currency 2, thousands, parentheses
      quire::decode_number_format(0, 0x0042),       // scientific 2
      quire::decode_number_format(0, 0x0400),       // percent
      quire::decode_number_format(0, 0x1010),       // CR/DR, thousands
  };
  return f;
}

// Mixed magnitudes and signs, some long integers, a few zeros.
const std::vector<Sample>& samples() {
  // Built once, on the first call, and shared by both timed functions. The fixed seed repeats the
  // same inputs on each run.
  static const std::vector<Sample> s = [] {
    std::mt19937_64 rng(20240531);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 18);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int32_t> longs(-1'000'000, 1'000'000);
    std::vector<Sample> out;
    out.reserve(value_count);
    const auto& f = formats();
    for (std::size_t i = 0; i < value_count; ++i) {
      // The draw from 0 to 99 sets the mix: 10% long integers, 2% zeros, 28% amounts with two
      // decimals and 60% values of widely spread magnitude.
      int p = pick(rng);
      NumberValue v;
      if (p < 10) {
        v = NumberValue::of_long(longs(rng));
      } else if (p < 12) {
        v = NumberValue::of_double(0.0);
      } else if (p < 40) {
        // Rounds to whole hundredths between 1000 and 10000: a mantissa of 1.2345678 becomes
        // 123457, then 1234.57.
        v = NumberValue::of_double(std::round(mantissa(rng) * 100000) / 100);  // money-like
      } else {
        double x = mantissa(rng) * std::pow(10.0, exponent(rng));
        // Half of the values from 40 to 99 are odd, so half of this group is negative. Magnitudes
        // run from 1e-12 to just under 1e19.
        v = NumberValue::of_double(p % 2 ? -x : x);
      }
      // Widths go from 9 to 16. With 7 formats and 8 widths, which share no factor, each pairing
      // turns up once in every 56 samples; i = 9 gives format 2 and width 10.
      out.push_back({v, &f[i % f.size()], 9 + static_cast<int>(i % 8)});
    }
    return out;
  }();
  return s;
}

// One pass of format_number over all samples; returns a checksum so nothing is elided.
unsigned run_format_number() {
  FormatSettings settings;
  char buf[64];
  unsigned sum = 0;
  for (const Sample& s : samples()) {
    std::size_t n = quire::format_number(buf, sizeof buf, s.value, s.width, *s.format, 1, settings);
    // Reading a character from the middle as well as the length makes the result depend on the
    // text written. The sum may wrap, which is harmless for unsigned.
    sum += static_cast<unsigned char>(buf[n / 2]) + static_cast<unsigned>(n);
  }
  return sum;
}

// Takes the same checksum as run_format_number, so both loops carry the same extra work around the
// call being compared.
unsigned run_snprintf() {
  char buf[64];
  unsigned sum = 0;
  for (const Sample& s : samples()) {
    // Long values are widened to double, exactly, because one "%.15g" conversion serves both
    // kinds. The longest output is far below 64 characters, so n / 2 stays inside the buffer.
    double x = s.value.is_long ? s.value.long_value : s.value.number;
    int n = std::snprintf(buf, sizeof buf, "%.15g", x);
    sum += static_cast<unsigned char>(buf[n / 2]) + static_cast<unsigned>(n);
  }
  return sum;
}

void BM_format_number(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_format_number());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * value_count));
}
BENCHMARK(BM_format_number)->Unit(benchmark::kMillisecond);

void BM_snprintf_15g(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_snprintf());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * value_count));
}
BENCHMARK(BM_snprintf_15g)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  samples();  // build the inputs outside the timings
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Timed apart from the registered benchmarks, so the summary line appears even when a
  // command-line filter leaves some of them out.
  double tf = best_time(run_format_number, 5);
  double ts = best_time(run_snprintf, 5);
  std::printf("format_number: %.1f ns/value, snprintf(\"%%.15g\"): %.1f ns/value, ratio %.2fx\n",
              tf * 1e9 / value_count, ts * 1e9 / value_count, tf / ts);
  return 0;
}
