// quire-build --dump. Reads the whole file into memory and decodes every section with the
// same checks the loader makes: each offset, count and length is checked against the file,
// so a damaged file gives a message, never a crash or a huge allocation.
#include "dump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <vector>

#include "app_source.h"
#include "files/dialog_tables.h"
#include "files/help_file.h"
#include "files/resource_reader.h"
#include "formula/opcodes.h"
#include "core/settings_layout.h"
#include "platform/callers_files.h"
#include "platform/cp437.h"
#include "resource_writer.h"

namespace fs = std::filesystem;

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Thrown while listing, when a link or length turns out not to fit; dump_file catches it and turns
// it into a message.
struct Damaged {
  std::string what;
};

// Pads with zeros to the given width but does not cut: hex(10, 2) is "0A", while hex(4660, 2) is
// "1234".
std::string hex(unsigned v, int digits = 4) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Converts first and escapes afterwards. That works byte by byte, because no byte of a multi-byte
// UTF-8 character equals a quote or a backslash.
std::string show_text(std::string_view cp437) {
  std::string s = cp437_to_utf8(cp437);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string address(int col, int row) { return column_letters(col) + std::to_string(row); }

// The file's bytes; nullopt with *reason when it cannot be read (a directory, a FIFO nobody
// writes to, too large).
std::optional<Bytes> read_whole(const fs::path& p, std::string* reason) {
  std::string text;
  if (!quire::read_callers_file(p.string(), kMaxInputFileBytes, &text, reason)) return std::nullopt;
  return Bytes(text.begin(), text.end());
}

// The linked interface file: beside the dumped file, in the current directory, then along
// PATH; names compare without regard to case.
std::optional<fs::path> find_linked(const std::string& name, const fs::path& beside) {
  // The order is the precedence. A path without a directory part has an empty parent, which stands
  // for the current directory.
  std::vector<fs::path> dirs{beside.empty() ? fs::path(".") : beside, fs::path(".")};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');)
      if (!d.empty()) dirs.emplace_back(d);
  }
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& d : dirs) {
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, and the search moves on to the next one.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec))
      if (lower(e.path().filename().string()) == lower(name)) return e.path();
  }
  return std::nullopt;
}

// Writes one line per field, formatted by the field's kind; values without a case of their own are
// read as integers.
void print_field(std::ostream& out, std::span<const std::uint8_t> block, const LayoutField& f) {
  out << "  " << f.name << " @" << f.offset << " = ";
  switch (f.kind) {
    case FieldKind::Text: out << show_text(field_text(block, f)); break;
    case FieldKind::F64: out << field_number(block, f); break;
    case FieldKind::Bytes:
    case FieldKind::Words: {
      auto b = field_bytes(block, f);
      bool zero = std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
      if (zero) {
        out << "all zero";
      } else if (f.kind == FieldKind::Bytes) {
        for (std::size_t i = 0; i < b.size(); ++i) out << (i ? " " : "") << hex(b[i], 2);
      } else {
        // Words: the non-zero ones with their index, runs of equal words joined.
        bool first = true;
        const std::size_t n = b.size() / 2;
        // Joins runs of equal words: 0 0 5 5 5 0 prints as "[2..4]=5". Runs of zeros are skipped,
        // so an index that does not appear holds 0.
        for (std::size_t i = 0; i < n;) {
          std::int16_t w = field_word(block, f, i);
          std::size_t j = i + 1;
          while (j < n && field_word(block, f, j) == w) ++j;
          if (w != 0) {
            out << (first ? "" : " ") << "[" << i;
            if (j - i > 1) out << ".." << j - 1;
            out << "]=" << w;
            first = false;
          }
          i = j;
        }
      }
      break;
    }
    default: {
      // The four separator settings also show their character when it is printable ASCII: 44
      // prints as "44 ','".
      std::int32_t v = field_get(block, f);
      out << v;
      if ((f.name == std::string_view("ThousandsChar") || f.name == std::string_view("DecimalChar") ||
           f.name == std::string_view("ArgumentSeparator") || f.name == std::string_view("LabelPrefix")) &&
          v >= 32 && v < 127)
        out << " '" << static_cast<char>(v) << "'";
    }
  }
  out << "\n";
}

// A number missing from the table is still listed, as the bare number, so an unusual file can be
// read to the end.
std::string variable_name(int number) {
  if (const DialogVariableInfo* v = find_dialog_variable(number)) return std::string(v->name);
  return "variable " + std::to_string(number);
}

