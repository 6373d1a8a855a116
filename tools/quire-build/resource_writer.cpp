/*
 * Turns a checked application source into the bytes of a resource block and, on request, of a
 * separate interface file and a help file. Menus are flattened into linked records with a shared
 * text pool, and cells into an ordered array that the state block indexes by column. Settings are
 * stored as plain bytes, while the other sections are wholly or partly LZW streams. write_resource
 * builds each section on its own, then places them behind a table of offsets and closes the block
 * with a trailer. The menu section must be built before the menu state stream, since it also
 * yields the state bytes.
 */
#include "resource_writer.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "core/colour_sets.h"
#include "core/settings_layout.h"
#include "files/graph_record.h"
#include "files/help_file.h"
#include "files/lzw.h"
#include "formulas.h"

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's byte order: 536 (0x0218) is written as 0x18, 0x02.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites four bytes that must already exist in out. The offset tables are reserved as zeros
// first and filled in through this.
void set_u32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One LZW stream appended to out; fill writes its content.
bool append_stream(Bytes& out, const std::function<void(LzwWriter&)>& fill) {
  VectorSink sink(out);
  LzwWriter writer(sink);
  fill(writer);
  // Both tests are needed for a complete stream. After a false result out may hold part of one, so
  // callers give up the whole build.
  return writer.finish() && writer.status() == LzwStatus::End;
}

// Bytes beyond the field's size are dropped, so a neighbouring field is never touched. A shorter
// source leaves the rest of the field as it was.
void set_bytes(std::span<std::uint8_t> block, const LayoutField& f, std::span<const std::uint8_t> bytes) {
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), f.size), block.begin() + f.offset);
}

// [settings] and [state] values, by field name, over the block.
void apply_fields(std::span<std::uint8_t> block, const std::vector<AppSource::FieldValue>& values, bool settings) {
  for (const auto& v : values) {
    const LayoutField* f = settings ? find_settings_field(v.field) : find_state_field(v.field);
    // A name that the layout does not know is skipped without a report.
    if (!f) continue;
    switch (f->kind) {
      case FieldKind::Text: field_set_text(block, *f, v.text); break;
      case FieldKind::Bytes:
        for (std::size_t i = 0; i < v.numbers.size() && i < f->size; ++i) block[f->offset + i] = static_cast<std::uint8_t>(v.numbers[i]);
        break;
      case FieldKind::Words:
        for (std::size_t i = 0; i < v.numbers.size(); ++i) field_set_word(block, *f, i, static_cast<std::int16_t>(v.numbers[i]));
        break;
      case FieldKind::F64: field_set_number(block, *f, v.number); break;
      default:
        // A field of one number takes the first value given. An empty list leaves the field's
        // earlier value in place.
        if (!v.numbers.empty()) field_set(block, *f, v.numbers[0]);
    }
  }
}

// Starts from the initial block, so a field not set here keeps its initial value. True is 1 in
// some flags and -1 in others, so the two forms must not be swapped.
SettingsBlock make_settings(const AppSource& s) {
  SettingsBlock b = settings_initial_block();
  namespace sf = settings_field;
  field_set(b, sf::ColourChoice, 1);
  field_set(b, sf::ScreenWidth, 80);
  field_set(b, sf::ScreenRows, 24);
  set_bytes(b, sf::ColourSet1, builtin_colour_table(ColourSet::Colour));
  set_bytes(b, sf::ColourSet2, builtin_colour_table(ColourSet::BlackWhite));
  set_bytes(b, sf::ColourSetMono, builtin_colour_table(ColourSet::Monochrome));
  field_set(b, sf::MenuStyle, s.pulldown ? 1 : 0);
  field_set(b, sf::ConfirmQuit, s.confirm_quit ? 1 : 0);
  field_set(b, sf::SharedResource, s.shared ? -1 : 0);
  field_set_text(b, sf::CurrencySymbol, s.currency);
  field_set_text(b, sf::DefaultExtension, s.data_extension);
  field_set(b, sf::CurrencyPosition, s.currency_before ? -1 : 0);
  // The punctuation settings 1..8: decimal character, thousands character, argument separator.
  static constexpr std::array<std::array<char, 3>, 8> kPunctuation = {{{'.', ',', ','}, {',', '.', '.'}, {'.', ',', ';'},
                                                                       {',', '.', ';'}, {'.', ' ', ','}, {',', ' ', '.'},
                                                                       {'.', ' ', ';'}, {',', ' ', ';'}}};
  // The setting must be in 1..8, as it is not checked here. Setting 3 reads entry 2: decimal ".",
  // thousands "," and argument separator ";".
  const auto& p = kPunctuation[static_cast<std::size_t>(s.punctuation - 1)];
  field_set(b, sf::DecimalChar, p[0]);
  field_set(b, sf::ThousandsChar, p[1]);
  field_set(b, sf::ArgumentSeparator, p[2]);
  field_set(b, sf::DateSetting, s.date);
  field_set(b, sf::TimeSetting, s.time);
  field_set(b, sf::AppOptions, s.cell_macros ? 0x40 : 0);
  field_set(b, sf::StatusAtTop, s.status_at_top ? 1 : 0);
  field_set(b, sf::MessagesAtBottom, s.messages_at_bottom ? 1 : 0);
  field_set_text(b, sf::HelpFile, s.help_file);
  // Without title_hold the mode and the message position keep their initial values, even if the
  // source gives a message column and row.
  if (s.title_hold) {
    field_set(b, sf::StartMessageMode, 2);
    field_set(b, sf::MessageColumn, s.message_column);
    field_set(b, sf::MessageRow, s.message_row);
  }
  // The one source value becomes two flags: 0 gives 0 and 0, 1 gives 1 and 0, and 2 gives 1 and 1.
  field_set(b, sf::DialogsOn, s.dialogs != 0 ? 1 : 0);
  field_set(b, sf::DialogsShow, s.dialogs == 2 ? 1 : 0);
  return b;
}

