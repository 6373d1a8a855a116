// The string @functions, the shared entry helpers of the function library, and the
// library's dispatch (run_library_function).
#include <algorithm>
#include <cmath>
#include <string>

#include "format/format_number.h"
#include "format/format_state.h"
#include "formula/functions_library.h"
#include "formula/library_internal.h"
#include "formula/opcodes.h"
#include "formula/read_number.h"

namespace quire {
namespace lib {

bool to_short(const StackValue& v, int* out) {
  int64_t x;
  switch (v.type) {
    case kShort: *out = v.i; return true;
    case kLongInt: x = v.i; break;
    case kNumber: case kWorking:
      // The bound is tested before the cast because converting a double that does not fit the
      // integer type is undefined. Truncation goes toward zero, so 3.9 gives 3 and -3.9 gives -3;
      // 40000 passes here and is refused by the short range test below.
      if (!std::isfinite(v.d) || std::fabs(v.d) >= 2147483648.0) return false;
      x = static_cast<int64_t>(std::trunc(v.d));
      break;
    case kString: *out = 0; return true;
    default: return false;
  }
  if (x < -32768 || x > 32767) return false;
  *out = static_cast<int>(x);
  return true;
}

bool entry(int n, unsigned strings, int* shorts) {
  if (const int32_t e = error_among(n)) {
    finish(n, make_type(e));
    return false;
  }
  for (int k = 0; k < n; ++k) {
    const StackValue& v = *arg(n, k);
    // With the mask 0x9 and four arguments, 0 and 3 must be strings, and only shorts[1] and
    // shorts[2] are written. A string in an integer position is not refused: to_short turns it
    // into 0.
    const bool ok = (strings >> k) & 1u ? v.type == kString : to_short(v, &shorts[k]);
    if (!ok) {
      finish(n, make_type(kErr));
      return false;
    }
  }
  return true;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void fn_mid() {
  int a[3];
  if (!entry(3, 0x1, a)) return;
  const std::string s = text_of(3, 0);
  const int start = a[1], count = a[2];
  if (start < 0 || count < 0) return finish(3, make_type(kErr));
  // A start at or past the end gives an empty string, not ERR, and this test also keeps substr
  // from throwing. A count that is too large is cut by substr: "hello" from 3 for 10 gives "lo".
  if (count == 0 || start >= static_cast<int>(s.size())) return finish_string(3, "");
  finish_string(3, std::string_view(s).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

void fn_left_right(bool left) {
  int a[2];
  if (!entry(2, 0x1, a)) return;
  const std::string s = text_of(2, 0);
  if (a[1] < 0) return finish(2, make_type(kErr));
  // Without this limit the subtraction for the right-hand part would wrap around when more
  // characters are asked for than exist.
  const std::size_t n = std::min(s.size(), static_cast<std::size_t>(a[1]));
  finish_string(2, left ? std::string_view(s).substr(0, n) : std::string_view(s).substr(s.size() - n));
}

void fn_replace() {
  int a[4];
  if (!entry(4, 0x9, a)) return;
  const std::string s = text_of(4, 0), with = text_of(4, 3);
  if (a[1] < 0 || a[2] < 0) return finish(4, make_type(kErr));
  // Both ends are held to the length of the text, so a start past the end appends. Replacing 3
  // characters from 2 in "abcdef" with "X" gives "abXf".
  const std::size_t start = std::min(s.size(), static_cast<std::size_t>(a[1]));
  const std::size_t stop = std::min(s.size(), start + static_cast<std::size_t>(a[2]));
  std::string r = s.substr(0, start) + with + s.substr(stop);
  finish_string(4, r);  // cut to 240 when placed
}

void fn_find() {
  int a[3];
  if (!entry(3, 0x3, a)) return;
  const std::string search = text_of(3, 0), s = text_of(3, 1);
  const int start = a[2];
  // The lengths are subtracted as signed values, so a search text longer than the searched one
  // gives a negative limit and any start is refused. The last start allowed is the one where the
  // search text just fits.
  if (start < 0 || s.empty() || start > static_cast<int>(s.size()) - static_cast<int>(search.size()))
    return finish(3, make_type(kErr));
  const std::size_t at = s.find(search, static_cast<std::size_t>(start));
  finish(3, at == std::string::npos ? make_type(kErr) : make_short(static_cast<int>(at)));
}

void fn_repeat() {
  int a[2];
  if (!entry(2, 0x1, a)) return;
  const std::string s = text_of(2, 0);
  if (a[1] < 0) return finish(2, make_type(kErr));
  std::string r;
  // The loop ends once the text reaches kMaxString, so a large count costs no extra work. An empty
  // string ends it at once, since it would never grow.
  for (int k = 0; k < a[1] && !s.empty() && r.size() < static_cast<std::size_t>(kMaxString); ++k) r += s;
  if (r.size() > static_cast<std::size_t>(kMaxString)) r.resize(kMaxString);
  finish_string(2, r);
}

// One string argument changed character by character (or as a whole) into the result.
template <typename Fn>
void one_string(Fn fn) {
  int unused[1];
  // The single argument is marked as a string, so entry writes nothing to the array.
  if (!entry(1, 0x1, unused)) return;
  finish_string(1, fn(text_of(1, 0)));
}

// A capital starts each unbroken run of letters, and any other character ends the run: "o'neil
// 2nd" becomes "O'Neil 2Nd".
std::string proper(std::string s) {
  bool in_run = false;
  for (char& c : s) {
    if (is_letter(c)) {
      c = in_run ? lower(c) : upper(c);
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return s;
}

std::string trim(const std::string& s) {
  std::string r;
  for (char c : s) {
    // Looking at what has been kept so far drops leading spaces and repeated ones in a single
    // test. At most one space can then remain at the end, which is removed after the loop: "  a
    // b " gives "a b".
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += c;
  }
  if (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

void fn_char() {
  int a[1];
  if (!entry(1, 0, a)) return;
  // Fractions have been truncated by now, so 65.9 counts as 65. Zero is refused along with strings
  // and anything above 255.
  if (arg(1, 0)->type == kString || a[0] < 1 || a[0] > 255) return finish(1, make_type(kErr));
  const char c = static_cast<char>(a[0]);
  finish_string(1, std::string_view(&c, 1));
}

void fn_code() {
  int unused[1];
  if (!entry(1, 0x1, unused)) return;
  const std::string_view s = string_of(*arg(1, 0));
  // The unsigned cast makes bytes from 128 up give 128 to 255 where plain char is signed and would
  // give negative codes.
  finish(1, s.empty() ? make_type(kErr) : make_short(static_cast<unsigned char>(s[0])));
}

void fn_exact() {
  int unused[2];
  if (!entry(2, 0x3, unused)) return;
  // The bytes are compared as they are, so upper and lower case differ. The result is 1 or 0.
  finish(2, make_short(string_of(*arg(2, 0)) == string_of(*arg(2, 1))));
}

// The result is written over the argument. Numbers, NA and ERR pass through unchanged, and only
// strings are read as numbers.
void fn_value() {
  StackValue& v = *arg(1, 0);
  if (v.type != kString) {
    if (!is_num_type(v.type) && !is_int_type(v.type) && v.type != kNa && v.type != kErr) v = make_type(kErr);
    return;
  }
  const NumberRead r = read_number(string_of(v));
  switch (r.kind) {
    case NumberRead::Short: v = make_short(static_cast<int>(r.value)); break;
    case NumberRead::Long: v = make_long(static_cast<int32_t>(r.value)); break;
    case NumberRead::Number: v = make_number(r.value, kNumber); break;
    default: v = make_type(kErr); break;
  }
}

void fn_string() {
  // The shared entry step is not used here because it would truncate the first argument to a short
  // integer and lose its decimals.
  if (const int32_t e = error_among(2)) return finish(2, make_type(e));
  double x;
  int decimals;
  if (!number_of(*arg(2, 0), &x) || !to_short(*arg(2, 1), &decimals) || decimals < 0 || decimals > 15 ||
      !std::isfinite(x))
    return finish(2, make_type(kErr));
  NumberFormat f;
  f.decimals = static_cast<uint8_t>(decimals);
  const StackValue& v = *arg(2, 0);
  // Integers are handed over in integer form; other values go in as the double read by number_of.
  const NumberValue nv = is_int_type(v.type) ? NumberValue::of_long(v.i) : NumberValue::of_double(x);
  // A field wider than any fixed-point text of a double with 15 decimals (309 + 1 + 15).
  std::string text = format_number(nv, 330, f, 0, format_settings());
  // The padding of the wide field is removed on both sides. A blank result or one starting with an
  // asterisk carries no number and becomes ERR.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || text[first] == '*') return finish(2, make_type(kErr));
  text.erase(0, first);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  finish_string(2, text);
}

// Looks only at the cell at col1, row1 of the current range. The wrong type is not an error: text
// gives 0 for the number form, and a number gives an empty string for the text form.
void fn_s_n(bool want_text) {
  EvalState& s = eval_state();
  if (!s.current.valid()) return finish(0, make_type(kErr));
  CellLocation where;
  if (!ca_find(s.current.col1, s.current.row1, &where)) where = CellLocation{};
  const uint8_t* rec = where.found() ? ca_record_read(where) : nullptr;
  const uint16_t flags = rec ? rd16(rec) : 0;
  switch (flags & kCellStateMask) {
    case kCellNa: return finish(0, make_type(kNa));
    case kCellErr: return finish(0, make_type(kErr));
    case kCellEmpty: return want_text ? finish_string(0, "") : finish(0, make_short(0));
    default: break;
  }
  // A missing record has left flags at 0; returning here keeps the reads through rec below from
  // using a null pointer.
  if (!rec) return want_text ? finish_string(0, "") : finish(0, make_short(0));
  if (flags & kCellText) {
    if (!want_text) return finish(0, make_short(0));
    char buf[kMaxString];
    const int n = ca_get_text(where, buf, kMaxString);
    return finish_string(0, std::string_view(buf, static_cast<std::size_t>(n)));
  }
  if (want_text) return finish_string(0, "");
  if (flags & kCellLong) return finish(0, make_long(rdi32(rec + 4)));
  finish(0, make_number(rdf64(rec + 4), kNumber));
}

}  // namespace

// Each handler leaves its result in place of its arguments. An opcode not listed leaves the stack
// as it was.
void text_function(int opcode) {
  switch (opcode) {
    case op::F_LENGTH: {
      int unused[1];
      if (entry(1, 0x1, unused)) finish(1, make_short(static_cast<int>(string_of(*arg(1, 0)).size())));
      return;
    }
    case op::F_MID: return fn_mid();
    case op::F_LEFT: return fn_left_right(true);
    case op::F_RIGHT: return fn_left_right(false);
    case op::F_REPLACE: return fn_replace();
    case op::F_FIND: return fn_find();
    case op::F_EXACT: return fn_exact();
    case op::F_REPEAT: return fn_repeat();
    case op::F_UPPER: return one_string([](std::string s) { for (char& c : s) c = upper(c); return s; });
    case op::F_LOWER: return one_string([](std::string s) { for (char& c : s) c = lower(c); return s; });
    case op::F_PROPER: return one_string(proper);
    case op::F_TRIM: return one_string(trim);
    case op::F_CLEAN:
      return one_string([](std::string s) {
        // Through unsigned char, bytes from 128 up are kept; as signed values they would be below
        // 32 and be erased.
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }), s.end());
        return s;
      });
    case op::F_CHAR: return fn_char();
    case op::F_CODE: return fn_code();
    case op::F_VALUE: return fn_value();
    case op::F_STRING: return fn_string();
    case op::F_S: return fn_s_n(true);
    case op::F_N: return fn_s_n(false);
    default: return;
  }
}

}  // namespace lib

// True means that the opcode belongs to the library and was passed on, even when its result is
// ERR. False leaves the stack untouched so that the caller can deal with the opcode. Only the cell
// functions receive the operand bytes.
bool run_library_function(int opcode, const uint8_t* operand) {
  switch (opcode) {
    case op::F_LENGTH: case op::F_MID: case op::F_LEFT: case op::F_RIGHT: case op::F_REPLACE:
    case op::F_FIND: case op::F_EXACT: case op::F_REPEAT: case op::F_UPPER: case op::F_LOWER:
    case op::F_PROPER: case op::F_TRIM: case op::F_CLEAN: case op::F_CHAR: case op::F_CODE:
    case op::F_VALUE: case op::F_STRING: case op::F_S: case op::F_N:
      lib::text_function(opcode);
      return true;
    case op::F_DATEVALUE: case op::F_TIMEVALUE:
      lib::datetime_text_function(opcode);
      return true;
    case op::F_VLOOKUP: case op::F_HLOOKUP: case op::F_INDEX: case op::F_COLS: case op::F_ROWS:
    case op::F_AT:
      lib::lookup_function(opcode);
      return true;
    case op::F_DSUM: case op::F_DAVG: case op::F_DCOUNT: case op::F_DMIN: case op::F_DMAX:
    case op::F_DVAR: case op::F_DSTD:
      lib::database_function(opcode);
      return true;
    case op::F_CELL: case op::F_CELLPOINTER: case op::F_APP:
      lib::cell_function(opcode, operand);
      return true;
    case op::CRIT_MATCH:
      lib::criterion_match();
      return true;
    default:
      return false;
  }
}

}  // namespace quire
