// The numeric, date and financial @functions as plain computations, shared by the
// evaluator's handlers and by other modules (date serials for display formats and
// @DATEVALUE, the IRR iteration for tests).
//
// Date serials: 1 is 1 January 1900, every year divisible by 4 from 1900 to 2099 is a leap
// year (60 is 29 February 1900), 73050 is 31 December 2099.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace quire {

constexpr int32_t kLastSerial = 73050;

// y 0..199 (1900..2099), m 1..12, d 1..month length; nullopt otherwise.
std::optional<int32_t> date_serial(int y, int m, int d);
// The date of a serial 0..73050 (0 gives day 0 of January 1900); false outside.
bool serial_date(int32_t serial, int* y, int* m, int* d);
// Hour, minute and second of a day fraction, with the half-second rounding.
void time_parts(double t, int* hour, int* minute, int* second);

// The @IRR iteration over cash flows (flows[0] is CF0, non-zero). Result: the rate,
// or nullopt for ERR; *flat is set when the result is the "too flat" answer −1.
std::optional<double> irr_iterate(double guess, std::span<const double> flows, bool* flat);

}  // namespace quire
