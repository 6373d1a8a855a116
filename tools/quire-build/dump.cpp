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
#include "files/lzw.h"
#include "files/settings_layout.h"
#include "platform/cp437.h"
#include "resource_writer.h"

namespace fs = std::filesystem;

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Damaged {
  std::string what;
};

std::string hex(unsigned v, int digits = 4) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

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

// A bounded view of decoded bytes.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> data, std::string what) : data_(data), what_(std::move(what)) {}
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  std::string string() {
    std::size_t n = u16();
    auto s = bytes(n);
    return std::string(s.begin(), s.end());
  }
  bool at_end() const { return pos_ >= data_.size(); }

 private:
  void need(std::size_t n) {
    if (data_.size() - pos_ < n) throw Damaged{what_ + " ends early"};
  }
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::string what_;
};

std::uint32_t u32_at(const Bytes& f, std::size_t at) {
  return static_cast<std::uint32_t>(f[at]) | static_cast<std::uint32_t>(f[at + 1]) << 8 |
         static_cast<std::uint32_t>(f[at + 2]) << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}

// One LZW stream at pos of file; at most max_output decoded bytes. *next is the position
// right after the stream.
Bytes stream_at(const Bytes& file, std::uint64_t pos, std::size_t max_output, const std::string& what, std::uint64_t* next = nullptr) {
  if (pos > file.size()) throw Damaged{what + " lies beyond the end of the file"};
  auto d = lzw_decompress(std::span<const std::uint8_t>(file).subspan(static_cast<std::size_t>(pos)), max_output);
  if (d.status != LzwStatus::End)
    throw Damaged{what + ": damaged compressed stream (" + lzw_status_name(d.status) + ")"};
  if (next) *next = pos + d.consumed;
  return std::move(d.data);
}

std::optional<Bytes> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data;
}

// The linked interface file: beside the dumped file, in the current directory, then along
// PATH; names compare without regard to case.
std::optional<fs::path> find_linked(const std::string& name, const fs::path& beside) {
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
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec))
      if (lower(e.path().filename().string()) == lower(name)) return e.path();
  }
  return std::nullopt;
}

