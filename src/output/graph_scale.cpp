// Axis scales.
#include "output/graph_scale.h"

#include <algorithm>
#include <cmath>

#include "format/format_number.h"

namespace quire {

AxisScale scale_for_range(double minimum, double maximum) {
  AxisScale s;
  // Values beyond what a scale can show (infinities from the widening) stay at its edge.
  constexpr double kLimit = 1e300;
  // NaN is not finite and not above 0, so it ends at the lower edge.
  minimum = std::isfinite(minimum) ? std::clamp(minimum, -kLimit, kLimit) : (minimum > 0 ? kLimit : -kLimit);
  maximum = std::isfinite(maximum) ? std::clamp(maximum, -kLimit, kLimit) : (maximum > 0 ? kLimit : -kLimit);
  // Also widens an empty range: 5 to 5 becomes 5 to 6. For large values the addition grows with
  // the magnitude, since adding 1 to 1e300 would change nothing.
  if (!(minimum < maximum)) maximum = minimum + std::max(1.0, std::fabs(minimum) * 1e-9);
  const double m = std::max(std::fabs(minimum), std::fabs(maximum));
  // The factor moves to the next power a little early: 900 counts as 1053 and gives e = 3, thus
  // thousands, while 850 counts as 994.5 and stays at 2.
  int e = m == 0 ? 0 : static_cast<int>(std::floor(std::log10(1.17 * m)));
  if (e >= -4 && e <= 2) {
    s.divisor = 1;
  } else if (e >= 3 && e <= 5) {
    s.indicator = "(Thousands)";
    s.divisor = 1000;
  } else if (e >= 6 && e <= 8) {
    s.indicator = "(Millions)";
    s.divisor = 1000000;
  } else {
    // Above 9 the exponent drops to a multiple of three: 10 and 11 become 9, 12 stays.
    if (e > 9) e -= e % 3;
    s.indicator = "(Times 10E" + std::to_string(e) + ")";
    s.divisor = std::pow(10.0, e);
  }
  s.exponent = e;
  const double l = std::log10(maximum - minimum);
  const double k = std::floor(l);
  const double f = l - k;
  const double unit = std::pow(10.0, k);
  // The fraction of the logarithm picks the step. A range of 100 gets 10, 250 gets 20, 400 gets 50
  // and 500 gets 100.
  s.step = f < 1.0 / 3 ? 0.1 * unit : f < 0.5 ? 0.2 * unit : f < 0.6666666 ? 0.5 * unit : unit;
  // Ticks as whole multiples of the step, computed as integers over a power of ten so that
  // 0.1-steps print as 0.3 and not 0.30000000000000004.
  const int p = k < 1 ? static_cast<int>(1 - k) : 0;
  const double scale = std::pow(10.0, p);
  const double step_units = std::round(s.step * scale);
  // The tolerance absorbs division noise: 0.3 / 0.1 comes out just under 3 and would otherwise
  // start the axis a step too low. The upper end is treated likewise, and the axis spans at least
  // one step.
  const double first = std::floor(minimum / s.step + 1e-9);
  const double last = std::max(first + 1, std::ceil(maximum / s.step - 1e-9));
  // For an extremely small range the power of ten overflows; the ticks are then plain multiples of
  // the step.
  const bool exact = std::isfinite(scale) && std::isfinite(step_units) && step_units > 0;
  auto at = [&](double index) { return exact ? index * step_units / scale : index * s.step; };
  s.lower = at(first);
  s.upper = at(last);
  for (double i = first; i <= last && s.ticks.size() <= 1000; i += 1) {
    const double v = at(i);
    // Replaces a negative zero by a plain one, so that no sign can reach the label.
    s.ticks.push_back(v == 0 ? 0.0 : v);
  }
  return s;
}

AxisScale automatic_scale(double minimum, double maximum, bool include_zero) {
  // Widening moves each end outwards whatever its sign, so a negative maximum is divided: -100
  // becomes -99.01. A bar chart of 100 to 200 becomes 0 to 202, which scale_for_range turns into
  // ticks from 0 to 210 by 10.
  maximum = maximum >= 0 ? maximum * 1.01 : maximum / 1.01;
  minimum = minimum > 0 ? minimum / 1.01 : minimum * 1.01;
  if (include_zero) {
    minimum = std::min(minimum, 0.0);
    maximum = std::max(maximum, 0.0);
  }
  return scale_for_range(minimum, maximum);
}

// The limits are not widened but still go out to whole steps: 0 to 95 has a step of 10 and ends at
// 100.
AxisScale manual_scale(double lower, double upper) {
  if (!std::isfinite(lower)) lower = 0;
  if (!std::isfinite(upper)) upper = lower + 1;
  return scale_for_range(lower, upper);
}

std::string axis_number_text(double value, const std::array<std::uint16_t, 3>& format, const FormatSettings& settings) {
  const NumberFormat f = decode_number_format(format[1], format[2]);
  std::string text = format_number(NumberValue::of_double(f.percent ? value * 100 : value), 15, f, 0, settings);
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

std::string tick_label(double value, const AxisScale& scale, const std::array<std::uint16_t, 3>& format,
                       const FormatSettings& settings) {
  double v = value / scale.divisor;
  // Rounding residue around zero would otherwise show as a tiny number in the general form.
  if (std::fabs(v) < 1e-12) v = 0;
  return axis_number_text(v, format, settings).substr(0, 15);
}

std::vector<std::string> tick_labels(const AxisScale& scale, const std::array<std::uint16_t, 3>& format,
                                     const FormatSettings& settings) {
  auto labels_in = [&](const std::array<std::uint16_t, 3>& words) {
    std::vector<std::string> out;
    for (double v : scale.ticks) out.push_back(tick_label(v, scale, words, settings));
    return out;
  };
  auto repeated = [](const std::vector<std::string>& labels) {
    // Ticks ascend, so labels that rounding makes equal stand next to each other.
    return std::adjacent_find(labels.begin(), labels.end()) != labels.end();
  };
  const std::vector<std::string> as_set = labels_in(format);
  const NumberFormat f = decode_number_format(format[1], format[2]);
  // The general form already shows the digits a value needs; dates, bars and logical values
  // have no decimals to add.
  if (!repeated(as_set) || f.general || f.date_time || f.bar || f.logical) return as_set;
  std::array<std::uint16_t, 3> words = format;
  for (int n = f.decimals + 1; n <= format_bits::decimals_mask; ++n) {
    // Only the decimals bits change, always starting from the original word, so the other
    // attributes of the format survive.
    words[2] = static_cast<std::uint16_t>((format[2] & ~format_bits::decimals_mask) | n);
    std::vector<std::string> more = labels_in(words);
    if (!repeated(more)) return more;
  }
  return as_set;
}

}  // namespace quire