std::string callback_name(int number) {
  if (const DialogCallbackInfo* c = find_dialog_callback(number)) return std::string(c->name);
  return "callback " + std::to_string(number);
}

// What a dialog record or a control holds besides its name: its place and its fields, named
// as the source names them.
std::string dialog_fields(const LoadedMenuRecord& r) {
  std::ostringstream out;
  const int x = r.x, y = r.y, w = r.w, h = r.h;
  // Type 4 is the dialog's own window, whose callback is listed as the OK one; the fields below
  // belong to controls.
  if (r.type == 4) {
    out << " window " << x << "," << y << " " << w << "x" << h;
    if (r.callback != 0) out << " ok " << callback_name(r.callback);
    return out.str();
  }
  out << " at " << x << "," << y;
  // The record has the same w and h for each type, but their meaning changes: an option keeps its
  // value in w, a check box its bit, a text field its width, with the length in h.
  switch (r.type) {
    // The same limit as in the source checks: below 2 by 2 a group has no frame.
    case 3: if (w >= 2 && h >= 2) out << " frame " << w << "x" << h; break;
    case 8: out << (w == 2 ? " OK" : w == 1 ? " CANCEL" : " button " + std::to_string(w)); break;
    case 12: case 13: out << " value " << w; break;
    case 14: case 15: out << " bit " << w; break;
    case 16: case 17: out << " width " << w << " length " << h << " charset " << r.extra; break;
    case 18: out << " width " << w << " length " << h; break;
    case 19: case 20: out << " width " << w; break;
    case 23: out << " " << w << "x" << h; break;
    default: break;
  }
  // The types that can be tied to a variable; number 0 means there is none and prints nothing.
  const bool has_variable = (r.type >= 12 && r.type <= 19) || r.type == 22 || r.type == 6;
  if (has_variable && r.number != 0) out << " variable " << variable_name(r.number);
  if (r.type >= 16 && r.type <= 19 && r.callback != 0) out << " callback " << callback_name(r.callback);
  return out.str();
}

const char* type_name(int type) {
  static const char* const kNames[] = {"sub-menu", "command", "macro", "control group", "dialog", "dialog sub-menu",
                                       "sub-dialog", "sub-dialog", "button", "type 9", "command button", "type 11",
                                       "option", "option+", "check box", "inverted check box", "text field",
                                       "text field", "number field", "custom field", "text with value", "static text",
                                       "choice display", "box", "separator"};
  // The bound must match the table's 25 entries when a type is added.
  return type >= 0 && type < 25 ? kNames[type] : "unknown type";
}

// The listing of a file the reader has loaded.
class Dumper {
 public:
  // Keeps references, so the read result and the stream must outlive the dumper.
  Dumper(const ResourceRead& read, std::ostream& out) : img_(read.image), read_(read), out_(out) {}
  void run();

 private:
  void print_list(int first, int depth, std::set<int>& seen);
  void menus();
  void worksheet();
  void chain();

  const ResourceImage& img_;
  const ResourceRead& read_;
  std::ostream& out_;
};

// Prints a circular list of sibling records, starting at first, with the children of each record
// indented below it. The set seen is shared by the whole recursion: a record is printed once, and
// links that form a loop cannot keep the listing running.
void Dumper::print_list(int first, int depth, std::set<int>& seen) {
  const auto& recs = img_.menus.records;
  int i = first;
  for (;;) {
    // Checked before the index is used, for the first record as well as for each next or child
    // link.
    if (i < 0 || i >= static_cast<int>(recs.size())) throw Damaged{"a menu link points outside the tree"};
    if (!seen.insert(i).second) return;  // a list that does not close on its first record
    const LoadedMenuRecord& r = recs[static_cast<std::size_t>(i)];
    out_ << std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') << show_text(menu_pool_text(img_.menus, r.name)) << " "
         << type_name(r.type);
    // A command carries its number; a macro keeps its cell in the same record, the column in
    // number and the row in extra.
    if (r.type == 1 || r.type == 10) out_ << " " << r.number;
    if (r.type == 2) out_ << " " << address(r.number, r.extra);
    if (r.type >= 3) out_ << dialog_fields(r);
    if (r.text >= 0) out_ << " description " << show_text(menu_pool_text(img_.menus, r.text));
    if (r.hidden != 0) out_ << " state " << int{r.hidden};
    out_ << "\n";
    // The depth limit bounds both the recursion and the indentation; children below it are left
    // out.
    if (r.child >= 0 && depth < 14) print_list(r.child, depth + 1, seen);
    // The list ends at a record marked with position 3 or when next leads back to the start.
    if (r.position == 3 || r.next == first) break;
    i = r.next;
  }
}