// A length word, then the block without compression. The fields named in the source are applied
// after make_settings, so they win over the values derived there.
Bytes settings_section(const AppSource& s) {
  Bytes out;
  put_u16(out, kSettingsRecordLength);
  SettingsBlock b = make_settings(s);
  apply_fields(b, s.settings_fields, true);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// ---- menus ---------------------------------------------------------------------------

struct FlatRecord {
  // The meaning of number and extra depends on the type: macro column and row for a menu item of
  // type 2, otherwise a command or variable, and a character set or running number. name and text
  // are offsets into the pool. child, next and prev are record indexes, and child 0 means no
  // child, which is unambiguous because record 0 is the root.
  std::uint16_t type = 0;
  std::uint8_t state = 0;
  std::uint8_t position = 0;
  std::int16_t number = 0;
  std::int16_t callback = 0;
  std::int16_t extra = 0;
  std::uint8_t x = 0, y = 0, w = 0, h = 0;
  std::uint16_t name = 0, text = 0;
  std::uint16_t child = 0, next = 0, prev = 0;
  int id = 0;  // the menu item's id (0 for other records)
};

// Values outside a byte are limited instead of wrapping: 300 becomes 255 and -5 becomes 0.
std::uint8_t byte_of(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Builds the record array and the text pool together. A record's index is its identity in the
// file, so records are only ever appended, each parent before its children. Code here passes
// indexes around, because appending can move the whole array and leave a reference dangling.
class MenuFlattener {
 public:
  MenuFlattener() { pool.push_back(0); }  // offset 0: the empty text

  std::uint16_t add_text(const std::string& t) {
    // Empty texts share offset 0 and take no space. Others are stored at each use with a closing
    // zero: "&Main" as the first text gets offset 1, and the next text starts at 7.
    if (t.empty()) return 0;
    std::size_t at = pool.size();
    pool.insert(pool.end(), t.begin(), t.end());
    pool.push_back(0);
    // The limit only keeps the cast in range. A pool that has grown past 0xFFFF bytes is refused
    // in menu_section, so a limited offset does not reach a file.
    return static_cast<std::uint16_t>(std::min<std::size_t>(at, 0xFFFF));
  }

  // Numbers a list depth first and links it; returns the index of its first record.
  int add_list(const std::vector<const MenuItemDef*>& items) {
    // The children of one item are numbered before its next sibling, so the indexes of a level are
    // not consecutive and must be collected for link.
    std::vector<int> level;
    for (const MenuItemDef* item : items) {
      int idx = static_cast<int>(records.size());
      level.push_back(idx);
      FlatRecord r;
      r.type = static_cast<std::uint16_t>(item->type);
      r.state = static_cast<std::uint8_t>(item->state);
      r.id = item->id;
      if (item->type == 2) {
        r.number = static_cast<std::int16_t>(item->macro_col);
        r.extra = static_cast<std::int16_t>(item->macro_row);
      } else {
        r.number = static_cast<std::int16_t>(item->command);
      }
      r.name = add_text(item->name);
      r.text = add_text(item->description);
      records.push_back(r);
      // A dialog takes precedence over a submenu, and only the first element of the dialog list is
      // used.
      if (!item->dialog.empty()) {
        dialog_fields(idx, item->dialog.front());
      } else if (!item->items.empty()) {
        set_child(idx, add_items(item->items));
      }
    }
    link(level);
    // An empty list returns 0, the same value as "no child", so callers can store the result
    // unchecked.
    return level.empty() ? 0 : level.front();
  }

  int add_items(const std::vector<MenuItemDef>& items) {
    std::vector<const MenuItemDef*> sub;
    for (const auto& s : items) sub.push_back(&s);
    return add_list(sub);
  }

  // The record is looked up only here, after the child list was built, because building it may
  // have moved the records.
  void set_child(int idx, int first) { records[static_cast<std::size_t>(idx)].child = static_cast<std::uint16_t>(first); }

  // A dialog record's window and OK callback, and its controls as its child list.
  void dialog_fields(int idx, const DialogDef& d) {
    // This reference is valid only until add_controls below appends records. Everything that uses
    // it must stay above that call.
    FlatRecord& r = records[static_cast<std::size_t>(idx)];
    r.type = 4;
    r.x = byte_of(d.x);
    r.y = byte_of(d.y);
    r.w = byte_of(d.w);
    r.h = byte_of(d.h);
    r.callback = static_cast<std::int16_t>(d.callback);
    std::map<int, int> options;  // a subdialog_options button's variable -> its dialog record
    std::vector<std::pair<int, int>> choices;  // choice displays without a dialog: record, variable
    // Both collections are local to this dialog. Nested control groups share them through
    // add_controls, while a sub-dialog gets its own, so equal variables in different dialogs are
    // not matched.
    set_child(idx, add_controls(d.controls, &options, &choices));
    // Resolved only now, because the button may come after the choice display in the control list.
    // The display then points to the same dialog record as the button. Without a matching button
    // its child stays as it was.
    for (const auto& [record, variable] : choices) {
      auto it = options.find(variable);
      if (it != options.end()) set_child(record, it->second);
    }
  }

  // A sub-dialog on its own: a list of one dialog record.
  int add_dialog(const DialogDef& d) {
    // The empty record takes its index before the controls are numbered, and dialog_fields then
    // fills it in. Linked alone, it is its own next and previous record.
    const int idx = static_cast<int>(records.size());
    records.push_back(FlatRecord{});
    dialog_fields(idx, d);
    link({idx});
    return idx;
  }

  int add_controls(const std::vector<ControlDef>& controls, std::map<int, int>* options,
                   std::vector<std::pair<int, int>>* choices) {
    std::vector<int> level;
    for (const ControlDef& c : controls) {
      const int idx = static_cast<int>(records.size());
      level.push_back(idx);
      FlatRecord r;
      r.type = static_cast<std::uint16_t>(c.type);
      // A control of type 10 carries a command here, and the other types carry their variable.
      r.number = static_cast<std::int16_t>(c.type == 10 ? c.command : c.variable);
      r.callback = static_cast<std::int16_t>(c.callback);
      r.extra = static_cast<std::int16_t>(c.charset);
      r.x = byte_of(c.x);
      r.y = byte_of(c.y);
      r.w = byte_of(c.w);
      r.h = byte_of(c.h);
      r.name = add_text(c.name);
      r.text = add_text(c.text);
      records.push_back(r);
      if (!c.controls.empty()) set_child(idx, add_controls(c.controls, options, choices));
      if (!c.items.empty()) set_child(idx, add_items(c.items));
      if (!c.dialog.empty()) {
        const int sub = add_dialog(c.dialog.front());
        set_child(idx, sub);
        // emplace keeps the first entry, so with two such buttons on one variable the first one's
        // dialog is used.
        if (c.type == 6) options->emplace(c.variable, sub);
      } else if (c.type == 22) {
        choices->emplace_back(idx, c.variable);
      }
    }
    link(level);
    return level.empty() ? 0 : level.front();
  }

  // Makes the level a ring: records 4, 7 and 9 get next 7, 9, 4 and prev 9, 4, 7. Positions are 1
  // for the first, 2 between and 3 for the last, and a lone record has position 1 and points to
  // itself. An empty level does nothing.
  void link(const std::vector<int>& level) {
    const std::size_t n = level.size();
    for (std::size_t i = 0; i < n; ++i) {
      FlatRecord& r = records[static_cast<std::size_t>(level[i])];
      r.next = static_cast<std::uint16_t>(level[(i + 1) % n]);
      r.prev = static_cast<std::uint16_t>(level[(i + n - 1) % n]);
      r.position = i == 0 ? 1 : (i + 1 == n ? 3 : 2);
    }
  }

  std::vector<FlatRecord> records;
  Bytes pool;
};

// The records of a source in file order: the root and the named menus form the top list; the
// root's children are the main menu.
MenuFlattener flatten_menus(const AppSource& s) {
  MenuItemDef root;
  root.name = "&Main";
  root.type = 0;
  for (const auto& item : s.main_menu) root.items.push_back(item);
  std::vector<MenuItemDef> named;
  for (const auto& m : s.named_menus) {
    MenuItemDef rec;
    rec.name = m.name;
    rec.type = 0;
    rec.items = m.items;
    named.push_back(rec);
  }
  // The list holds pointers into named, so it is filled only after named has its final size.
  // Growing named later would leave them dangling.
  std::vector<const MenuItemDef*> top{&root};
  for (const auto& m : named) top.push_back(&m);
  MenuFlattener flat;
  flat.add_list(top);
  // Types 0 and 1 get their running number in extra, as the loader gives it.
  int running = 0;
  // Counts in record order, so the root is always 1. Other types are left alone, because their
  // extra holds something else, such as a macro row.
  for (auto& r : flat.records)
    if (r.type < 2) r.extra = static_cast<std::int16_t>(++running);
  return flat;
}

// Gives four counts, one compressed stream with the tree and the text pool, then the message index
// and texts uncompressed. states is filled only on success, and on nullopt *error says why.
std::optional<Bytes> menu_section(const AppSource& s, Bytes* states, std::string* error) {
  MenuFlattener flat = flatten_menus(s);
  // A record takes 24 bytes in the tree, and 2730 * 24 = 65520 is the last multiple that fits in
  // 16 bits.
  if (flat.records.size() * 24 > 0xFFFF || flat.pool.size() > 0xFFFF) {
    *error = "the menus are too large: " + std::to_string(flat.records.size()) + " records and " +
             std::to_string(flat.pool.size()) + " bytes of names and descriptions (at most 2730 records and 65535 bytes)";
    return std::nullopt;
  }
  Bytes tree;
  // The write order is the file layout and must add up to the 24 bytes assumed above. The record's
  // id is not written.
  for (const auto& r : flat.records) {
    put_u16(tree, r.type);
    tree.push_back(r.state);
    tree.push_back(r.position);
    put_u16(tree, static_cast<std::uint16_t>(r.number));
    put_u16(tree, static_cast<std::uint16_t>(r.callback));
    put_u16(tree, static_cast<std::uint16_t>(r.extra));
    tree.insert(tree.end(), {r.x, r.y, r.w, r.h});
    put_u16(tree, r.name);
    put_u16(tree, r.text);
    put_u16(tree, r.child);
    put_u16(tree, r.next);
    put_u16(tree, r.prev);
  }
  // Messages: resident texts first, each group in number order.
  std::vector<std::pair<int, const MessageDef*>> resident, other;
  for (const auto& [number, m] : s.messages) (m.resident ? resident : other).push_back({number, &m});
  // The index stores i * 80 in 16 bits, and each group has its own offsets: 819 * 80 = 65520 fits,
  // 820 * 80 = 65600 does not.
  if (resident.size() * 80 > 0xFFFF || other.size() * 80 > 0xFFFF) {
    *error = "too many messages: at most 819 resident and 819 other texts";
    return std::nullopt;
  }
  Bytes out;
  // Stores the index of the last record rather than the count. The root is always present, so this
  // does not go below 0.
  put_u16(out, static_cast<std::uint16_t>(flat.records.size() - 1));
  put_u16(out, static_cast<std::uint16_t>(flat.pool.size()));
  put_u16(out, static_cast<std::uint16_t>(resident.size()));
  put_u16(out, static_cast<std::uint16_t>(other.size()));
  if (!append_stream(out, [&](LzwWriter& w) {
        w.write(tree.data(), tree.size());
        w.write(flat.pool.data(), flat.pool.size());
      })) {
    *error = "the menu stream could not be written";
    return std::nullopt;
  }
  // Six bytes for each message: number, group mark (-1 resident, 0 other) and text offset. Offsets
  // restart at 0 in each group, so the third text of either is at 160.
  auto index = [&](const auto& group, std::int16_t state) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      put_u16(out, static_cast<std::uint16_t>(group[i].first));
      put_u16(out, static_cast<std::uint16_t>(state));
      put_u16(out, static_cast<std::uint16_t>(i * 80));
    }
  };
  index(resident, -1);
  index(other, 0);
  auto texts = [&](const auto& group) {
    for (const auto& [number, m] : group) {
      // The record starts as zeros and takes at most 79 characters, so at least one zero always
      // ends the text. Longer texts are cut.
      std::array<std::uint8_t, 80> rec{};
      std::copy_n(m->text.begin(), std::min<std::size_t>(m->text.size(), 79), rec.begin());
      out.insert(out.end(), rec.begin(), rec.end());
    }
  };
  // The groups must follow in the same order as in the index, or the offsets would lead to the
  // wrong texts.
  texts(resident);
  texts(other);
  // The menu state string: every record of type below 20 other than 8, in record order
  // (the records are numbered in the loader's depth-first walk order).
  states->clear();
  for (const auto& r : flat.records)
    if (r.type < 20 && r.type != 8) states->push_back(r.state);
  return out;
}

