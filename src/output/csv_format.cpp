// The CSV writer and reader (see csv_format.h).
#include "output/csv_format.h"

#include <charconv>
#include <cmath>

#include "formula/read_number.h"
#include "platform/cp437.h"

namespace quire {
namespace {

// Turns a range of cells into CSV text and CSV bytes back into cell values. write_csv builds each
// record in one string and hands it to the sink whole. read_csv runs a CsvReader, whose loop calls
// read_record until the bytes end or a fault stops it; each field's text is gathered by character
// and keep, given a kind by field_value and passed to the field sink. The line, row and column
// counters are shared by these steps, so fail can place a fault.
std::string_view without_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain numeric literal: sign, digits with a decimal point, an exponent.
bool numeric_literal(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, while "", "+" and "." do
  // not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp;
    // An exponent mark needs digits after it, so "1e" and "1e+" stay labels.
    if (exp == 0) return false;
  }
  return i == t.size();
}

// The value of a field as the import stores it.
ExchangeValue field_value(std::string text, bool quoted, bool cut) {
  ExchangeValue v;
  if (!quoted) {
    // Tested before the blanks are stripped: a field of blanks alone is not Empty but a label of
    // those blanks.
    if (text.empty()) return v;
    const std::string_view t = without_blanks(text);
    if (numeric_literal(t)) {
      NumberSyntax syntax;
      syntax.currency.clear();
      syntax.thousands = '\0';
      syntax.decimal = '.';
      const NumberRead n = read_number(t, syntax);
      if (n.kind == NumberRead::Short || n.kind == NumberRead::Long)
        return ExchangeValue::of_integer(static_cast<std::int32_t>(n.value));
      if (n.kind == NumberRead::Number) return ExchangeValue::of_number(n.value);
    }
    if (t == "#N/A") {
      v.kind = ExchangeValue::Na;
      return v;
    }
    // All of these become the one kind Err, so a #REF! that is read and exported again comes out
    // as #VALUE!.
    static constexpr std::string_view kErrors[] = {"#VALUE!", "#DIV/0!", "#REF!", "#NAME?", "#NUM!", "#NULL!", "#ERR!"};
    for (std::string_view e : kErrors)
      if (t == e) {
        v.kind = ExchangeValue::Err;
        return v;
      }
  }
  // The label takes the text as read, not the stripped t, so its outer blanks are kept.
  v = ExchangeValue::of_text(std::move(text));
  v.cut = cut;
  return v;
}

// Reads bytes with a few bytes of look-back.
class Cursor {
 public:
  explicit Cursor(ByteStream& in) : in_(in) {}
  // Bytes put back come out last in, first out, so a caller returning several must do it in
  // reverse order of reading.
  int get() { return count_ > 0 ? back_[--count_] : in_.get(); }
  void unget(int c) {
    // The end of input (negative) is not stored, so callers may put back whatever get gave them.
    // The deepest use is three bytes, in skip_byte_order_mark.
    if (c >= 0 && count_ < 4) back_[count_++] = c;
  }

 private:
  ByteStream& in_;
  int back_[4] = {};
  int count_ = 0;
};

class CsvReader {
 public:
  CsvReader(ByteStream& in, const CsvFieldSink& sink) : in_(in), cur_(in), sink_(sink) {}

  CsvResult run() {
    skip_byte_order_mark();
    for (;;) {
      int c = cur_.get();
      if (c < 0) break;
      // Looking one byte ahead keeps a final line break from starting another record: "a" CR LF is
      // one record. A blank line in between is a record with one Empty field.
      cur_.unget(c);
      // Fields before the fault have already gone to the sink, though records counts only finished
      // records.
      if (!read_record()) return result_;
      ++result_.records;
      ++row_;
    }
    // A failed stream also ends the loop with a negative byte; only failed() tells it from a real
    // end.
    if (in_.failed()) result_.status = CsvResult::ReadError;
    return result_;
  }

 private:
  void skip_byte_order_mark() {
    const int a = cur_.get();
    if (a != 0xEF) return cur_.unget(a);
    const int b = cur_.get();
    if (b == 0xBB) {
      const int c = cur_.get();
      if (c == 0xBF) return;
      cur_.unget(c);
    }
    cur_.unget(b);
    cur_.unget(a);
  }

  bool fail(CsvResult::Status status, int line) {
    // A stream failure looks like an early end, for instance an open quote, so it takes precedence
    // over the caller's status.
    result_.status = in_.failed() ? CsvResult::ReadError : status;
    result_.line = line;
    result_.row = row_ + 1;
    result_.column = column_ + 1;
    return false;
  }

  // A line break just read (c is CR or LF): a LF after a CR belongs to it.
  void line_break(int c) {
    if (c == '\r') {
      const int d = cur_.get();
      if (d != '\n') cur_.unget(d);
    }
    ++line_;
  }