void Dumper::menus() {
  // The stored count is one less than the number of records, hence the added 1.
  out_ << "menus: " << img_.menu_count + 1 << " records, " << img_.pool_size << " pool bytes\n";
  out_ << "menu tree (root, then the named menus):\n";
  std::set<int> seen;
  if (!img_.menus.records.empty()) print_list(0, 0, seen);
  out_ << "messages: " << img_.resident_count << " resident, " << img_.other_count << " on disk\n";
  // Collected in a map so that the listing is ordered by number, not by place in the file. A
  // number stored twice shows its later text.
  std::map<int, std::string> lines;
  // The texts and the index run in parallel, so the loop stops at the end of the shorter; state -1
  // in the index marks a resident message.
  for (std::size_t i = 0; i < read_.messages.size() && i < img_.message_index.size(); ++i) {
    const auto& [number, text] = read_.messages[i];
    lines[number] = std::string(img_.message_index[i].state == -1 ? " resident " : " ") + show_text(text);
  }
  for (const auto& [number, line] : lines) out_ << "  " << number << line << "\n";
  if (img_.has_menu_states) {
    auto busy = std::count_if(img_.menu_states.begin(), img_.menu_states.end(), [](std::uint8_t ch) { return ch != 0; });
    out_ << "menu states: " << img_.menu_states.size() << " bytes, " << busy << " not 0\n";
  }
}