// ---- worksheet ---------------------------------------------------------------------------

struct CellImage {
  // The column may lie beyond the sheet: formula code, named graphs and range names are kept as
  // cells of high columns. has_text is separate from text because an empty text still gets a
  // record in the text stream.
  int col = 0, row = 0;
  std::uint16_t flags = 0;
  bool has_text = false;
  std::string text;
};

std::uint16_t prefix_alignment(char prefix) {
  switch (prefix) {
    case '"': return 0x10;
    case '^': return 0x20;
    default: return 0x00;
  }
}

// The state block already holds the column index into cells and the attribute table that their
// flags refer to. Adding, removing or reordering cells afterwards would make both wrong.
struct Worksheet {
  StateBlock state;
  std::array<std::string, 7> strings;
  std::vector<CellImage> cells;  // in area order
};

// Builds the cells in ascending column order, then the column index and the remaining state fields
// from them. It returns nullopt with *error set when there are too many attributes or cells.
std::optional<Worksheet> make_worksheet(const AppSource& s, std::string* error) {
  Worksheet ws;
  ws.state = state_initial_block();
  ws.strings = s.strings;
  std::vector<std::array<std::uint16_t, 3>> attributes;
  // Equal triples share one entry, found by a linear search. The table stops at 256 entries
  // because the index must fit in the low byte of a cell's flags, and -1 reports that it is full.
  auto attr_index = [&](std::array<std::uint16_t, 3> t) -> int {
    auto it = std::find(attributes.begin(), attributes.end(), t);
    if (it != attributes.end()) return static_cast<int>(it - attributes.begin());
    if (attributes.size() == 256) return -1;
    attributes.push_back(t);
    return static_cast<int>(attributes.size() - 1);
  };
  for (const auto& [key, c] : s.cells) {
    CellImage img;
    img.col = c.col;
    img.row = c.row;
    const std::uint16_t common = static_cast<std::uint16_t>((c.protect ? 0x0800 : 0) | (c.entry_template ? 0x8000 : 0));
    const std::uint16_t align = static_cast<std::uint16_t>(c.align >= 0 ? c.align : prefix_alignment(s.label_prefix));
    // Text without a format or input look needs no attribute entry, so plain labels do not use up
    // the 256 combinations.
    if (c.has_text && !c.has_format && c.input == InputLook::None) {
      // A label record: alignment and hidden mark in its label flags.
      img.flags = static_cast<std::uint16_t>(0x0600 | common | align | (c.hidden ? 0x80 : 0) | (c.tab_stop ? 0x04 : 0));
    } else {
      // Alignment enters the triple only for text or when it was given explicitly, so a change of
      // label prefix does not alter plain value cells. The tab stop bit is 0x0100 here but 0x04 in
      // a label's flags.
      std::array<std::uint16_t, 3> t{
          static_cast<std::uint16_t>(c.format_w0 | (c.hidden ? 0x0080 : 0) | static_cast<std::uint16_t>(c.input) |
                                     (c.has_text || c.align >= 0 ? align : 0) | (c.tab_stop ? 0x0100 : 0)),
          c.format_w1, c.format_w2};
      // The index is combined with the flag bits below: a protected formula cell with index 3 gets
      // 3 + 0x0800 + 0x1000 + 0x0100 = 0x1903.
      int idx = attr_index(t);
      if (idx < 0) {
        *error = "more than 256 different combinations of cell format, alignment and input look (at " +
                 column_letters(c.col) + std::to_string(c.row) + ")";
        return std::nullopt;
      }
      // Data values live in the initial data file; here the cell starts empty.
      img.flags = static_cast<std::uint16_t>(idx | common | (c.has_text ? 0x0400 : 0x1000) | (c.has_formula ? 0x0100 : 0));
    }
    img.has_text = c.has_text;
    img.text = c.text;
    ws.cells.push_back(img);
  }
  // Formula code records: long-text label records at column + 536; loading the chain fills them.
  std::int32_t formulas = 0;
  // A second pass keeps these records behind all sheet cells, as the column index needs. The
  // formula in column 2 gets its record in column 538, with the row unchanged.
  for (const auto& [key, c] : s.cells) {
    if (!c.has_formula) continue;
    ++formulas;
    CellImage img;
    img.col = c.col + 536;
    img.row = c.row;
    img.flags = 0x0608;
    ws.cells.push_back(img);
  }
  // Named graphs: column 797, row i holds the i-th name and its settings record.
  for (std::size_t i = 0; i < s.graphs.size(); ++i) {
    CellImage img;
    img.col = kNamedGraphColumn;
    img.row = static_cast<int>(i + 1);
    img.flags = 0x0600;
    img.has_text = true;
    img.text = named_graph_cell_text(s.graphs[i].name, s.graphs[i].record);
    ws.cells.push_back(img);
  }
  // Range names: column 798, row i holds the i-th name followed by its corners.
  for (std::size_t i = 0; i < s.names.size(); ++i) {
    const NameDef& n = s.names[i];
    CellImage img;
    img.col = kNameColumn;
    img.row = static_cast<int>(i + 1);
    img.flags = 0x0600;
    img.has_text = true;
    img.text = n.name;
    // Six bytes follow the name: both columns counted from 0, then both rows counted from 1, low
    // byte first. B1..C300 gives 1, 2, 1, 0, 44, 1.
    img.text.push_back(static_cast<char>(n.first_col - 1));
    img.text.push_back(static_cast<char>(n.last_col - 1));
    img.text.push_back(static_cast<char>(n.first_row & 0xFF));
    img.text.push_back(static_cast<char>(n.first_row >> 8));
    img.text.push_back(static_cast<char>(n.last_row & 0xFF));
    img.text.push_back(static_cast<char>(n.last_row >> 8));
    ws.cells.push_back(img);
  }
  // This also bounds the page numbers stored below: at most 32767 / 16, that is 2047, so the
  // 16-bit cast does not change them.
  if (ws.cells.size() > 32767u * kCellsPerPage / 16) {
    *error = "too many cells";
    return std::nullopt;
  }
  namespace st = state_field;
  auto& b = ws.state;
  field_set(b, st::RangeNameCount, static_cast<std::int32_t>(s.names.size()));
  field_set(b, st::NamedGraphCount, static_cast<std::int32_t>(s.graphs.size()));
  {
    // The current graph; without one a graph that draws nothing until it is set up.
    GraphRecord current = s.has_current_graph ? s.current_graph : graph_reset_record();
    if (!s.has_current_graph) field_set(current, graph_field::Type, kGraphNone);
    std::copy(current.begin(), current.end(), b.begin() + kGraphStateOffset);
  }
  // For each column, finds the first cell at or after it. k only moves forward, so the cells must
  // be in ascending column order. Cells in columns 1, 1 and 3 give positions 0, 0, 2, 2, 3 for
  // columns 0 to 4, so an empty column starts where the next one does. A position is stored as a
  // page and a byte offset of 12 per cell.
  std::size_t k = 0;
  for (int col = 0; col <= 800; ++col) {
    while (k < ws.cells.size() && ws.cells[k].col < col) ++k;
    field_set_word(b, st::ColumnIndexPages, static_cast<std::size_t>(col), static_cast<std::int16_t>(k / kCellsPerPage));
    field_set_word(b, st::ColumnIndexOffsets, static_cast<std::size_t>(col), static_cast<std::int16_t>((k % kCellsPerPage) * 12));
  }
  // Holds the last index, so it is -1 when no cell needed an attribute.
  field_set(b, st::AttributeLast, static_cast<std::int32_t>(attributes.size()) - 1);
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    field_set_word(b, st::AttributeWord1, i, static_cast<std::int16_t>(attributes[i][0]));
    field_set_word(b, st::AttributeWord2, i, static_cast<std::int16_t>(attributes[i][1]));
    field_set_word(b, st::AttributeWord3, i, static_cast<std::int16_t>(attributes[i][2]));
  }
  field_set(b, st::ColumnLimit, s.columns);
  field_set(b, st::RowLimit, s.rows);
  field_set(b, st::LabelPrefix, s.label_prefix);
  for (const auto& [col, width] : s.widths) field_set_word(b, st::ViewColumnWidths, static_cast<std::size_t>(col - 1), static_cast<std::int16_t>(width));
  // The hidden-column set: column c is bit (c-1)%8 of word (c-1)/8.
  for (int col : s.hidden_columns) {
    // Only eight bits of each word are used. Column 10 is bit 1 of word 1, and the OR keeps
    // columns already marked in that word.
    const std::size_t word = static_cast<std::size_t>(col - 1) / 8;
    const int bits = field_word(b, st::ViewHiddenColumns, word) | 1 << ((col - 1) % 8);
    field_set_word(b, st::ViewHiddenColumns, word, static_cast<std::int16_t>(bits));
  }
  field_set(b, st::ViewPointerColumn, s.pointer_col);
  field_set(b, st::ViewPointerRow, s.pointer_row);
  field_set(b, st::ViewDefaultWidth, s.default_width);
  field_set_word(b, st::ViewDefaultFormat, 0, static_cast<std::int16_t>(s.default_w0));
  field_set_word(b, st::ViewDefaultFormat, 1, static_cast<std::int16_t>(s.default_w1));
  field_set_word(b, st::ViewDefaultFormat, 2, static_cast<std::int16_t>(s.default_w2));
  field_set(b, st::RecalcManual, s.manual_recalc ? -1 : 0);
  field_set(b, st::FormulaCount, formulas);
  field_set(b, st::IterationAllowed, s.iteration_allowed ? 1 : 0);
  field_set(b, st::IterationCount, s.iterations);
  field_set(b, st::IterationOn, s.iterations > 1 ? -1 : 0);
  // A mark row of 0 means no mark, and the column is then cleared too, whatever the source holds.
  field_set(b, st::MarkCellColumn, s.mark_row != 0 ? s.mark_col : 0);
  field_set(b, st::MarkCellRow, s.mark_row);
  // Each pair takes two neighbouring words: pair 2 fills words 4 and 5.
  for (std::size_t i = 0; i < s.dialog_cells.size(); ++i) {
    field_set_word(b, st::DialogCells, i * 2, static_cast<std::int16_t>(s.dialog_cells[i].first));
    field_set_word(b, st::DialogCells, i * 2 + 1, static_cast<std::int16_t>(s.dialog_cells[i].second));
  }
  for (std::size_t i = 0; i < 4; ++i) field_set_word(b, st::HelpTable, i, static_cast<std::int16_t>(s.help_table[i]));
  // Applied last, so a state field named in the source overrides even a computed one such as the
  // formula count. New assignments belong above this line.
  apply_fields(b, s.state_fields, false);
  return ws;
}

