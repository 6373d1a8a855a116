// The scale of a graph axis: the automatic range (1 % widening, zero for bars), or the manual
// limits; the scale indicator and divisor from the magnitude; the tick step from the range's
// logarithm; the axis limits on whole steps; and the tick labels in the axis format.
//
// Global state: none.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/format_settings.h"

namespace quire {

struct AxisScale {
  double lower = 0, upper = 1;   // the axis runs between these (whole steps)
  double step = 1;               // between ticks
  double divisor = 1;            // tick labels show value / divisor
  int exponent = 0;              // e of the indicator rule
  std::string indicator;         // "", "(Thousands)", "(Millions)", "(Times 10E9)" …
  std::vector<double> ticks;     // lower, lower + step, … upper
};

// The data range widened as for the automatic scale (include_zero: bar, stacked and mixed
// charts); manual: the stored limits as they are. Either way a range with min not below max
// gets max = min + 1. Then the indicator, step, limits and ticks.
AxisScale automatic_scale(double minimum, double maximum, bool include_zero);
AxisScale manual_scale(double lower, double upper);
// Indicator, divisor, step, limits and ticks for a range already widened.
AxisScale scale_for_range(double minimum, double maximum);

// A number in an axis format (three attribute words) as the axis shows it: a percent format
// shows the value times 100, as cells do; without the blanks around it.
std::string axis_number_text(double value, const std::array<std::uint16_t, 3>& format, const FormatSettings& settings);

// A tick label: value / divisor in the axis format, at most 15 characters.
std::string tick_label(double value, const AxisScale& scale, const std::array<std::uint16_t, 3>& format,
                       const FormatSettings& settings);
// The labels of all ticks. When the format's decimals make two neighbouring ticks read the
// same ("$1 $1" for 0.5 and 1), the labels take the fewest more decimals that tell every tick
// apart (up to 15; the format as it is when even that does not).
std::vector<std::string> tick_labels(const AxisScale& scale, const std::array<std::uint16_t, 3>& format,
                                     const FormatSettings& settings);

}  // namespace quire
