/*
 * Builds resource files with the command-line tool and takes them apart again from raw bytes, so
 * that tests can compare the layout with the format itself. Decoding works backwards from the
 * trailer at the end of the file to a base, then follows the offsets stored there to each section.
 * Compressed sections go through one helper, which logs their extent and tells where the next one
 * starts. Mismatches are recorded as test failures and decoding mostly carries on, so a caller may
 * get a partly filled result.
 */
#include "build/resource_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>

#include "files/lzw.h"

namespace quire::test {

// Little-endian: bytes 34 12 (hex) give 0x1234. A read past the end gives 0 instead of failing, so
// callers have to check positions themselves.
std::uint16_t u16_at(const Bytes& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(u16_at(b, at)) | static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ProcessResult run_tool(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUIRE_BUILD_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {}, 20000, dir.path());
}

Bytes build_source(const ScratchDir& dir, const std::string& toml, const std::vector<std::string>& extra,
                   const std::string& output) {
  dir.write("app.toml", toml);
  std::vector<std::string> args{"-o", output, "--no-data"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("app.toml");
  auto r = run_tool(dir, args);
  // EXPECT lets the function go on after a failed build, so the caller may receive empty bytes.
  EXPECT_EQ(r.status, 0) << r.err;
  return read_bytes(dir.file(output));
}

namespace {

// One stream at pos; records where it ends.
Bytes stream(const Bytes& f, std::size_t pos, Decoded* d, std::size_t* next = nullptr) {
  if (pos > f.size()) {
    ADD_FAILURE() << "stream beyond the end at " << pos;
    return {};
  }
  // The span runs to the end of the file because the compressed length is not known beforehand;
  // r.consumed supplies it.
  auto r = lzw_decompress(std::span<const std::uint8_t>(f).subspan(pos), 1 << 24);
  EXPECT_EQ(r.status, LzwStatus::End) << "stream at " << pos;
  EXPECT_EQ(r.consumed % 8, 0u) << "a stream covers whole 8-byte blocks";
  d->streams.push_back({pos, pos + r.consumed});
  if (next) *next = pos + r.consumed;
  return r.data;
}

struct Reader {
  const Bytes& b;
  std::size_t pos = 0;
  std::uint16_t u16() {
    std::uint16_t v = u16_at(b, pos);
    // The position moves on even when the read was out of range, which lets loops notice that they
    // have run past the end.
    pos += 2;
    return v;
  }
  std::string str() {
    std::size_t n = u16();
    std::string s;
    if (pos + n <= b.size()) s.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + n));
    else ADD_FAILURE() << "string beyond its stream";
    pos += n;
    return s;
  }
};

}  // namespace

std::string pool_text(const Decoded& d, int offset) {
  std::string s;
  // A negative offset turns into a huge index, so the result is an empty string.
  for (std::size_t i = static_cast<std::size_t>(offset); i < d.pool.size() && d.pool[i] != 0; ++i) s.push_back(static_cast<char>(d.pool[i]));
  return s;
}

