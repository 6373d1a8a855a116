// The display decisions for one cell: descriptor, order of decisions, colour entry.
#include "format/format_cell.h"

#include <bit>
#include <cmath>

#include "format/format_forms.h"

namespace quire {
namespace {

namespace fb = format_bits;
namespace cf = cell_flag_bits;

// Places a text in a column c wide by its alignment code.
std::string place_text(std::string_view text, uint16_t align, int c) {
  // The callers pass c of at least 1, since format_cell_for_display returns early for a smaller
  // width, so cols - 1 below does not wrap.
  const std::size_t cols = static_cast<std::size_t>(c);
  if (align == align_repeat) {
    std::string out(cols, ' ');
    if (!text.empty())
      for (std::size_t i = 0; i < cols; ++i) out[i] = text[i % text.size()];
    return out;
  }
  // A text as wide as the column or wider is returned whole, not cut. This test also keeps w -
  // text.size() below from wrapping.
  if (text.size() >= cols) return std::string(text);
  const std::size_t w = cols - 1;
  std::size_t lead = 0;
  if (align == align_right) lead = w - text.size();
  // The last column stays blank for each alignment here. With c = 10 and a text of 4, w is 9:
  // right gives lead 5, centre gives (5 + 1) / 2 = 3. Other codes, align_non_printing among them,
  // keep lead 0.
  if (align == align_centre) lead = (w - text.size() + 1) / 2;
  std::string out(cols, ' ');
  out.replace(lead, text.size(), text);
  return out;
}

// A text right-aligned in the field c - 1 wide, then the reserved blank; c asterisks when
// it is empty or longer than the field.
std::string right_in_field(const std::string& text, int c) {
  const std::size_t cols = static_cast<std::size_t>(c);
  if (text.empty() || text.size() > cols - 1) return std::string(cols, '*');
  std::string out(cols, ' ');
  out.replace(cols - 1 - text.size(), text.size(), text);
  return out;
}

// Counts the low 48 bits of the mantissa up by one unless they are all ones: the display
// shows a value stored a hair below a decimal boundary on the boundary's upper side.
double nudge_up(double x) {
  constexpr uint64_t low48 = (uint64_t{1} << 48) - 1;
  auto bits = std::bit_cast<uint64_t>(x);
  // Adding one to the bit pattern raises the magnitude, so a negative value moves away from zero.
  // With all 48 bits set the step would carry into the upper mantissa bits, so the value is left
  // alone. Callers keep zero out, because its pattern plus one is a tiny non-zero number.
  if ((bits & low48) != low48) ++bits;
  return std::bit_cast<double>(bits);
}

}  // namespace

int label_prefix_alignment(char c) {
  switch (c) {
    case '\'': return align_left;
    case '"': return align_right;
    case '^': return align_centre;
    case '\\': return align_repeat;
    case '|': return align_non_printing;
    default: return -1;
  }
}

CellFormatDescriptor prepare_cell_format(bool has_record, uint16_t flag_word,
                                         const AttributeWords& entry,
                                         const AttributeWords& window_default,
                                         bool parentheses_on) {
  CellFormatDescriptor d;
  if (!has_record) return d;
  d.has_record = true;
  d.flag_word = flag_word;
  d.protection_clear = (flag_word & cf::protection) == 0;
  // The mask covers the text and long integer bits together, so the comparison must be with the
  // whole mask; a plain text or long cell has just one of them. The low byte then holds label
  // flags, so neither entry nor window_default is read.
  if ((flag_word & cf::label_record) == cf::label_record) {
    if (flag_word & cf::label_hidden) {
      d.hidden = true;
      d.word0 |= 0x0200;
    }
    if (flag_word & cf::label_word0_0100) d.word0 |= 0x0100;
    return d;
  }
  d.word0 = entry.word0;
  d.hidden = (entry.word0 & fb::hidden_mask) != 0;
  const bool use_default = (entry.word1 & fb::window_default) != 0;
  if ((flag_word & cf::text) || use_default) {
    // A hidden window default inverts the cell's own state: a visible cell becomes hidden and a
    // hidden one is shown. word0 can therefore carry hidden bits while d.hidden is false, and the
    // display tests d.hidden.
    if (window_default.word0 & fb::hidden_mask) {
      d.word0 |= window_default.word0 & fb::hidden_mask;
      d.hidden = !d.hidden;
    }
  }
  // Number bits may come from the window default, while word0, with its alignment and input look,
  // stays the entry's own.
  const AttributeWords& src = use_default ? window_default : entry;
  d.word1 = src.word1;
  d.word2 = src.word2;
  // With the bit cleared, both the choice of field width and format_number treat a negative as an
  // ordinary signed number.
  if (!parentheses_on) d.word2 &= static_cast<uint16_t>(~fb::parentheses);
  return d;
}

std::string format_cell_for_display(const CellFormatDescriptor& d, const CellValue& v,
                                    int width, const FormatSettings& s) {
  if (width < 1) return {};
  const int c = width;
  const std::size_t cols = static_cast<std::size_t>(c);
  if (!d.has_record || d.hidden) return std::string(cols, ' ');

  const uint16_t flags = d.flag_word;
  const uint16_t state = flags & cf::state_mask;
  if (state == cf::state_err || state == cf::state_na) {
    std::string t = state == cf::state_err ? "ERR" : "NA";
    // The reserved blank counts, so ERR needs a width of 4 and NA a width of 3.
    if (t.size() >= cols) return std::string(cols, '*');
    return right_in_field(t, c);
  }
  if (state == cf::state_empty) {
    const uint16_t look = d.word0 & fb::input_look_mask;
    // Width 3 is the least that leaves one fill character between the two blank ends; width 5
    // gives three.
    if (d.protection_clear && c >= 3 &&
        (look == fb::input_underscores || look == fb::input_periods)) {
      std::string out(cols, look == fb::input_underscores ? '_' : '.');
      out.front() = ' ';
      out.back() = ' ';
      return out;
    }
    return std::string(cols, ' ');
  }
  if (flags & cf::text) {
    const bool label = (flags & cf::label_record) == cf::label_record;
    // Both sources keep the alignment in the same bit positions, so place_text takes either
    // without conversion.
    const uint16_t align = label ? (flags & cf::label_align_mask) : (d.word0 & fb::align_mask);
    return place_text(v.text, align, c);
  }
  // The field of c - 1 would have no columns. This comes before the zero test, so even a zero
  // meant to be blank shows as an asterisk here.
  if (c == 1) return "*";

  const NumberFormat f = decode_number_format(d.word1, d.word2);
  const bool is_long = (flags & cf::long_integer) != 0;
  const double value = is_long ? static_cast<double>(v.long_value) : v.number;

  // Zero is settled before the date, bar and logical forms, so a zero under those masks follows
  // the zero setting too. The format's own zero_blank wins over the zero text.
  if ((s.zero_display != 0 || f.zero_blank) && value == 0.0) {
    if (s.zero_text.empty() || f.zero_blank) return std::string(cols, ' ');
    std::string_view text = s.zero_text;
    uint16_t align = align_left;
    // A leading prefix character sets the alignment and is not shown. If nothing follows it,
    // place_text returns a blank column.
    if (int a = label_prefix_alignment(text.front()); a >= 0) {
      align = static_cast<uint16_t>(a);
      text.remove_prefix(1);
    }
    return place_text(text, align, c);
  }

  // format_date_time returns an empty text for an invalid date or time, which right_in_field turns
  // into asterisks.
  if (f.date_time) return right_in_field(format_date_time(value, f.form_code(), s), c);
  if (f.bar) {
    std::string bar = format_bar(value, c - 1, s.decimal);
    if (bar.empty()) return std::string(cols, '*');
    bar.resize(cols, ' ');
    return bar;
  }
  if (f.logical) return right_in_field(format_logical(value), c);

  // Numbers. Percent and a parenthesised negative use the reserved column.
  const bool negative = value < 0;
  int field = c - 1;
  int reserved = 1;
  if (f.percent || (f.parentheses && negative)) {
    field = c;
    reserved = 0;
  }
  NumberValue nv;
  if (f.percent) {
    double p = value * 100.0;
    nv = NumberValue::of_double(p != 0.0 ? nudge_up(p) : p);
  } else if (is_long) {
    nv = NumberValue::of_long(v.long_value);
  } else {
    nv = NumberValue::of_double(value != 0.0 ? nudge_up(value) : value);
    if (f.round_whole && !f.parentheses && std::fabs(value) < 2147483648.0) {
      double r = std::round(value);  // halves away from zero
      // The range is tested again after rounding: 2147483647.6 passes the first test but rounds to
      // 2147483648, which int32_t cannot hold, so it stays a double.
      if (r >= -2147483648.0 && r <= 2147483647.0)
        nv = NumberValue::of_long(static_cast<int32_t>(r));
    }
  }
  return format_number(nv, field, f, reserved, s);
}

int cell_colour_entry(const CellFormatDescriptor& d) {
  const uint16_t flags = d.flag_word;
  // The order of the tests is the precedence: a formula gets 14 even when its word0 asks for 15 or
  // its protection is clear.
  if (flags & cf::formula) return 14;
  if (d.word0 & fb::colour_15) return 15;
  if (flags & cf::drill_down) return 16;
  if (d.protection_clear) return 1;
  if (d.has_record && (flags & cf::label_record) == cf::label_record && (flags & cf::label_colour))
    return 1;
  return 0;
}

std::string format_for_edit_masked(const CellFormatDescriptor& d, const CellValue& v, int width,
                                   const FormatSettings& s) {
  std::string text = format_cell_for_display(d, v, width, s);
  std::size_t first = text.find_first_not_of(' ');
  // A hidden or blank cell gives an empty text, while the asterisks of a too narrow column are
  // kept.
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace quire
