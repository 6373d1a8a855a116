// The numeric, logical, date, time and financial @functions.
#include "formula/functions.h"

#include <climits>
#include <cmath>
#include <vector>

#include "formula/eval_internal.h"
#include "formula/opcodes.h"
#include "formula/random.h"
#include "platform/clock.h"

namespace quire {
namespace {

// Carries out function opcodes on the evaluator's shared stack: run_function picks a handler,
// which reads its arguments from the top slots and leaves one result in the lowest of them, or
// pushes one if it takes none. Handlers that call numbers or shorts must return at once when these
// give false, because the error result is already stored. Opcodes outside the switch go to a
// registered handler, then to the library functions, and last to a default that gives ERR. The
// date, time and IRR routines near the end are plain computations that do not use the stack.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kMonthsBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

FunctionHandler g_handlers[kOpcodeCount] = {};

StackValue* arg(int n, int k) {  // argument k (0-based) of n
  EvalState& s = eval_state();
  return &s.stack[s.level - n + 1 + k];
}

// Leaves `v` in place of the n arguments.
void finish(int n, const StackValue& v) {
  EvalState& s = eval_state();
  // Level is the index of the top value, so with level 10 and n = 3 slots 8 to 10 shrink to slot
  // 8; n = 0 raises the level by one and pushes v.
  s.level -= n - 1;
  s.stack[s.level] = v;
}

void finish_number(int n, double r) {
  EvalState& s = eval_state();
  s.level -= n - 1;
  set_numeric_result(&s.stack[s.level], r);
}

// The shared entry step: every argument as a number; ERR before NA. False when the result
// has been set already.
bool numbers(int n, double* out) {
  // The loop goes on after a failure because a later ERR must still replace an earlier NA. On
  // false, out may be only partly filled.
  int32_t e = 0;
  for (int k = 0; k < n; ++k) {
    StackValue* v = arg(n, k);
    if (v->type == kErr) e = kErr;
    else if (v->type == kNa && e != kErr) e = kNa;
    else if (!number_of(*v, &out[k])) e = kErr;
  }
  if (e) {
    finish(n, make_type(e));
    return false;
  }
  return true;
}

// Arguments truncated to short integers (opcode 511); false when the result has been set.
bool shorts(int n, int* out) {
  double d[4];
  if (!numbers(n, d)) return false;
  for (int k = 0; k < n; ++k) {
    if (!(std::fabs(d[k]) < 2147483648.0)) { finish(n, make_type(kErr)); return false; }
    double t = std::trunc(d[k]);
    if (t < -32768 || t > 32767) { finish(n, make_type(kErr)); return false; }
    out[k] = static_cast<int>(t);
  }
  return true;
}

void unary_math(int opcode) {
  double x;
  if (!numbers(1, &x)) return;
  double r;
  switch (opcode) {
    case op::F_SQRT: if (x < 0) { finish(1, make_type(kErr)); return; } r = std::sqrt(x); break;
    case op::F_LOG: if (x <= 0) { finish(1, make_type(kErr)); return; } r = std::log10(x); break;
    case op::F_LN: if (x <= 0) { finish(1, make_type(kErr)); return; } r = std::log(x); break;
    // The limit stays below about 709.78, where exp overflows a double.
    case op::F_EXP: if (x > 700.0) { finish(1, make_type(kErr)); return; } r = std::exp(x); break;
    case op::F_SIN: r = std::sin(x); break;
    case op::F_COS: r = std::cos(x); break;
    case op::F_TAN: r = std::tan(x); break;
    case op::F_ATAN: r = std::atan(x); break;
    // Outside -1..1 asin and acos give NaN, which finish_number turns into ERR.
    case op::F_ASIN: r = std::asin(x); break;
    default: r = std::acos(x); break;
  }
  finish_number(1, r);
}

void fn_abs() {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  switch (v.type) {
    // 32768 does not fit a short, so this one value widens to long.
    case kShort: v = v.i == -32768 ? make_long(32768) : make_short(v.i < 0 ? -v.i : v.i); return;
    case kLongInt:
      // Negating INT_MIN would overflow, so the result leaves the integer types, or is ERR in
      // integer mode.
      if (v.i == INT_MIN) v = s.integer_mode ? make_type(kErr) : make_number(2147483648.0);
      else if (v.i < 0) v.i = -v.i;
      return;
    case kNumber: case kWorking: set_numeric_result(&v, std::fabs(v.d)); return;
    case kString: v = make_short(0); return;
    case kNa: case kErr: return;
    default: v = make_type(kErr); return;
  }
}

void fn_int() {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  switch (v.type) {
    case kShort: case kLongInt: case kNa: case kErr: return;
    case kNumber: case kWorking: set_numeric_result(&v, std::trunc(v.d)); return;
    case kString: v = make_short(0); return;
    default: v = make_type(kErr); return;
  }
}

// Looks only at the type, so NA and ERR are answered with 0 or 1 instead of passing through.
void fn_is(int opcode) {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  bool r;
  switch (opcode) {
    case op::F_ISNA: r = v.type == kNa; break;
    case op::F_ISERR: r = v.type == kErr; break;
    // NA and ERR count as numbers here.
    case op::F_ISNUMBER: r = is_int_type(v.type) || is_num_type(v.type) || v.type == kNa || v.type == kErr; break;
    default: r = v.type == kString; break;
  }
  v = make_short(r);
}

// Both branches are already evaluated and on the stack; this keeps one of them. An NA or ERR
// condition becomes the result.
void fn_if() {
  StackValue c = truth_of(*arg(3, 0));
  if (c.type == kNa || c.type == kErr) {
    finish(3, c);
    return;
  }
  EvalState& s = eval_state();
  int chosen = c.i ? 1 : 2;
  StackValue v = *arg(3, chosen);
  int base = s.level - 2;
  if (v.type == kString) {
    // The text is written anew for the slot where it ends; t still views the chosen branch's text,
    // so nothing may overwrite that before set_string_at has run.
    std::string_view t = string_of(v);
    s.level = base;
    set_string_at(base, t.data(), static_cast<int>(t.size()));
    return;
  }
  finish(3, v);
}

// The year counts from 1900: 126, 1, 1 is 1 January 2026, serial 46023, while 2026 as the year
// gives ERR.
void fn_date() {
  int a[3];
  if (!shorts(3, a)) return;
  auto serial = date_serial(a[0], a[1], a[2]);
  finish(3, serial ? make_long(*serial) : make_type(kErr));
}

void fn_date_part(int opcode) {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  if (v.type == kNa || v.type == kErr) return;
  double x;
  // The bound must be checked before the cast, which is undefined for a double outside int32_t.
  if (!number_of(v, &x) || !(std::fabs(x) < 2147483648.0)) { v = make_type(kErr); return; }
  int32_t serial = static_cast<int32_t>(std::trunc(x));
  int y, m, d;
  if (!serial_date(serial, &y, &m, &d)) { v = make_type(kErr); return; }
  v = make_short(opcode == op::F_DAY ? d : opcode == op::F_MONTH ? m : y);
}

void fn_time() {
  int a[3];
  if (!shorts(3, a)) return;
  if (a[0] < 0 || a[0] >= 24 || a[1] < 0 || a[1] >= 60 || a[2] < 0 || a[2] >= 60) {
    finish(3, make_type(kErr));
    return;
  }
  finish_number(3, ((a[0] * 60.0 + a[1]) * 60.0 + a[2]) / 86400.0);
}

void fn_time_part(int opcode) {
  EvalState& s = eval_state();
  StackValue& v = s.stack[s.level];
  if (v.type == kNa || v.type == kErr) { v = make_type(kErr); return; }
  // Integer types carry no fraction, so they read as midnight; strings give 0 too.
  if (!is_num_type(v.type)) { v = make_short(0); return; }
  if (!std::isfinite(v.d)) { v = make_type(kErr); return; }
  int h, m, sec;
  time_parts(v.d, &h, &m, &sec);
  v = make_short(opcode == op::F_HOUR ? h : opcode == op::F_MINUTE ? m : sec);
}

void fn_now() {
  CivilTime t = clock_now();
  auto serial = date_serial(t.year - 1900, t.month, t.day);
  EvalState& s = eval_state();
  ++s.level;
  if (!serial) {
    s.stack[s.level] = make_type(kErr);
    return;
  }
  set_numeric_result(&s.stack[s.level], *serial + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0);
}

void financial(int opcode) {
  int n = kOpcodes[opcode].pops;
  double a[4];
  if (!numbers(n, a)) return;
  double r = 0;
  auto err = [&] { finish(n, make_type(kErr)); };
  switch (opcode) {
    case op::F_PMT: {
      double principal = a[0], rate = a[1], periods = a[2];
      if (rate == 0) {
        if (periods == 0) return err();
        r = principal / periods;
        break;
      }
      // The logarithm of (1 + rate)^periods shows an overflow before it happens; a rate of -1 or
      // less gives a non-finite value and ERR.
      double t = periods * std::log(1 + rate);
      if (!std::isfinite(t)) return err();
      // Here q / (q - 1) is 1 to double precision, so the payment is just the interest.
      if (t > 700.0) {
        r = principal * rate;
        break;
      }
      double q = std::exp(t);
      // q is 1 when periods is 0 or the rate is too small to change 1, and the divisor would be 0.
      if (q == 1) return err();
      r = principal * q * rate / (q - 1);
      // principal × q can overflow a double although the payment is about principal × rate
      // (the floating-point registers' wider range kept it finite): the same in another order.
      if (!std::isfinite(r)) r = principal * rate * (q / (q - 1));
      break;
    }
    case op::F_PV:
      if (a[1] == 0) return err();
      r = a[0] * (1 - std::pow(1 + a[1], -a[2])) / a[1];
      break;
    case op::F_FV:
      if (a[1] == 0) return err();
      r = a[0] * (std::pow(1 + a[1], a[2]) - 1) / a[1];
      break;
    case op::F_RATE:
      if (a[1] == 0 || a[2] == 0) return err();
      r = std::pow(a[0] / a[1], 1 / a[2]) - 1;
      break;
    case op::F_TERM: {
      if (a[0] == 0) return err();
      double den = std::log(1 + a[1]);
      if (den == 0) return err();
      // Solves the F_FV formula for the periods: 100 a period at 0.1 reaches 210 after 2.
      r = std::log(1 + a[2] * a[1] / a[0]) / den;
      break;
    }
    case op::F_CTERM: {
      if (a[2] == 0) return err();
      double den = std::log(1 + a[0]);
      if (den == 0) return err();
      r = std::log(a[1] / a[2]) / den;
      break;
    }
    case op::F_SLN:
      if (a[2] == 0) return err();
      r = (a[0] - a[1]) / a[2];
      break;
    case op::F_SYD: {
      double cost = a[0], salvage = a[1], life = a[2], period = a[3];
      if (life < 1 || period < 1 || period > life) return err();
      r = (cost - salvage) * (life - period + 1) * 2 / (life * (life + 1));
      break;
    }
    default: {  // @DDB
      double cost = a[0], salvage = a[1], life = a[2], period = a[3];
      if (life < period || cost < 0 || life < 1 || period < 1) return err();
      // k is the share of the cost left after the earlier periods: life 5 and period 3 give 0.6
      // squared, 0.36.
      double k = std::pow(1 - 2 / life, period - 1);
      double book = cost * k;
      double dep = cost * 2 / life * k;
      // Depreciation stops at the salvage value. Cost 1000, salvage 100, life 5, period 5: book is
      // 129.6 and dep 51.84, so only 29.6 is taken.
      if (book - salvage > dep) r = dep;
      else r = book - salvage > 0 ? book - salvage : 0;
      break;
    }
  }
  finish_number(n, r);  // a non-finite result is a floating-point fault: ERR
}

void default_function(int opcode, const uint8_t* operand) {
  EvalState& s = eval_state();
  int n = kOpcodes[opcode].pops;
  // A negative pops marks a variable argument count, held in the first operand byte.
  if (n < 0) n = operand ? operand[0] : 0;
  // A count beyond the values from base_level up is treated as none, so ERR is pushed and slots
  // below the base stay untouched.
  if (n > s.level - s.base_level + 1) n = 0;
  if (n == 0) {
    ++s.level;
    s.stack[s.level] = make_type(kErr);
    return;
  }
  finish(n, make_type(kErr));
}

}  // namespace

std::optional<int32_t> date_serial(int y, int m, int d) {
  if (y < 0 || y > 199 || m < 1 || m > 12 || d < 1) return std::nullopt;
  int length = kMonthLength[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
  if (d > length) return std::nullopt;
  // Each group of four years has 1461 days and starts with its leap year. 1 March 1904 is 1461 + 1
  // + 59 + 1 = 1522.
  int32_t s = 1461 * (y / 4) + (y % 4 != 0 ? 365 * (y % 4) + 1 : (m > 2 ? 1 : 0)) + kMonthsBefore[m - 1] + d;
  return s;
}

bool serial_date(int32_t serial, int* y, int* m, int* d) {
  if (serial < 0 || serial > kLastSerial) return false;
  int q = serial >= 1 ? (serial - 1) / 1461 : 0;
  int rest = serial - 1461 * q;  // 0..1461
  int k, doy;
  if (rest <= 366) {
    k = 0;
    doy = rest;
  } else {
    // The first year of a group has 366 days. Serial 46023 gives q 31 and rest 732, so k is 2, doy
    // 1 and the year 126.
    k = (rest - 367) / 365 + 1;
    doy = rest - (365 * k + 1);
  }
  bool leap = k == 0;
  *y = 4 * q + k;
  int month = 0;
  while (month < 11) {
    int length = kMonthLength[month] + (month == 1 && leap ? 1 : 0);
    // Serial 0 has doy 0 and stops at once, as day 0 of January.
    if (doy <= length) break;
    doy -= length;
    ++month;
  }
  *m = month + 1;
  *d = doy;
  return true;
}

void time_parts(double t, int* hour, int* minute, int* second) {
  // 1/172800 day is half a second, so the floors below round to the nearest second; subtracting
  // the floor keeps the fraction of a negative t from being negative.
  double f = t - std::floor(t) + 1.0 / 172800.0;
  double h24 = 24 * f;
  // A time within half a second of midnight belongs to the next day: hour 0, not 24.
  *hour = static_cast<int>(std::floor(h24)) % 24;
  *minute = static_cast<int>(std::floor(60 * (h24 - std::floor(h24))));
  double m1440 = 1440 * f;
  *second = static_cast<int>(std::floor(60 * (m1440 - std::floor(m1440))));
}

std::optional<double> irr_iterate(double guess, std::span<const double> cf, bool* flat_result) {
  *flat_result = false;
  if (cf.empty() || cf[0] == 0) return std::nullopt;
  // Sign of the last non-zero flow; it picks the direction when the slope is not negative.
  int last_sign = 0;
  for (double v : cf)
    if (v != 0) last_sign = v < 0 ? -1 : 1;
  const double tolerance = std::fabs(cf[0]) * 1e-7;
  auto bexp = [](double v) { return v == 0 ? INT_MIN / 2 : std::ilogb(v); };
  int iterations = 0, flat = 0, restarts = 0;
  double r = guess;
  for (;;) {
    double x = 1 / (1 + r);
    double f = cf[0], fp = 0, p = x;
    for (size_t k = 1; k < cf.size(); ++k) {
      f += cf[k] * p;
      // Derivative in r: p is x^k, so each term is -k * cf[k] * x^(k+1).
      fp -= static_cast<double>(k) * cf[k] * p * x;
      p *= x;
    }
    if (!std::isfinite(f) || !std::isfinite(fp) || !std::isfinite(x)) return std::nullopt;  // fault
    bool next = false;
    // The binary exponents differ by at least 4, so a Newton step would exceed 8. Go halfway to -1
    // instead; the fifth such pass in a row gives up.
    if (f != 0 && bexp(f) - 3 > bexp(fp)) {
      if (++flat > 4) {
        *flat_result = true;
        return -1.0;
      }
      r = (r - 1) / 2;
      next = true;
    } else {
      flat = 0;
      double r2 = fp != 0 ? r - f / fp : r;
      bool halve = false, accept = false;
      // The function has a pole at r = -1, so a step that would cross it is replaced by one
      // halfway towards it.
      if (r2 < -1) {
        if (r <= -1) accept = true;
        else halve = true;
      } else if (r < -1) {
        halve = true;
      } else if (r2 <= -0.9 && r >= -0.9) {
        halve = true;
      } else if (fp < 0) {
        accept = true;
      } else if (last_sign >= 0) {
        halve = true;
      } else {
        // Moves away from -1 by half the distance: 0 becomes 0.5.
        r = r + (1 + r) / 2;
        next = true;
      }
      if (halve) {
        r = (r - 1) / 2;
        next = true;
      } else if (accept) {
        r = r2;
        // f belongs to the rate before this step, so the returned rate is one step further.
        if (std::fabs(f) < tolerance) return r;
      }
    }
    (void)next;
    if (!std::isfinite(r)) return std::nullopt;
    if (++iterations > 40) {
      if (r < -1) return std::nullopt;
      // The restart from −log2(e) is repeated a bounded number of times so that cash flows
      // without a root cannot keep the evaluator busy for ever.
      if (++restarts > 25) return std::nullopt;
      r = -1.4426950408889634;
      iterations = 0;
    }
  }
}

// Opcodes out of range are ignored, and one that run_function's switch handles never reaches its
// handler. A null handler removes the entry.
void set_function_handler(int opcode, FunctionHandler handler) {
  if (opcode >= 0 && opcode < kOpcodeCount) g_handlers[opcode] = handler;
}

void acc_npv();
void acc_irr();

void run_function(int opcode, const uint8_t* operand) {
  EvalState& s = eval_state();
  switch (opcode) {
    case op::F_NA: ++s.level; s.stack[s.level] = make_type(kNa); return;
    case op::F_ERR: ++s.level; s.stack[s.level] = make_type(kErr); return;
    case op::F_PI: ++s.level; set_numeric_result(&s.stack[s.level], 3.14159265358979323846); return;
    case op::F_TRUE: ++s.level; s.stack[s.level] = make_short(1); return;
    case op::F_FALSE: ++s.level; s.stack[s.level] = make_short(0); return;
    case op::F_RAND: ++s.level; set_numeric_result(&s.stack[s.level], random_next() / 32767.0); return;
    case op::F_NOW: fn_now(); return;
    case op::F_ABS: fn_abs(); return;
    case op::F_INT: fn_int(); return;
    case op::F_SQRT: case op::F_LOG: case op::F_LN: case op::F_EXP: case op::F_SIN: case op::F_COS:
    case op::F_TAN: case op::F_ATAN: case op::F_ASIN: case op::F_ACOS:
      unary_math(opcode);
      return;
    case op::F_ATAN2: binary_op(BinOp::Atan2); return;
    case op::F_MOD: binary_op(BinOp::Mod); return;
    case op::F_ROUND: binary_op(BinOp::Round); return;
    case op::F_ISNA: case op::F_ISERR: case op::F_ISNUMBER: case op::F_ISSTRING: fn_is(opcode); return;
    case op::F_IF: fn_if(); return;
    case op::F_DATE: fn_date(); return;
    case op::F_DAY: case op::F_MONTH: case op::F_YEAR: fn_date_part(opcode); return;
    case op::F_TIME: fn_time(); return;
    case op::F_HOUR: case op::F_MINUTE: case op::F_SECOND: fn_time_part(opcode); return;
    case op::F_PMT: case op::F_PV: case op::F_FV: case op::F_RATE: case op::F_TERM: case op::F_CTERM:
    case op::F_SLN: case op::F_SYD: case op::F_DDB:
      financial(opcode);
      return;
    case op::F_SUM: case op::F_AVG: case op::F_COUNT: case op::F_MIN: case op::F_MAX: case op::F_VAR:
    case op::F_STD:
      acc_finish(opcode);
      return;
    case op::F_NPV: acc_npv(); return;
    case op::F_IRR: acc_irr(); return;
    default: break;
  }
  // A registered handler takes precedence over the library; opcode must lie below kOpcodeCount.
  if (g_handlers[opcode]) g_handlers[opcode](opcode, operand);
  else if (!run_library_function(opcode, operand)) default_function(opcode, operand);
}

}  // namespace quire