Decoded decode_resource(const Bytes& f, const Bytes* iface) {
  Decoded d;
  // Seven 4-byte offsets plus the 8-byte trailer make 36.
  if (f.size() < 36) {
    ADD_FAILURE() << "file too short: " << f.size();
    return d;
  }
  EXPECT_EQ(u32_at(f, f.size() - 4), 0x1DEBED67u);
  d.length = u32_at(f, f.size() - 8);
  // Counting from the end allows other bytes, such as an executable, in front. With 36 bytes and a
  // length of 29, the base is 0.
  d.base = f.size() - (d.length + 7);
  for (int i = 0; i < 7; ++i) d.offsets[i] = u32_at(f, d.base + static_cast<std::size_t>(i) * 4);
  const Bytes& fi = iface ? *iface : f;
  // Offsets in an interface file count from its own start, not from a base.
  std::size_t ibase = iface ? 0 : d.base;
  std::uint32_t io[3] = {d.offsets[0], d.offsets[1], d.offsets[2]};
  if (iface) {
    EXPECT_EQ(d.offsets[0], 0u);
    for (int i = 0; i < 3; ++i) io[i] = u32_at(*iface, static_cast<std::size_t>(i) * 4);
  }
  // Settings: plain length and block.
  d.settings_length = u16_at(fi, ibase + io[0]);
  // The stored length includes its own two bytes: 494 means 492 bytes of settings.
  if (ibase + io[0] + d.settings_length <= fi.size() && d.settings_length >= 2)
    d.settings.assign(fi.begin() + static_cast<long>(ibase + io[0] + 2), fi.begin() + static_cast<long>(ibase + io[0] + d.settings_length));
  // Menus and messages.
  std::size_t m = ibase + io[1];
  d.n = u16_at(fi, m);
  d.p = u16_at(fi, m + 2);
  d.a = u16_at(fi, m + 4);
  d.b = u16_at(fi, m + 6);
  std::size_t next = 0;
  Bytes tree = stream(fi, m + 8, &d, &next);
  EXPECT_EQ(tree.size(), static_cast<std::size_t>((d.n + 1) * 24 + d.p));
  for (int i = 0; i <= d.n && static_cast<std::size_t>(i + 1) * 24 <= tree.size(); ++i) {
    std::size_t r = static_cast<std::size_t>(i) * 24;
    // Number, callback and extra are signed, so 0xFFFF reads as -1; the name, text and link fields
    // stay unsigned and would give 65535.
    MenuRec rec{u16_at(tree, r), tree[r + 2], tree[r + 3], static_cast<std::int16_t>(u16_at(tree, r + 4)),
                static_cast<std::int16_t>(u16_at(tree, r + 6)), static_cast<std::int16_t>(u16_at(tree, r + 8)),
                tree[r + 10], tree[r + 11], tree[r + 12], tree[r + 13], u16_at(tree, r + 14), u16_at(tree, r + 16),
                u16_at(tree, r + 18), u16_at(tree, r + 20), u16_at(tree, r + 22)};
    d.menus.push_back(rec);
  }
  if (tree.size() >= static_cast<std::size_t>((d.n + 1) * 24)) d.pool.assign(tree.begin() + (d.n + 1) * 24, tree.end());
  // Six-byte index entries follow the stream, then 80 bytes for each of the d.a texts. With next =
  // 100, a = 2 and b = 3, texts is 130 and others 290.
  const std::size_t texts = next + static_cast<std::size_t>(d.a + d.b) * 6;
  const std::size_t others = texts + static_cast<std::size_t>(d.a) * 80;
  for (int i = 0; i < d.a + d.b; ++i) {
    std::size_t e = next + static_cast<std::size_t>(i) * 6;
    int number = u16_at(fi, e);
    int state = static_cast<std::int16_t>(u16_at(fi, e + 2));
    int offset = u16_at(fi, e + 4);
    d.index.emplace_back(number, state, offset);
    // The state picks the area that the offset counts from.
    std::size_t at = (state == -1 ? texts : others) + static_cast<std::size_t>(offset);
    std::string text;
    for (std::size_t k = at; k < at + 80 && k < fi.size() && fi[k] != 0; ++k) text.push_back(static_cast<char>(fi[k]));
    d.messages[number] = {state == -1, text};
  }
  // A zero offset means there are no menu states.
  if (io[2] != 0) {
    Bytes s = stream(fi, ibase + io[2], &d);
    Reader r{s};
    std::string states = r.str();
    d.menu_states.assign(states.begin(), states.end());
  }
  // Title.
  {
    Bytes t = stream(f, d.base + d.offsets[4], &d);
    Reader r{t};
    for (int i = 0; i < 25; ++i) d.title.push_back(r.str());
    EXPECT_EQ(r.pos, t.size()) << "the title holds exactly 25 strings";
  }
  // Worksheet: state and strings, images, texts.
  {
    std::size_t pos = d.base + d.offsets[5];
    // Passing pos both as start and as result chains the three streams, which lie back to back.
    Bytes first = stream(f, pos, &d, &pos);
    if (first.size() >= 6510) d.state.assign(first.begin(), first.begin() + 6510);
    Reader r{first, 6510};
    for (int i = 0; i < 7; ++i) d.strings.push_back(r.str());
    EXPECT_EQ(r.pos, first.size());
    Bytes images = stream(f, pos, &d, &pos);
    EXPECT_EQ(images.size() % 4, 0u);
    for (std::size_t k = 0; k + 4 <= images.size(); k += 4)
      d.images.emplace_back(u16_at(images, k), static_cast<std::int16_t>(u16_at(images, k + 2)));
    Bytes tx = stream(f, pos, &d, &pos);
    Reader t{tx};
    for (;;) {
      int page = t.u16();
      int offset = static_cast<std::int16_t>(t.u16());
      // A negative offset ends the list. Reads past the end yield 0, so the position test is what
      // stops a list without that mark.
      if (offset < 0 || t.pos > tx.size()) break;
      d.texts.push_back({page, offset, t.str()});
    }
    EXPECT_EQ(t.pos, tx.size());
  }
  d.chain = stream(f, d.base + d.offsets[3], &d);
  return d;
}

}  // namespace quire::test
