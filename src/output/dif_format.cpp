// The DIF writer and reader (see dif_format.h).
#include "output/dif_format.h"

#include "format/format_number.h"
#include "formula/read_number.h"

namespace quire {
namespace {

// Writes a range as DIF items and reads such items back as exchange values. write_dif puts the
// header, then for each group a BOT item and its cells, then EOD, and stops at the first failed
// write; dif_number_text supplies the number texts. read_dif draws its lines through one local
// helper that keeps the line count, skips the header up to DATA and then takes items as pairs of
// lines: read_type_line splits the first, and the second settles the value. The constant here is
// the width given to the general format.
constexpr int kNumberWidth = 25;
// A line of the file longer than this is cut as it is read: texts keep kExchangeTextLimit
// characters anyway, and a number or a type is far shorter.
constexpr std::size_t kLineKeep = kExchangeTextLimit + 2;

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Only the line is raised to capitals, so word must be given in capitals: "data" in the file
// matches "DATA".
bool same_word(std::string_view line, std::string_view word) {
  const std::string t = trimmed(line);
  if (t.size() != word.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 32) : t[i];
    if (c != word[i]) return false;
  }
  return true;
}

bool put_item(TextSink& out, std::string_view first, std::string_view second) {
  std::string s;
  s.reserve(first.size() + second.size() + 2);
  s.append(first).append("\n").append(second).append("\n");
  return out.write(s);
}

// The number of a DIF number text: a decimal point and an exponent with E, no thousands
// characters or currency.
NumberRead read_dif_number(std::string_view text) {
  // Set here rather than taken from the user's punctuation, so a file reads the same under any
  // setting.
  NumberSyntax syntax;
  syntax.currency.clear();
  syntax.thousands = '\0';
  syntax.decimal = '.';
  const std::string t = trimmed(text);
  if (t.empty()) return NumberRead{};
  return read_number(t, syntax);
}

ExchangeValue value_of_number(const NumberRead& n) {
  if (n.kind == NumberRead::Short || n.kind == NumberRead::Long)
    return ExchangeValue::of_integer(static_cast<std::int32_t>(n.value));
  return ExchangeValue::of_number(n.value);
}

// The text of a string item: the line without a leading and a trailing double quote.
ExchangeValue string_value(std::string_view line, bool longer) {
  // Each outer quote is dropped on its own, so a missing one does no harm and a lone quote gives
  // an empty text. Quotes further in are kept.
  if (!line.empty() && line.front() == '"') line.remove_prefix(1);
  // In a line that was cut, the last character kept is not the closing quote, so it stays. A
  // 512-character text with both quotes fills the 514 kept characters exactly and is not cut.
  if (!longer && !line.empty() && line.back() == '"') line.remove_suffix(1);
  ExchangeValue v = ExchangeValue::of_text(std::string(line));
  if (longer || v.text.size() > static_cast<std::size_t>(kExchangeTextLimit)) {
    // The min keeps resize from padding a shorter text with zero bytes.
    v.text.resize(std::min(v.text.size(), static_cast<std::size_t>(kExchangeTextLimit)));
    v.cut = true;
  }
  return v;
}

// The type and the number of a "type,number" line; false when it is no such line.
bool read_type_line(std::string_view line, int* type, std::string* number) {
  // Split at the first comma: "-1,0" gives type -1 and number "0", and later commas stay in the
  // number.
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string t = trimmed(line.substr(0, comma));
  // Six characters, sign included, bound the value to 999999, so the sum below cannot overflow an
  // int.
  if (t.empty() || t.size() > 6) return false;
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return false;
  int v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  *type = t[0] == '-' ? -v : v;
  *number = std::string(line.substr(comma + 1));
  return true;
}

}  // namespace

std::string dif_number_text(const ExchangeValue& value) {
  switch (value.kind) {
    case ExchangeValue::Err: return "ERR";
    case ExchangeValue::Na: return "NA";
    default: break;
  }
  // write_dif handles Empty and Text itself, so what arrives here is Integer or Number.
  const NumberValue n = value.kind == ExchangeValue::Integer ? NumberValue::of_long(value.integer)
                                                           : NumberValue::of_double(value.number);
  NumberFormat general;
  general.general = true;
  FormatSettings plain;  // a decimal point, zeros shown as zeros
  plain.currency.clear();
  std::string text = format_number(n, kNumberWidth, general, 0, plain);
  std::string out;
  // Drops the blanks that pad the text to its width.
  for (char c : text)
    if (c != ' ') out.push_back(c);
  // A three-digit exponent does not fit the general form's 25 characters: its 15 digits then.
  if (out.find('*') != std::string::npos) {
    // An asterisk in the formatted text means the number did not fit. The point of a bare mantissa
    // is then removed: "1.E+100" becomes "1E+100".
    out = number_text(n, '.');
    const std::size_t e = out.find(".E");
    if (e != std::string::npos) out.erase(e, 1);
  }
  return out;
}