// Lists the state fields, the strings and then the cells. Cell records carry a row but no column,
// so the column is worked out from the column index while the records are walked in order.
void Dumper::worksheet() {
  const StateBlock& state = img_.state;
  out_ << "worksheet state:\n";
  for (const auto& fld : kStateFields) print_field(out_, state, fld);
  for (int i = 0; i < kWorksheetStrings; ++i)
    if (!img_.strings[static_cast<std::size_t>(i)].empty())
      out_ << "  string " << i + 1 << " = " << show_text(img_.strings[static_cast<std::size_t>(i)]) << "\n";
  // Each record's column, from the column index.
  std::vector<std::int64_t> starts(801);
  // Turns page and byte offset into the number of the column's first record, at 12 bytes a record:
  // page 2 with offset 36 is record 2 * kCellsPerPage + 3. The offset is read as unsigned, since
  // one of 32768 or more would otherwise become negative.
  for (int col = 0; col <= 800; ++col) {
    int page = field_word(state, state_field::ColumnIndexPages, static_cast<std::size_t>(col));
    int offset = static_cast<std::uint16_t>(field_word(state, state_field::ColumnIndexOffsets, static_cast<std::size_t>(col)));
    starts[static_cast<std::size_t>(col)] = static_cast<std::int64_t>(page) * kCellsPerPage + offset / 12;
  }
  // Finds a record's text by its record number; records without text have no entry. The pointers
  // lead into the image, which does not change here.
  std::map<std::int64_t, const CellTextEntry*> text_of;
  for (const auto& t : img_.cell_texts) text_of[t.record] = &t;
  const std::int64_t count = static_cast<std::int64_t>(img_.cells.size());
  out_ << "cells: " << count << " records\n";
  // Moves forward only, stepping over empty columns. With starts[1] and starts[2] at 0 and
  // starts[3] at 4, records 0 to 3 belong to column 2. The limit of 800 keeps the look at the next
  // start inside the vector.
  int col = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    while (col < 800 && starts[static_cast<std::size_t>(col) + 1] <= k) ++col;
    const CellImage& c = img_.cells[static_cast<std::size_t>(k)];
    const std::uint16_t flags = c.flags;
    const int row = c.row;
    auto t = text_of.find(k);
    if (col == kNameColumn && t != text_of.end() && t->second->text.size() >= 6) {
      const std::string& s = t->second->text;
      // In this column a record is a range name: its text followed by six bytes, two columns and
      // two 16-bit rows. Columns are stored from 0, rows from 1: 00 02 05 00 09 00 is A5..C9.
      // Shorter texts fail the size test above and are listed as ordinary cells.
      const std::size_t m = s.size() - 6;
      auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[m + i]); };
      int c1 = u(0) + 1, c2 = u(1) + 1;
      int r1 = static_cast<std::int16_t>(u(2) | u(3) << 8), r2 = static_cast<std::int16_t>(u(4) | u(5) << 8);
      out_ << "  name " << show_text(s.substr(0, m)) << " = " << address(c1, r1);
      if (c1 != c2 || r1 != r2) out_ << ".." << address(c2, r2);
      out_ << "\n";
      continue;
    }
    // 702 is column ZZ (26 + 26 * 26), the last with at most two letters; columns outside 1 to 702
    // are shown as numbers.
    out_ << "  " << (col >= 1 && col <= 702 ? address(col, row) : "column " + std::to_string(col) + " row " + std::to_string(row))
         << " flags " << hex(flags);
    // Both bits together mean a label; 0400 alone is listed as text below.
    const bool label = (flags & 0x0600) == 0x0600;
    std::uint16_t align_code = 0;
    if (label) {
      // A label has its alignment and hidden bit in its own flags. For other cells the low byte is
      // an index into the attribute words, and the same bits are read from the first of them.
      align_code = flags & 0x70;
      out_ << " label";
      if (flags & 0x80) out_ << " hidden";
    } else {
      const std::size_t idx = flags & 0xFF;
      auto w0 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord1, idx));
      auto w1 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord2, idx));
      auto w2 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord3, idx));
      align_code = w0 & 0x70;
      out_ << ((flags & 0x0400) ? " text" : (flags & 0x0100) ? " formula" : "");
      // An index past the last attribute in use is reported as such, because the words there
      // describe no format.
      if (static_cast<int>(idx) > field_get(state, state_field::AttributeLast)) out_ << " attribute " << idx << " (beyond the table)";
      else out_ << " format " << format_text(w0, w1, w2);
      if (w0 & 0x0080) out_ << " hidden";
      // The two bits form one choice of four, so they are compared together; 0 means no input
      // field and prints nothing.
      switch (w0 & 0x6000) {
        case 0x2000: out_ << " input"; break;
        case 0x4000: out_ << " input underscores"; break;
        case 0x6000: out_ << " input periods"; break;
        default: break;
      }
    }
    if (label || (flags & 0x0400)) {
      static const char* const kAlign[] = {"left", "right", "centre", "repeat", "nonprinting", "align 5", "align 6", "align 7"};
      // Three bits, shifted down to 0 to 7, which the eight names cover: 0x20 is 2, centre.
      out_ << " " << kAlign[align_code >> 4];
    }
    out_ << ((flags & 0x0800) ? " protected" : " unprotected");
    if (flags & 0x8000) out_ << " template";
    switch (flags & 0x3000) {
      case 0x1000: out_ << " empty"; break;
      case 0x2000: out_ << " ERR"; break;
      case 0x3000: out_ << " NA"; break;
      default: break;
    }
    if (t != text_of.end()) {
      if (t->second->run_count) out_ << " run " << t->second->run_count;
      out_ << " " << show_text(t->second->text);
    }
    out_ << "\n";
  }
}

// The formula chain: each formula's cell and its code, one instruction at a time.
void Dumper::chain() {
  // Each entry is a column, a row and a code length of two bytes each, then the code. The length
  // decides where the next entry starts, so one undecodable formula does not spoil those after it.
  const auto& data = img_.formula_chain;
  const std::int32_t count = field_get(img_.state, state_field::FormulaCount);
  out_ << "formula chain: " << count << " formulas\n";
  std::size_t pos = 0;
  for (std::int32_t i = 0; i < count && pos + 4 <= data.size(); ++i) {
    const int col = rd16(&data[pos]);
    const int row = rdi16(&data[pos + 2]);
    // A negative row ends the chain early, before a length is read. The entry check above covers
    // column and row alone, so the length needs its own.
    if (row < 0 || pos + 6 > data.size()) break;
    const std::size_t n = rd16(&data[pos + 4]);
    pos += 6;
    // Must come before decoding, which relies on the formula's bytes lying inside the chain.
    if (pos + n > data.size()) throw Damaged{"a formula runs past the end of the chain"};
    // Columns are stored with 536 added: 537 is column A. Values outside the 256 columns after
    // that are printed as they are, without a row.
    out_ << "  " << (col > 536 && col - 536 <= 256 ? address(col - 536, row) : "column " + std::to_string(col)) << ":";
    for (std::size_t at = pos; at < pos + n;) {
      // The decoder is told how many bytes are left in this formula, so it does not run into the
      // next one.
      std::size_t len = instruction_length(&data[at], pos + n - at);
      const int opcode = rd16(&data[at]);
      std::string_view name = opcode_name(opcode);
      if (is_header_opcode(opcode))
        out_ << " HEADER" << opcode;
      else
        out_ << " " << (name.empty() ? "op" + std::to_string(opcode) : std::string(name));
      // Length 0 means the instruction cannot be measured within the bytes left. Leaving the loop
      // is necessary, since at would no longer advance.
      if (len == 0) {
        out_ << " (cut short)";
        break;
      }
      // The operand bytes after the two of the opcode, in one pair of brackets; an instruction of
      // length 2 has none and prints no brackets.
      for (std::size_t b = 2; b < len; ++b) out_ << (b == 2 ? "(" : " ") << hex(data[at + b], 2) << (b + 1 == len ? ")" : "");
      at += len;
    }
    out_ << "\n";
    pos += n;
  }
}