void print_field(std::ostream& out, std::span<const std::uint8_t> block, const LayoutField& f) {
  out << "  " << f.name << " @" << f.offset << " = ";
  switch (f.kind) {
    case FieldKind::Text: out << show_text(field_text(block, f)); break;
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

struct Record {
  std::uint16_t type;
  std::uint8_t state, position;
  std::int16_t number, callback, extra;
  std::uint8_t x, y, w, h;
  std::uint16_t name, text, child, next, prev;
};

const char* type_name(int type) {
  static const char* const kNames[] = {"sub-menu", "command", "macro", "control group", "dialog", "dialog sub-menu",
                                       "sub-dialog", "sub-dialog", "button", "type 9", "command button", "type 11",
                                       "option", "option+", "check box", "inverted check box", "text field",
                                       "text field", "number field", "custom field", "text with value", "static text",
                                       "choice display", "box", "separator"};
  return type >= 0 && type < 25 ? kNames[type] : "unknown type";
}

class Dumper {
 public:
  Dumper(const Bytes& file, std::ostream& out) : file_(file), out_(out) {}

  void run(const fs::path& path);

 private:
  std::string pool_text(std::uint16_t off) const {
    if (off >= pool_.size()) throw Damaged{"a menu text lies outside the text pool"};
    auto end = std::find(pool_.begin() + off, pool_.end(), 0);
    return std::string(pool_.begin() + off, end);
  }
  void print_list(int first, int depth, std::set<int>& seen);
  void menus(const Bytes& f, std::uint64_t base, std::uint32_t off);
  void worksheet(std::uint64_t pos);
  void chain(std::uint64_t pos);

  const Bytes& file_;
  std::ostream& out_;
  std::vector<Record> records_;
  Bytes pool_;
  std::int32_t formula_count_ = 0;
};

void Dumper::print_list(int first, int depth, std::set<int>& seen) {
  int i = first;
  for (;;) {
    if (i < 0 || i >= static_cast<int>(records_.size())) throw Damaged{"a menu link points outside the tree"};
    if (!seen.insert(i).second) throw Damaged{"a menu record is linked twice"};
    const Record& r = records_[static_cast<std::size_t>(i)];
    out_ << std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') << show_text(pool_text(r.name)) << " " << type_name(r.type);
    if (r.type == 1 || r.type == 10) out_ << " " << r.number;
    if (r.type == 2) out_ << " " << address(r.number, r.extra);
    if (r.text != 0 && r.text < pool_.size() && pool_[r.text] != 0) out_ << " description " << show_text(pool_text(r.text));
    if (r.state != 0) out_ << " state " << int{r.state};
    out_ << "\n";
    if (r.child != 0) {
      if (depth > 13) throw Damaged{"the menu tree nests too deeply"};
      print_list(r.child, depth + 1, seen);
    }
    if (r.position == 3 || r.next == first) break;
    i = r.next;
  }
}

void Dumper::menus(const Bytes& f, std::uint64_t base, std::uint32_t off) {
  std::uint64_t pos = base + off;
  if (pos + 8 > f.size()) throw Damaged{"the menu and message section lies beyond the end of the file"};
  auto c16 = [&](std::uint64_t at) { return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8); };
  const std::size_t n = c16(pos), p = c16(pos + 2), a = c16(pos + 4), b = c16(pos + 6);
  out_ << "menus: " << n + 1 << " records, " << p << " pool bytes\n";
  std::uint64_t next = 0;
  Bytes tree = stream_at(f, pos + 8, (n + 1) * 24 + p, "the menu tree", &next);
  if (tree.size() != (n + 1) * 24 + p) throw Damaged{"the menu tree stream holds " + std::to_string(tree.size()) + " bytes, not " + std::to_string((n + 1) * 24 + p)};
  Cursor c(tree, "the menu tree");
  for (std::size_t i = 0; i <= n; ++i) {
    Record r{};
    r.type = c.u16();
    auto b2 = c.bytes(2);
    r.state = b2[0];
    r.position = b2[1];
    r.number = c.i16();
    r.callback = c.i16();
    r.extra = c.i16();
    auto b4 = c.bytes(4);
    r.x = b4[0], r.y = b4[1], r.w = b4[2], r.h = b4[3];
    r.name = c.u16();
    r.text = c.u16();
    r.child = c.u16();
    r.next = c.u16();
    r.prev = c.u16();
    records_.push_back(r);
  }
  auto pool = c.bytes(p);
  pool_.assign(pool.begin(), pool.end());
  std::set<int> seen;
  out_ << "menu tree (root, then the named menus):\n";
  print_list(0, 0, seen);
  // Messages.
  if (next + (a + b) * 6 + a * 80 > f.size()) throw Damaged{"the message index lies beyond the end of the file"};
  const std::uint64_t texts = next + (a + b) * 6;
  const std::uint64_t others = texts + a * 80;
  out_ << "messages: " << a << " resident, " << b << " on disk\n";
  std::map<int, std::string> lines;
  for (std::size_t i = 0; i < a + b; ++i) {
    std::uint64_t e = next + i * 6;
    int number = c16(e);
    auto state = static_cast<std::int16_t>(c16(e + 2));
    std::uint16_t offset = c16(e + 4);
    std::uint64_t at = (state == -1 ? texts : others) + offset;
    std::string text;
    if (at + 80 <= f.size()) {
      auto start = f.begin() + static_cast<std::ptrdiff_t>(at);
      text.assign(start, std::find(start, start + 80, 0));
    } else {
      throw Damaged{"message " + std::to_string(number) + " lies beyond the end of the file"};
    }
    lines[number] = std::string(state == -1 ? " resident " : " ") + show_text(text);
  }
  for (const auto& [number, line] : lines) out_ << "  " << number << line << "\n";
}

void Dumper::worksheet(std::uint64_t pos) {
  std::uint64_t next = 0;
  Bytes first = stream_at(file_, pos, kStateBlockSize + 7 * (2 + 65535), "the worksheet state", &next);
  Cursor c(first, "the worksheet state");
  auto block_span = c.bytes(kStateBlockSize);
  StateBlock state{};
  std::copy(block_span.begin(), block_span.end(), state.begin());
  out_ << "worksheet state:\n";
  for (const auto& fld : kStateFields) print_field(out_, state, fld);
  formula_count_ = field_get(state, state_field::FormulaCount);
  for (int i = 0; i < 7; ++i) {
    std::string s = c.string();
    if (!s.empty()) out_ << "  string " << i + 1 << " = " << show_text(s) << "\n";
  }
  // The column index gives the area's end; every record has 4 bytes of image.
  auto position = [&](int col) -> std::int64_t {
    int page = field_word(state, state_field::ColumnIndexPages, static_cast<std::size_t>(col));
    int offset = static_cast<std::uint16_t>(field_word(state, state_field::ColumnIndexOffsets, static_cast<std::size_t>(col)));
    if (page < 0 || offset % 12 != 0 || offset > 16368) throw Damaged{"the column index is damaged"};
    return static_cast<std::int64_t>(page) * kCellsPerPage + offset / 12;
  };
  std::vector<std::int64_t> starts(801);
  for (int col = 0; col <= 800; ++col) {
    starts[static_cast<std::size_t>(col)] = position(col);
    if (col > 0 && starts[static_cast<std::size_t>(col)] < starts[static_cast<std::size_t>(col - 1)])
      throw Damaged{"the column index is not in order"};
  }
  const std::int64_t count = starts[799];
  if (count > static_cast<std::int64_t>(file_.size()) * 64) throw Damaged{"the column index names more cells than the file can hold"};
  Bytes images = stream_at(file_, next, static_cast<std::size_t>(count) * 4, "the cell images", &next);
  if (images.size() != static_cast<std::size_t>(count) * 4) throw Damaged{"the cell images do not match the column index"};
  Bytes texts = stream_at(file_, next, file_.size() * 64 + 65536, "the cell texts");
  std::map<std::int64_t, std::string> text_of;
  Cursor t(texts, "the cell texts");
  for (;;) {
    std::uint16_t page = t.u16();
    std::int16_t offset = t.i16();
    if (offset < 0) break;
    std::int64_t k = static_cast<std::int64_t>(page) * kCellsPerPage + offset / 12;
    if (offset % 12 != 0 || k >= count) throw Damaged{"a cell text names a record outside the cell area"};
    std::uint16_t flags = static_cast<std::uint16_t>(images[static_cast<std::size_t>(k) * 4] | images[static_cast<std::size_t>(k) * 4 + 1] << 8);
    std::string prefix;
    if ((flags & 0x0602) == 0x0602) prefix = "run " + std::to_string(t.u16()) + " ";
    text_of[k] = prefix + t.string();
  }
  out_ << "cells: " << count << " records\n";
  int col = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    while (col < 800 && starts[static_cast<std::size_t>(col) + 1] <= k) ++col;
    const std::size_t at = static_cast<std::size_t>(k) * 4;
    const std::uint16_t flags = static_cast<std::uint16_t>(images[at] | images[at + 1] << 8);
    const int row = static_cast<std::int16_t>(images[at + 2] | images[at + 3] << 8);
    auto text = text_of.find(k);
    if (col == kNameColumn && text != text_of.end() && text->second.size() >= 6) {
      const std::string& s = text->second;
      const std::size_t m = s.size() - 6;
      auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[m + i]); };
      int c1 = u(0) + 1, c2 = u(1) + 1;
      int r1 = static_cast<std::int16_t>(u(2) | u(3) << 8), r2 = static_cast<std::int16_t>(u(4) | u(5) << 8);
      out_ << "  name " << show_text(s.substr(0, m)) << " = " << address(c1, r1);
      if (c1 != c2 || r1 != r2) out_ << ".." << address(c2, r2);
      out_ << "\n";
      continue;
    }
    out_ << "  " << (col >= 1 && col <= 702 ? address(col, row) : "column " + std::to_string(col) + " row " + std::to_string(row))
         << " flags " << hex(flags);
    const bool label = (flags & 0x0600) == 0x0600;
    std::uint16_t align_code = 0;
    if (label) {
      align_code = flags & 0x70;
      out_ << " label";
      if (flags & 0x80) out_ << " hidden";
    } else {
      int idx = flags & 0xFF;
      int last = field_get(state, state_field::AttributeLast);
      if (idx > last) throw Damaged{"a cell names attribute " + std::to_string(idx) + " beyond the table"};
      auto w0 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord1, static_cast<std::size_t>(idx)));
      auto w1 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord2, static_cast<std::size_t>(idx)));
      auto w2 = static_cast<std::uint16_t>(field_word(state, state_field::AttributeWord3, static_cast<std::size_t>(idx)));
      align_code = w0 & 0x70;
      out_ << ((flags & 0x0400) ? " text" : (flags & 0x0100) ? " formula" : "") << " format " << format_text(w0, w1, w2);
      if (w0 & 0x0080) out_ << " hidden";
      switch (w0 & 0x6000) {
        case 0x2000: out_ << " input"; break;
        case 0x4000: out_ << " input underscores"; break;
        case 0x6000: out_ << " input periods"; break;
        default: break;
      }
    }
    if (label || (flags & 0x0400)) {
      static const char* const kAlign[] = {"left", "right", "centre", "repeat", "nonprinting", "align 5", "align 6", "align 7"};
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
    if (text != text_of.end()) out_ << " " << show_text(text->second);
    out_ << "\n";
  }
}