bool write_dif(TextSink& out, const CellRange& given, DifGroups groups, const ExchangeCellReader& cell) {
  const CellRange r = given.normalised();
  // Both ends count: B2:D5 has 3 columns and 4 rows, so Columns writes 3 vectors of 4 tuples and
  // Rows 4 of 3.
  const int columns = r.col2 - r.col1 + 1, rows = r.row2 - r.row1 + 1;
  const int vectors = groups == DifGroups::Columns ? columns : rows;
  const int tuples = groups == DifGroups::Columns ? rows : columns;
  bool ok = put_item(out, "TABLE", "0,1") && out.write("\"\"\n") &&
            put_item(out, "VECTORS", "0," + std::to_string(vectors)) && out.write("\"\"\n") &&
            put_item(out, "TUPLES", "0," + std::to_string(tuples)) && out.write("\"\"\n") &&
            put_item(out, "DATA", "0,0") && out.write("\"\"\n");
  for (int g = 0; ok && g < vectors; ++g) {
    ok = put_item(out, "-1,0", "BOT");
    for (int k = 0; ok && k < tuples; ++k) {
      // g picks the group and k the place in it. For B2:D5 by columns, g = 1 and k = 2 is C4; by
      // rows it is D3.
      const int col = groups == DifGroups::Columns ? r.col1 + g : r.col1 + k;
      const int row = groups == DifGroups::Columns ? r.row1 + k : r.row1 + g;
      const ExchangeValue v = cell(col, row);
      switch (v.kind) {
        case ExchangeValue::Empty: ok = put_item(out, "1,0", "\"\""); break;
        // Inner quotes are not doubled; string_value removes just one at each end, so they survive
        // a round trip.
        case ExchangeValue::Text: ok = put_item(out, "1,0", "\"" + v.text + "\""); break;
        default: ok = put_item(out, "0," + dif_number_text(v), "V"); break;
      }
    }
  }
  return ok && put_item(out, "-1,0", "EOD");
}

DifResult read_dif(ByteStream& in, const DifValueSink& value) {
  DifResult result;
  int line_no = 0;
  std::string line;
  bool longer = false;
  auto next = [&]() {
    if (!read_line(in, &line, kLineKeep, &longer)) return false;
    // Counts only lines really read, so a fault at the end of the file names the last line
    // present.
    ++line_no;
    return true;
  };
  auto fail = [&](DifResult::Status status, int at) {
    result.status = in.failed() ? DifResult::ReadError : status;
    result.line = at;
    return result;
  };
  // The header: items of three lines up to the DATA item.
  for (;;) {
    if (!next()) return fail(DifResult::Short, line_no);
    // Remembered before the next two reads, which overwrite line; the DATA item's own two lines
    // must be consumed as well.
    const bool data = same_word(line, "DATA");
    if (!next() || !next()) return fail(DifResult::Short, line_no);
    if (data) break;
  }
  // A file that ends inside the data is damaged at its last line.
  int group = -1, index = 0;
  for (;;) {
    if (!next()) return fail(DifResult::Damaged, line_no);
    // The item is judged after its second line is read, so the number of its first is kept for
    // faults that lie there.
    const int type_line = line_no;
    int type = 0;
    std::string number;
    if (longer || !read_type_line(line, &type, &number)) return fail(DifResult::Damaged, type_line);
    if (!next()) return fail(DifResult::Damaged, line_no);
    if (type == -1) {
      // Nothing after EOD is read.
      if (same_word(line, "EOD")) break;
      if (!same_word(line, "BOT")) return fail(DifResult::Damaged, line_no);
      ++group;
      index = 0;
      continue;
    }
    // group stays -1 until the first BOT, so a value item before it is damage.
    if (group < 0) return fail(DifResult::Damaged, type_line);
    ExchangeValue v;
    if (type == 0) {
      // The number counts only with V; the other words below override it, so "0,5" with TRUE gives
      // 1.
      const NumberRead n = read_dif_number(number);
      if (same_word(line, "V")) {
        v = n.kind == NumberRead::Err ? ExchangeValue::of_text(trimmed(number)) : value_of_number(n);
      } else if (same_word(line, "NA")) {
        v.kind = ExchangeValue::Na;
      } else if (same_word(line, "ERROR")) {
        v.kind = ExchangeValue::Err;
      } else if (same_word(line, "TRUE") || same_word(line, "FALSE")) {
        v = ExchangeValue::of_integer(same_word(line, "TRUE") ? 1 : 0);
      } else {
        return fail(DifResult::Damaged, line_no);
      }
    } else {
      // longer now describes the text line, as the second read has replaced the first one's flag.
      v = string_value(line, longer);
    }
    v.line = line_no;
    ++result.values;
    if (value) value(group, index, v);
    ++index;
  }
  if (in.failed()) return fail(DifResult::ReadError, line_no);
  return result;
}

}  // namespace quire