// Writes three separate streams: state with strings, cells, and texts. Each starts only if the one
// before it succeeded.
bool worksheet_section(const Worksheet& ws, Bytes& out) {
  bool ok = append_stream(out, [&](LzwWriter& w) {
    w.write(ws.state.data(), ws.state.size());
    for (const std::string& text : ws.strings) w.write_string(text);
  });
  ok = ok && append_stream(out, [&](LzwWriter& w) {
    // A cell's column is not stored. It follows from the cell's place in the array and the column
    // index in the state block.
    for (const auto& c : ws.cells) {
      w.write_u16(c.flags);
      w.write_i16(static_cast<std::int16_t>(c.row));
    }
  });
  ok = ok && append_stream(out, [&](LzwWriter& w) {
    for (std::size_t k = 0; k < ws.cells.size(); ++k) {
      if (!ws.cells[k].has_text) continue;
      // The text is tied to its cell by page and offset, computed with the same 12 bytes per cell
      // as in the column index.
      w.write_u16(static_cast<std::uint16_t>(k / kCellsPerPage));
      w.write_u16(static_cast<std::uint16_t>((k % kCellsPerPage) * 12));
      w.write_string(ws.cells[k].text);
    }
    // The end record. Its offset of -1 cannot be that of a cell, since those are multiples of 12.
    w.write_u16(0);
    w.write_i16(-1);
  });
  return ok;
}

}  // namespace