  void keep(char c) {
    // Past the limit characters are dropped but still decoded, so a bad one in the cut part still
    // ends the reading. The limit counts converted bytes, one per character.
    if (text_.size() < static_cast<std::size_t>(kExchangeTextLimit)) text_.push_back(c);
    else cut_ = true;
  }

  // One character starting with byte c, converted to code page 437.
  bool character(int c) {
    if (c < 0x80) {
      keep(c == '\t' || c == 0 ? ' ' : static_cast<char>(c));
      return true;
    }
    // Bytes that cannot start a sequence get length 0: continuation bytes 80-BF, C0, C1 and F5
    // upwards.
    const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0) return fail(CsvResult::NotUtf8, line_);
    char seq[4] = {static_cast<char>(c)};
    for (int k = 1; k < length; ++k) {
      const int d = cur_.get();
      if (d < 0 || (d & 0xC0) != 0x80) return fail(CsvResult::NotUtf8, line_);
      seq[k] = static_cast<char>(d);
    }
    const Utf8Step step = utf8_decode(std::string_view(seq, static_cast<std::size_t>(length)));
    if (step.status != Utf8Step::Ok) return fail(CsvResult::NotUtf8, line_);
    const std::optional<std::uint8_t> byte = unicode_to_cp437(step.code_point);
    if (!byte) {
      result_.code_point = step.code_point;
      return fail(CsvResult::NotCp437, line_);
    }
    keep(static_cast<char>(*byte));
    return true;
  }

  bool read_record() {
    column_ = 0;
    for (;;) {
      text_.clear();
      cut_ = false;
      // Breaks inside quotes advance line_, so the field's first line is saved for the value and
      // for OpenQuote.
      const int start_line = line_;
      int c = cur_.get();
      // Only a quote as the very first byte opens a quoted field; in a"b or after a blank it is
      // ordinary text.
      const bool quoted = c == '"';
      if (quoted) {
        for (;;) {
          c = cur_.get();
          if (c < 0) return fail(CsvResult::OpenQuote, start_line);
          if (c == '"') {
            // The byte after a quote decides: another quote is kept as one, anything else ends the
            // field and stays in c for the tests below.
            c = cur_.get();
            if (c != '"') break;
            keep('"');
          } else if (c == '\r' || c == '\n') {
            // line_break takes the LF of a CR LF first, so the pair leaves one blank.
            line_break(c);
            keep(' ');
          } else if (!character(c)) {
            return false;
          }
        }
        if (c >= 0 && c != ',' && c != '\r' && c != '\n') return fail(CsvResult::AfterQuote, line_);
      } else {
        for (; c >= 0 && c != ',' && c != '\r' && c != '\n'; c = cur_.get())
          if (!character(c)) return false;
      }
      // With an empty sink the file is still checked and its records counted.
      if (sink_) {
        ExchangeValue v = field_value(text_, quoted, cut_);
        v.line = start_line;
        sink_(row_, column_, v);
      }
      ++column_;
      // After a comma another field always follows, so "a," at the end of the file gives two
      // fields, the second Empty.
      if (c == ',') continue;
      if (c >= 0) line_break(c);
      return true;
    }
  }

  ByteStream& in_;
  Cursor cur_;
  const CsvFieldSink& sink_;
  CsvResult result_;
  int line_ = 1, row_ = 0, column_ = 0;
  std::string text_;
  bool cut_ = false;
};

}  // namespace

std::string csv_number_text(double value) {
  if (!std::isfinite(value)) return "#VALUE!";
  // Negative zero compares equal to 0 and is written without its sign.
  if (value == 0) return "0";
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

bool write_csv(TextSink& out, const CellRange& given, const ExchangeCellReader& cell) {
  const CellRange r = given.normalised();
  std::string line;
  for (int row = r.row1; row <= r.row2; ++row) {
    line.clear();
    for (int col = r.col1; col <= r.col2; ++col) {
      // The comma depends on the column alone, so an empty cell keeps its place: 1, empty, x gives
      // 1,,"x".
      if (col > r.col1) line.push_back(',');
      const ExchangeValue v = cell(col, row);
      switch (v.kind) {
        case ExchangeValue::Empty: break;
        case ExchangeValue::Number: line += csv_number_text(v.number); break;
        case ExchangeValue::Integer: line += std::to_string(v.integer); break;
        case ExchangeValue::Na: line += "#N/A"; break;
        case ExchangeValue::Err: line += "#VALUE!"; break;
        case ExchangeValue::Text: {
          line.push_back('"');
          for (char ch : cp437_to_utf8(v.text)) {
            if (ch == '"') line.push_back('"');
            line.push_back(ch);
          }
          line.push_back('"');
          break;
        }
      }
    }
    line += "\r\n";
    if (!out.write(line)) return false;
  }
  return true;
}

CsvResult read_csv(ByteStream& in, const CsvFieldSink& field) { return CsvReader(in, field).run(); }

}  // namespace quire
