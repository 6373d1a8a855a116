// Data parse: format lines, the fields of a data line, and commands 3034-3039 (see
// data_parse.h).
#include "commands/data_parse.h"

#include <algorithm>
#include <cstring>

#include "commands/data_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "entry/cell_entry_dates.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "format/format_state.h"
#include "formula/read_number.h"
#include "formula/recalc.h"
#include "platform/clock.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "ui/entry_line.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Splits lines of text in a column into typed cells, guided by a format line that marks where each
// field starts and what it holds. make_format_line guesses such a line from a sample and
// create_format_line inserts it above the sample by moving cells down. The input column and output
// cell live in the loaded state block, where the prompts store them and parse reads them back.
// parse then takes each text row through split_data_line and parse_field_value and puts the values
// in a row of the output. A cell counts as a format line by its alignment code, not by its text.
constexpr int kMsgInvalidFormat = 159;
constexpr int kMsgNoFormatLine = 221;
constexpr int kMsgInputColumn = 284;
constexpr int kMsgOutputCell = 285;
// The alignment code of a label with the "|" prefix, as prefix_of maps it; parse recognises format
// lines by it.
constexpr int kAlignNonPrinting = 0x40;

bool is_field_letter(char c) { return c == 'D' || c == 'L' || c == 'S' || c == 'T' || c == 'V'; }

// Changes ASCII letters only. Format lines pass through here before format_line_valid, which knows
// capitals alone, so a format typed in small letters works.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::optional<long> date_of(std::string_view text) {
  return read_date_text(text, effective_date_setting(format_settings()), clock_now().year);
}
std::optional<double> time_of(std::string_view text) {
  return read_time_text(text, effective_time_setting(format_settings()));
}
NumberRead number_of(std::string_view text) { return read_number(text); }

}  // namespace

// A ">" has to continue a field, so "L>>*V>" is valid and "*>" is not. An empty line is valid, and
// split_data_line then makes the whole data line one text field.
bool format_line_valid(std::string_view f) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '>') {
      if (i == 0 || (f[i - 1] != '>' && !is_field_letter(f[i - 1]))) return false;
    } else if (c != '*' && !is_field_letter(c)) {
      return false;
    }
  }
  return true;
}

std::vector<ParseField> split_data_line(std::string_view format, std::string_view line) {
  std::vector<ParseField> fields;
  // Positions count from 1 in both lines.
  const int len = static_cast<int>(format.size()), m = static_cast<int>(line.size());
  // Reading past the end is allowed: the format gives a null character, which ends a run of ">",
  // and the data line gives blanks.
  auto F = [&](int k) { return k >= 1 && k <= len ? format[static_cast<std::size_t>(k - 1)] : '\0'; };
  auto D = [&](int k) { return k >= 1 && k <= m ? line[static_cast<std::size_t>(k - 1)] : ' '; };
  auto text = [&](int from, int to) {
    return from > to ? std::string() : without_trailing_blanks(line.substr(static_cast<std::size_t>(from - 1),
                                                                            static_cast<std::size_t>(to - from + 1)));
  };
  int p = 1;
  bool first = true;
  while (p <= m) {
    // p is the first data position not yet used, and the format is searched from the same
    // position. A letter lying under a word that the previous field already took is therefore
    // passed over.
    int k = p;
    while (k <= len && !is_field_letter(F(k))) ++k;
    if (k > len) {  // no field letter left: the rest is one more text field
      fields.push_back({'L', text(p, m)});
      break;
    }
    const char letter = F(k);
    int j = k, e = k;
    while (F(e + 1) == '>') ++e;
    // q is the next field letter and n the last position this field may reach: just before q, or
    // the end of the data line when no letter follows.
    int q = e + 1;
    while (q <= len && !is_field_letter(F(q))) ++q;
    int n = q <= len ? q - 1 : m;
    const char next_letter = q <= len ? F(q) : '\0';
    if (letter == 'S') {
      // A skipped field yields no value and leaves first set, so the test for leading text begins
      // after the skipped columns.
      p = e + 1;
      continue;
    }
    if (m < j) {  // the line ends before the field starts
      fields.push_back({'L', text(p, m)});
      break;
    }
    // The limits are cut to the data line only after the test above, which makes sure the field's
    // start lies inside it.
    e = std::min(e, m);
    n = std::min(n, m);
    // Whole words: the start back to its word's start, the end on to its word's end.
    if (D(j) != ' ')
      while (j > p && D(j - 1) != ' ') --j;
    if (D(e) != ' ') {
      // A text field runs on to the next field. Before a date, time or value it ends at the last
      // blank instead, leaving a number that starts early in one piece: format "L>>***V>>" with
      // line "Ann  1234" gives "Ann" and "1234", though the 1 stands left of the V.
      if (letter == 'L') {
        int w = 0;
        for (int i = e + 1; i <= n; ++i)
          if (D(i) == ' ') w = i;
        const bool before_number = next_letter == 'D' || next_letter == 'T' || next_letter == 'V';
        e = before_number && w != 0 ? w - 1 : n;
      } else {
        while (e < n && D(e + 1) != ' ') ++e;
      }
    }
    if (first) {
      bool text_before = false;
      for (int i = p; i < j; ++i) text_before = text_before || D(i) != ' ';
      // With format "**V>" the line "ab 12" has a word of its own before the V and stays one text
      // field. In "ab12" the start has already moved back to the a, so the field is taken as
      // usual.
      if (text_before) {  // a line with text before its first field is not split
        fields.push_back({'L', text(p, m)});
        break;
      }
    }
    first = false;
    fields.push_back({letter, text(j, e)});
    // e is never left of the letter found at k, so each round moves p forward and the loop ends.
    p = e + 1;
  }
  return fields;
}