// Prints the sections in a fixed order, which differs from that of the header's offsets. A Damaged
// thrown by menus or chain passes through here to dump_file.
void Dumper::run() {
  const ResourceLayout& l = img_.layout;
  out_ << "resource block: base " << l.block_base << ", " << l.file_size - l.block_base << " bytes with the trailer\n";
  out_ << "header: settings " << l.header[0] << ", menus and messages " << l.header[1] << ", menu states " << l.header[2]
       << ", formula chain " << l.header[3] << ", title " << l.header[4] << ", worksheet " << l.header[5] << ", unused "
       << l.header[6] << "\n";
  if (l.linked)
    out_ << "interface: linked file " << show_text(l.linked_name) << "\n";
  else
    out_ << "interface: in the block\n";
  // Two bytes of the length are not counted as settings; a length below 2 shows as 0 instead of
  // going below it.
  out_ << "settings: " << (img_.settings_length >= 2 ? img_.settings_length - 2 : 0) << " bytes\n";
  for (const auto& fld : kSettingsFields) print_field(out_, img_.settings, fld);
  menus();
  out_ << "title:\n";
  for (int i = 0; i < kTitleLines; ++i)
    if (!img_.title_stored[static_cast<std::size_t>(i)].empty())
      out_ << "  " << i + 1 << " " << show_text(img_.title_stored[static_cast<std::size_t>(i)]) << "\n";
  worksheet();
  chain();
}

}  // namespace

// Finds the source notation for a stored format by trial: it picks a kind from the bits, then lets
// parse_format confirm a text that gives the same second and third words. The first word is not
// compared, and a format without a matching text is shown as its three words.
std::string format_text(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2) {
  if (w1 & 0x0200) return "default";
  const std::uint16_t format_w0 = w0 & 0x0080;
  // The kind and decimals, then the modifiers that give exactly these words.
  std::string kind;
  // The order matters, because the first matching bit decides. For w1 = 0 and w2 = 0402 the result
  // is "percent 2"; w2 = 0803 gives "date 3" and 0807 "time 7".
  if (w1 & 0x1000) kind = "bar";
  else if (w1 & 0x2000) kind = "logical";
  else if (w2 & 0x0800) kind = ((w2 & 0xF) <= 5 ? "date " : "time ") + std::to_string(w2 & 0xF);
  else if (w1 & 0x0100) kind = "general";
  else if (w2 & 0x0040) kind = "scientific " + std::to_string(w2 & 0xF);
  else if (w2 & 0x0400) kind = "percent " + std::to_string(w2 & 0xF);
  else if (w2 & 0x0200) kind = "currency " + std::to_string(w2 & 0xF);
  else if (w2 & 0x0010) kind = "comma " + std::to_string(w2 & 0xF);
  else if (format_w0 && w1 == 0 && w2 == 0) kind = "hidden";
  else kind = "fixed " + std::to_string(w2 & 0xF);
  static const char* const kModifiers[] = {"plus", "parentheses", "crdr", "zero-blank", "trim-zeros", "point"};
  // Each of the six low bits switches one modifier on: set 5 is "plus crdr". Set 0 comes first, so
  // a plain kind is preferred when it already fits.
  for (int set = 0; set < 64; ++set) {
    std::string text = kind;
    for (int m = 0; m < 6; ++m)
      if (set & (1 << m)) text += std::string(" ") + kModifiers[m];
    std::string why;
    auto f = parse_format(text, &why);
    // A text that does not parse gives no value and is passed over; its reason is not needed.
    if (f && f->w1 == w1 && f->w2 == w2)
      return text;
  }
  return "words " + hex(w0) + " " + hex(w1) + " " + hex(w2);
}

