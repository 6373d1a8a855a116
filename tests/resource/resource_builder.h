// Test-side writer of resource files: sections built byte by byte (LZW streams through the
// shared writer), assembled into a block with its header and trailer, or into a linked
// interface file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/lzw.h"
#include "core/settings_layout.h"

namespace quire::resource_test {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Callers cast wider values
// down, so a count above 65535 would lose its high bits without a word.
inline void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low word first, so all four bytes run from lowest to highest: 0x00012345 becomes 45 23 01 00.
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}
// The two arguments must be different vectors, since insert may not take a range from the vector
// it grows.
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Writes one stream; the callback writes its content.
template <typename F>
Bytes stream(F&& content) {
  Bytes out;
  VectorSink sink(out);
  LzwWriter w(sink);
  content(w);
  // Must come before the return, so that whatever the writer still emits at the end is part of the
  // result.
  w.finish();
  return out;
}

// Tests fill this by position, so the order of the fields matters as much as their types. In the
// sample, name and text are offsets into the pool, while child, next and prev are record indexes,
// with 0 for no child.
struct MenuRec {
  std::uint16_t type = 1;
  std::uint8_t hidden = 0, position = 0;
  std::uint16_t number = 0, callback = 0, extra = 0;
  std::uint8_t x = 0, y = 0, w = 0, h = 0;
  std::uint16_t name = 0, text = 0, child = 0, next = 0, prev = 0;
  // Written field by field so that no struct padding gets in: each record takes exactly 24 bytes.
  Bytes bytes() const {
    Bytes b;
    put16(b, type);
    b.push_back(hidden);
    b.push_back(position);
    put16(b, number);
    put16(b, callback);
    put16(b, extra);
    for (std::uint8_t v : {x, y, w, h}) b.push_back(v);
    for (std::uint16_t v : {name, text, child, next, prev}) put16(b, v);
    return b;
  }
};

struct Message {
  int number;
  std::string text;
};

// Fixed 80-byte slot, zero filled. At most 79 characters are copied, so the last byte stays 0 and
// longer text is cut.
inline Bytes message_record(const std::string& text) {
  Bytes r(80, 0);
  for (std::size_t i = 0; i < text.size() && i < 79; ++i) r[i] = static_cast<std::uint8_t>(text[i]);
  return r;
}

// The menu and message section: counts, the tree stream, the index, resident texts, others.
inline Bytes menu_message_section(const std::vector<MenuRec>& records, const Bytes& pool,
                                  const std::vector<Message>& resident, const std::vector<Message>& others) {
  Bytes b;
  // Stored as the count less one: the sample's six records give 5. An empty list would wrap to
  // 0xFFFF, so at least one record is needed.
  put16(b, static_cast<std::uint16_t>(records.size() - 1));
  put16(b, static_cast<std::uint16_t>(pool.size()));
  put16(b, static_cast<std::uint16_t>(resident.size()));
  put16(b, static_cast<std::uint16_t>(others.size()));
  // Records and pool share one stream, the pool directly behind the last record: with six records
  // it starts at byte 144 of the unpacked data.
  append(b, stream([&](LzwWriter& w) {
           for (const MenuRec& r : records) {
             Bytes rb = r.bytes();
             w.write(rb.data(), rb.size());
           }
           w.write(pool.data(), pool.size());
         }));
  for (std::size_t i = 0; i < resident.size(); ++i) {
    put16(b, static_cast<std::uint16_t>(resident[i].number));
    // 0xFFFF marks a resident message; the others get 0 here.
    put16(b, 0xFFFF);
    put16(b, static_cast<std::uint16_t>(i * 80));
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    put16(b, static_cast<std::uint16_t>(others[i].number));
    put16(b, 0);
    // Offsets start again from 0 for this group, so the second message of either list has 80. They
    // fit 16 bits up to index 819.
    put16(b, static_cast<std::uint16_t>(i * 80));
  }
  // Same order as the index entries, or the i * 80 offsets would lead to the wrong text.
  for (const Message& m : resident) append(b, message_record(m.text));
  for (const Message& m : others) append(b, message_record(m.text));
  return b;
}

inline Bytes settings_section(const SettingsBlock& block) {
  Bytes b;
  put16(b, kSettingsRecordLength);
  b.insert(b.end(), block.begin(), block.end());
  return b;
}

inline Bytes string_stream(const std::string& s) {
  return stream([&](LzwWriter& w) { w.write_string(s); });
}