namespace {

// One warning per cycle, at the line of its first cell: the recalculation order of its
// formulas is the cell order, so their values depend on how often F9 is pressed.
std::vector<SourceError> cycle_warnings(const AppSource& s, const std::vector<FormulaCycle>& cycles) {
  constexpr std::size_t kNamed = 12;  // cells listed before "and N more"
  std::vector<SourceError> out;
  for (const FormulaCycle& cycle : cycles) {
    auto name = [](const std::pair<int, int>& c) { return column_letters(c.first) + std::to_string(c.second); };
    const auto first = s.cells.find(cycle.front());
    const int line = first != s.cells.end() ? first->second.line : 0;
    if (cycle.size() == 1) {
      out.push_back({line, "the formula of " + name(cycle.front()) + " reads its own cell (a cycle)"});
      continue;
    }
    std::string cells;
    // A cycle of 15 formulas lists 12 cells and then "and 3 more".
    for (std::size_t i = 0; i < cycle.size() && i < kNamed; ++i) cells += (i ? ", " : "") + name(cycle[i]);
    if (cycle.size() > kNamed) cells += " and " + std::to_string(cycle.size() - kNamed) + " more";
    out.push_back({line, "the formulas of " + cells + " form a cycle (each reads another of them, directly or not)"});
  }
  return out;
}

}  // namespace