void Dumper::chain(std::uint64_t pos) {
  Bytes data = stream_at(file_, pos, file_.size() * 64 + 65536, "the formula chain");
  Cursor c(data, "the formula chain");
  out_ << "formula chain: " << formula_count_ << " formulas\n";
  for (std::int32_t i = 0; i < formula_count_; ++i) {
    int col = c.u16();
    int row = c.i16();
    if (row < 0) break;
    auto code = c.bytes(c.u16());
    out_ << "  " << (col > 536 && col - 536 <= 256 ? address(col - 536, row) : "column " + std::to_string(col)) << " code";
    for (auto byte : code) out_ << " " << hex(byte, 2);
    out_ << "\n";
  }
}

void Dumper::run(const fs::path& path) {
  if (file_.size() < 8) throw Damaged{"too short for a resource file"};
  const std::uint32_t sig = u32_at(file_, file_.size() - 4);
  if (sig != kResourceSignature) throw Damaged{"no resource trailer (wrong signature " + hex(sig, 8) + ")"};
  const std::uint64_t length = u32_at(file_, file_.size() - 8);
  if (length + 7 > file_.size()) throw Damaged{"the trailer's length points before the start of the file"};
  const std::uint64_t base = file_.size() - (length + 7);
  if (base + 28 > file_.size() - 8) throw Damaged{"the block is too short for its header"};
  std::uint32_t off[7];
  for (int i = 0; i < 7; ++i) off[i] = u32_at(file_, static_cast<std::size_t>(base) + static_cast<std::size_t>(i) * 4);
  for (int i : {0, 3, 4, 5})
    if (off[i] > 1000000000u) throw Damaged{"header offset " + std::to_string(i) + " is out of range"};
  out_ << "resource block: base " << base << ", " << file_.size() - base << " bytes with the trailer\n";
  out_ << "header: settings " << off[0] << ", menus and messages " << off[1] << ", menu states " << off[2]
       << ", formula chain " << off[3] << ", title " << off[4] << ", worksheet " << off[5] << ", unused " << off[6] << "\n";
  // The interface part: in this file, or in the linked file the block names.
  const Bytes* iface = &file_;
  Bytes linked;
  std::uint64_t ibase = base;
  std::uint32_t ioff[3] = {off[0], off[1], off[2]};
  if (off[0] == 0) {
    if (off[1] == 0) throw Damaged{"neither a settings section nor a linked interface file"};
    std::uint64_t at = base + off[1];
    if (at + 2 > file_.size()) throw Damaged{"the linked file's name lies beyond the end of the file"};
    std::size_t n = static_cast<std::size_t>(file_[at] | file_[at + 1] << 8);
    if (n >= 144 || at + 2 + n > file_.size()) throw Damaged{"the linked file's name is too long"};
    std::string name(file_.begin() + static_cast<std::ptrdiff_t>(at + 2), file_.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    out_ << "interface: linked file " << show_text(name) << "\n";
    auto found = find_linked(name, path.parent_path());
    if (!found) throw Damaged{"the linked interface file " + name + " is not found"};
    auto data = read_whole(*found);
    if (!data) throw Damaged{"cannot read the linked interface file " + found->string()};
    linked = std::move(*data);
    if (linked.size() < 16 || u32_at(linked, linked.size() - 4) != 0x22222222u || u32_at(linked, 0) == 0)
      throw Damaged{"the linked interface file " + name + " has the wrong marks"};
    for (int i = 0; i < 3; ++i) ioff[i] = u32_at(linked, static_cast<std::size_t>(i) * 4);
    iface = &linked;
    ibase = 0;
  } else {
    out_ << "interface: in the block\n";
  }
  // Settings.
  {
    std::uint64_t at = ibase + ioff[0];
    if (at + 2 > iface->size()) throw Damaged{"the settings section lies beyond the end of the file"};
    std::size_t n = static_cast<std::size_t>((*iface)[at] | (*iface)[at + 1] << 8);
    if (n < 2 || at + n > iface->size()) throw Damaged{"the settings block is cut short"};
    SettingsBlock b = settings_initial_block();
    std::copy_n(iface->begin() + static_cast<std::ptrdiff_t>(at + 2), std::min<std::size_t>(n - 2, b.size()), b.begin());
    out_ << "settings: " << n - 2 << " bytes\n";
    for (const auto& fld : kSettingsFields) print_field(out_, b, fld);
  }
  Dumper im(*iface, out_);
  im.menus(*iface, ibase, ioff[1]);
  if (ioff[2] != 0) {
    Bytes s = stream_at(*iface, ibase + ioff[2], 65537, "the menu states");
    Cursor c(s, "the menu states");
    std::string states = c.string();
    auto busy = std::count_if(states.begin(), states.end(), [](char ch) { return ch != 0; });
    out_ << "menu states: " << states.size() << " bytes, " << busy << " not 0\n";
  }
  // Title.
  {
    Bytes t = stream_at(file_, base + off[4], 25 * (2 + 65535), "the title screen");
    Cursor c(t, "the title screen");
    out_ << "title:\n";
    for (int i = 0; i < 25; ++i) {
      std::string line = c.string();
      if (!line.empty()) out_ << "  " << i + 1 << " " << show_text(line) << "\n";
    }
  }
  worksheet(base + off[5]);
  chain(base + off[3]);
}

}  // namespace

std::string format_text(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2) {
  if (w1 & 0x0200) return "default";
  const std::uint16_t format_w0 = w0 & 0x0080;
  // The kind and decimals, then the modifiers that give exactly these words.
  std::string kind;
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
  for (int set = 0; set < 64; ++set) {
    std::string text = kind;
    for (int m = 0; m < 6; ++m)
      if (set & (1 << m)) text += std::string(" ") + kModifiers[m];
    std::string why;
    auto f = parse_format(text, &why);
    if (f && f->w1 == w1 && f->w2 == w2)
      return text;
  }
  return "words " + hex(w0) + " " + hex(w1) + " " + hex(w2);
}

int dump_file(const std::string& path, std::ostream& out, std::ostream& err) {
  auto data = read_whole(path);
  if (!data) {
    err << "quire-build: cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream listing;
  try {
    Dumper d(*data, listing);
    d.run(path);
  } catch (const Damaged& e) {
    err << "quire-build: " << path << ": damaged file: " << e.what << "\n";
    return 1;
  }
  out << listing.str();
  return 0;
}

}  // namespace quire::build