inline Bytes title_section(const std::vector<std::string>& lines) {
  return stream([&](LzwWriter& w) {
    // Exactly 25 strings go out: missing lines become empty ones, and lines past the 25th are
    // dropped.
    for (int i = 0; i < 25; ++i) w.write_string(i < static_cast<int>(lines.size()) ? lines[i] : "");
  });
}

struct CellText {
  int page, offset;
  int run_count;  // written when >= 0 (run records)
  std::string text;
};

// Three separate streams back to back: the state with its seven strings, the cells, then the cell
// texts.
inline Bytes worksheet_section(const StateBlock& state, const std::array<std::string, 7>& strings,
                               const std::vector<std::pair<std::uint16_t, std::uint16_t>>& cells,
                               const std::vector<CellText>& texts) {
  Bytes b = stream([&](LzwWriter& w) {
    w.write(state.data(), state.size());
    for (const std::string& s : strings) w.write_string(s);
  });
  append(b, stream([&](LzwWriter& w) {
           for (auto [flags, row] : cells) {
             w.write_u16(flags);
             w.write_u16(row);
           }
         }));
  append(b, stream([&](LzwWriter& w) {
           for (const CellText& t : texts) {
             w.write_u16(static_cast<std::uint16_t>(t.page));
             w.write_i16(static_cast<std::int16_t>(t.offset));
             if (t.run_count >= 0) w.write_u16(static_cast<std::uint16_t>(t.run_count));
             w.write_string(t.text);
           }
           // The end record has only page 0 and offset -1, with no run count or string after it.
           w.write_u16(0);
           w.write_i16(-1);
         }));
  return b;
}

// An empty formula chain: one record with a negative row.
inline Bytes empty_chain_section() {
  return stream([](LzwWriter& w) {
    w.write_u16(0);
    w.write_i16(-1);
  });
}

// Sections by header index; an empty one gets offset 0. The block starts after `prefix`
// (a bound executable's bytes); the header's offsets can be overridden afterwards.
struct Block {
  std::array<Bytes, 7> sections;
  // Replaces the header entry only; the section's bytes stay where they were. An override of 0
  // counts as set, and so hides a section that is present.
  std::array<std::optional<std::uint32_t>, 7> offset_override;
  Bytes prefix;

  Bytes build() const {
    // Seven 4-byte offsets, reserved first so that the first section present lands at 28. Offsets
    // count from the start of the block, so a prefix doesn't change them.
    Bytes block(28, 0);
    std::array<std::uint32_t, 7> offsets{};
    for (int i = 0; i < 7; ++i) {
      if (sections[i].empty()) continue;
      offsets[i] = static_cast<std::uint32_t>(block.size());
      append(block, sections[i]);
    }
    for (int i = 0; i < 7; ++i)
      if (offset_override[i]) offsets[i] = *offset_override[i];
    for (int i = 0; i < 7; ++i)
      for (int k = 0; k < 4; ++k) block[i * 4 + k] = static_cast<std::uint8_t>(offsets[i] >> (8 * k));
    Bytes file = prefix;
    append(file, block);
    // The size covers header and sections, plus one, but neither the prefix nor these eight
    // trailer bytes.
    put32(file, static_cast<std::uint32_t>(block.size() + 1));
    put32(file, 0x1DEBED67);
    return file;
  }
};

// A linked interface file: 12-byte header, the three sections, the 22h marks.
inline Bytes linked_file(const Bytes& settings, const Bytes& menus, const Bytes& states) {
  // Three 4-byte offsets, counted from the start of the file and filled in once the sections are
  // placed; an empty section keeps 0.
  Bytes f(12, 0);
  std::array<std::uint32_t, 3> offsets{};
  const Bytes* parts[] = {&settings, &menus, &states};
  for (int i = 0; i < 3; ++i) {
    if (parts[i]->empty()) continue;
    offsets[i] = static_cast<std::uint32_t>(f.size());
    append(f, *parts[i]);
  }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) f[i * 4 + k] = static_cast<std::uint8_t>(offsets[i] >> (8 * k));
  for (int k = 0; k < 4; ++k) f.push_back(0x22);
  return f;
}

// A 16-bit length and then the characters, with no terminator: "LOAN.INT" gives 08 00 and eight
// bytes.
inline Bytes name_record(const std::string& name) {
  Bytes b;
  put16(b, static_cast<std::uint16_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

}  // namespace quire::resource_test