// The letter is a wish, not a promise: text that does not read as its date, time or number is kept
// as text. An empty field gives a default value, and parse still spends a column on it.
ExchangeValue parse_field_value(const ParseField& field) {
  if (field.text.empty()) return ExchangeValue();
  if (field.letter == 'D') {
    if (const auto serial = date_of(field.text)) return ExchangeValue::of_integer(static_cast<std::int32_t>(*serial));
  } else if (field.letter == 'T') {
    if (const auto t = time_of(field.text)) return ExchangeValue::of_number(*t);
  } else if (field.letter == 'V') {
    const NumberRead n = number_of(field.text);
    if (n.kind == NumberRead::Number) return ExchangeValue::of_number(n.value);
    if (n.kind != NumberRead::Err) return ExchangeValue::of_integer(static_cast<std::int32_t>(n.value));
  }
  return ExchangeValue::of_text(field.text);
}

// The result has the sample's length, so its positions match the data: "Ann Lee" gives "L>>*L>>".
// Date is tried before time and time before number, so a word that reads as more than one takes
// the earlier kind.
std::string make_format_line(std::string_view sample) {
  std::string out(sample.size(), '*');
  std::size_t i = 0;
  while (i < sample.size()) {
    if (sample[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < sample.size() && sample[end] != ' ') ++end;
    const std::string_view word = sample.substr(i, end - i);
    char letter = 'L';
    if (date_of(word)) letter = 'D';
    else if (time_of(word)) letter = 'T';
    else if (number_of(word).kind != NumberRead::Err) letter = 'V';
    out[i] = letter;
    for (std::size_t k = i + 1; k < end; ++k) out[k] = '>';
    i = end;
  }
  return out;
}

ParseSettings parse_settings() {
  const StateBlock& s = loaded_state_block();
  ParseSettings p;
  // The words are stored as column, row, column, row; set_parse_settings must write them in the
  // same order.
  p.input = CellRange{field_word(s, state_field::ParseInput, 0), field_word(s, state_field::ParseInput, 1),
                      field_word(s, state_field::ParseInput, 2), field_word(s, state_field::ParseInput, 3)};
  p.output_col = field_word(s, state_field::ParseOutput, 0);
  p.output_row = field_word(s, state_field::ParseOutput, 1);
  return p;
}

void set_parse_settings(const ParseSettings& p) {
  StateBlock& s = loaded_state_block();
  const int in[4] = {p.input.col1, p.input.row1, p.input.col2, p.input.row2};
  for (std::size_t i = 0; i < 4; ++i) field_set_word(s, state_field::ParseInput, i, static_cast<std::int16_t>(in[i]));
  field_set_word(s, state_field::ParseOutput, 0, static_cast<std::int16_t>(p.output_col));
  field_set_word(s, state_field::ParseOutput, 1, static_cast<std::int16_t>(p.output_row));
}

namespace {

bool is_label_record(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }

// The text and the alignment code of a cell that holds text.
bool text_of(int col, int row, std::string* text, int* align) {
  // A label record holds its alignment in its own flags, other text cells in their attributes.
  // When the cell has no text, both outputs are left as they were.
  if (!cell_find(col, row) || !(current_cell().flags & kFlagText)) return false;
  const uint16_t f = current_cell().flags;
  *align = is_label_record(f) ? (f & kLabelAlignMask) : (current_cell().attr.w[0] & kLabelAlignMask);
  *text = cell_text();
  return true;
}

// ---- 3034: making room in the column ------------------------------------------------------

// What a row's cell holds, apart from its attributes and other flag bits.
struct Contents {
  bool text = false;
  std::string value_text;
  int align = 0;          // a text's alignment code
  uint16_t type = 0;      // a value's long-integer and state bits
  uint8_t value[8] = {};
};

// Bits that stay with the cell while put_contents swaps what it holds; a protected row, for
// example, remains protected.
constexpr uint16_t kKeptBits = kFlagFormula | kFlagProtected | kFlagDrill | kFlagTemplate;

Contents contents_of(int col, int row) {
  Contents c;
  if (!cell_find(col, row)) {
    c.type = kFlagEmpty;
    return c;
  }
  const uint16_t f = current_cell().flags;
  if (f & kFlagText) {
    c.text = true;
    c.align = is_label_record(f) ? (f & kLabelAlignMask) : (current_cell().attr.w[0] & kLabelAlignMask);
    c.value_text = cell_text();
  } else {
    c.type = static_cast<uint16_t>(f & (kFlagLong | kFlagStateMask));
    // The eight value bytes are copied raw, and the long-integer bit saved beside them tells how
    // to read them.
    std::memcpy(c.value, current_cell().record + 4, 8);
  }
  return c;
}

// Gives a row covered by a run of labels a record of its own.
void detach_from_run(int col, int row) {
  if (!cell_find(col, row)) return;
  const uint16_t f = current_cell().flags;
  if (!is_label_record(f) || !(f & kLabelFlagRun)) return;
  // The text and flags are taken before the delete. Without a record of its own, changing this row
  // in place would change the other rows of the run as well.
  const std::string text = cell_text();
  const uint16_t flags = static_cast<uint16_t>(f & ~(kLabelFlagRun | kLabelFlagLongText));
  cells_delete(col, row, col, row);
  cells_create(col, row, col, row, flags);
  if (cell_find(col, row)) cell_set_text(text.data(), static_cast<int>(text.size()));
}

// Puts contents into an existing cell, which keeps its attribute index and its other bits.
void put_contents(int col, int row, const Contents& c) {
  if (!cell_find(col, row)) return;
  if (current_cell().flags & kFlagText) {
    cell_free_text();
    // The cell is looked up again after its text is freed, and the flags and record are read only
    // after that.
    if (!cell_find(col, row)) return;
  }
  const uint16_t f = current_cell().flags;
  const uint16_t kept = f & kKeptBits;
  const bool label_record = is_label_record(f);
  std::memset(current_cell().record + 4, 0, 8);
  if (c.text) {
    // The low bits mean different things in the two kinds of record: a label keeps its alignment
    // there, other cells an attribute index. So the moved alignment goes into a label only, and
    // other cells keep their index.
    cell_set_flags(static_cast<uint16_t>(label_record ? kept | kFlagLabel | c.align : kept | kFlagText | (f & 0xFF)));
    cell_set_text(c.value_text.data(), static_cast<int>(c.value_text.size()));
    return;
  }
  int index = f & 0xFF;
  if (label_record) {  // a value needs attributes: those of a cell in the window's format
    // Looking up the attributes is followed by a new search for the cell, because the writes below
    // go through the current cell.
    index = attr_index(AttributeTriple{{0, 0x0200, 0}}) & 0xFF;
    if (!cell_find(col, row)) return;
  }
  std::memcpy(current_cell().record + 4, c.value, 8);
  cell_set_flags(static_cast<uint16_t>(kept | index | c.type));
}

// Empties a cell for the format line: a label record goes, another cell keeps its look.
void clear_contents(int col, int row) {
  if (!cell_find(col, row)) return;
  // An empty cell needs attributes, which a label record has no place for, so the record is
  // removed and put_format_line creates a new one.
  if (is_label_record(current_cell().flags)) {
    cells_delete(col, row, col, row);
    return;
  }
  Contents empty;
  empty.type = kFlagEmpty;
  put_contents(col, row, empty);
}

// Stores "|format" as the label of a cell, keeping an existing cell's attributes and bits.
void put_format_line(int col, int row, const std::string& format) {
  if (!cell_find(col, row)) cells_create(col, row, col, row, kFlagLabel);
  if (!cell_find(col, row)) return;
  const uint16_t f = current_cell().flags;
  const uint16_t kept = f & kKeptBits;
  // The old alignment bits of a label are dropped here, since the "|" put before the format brings
  // the new one.
  cell_set_flags(static_cast<uint16_t>(is_label_record(f) ? kept | kFlagLabel : kept | kFlagText | (f & 0xFF)));
  const std::string label = "|" + format;
  cell_set_label(label.data(), static_cast<int>(label.size()));
}

// A row that takes a moved cell: missing, empty, or an empty text.
bool row_is_free(int col, int row) {
  if (!cell_find(col, row)) return true;
  const uint16_t f = current_cell().flags;
  if (f & kFlagText) return cell_text().empty();
  return (f & kFlagStateMask) == kFlagEmpty;
}

int create_format_line() {
  const int col = view().pointer_col, row = view().pointer_row;
  std::string sample;
  int align = 0;
  if (!text_of(col, row, &sample, &align)) {
    beep();
    return 1;
  }
  int refusal = entry_protection_check(col, row);
  int free_row = row + 1;
  // Walks down to the first row that can take a cell, checking protection on the existing cells
  // that will change. Nothing has been altered yet, so a refusal or a full column leaves the sheet
  // as it was.
  for (; refusal == 0 && free_row <= cell_store_state().row_limit; ++free_row) {
    if (cell_find(col, free_row)) refusal = entry_protection_check(col, free_row);
    if (refusal == 0 && row_is_free(col, free_row)) break;
  }
  if (refusal != 0) {
    show_message_and_wait(refusal);
    return 1;
  }
  if (free_row > cell_store_state().row_limit) {  // no free row below: no room to make
    beep();
    return 1;
  }
  // All runs are broken up before the first move, because put_contents writes into records
  // directly.
  for (int r = row; r <= free_row; ++r) detach_from_run(col, r);
  // put_contents ignores a missing cell. Only the free row can be missing, as the rows above it
  // would otherwise have ended the search.
  if (!cell_find(col, free_row)) cells_create(col, free_row, col, free_row, kFlagEmpty);
  // From the bottom up, so each row is read before it is overwritten: with text in rows 3 and 4
  // and row 5 free, 4 goes to 5, then 3 to 4, and row 3 is left for the format line.
  for (int r = free_row; r > row; --r) {
    put_contents(col, r, contents_of(col, r - 1));
    note_changed_cell(col, r);
  }
  clear_contents(col, row);
  note_changed_cell(col, row);
  note_worksheet_changed();
  if (sample.empty()) {
    beep();
  } else {
    put_format_line(col, row, make_format_line(sample));
  }
  data_command_done();
  return 1;
}

// ---- 3035: editing a label without its prefix ---------------------------------------------

char prefix_of(int align) {
  // Turns the alignment code back into the character typed before a label; code 0 and unlisted
  // codes give the apostrophe.
  switch (align) {
    case 0x10: return '"';
    case 0x20: return '^';
    case 0x30: return '\\';
    case 0x40: return '|';
    default: return '\'';
  }
}

int edit_label() {
  const int col = view().pointer_col, row = view().pointer_row;
  std::string text;
  int align = 0;
  // A text longer than the edit line would be cut by the edit: it is left alone.
  if (!text_of(col, row, &text, &align) || text.size() > static_cast<std::size_t>(kEntryLineMaxLength)) {
    beep();
    return 1;
  }
  // Asked before the edit line opens, so nobody types a text that the cell would then refuse.
  const int refusal = entry_change_refusal(col, row);
  if (refusal != 0) {
    show_message_and_wait(refusal);
    return 1;
  }
  EntryLine line;
  const PromptArea area = open_prompt_area(78);
  line.options.overwrite = &panel_indicators().overwrite;
  line.options.row = area.row + 1;
  line.options.column = area.column + 1;
  line.options.width = area.width;
  line.options.attr = area.attr;
  entry_line_start(&line, text);
  // The mode is put back however the edit ends; the test for an accepted entry comes only after
  // the screen is restored.
  const int saved_mode = current_mode();
  set_mode(kModeEdit);
  const EntryLineResult r = entry_line_run(&line);
  close_prompt_area(area);
  set_mode(saved_mode);
  hide_cursor();
  draw_panel();
  if (r.end != EntryEnd::Accepted) return 1;
  EntryValue v;
  v.kind = EntryValue::Text;
  v.label = true;
  // The edit line showed the text without its prefix, so the prefix for the old alignment is put
  // back in front.
  v.text = std::string(1, prefix_of(align)) + entry_line_text(line);
  const int message = store_entry(col, row, v);
  if (message != 0) show_message_and_wait(message);
  return 1;
}

// ---- 3036-3039 ------------------------------------------------------------------------------

int ask_input_column() {
  ViewRange r;
  if (!prompt_range(kMsgInputColumn, &r)) return 2;
  ParseSettings s = parse_settings();
  // Normalised so that row1 is the top row, where parse looks for the format line. The settings
  // are read, changed and written whole, which keeps the output cell.
  s.input = CellRange{r.col1, r.row1, r.col2, r.row2}.normalised();
  set_parse_settings(s);
  return 2;
}

int ask_output_cell() {
  ViewRange r;
  if (!prompt_range(kMsgOutputCell, &r)) return 2;
  ParseSettings s = parse_settings();
  // Only the top left corner of the answer is kept, whichever way the range was marked.
  const CellRange n = CellRange{r.col1, r.row1, r.col2, r.row2}.normalised();
  s.output_col = n.col1;
  s.output_row = n.row1;
  set_parse_settings(s);
  return 2;
}

int reset_settings() {
  set_parse_settings(ParseSettings{});
  return 2;
}

int parse() {
  const ParseSettings s = parse_settings();
  // A column or row below 1 means the input or output has not been set, and the command ends with
  // a beep.
  if (s.input.col1 < 1 || s.output_col < 1 || s.input.row1 < 1 || s.output_row < 1) {
    beep();
    return 0;
  }
  const CellRange in = s.input.normalised();
  std::string format;
  int align = 0;
  if (!text_of(in.col1, in.row1, &format, &align) || align != kAlignNonPrinting) {
    show_message_and_wait(kMsgNoFormatLine);
    return 0;
  }
  format = upper(format);
  if (!format_line_valid(format)) {
    show_message_and_wait(kMsgInvalidFormat);
    return 0;
  }
  bool invalid = false;
  ExchangeTally tally;
  {
    WaitIndicator wait;
    // The store and the wait indicator live in this block only; the tally is copied out before
    // they go, and the messages follow afterwards.
    ExchangeStore store;
    // Counts output rows apart from input rows, so format lines, cells without text and empty
    // lines leave no gaps in the output.
    int out_row = s.output_row;
    const int last = std::min<int>(in.row2, cell_store_state().row_limit);
    for (int r = in.row1 + 1; r <= last; ++r) {
      std::string line;
      if (!text_of(in.col1, r, &line, &align)) continue;
      // A further format line replaces the current one for the lines below it. If it is not valid
      // the loop stops, and the rows already put out stay.
      if (align == kAlignNonPrinting) {
        format = upper(line);
        if (!format_line_valid(format)) {
          invalid = true;
          break;
        }
        continue;
      }
      const std::vector<ParseField> fields = split_data_line(format, line);
      int col = s.output_col;
      // The column advances for every field, so an empty field does not shift the later ones to
      // the left.
      for (const ParseField& f : fields) store.put(col++, out_row, parse_field_value(f));
      if (!fields.empty()) ++out_row;
    }
    tally = store.tally();
  }
  data_command_done();
  if (invalid) show_message_and_wait(kMsgInvalidFormat);
  if (tally.last_refusal != 0) show_message_and_wait(tally.last_refusal);
  report_left_out(tally);
  return 0;
}

}  // namespace

int data_parse_command(int number) {
  switch (number) {
    case cmd::parse_format_line: return create_format_line();
    case cmd::parse_format_edit: return edit_label();
    case cmd::parse_input: return ask_input_column();
    case cmd::parse_output: return ask_output_cell();
    case cmd::parse_reset: return reset_settings();
    case cmd::parse_go: return parse();
    default: return 0;
  }
}

// One handler serves the whole span of numbers from the first to the last, so a parse command
// added to the switch must also lie within it.
void register_data_parse_commands() { register_commands(cmd::parse_format_line, cmd::parse_go, data_parse_command); }

}  // namespace quire