// Every section is complete before the block is assembled, so a failure returns nullopt without a
// partial result. Cycles are no failure and come back as warnings.
std::optional<BuiltResource> write_resource(const AppSource& s, const WriteOptions& options, std::string* error) {
  Bytes states;
  auto menus = menu_section(s, &states, error);
  if (!menus) return std::nullopt;
  auto ws = make_worksheet(s, error);
  if (!ws) return std::nullopt;

  Bytes settings = settings_section(s);
  Bytes menu_state;
  Bytes chain, title, worksheet;
  bool ok = append_stream(menu_state, [&](LzwWriter& w) { w.write_string(std::string(states.begin(), states.end())); });
  std::vector<FormulaCycle> cycles;
  // The formulas are compiled even if the stream before failed, so an error in a formula is
  // reported ahead of the general stream message.
  auto formulas = build_formula_chain(s, error, &cycles);
  if (!formulas) return std::nullopt;
  ok = ok && append_stream(chain, [&](LzwWriter& w) {
    Bytes records;
    append_chain_records(*formulas, &records);
    w.write(records.data(), records.size());
    // append_chain_records leaves out the end record, so it is added here in the stream.
    w.write_u16(0);
    w.write_i16(-1);
  });
  ok = ok && append_stream(title, [&](LzwWriter& w) {
    // Always writes 25 strings: missing title lines become empty ones, and lines after the 25th
    // are left out.
    for (int i = 0; i < 25; ++i) w.write_string(i < static_cast<int>(s.title.size()) ? s.title[static_cast<std::size_t>(i)] : "");
  });
  ok = ok && worksheet_section(*ws, worksheet);
  if (!ok) {
    *error = "a compressed section could not be written";
    return std::nullopt;
  }

  BuiltResource built;
  Bytes& block = built.block;
  // Seven offsets of four bytes, so the first section starts at 28. Slot 6 is not filled and stays
  // 0.
  block.assign(28, 0);
  auto place = [&](int index, const Bytes& section) {
    // The offset is taken before the section is appended, when the block's size is where it will
    // start. It counts from the start of the block, so it holds wherever the block is put, also
    // behind a program.
    set_u32(block, static_cast<std::size_t>(index) * 4, static_cast<std::uint32_t>(block.size()));
    block.insert(block.end(), section.begin(), section.end());
  };
  // The worksheet's sections first: the run-time's write-back keeps everything up to the
  // worksheet section and writes the interface sections anew after it.
  place(3, chain);
  place(4, title);
  place(5, worksheet);
  if (options.interface_name.empty()) {
    place(0, settings);
    place(1, *menus);
    place(2, menu_state);
  } else {
    if (options.interface_name.size() >= 144) {
      *error = "the interface file name is longer than 143 characters";
      return std::nullopt;
    }
    Bytes name;
    put_u16(name, static_cast<std::uint16_t>(options.interface_name.size()));
    name.insert(name.end(), options.interface_name.begin(), options.interface_name.end());
    // With an interface file, slot 1 leads to its name, a length word and the characters, instead
    // of the menus. Slots 0 and 2 stay 0.
    place(1, name);
    Bytes& f = built.interface_file;
    // Three offsets of four bytes, counted from the start of the interface file itself. The first
    // section therefore starts at 12.
    f.assign(12, 0);
    auto place_if = [&](int index, const Bytes& section) {
      set_u32(f, static_cast<std::size_t>(index) * 4, static_cast<std::uint32_t>(f.size()));
      f.insert(f.end(), section.begin(), section.end());
    };
    place_if(0, settings);
    place_if(1, *menus);
    place_if(2, menu_state);
    f.insert(f.end(), {0x22, 0x22, 0x22, 0x22});
  }
  // L counts one more than the bytes from the base to the trailer.
  put_u32(block, static_cast<std::uint32_t>(block.size() + 1));
  // The signature must be the block's last four bytes, right behind L. If the header and sections
  // take 1000 bytes, L is 1001 and the whole block is 1008 bytes.
  put_u32(block, kResourceSignature);
  built.warnings = cycle_warnings(s, cycles);
  if (s.has_help) built.help_file = build_help_file(s.help_topics);
  return built;
}

// Flattens the menus again in the same way as menu_section, so the numbers agree with those in the
// file. Keys are menu item ids.
std::map<int, int> menu_running_numbers(const AppSource& s, int* count) {
  std::map<int, int> out;
  int last = 0;
  for (const FlatRecord& r : flatten_menus(s).records) {
    // In other types extra is no running number, so reading it would give wrong results.
    if (r.type >= 2) continue;
    last = r.extra;
    // Records without an id, such as the root, use up a number but get no entry, so *count can
    // exceed the size of the map.
    if (r.id != 0) out[r.id] = r.extra;
  }
  if (count != nullptr) *count = last;
  return out;
}

}  // namespace quire::build