// A help file: every topic with its lines and links.
int dump_help(const std::string& path, const std::vector<std::uint8_t>& data, std::ostream& out, std::ostream& err) {
  // The reader works on the bytes in memory. The listing is collected first and written at the
  // end, so a damaged file leaves nothing on the output.
  const HelpReadAt read = help_memory_reader(data);
  HelpHeader header;
  HelpRead r = read_help_header(read, static_cast<std::uint32_t>(data.size()), &header);
  std::ostringstream listing;
  listing << "help file: " << header.topics << " topics, topic table at " << header.table + 1 << "\n";
  // The state of the last read is part of the condition, so a failed header skips the loop and
  // goes straight to the message.
  for (int t = 1; r == HelpRead::Ok && t <= header.topics; ++t) {
    HelpTopic topic;
    r = read_help_topic(read, header, t, &topic);
    // Empty topics are gaps in the numbering, such as compile_help leaves between numbers. They
    // are skipped, and the result is set back to Ok because the loop would otherwise stop.
    if (r == HelpRead::Empty) {
      r = HelpRead::Ok;
      continue;
    }
    if (r != HelpRead::Ok) break;
    // The blank lines that pad a topic to 18 are not listed.
    std::size_t shown = topic.lines.size();
    while (shown > 0 && topic.lines[shown - 1].text.empty() && topic.lines[shown - 1].link == 0) --shown;
    listing << "topic " << t << ": " << shown << " lines\n";
    for (std::size_t i = 0; i < shown; ++i) {
      listing << "  " << show_text(topic.lines[i].text);
      if (topic.lines[i].link != 0) listing << " -> " << int{topic.lines[i].link};
      listing << "\n";
    }
  }
  if (r != HelpRead::Ok) {
    err << "quire-build: " << path << ": damaged help file: "
        << (r == HelpRead::Damaged ? "a count, position or length does not fit the file" : "a read failed") << "\n";
    return 1;
  }
  out << listing.str();
  return 0;
}

// Chooses the decoder by the file's extension, without regard to case: .hlp is a help file, and
// everything else is read as a resource file. Returns 0 after a complete listing and 1 after a
// message on err.
int dump_file(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string reason;
  auto data = read_whole(path, &reason);
  if (!data) {
    err << "quire-build: cannot read " << path << ": " << reason << "\n";
    return 1;
  }
  std::string extension = fs::path(path).extension().string();
  for (auto& ch : extension) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (extension == ".HLP") return dump_help(path, *data, out, err);
  ResourceRead read = read_resource_memory(*data);
  // A linked interface file: found as the run-time finds it, beside the file first.
  // The memory reader reports it as not found (message 364) with its stored name.
  if (read.failure && read.failure->message == 364 && !read.failure->name.empty()) {
    const std::string name = read.failure->name;
    auto found = find_linked(name, fs::path(path).parent_path());
    if (!found) {
      err << "quire-build: " << path << ": the linked interface file " << name << " is not found\n";
      return 1;
    }
    auto linked = read_whole(*found, &reason);
    if (!linked) {
      err << "quire-build: cannot read " << found->string() << ": " << reason << "\n";
      return 1;
    }
    // Reads the same file again, now with the interface bytes; the test below covers the result of
    // whichever read came last.
    read = read_resource_memory(*data, std::span<const std::uint8_t>(*linked));
  }
  if (read.failure) {
    err << "quire-build: " << path << ": damaged file: " << describe_failure(*read.failure) << "\n";
    return 1;
  }
  // Collected before it is written, since Damaged can be thrown halfway through and the output
  // would then hold part of a listing.
  std::ostringstream listing;
  try {
    Dumper d(read, listing);
    d.run();
  } catch (const Damaged& e) {
    err << "quire-build: " << path << ": damaged file: " << e.what << "\n";
    return 1;
  }
  out << listing.str();
  return 0;
}

}  // namespace quire::build
