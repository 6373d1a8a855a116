// The LZW stream's bit-exact form: known answers worked out by hand, code widths and clears,
// the end code and the fill that lets the next section start right after a stream.
#include <gtest/gtest.h>

#include <algorithm>

#include "lzw/lzw_test_util.h"

namespace quire {
namespace {

using namespace lzw_test;

// Worked by hand from the rules.
//  ""        : 257/9 = 100000001 -> 80 80, then 55h x5 and FFh.
//  "AAAA"    : A=65/9; "AA" gets 258; 258/9; "AAA" gets 259; A 65/9; end 257/9.
//              001000001 100000010 001000001 100000001 + 0000 -> 20 C0 88 30 10, fill 55 55 FF.
//              The reader meets 258 before it has made it (previous string + its first byte).
//  "ABABABA" : 65 (AB=258), 66 (BA=259), 258 (ABA=260), 260, end: five 9-bit codes
//              001000001 001000010 100000010 100000100 100000001 + 000
//              -> 20 90 A0 50 48 08, fill 55 FF.
TEST(LzwFormat, KnownAnswers) {
  struct Case {
    const char* input;
    Bytes stream;
  } cases[] = {
      {"", {0x80, 0x80, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF}},
      {"AAAA", {0x20, 0xC0, 0x88, 0x30, 0x10, 0x55, 0x55, 0xFF}},
      {"ABABABA", {0x20, 0x90, 0xA0, 0x50, 0x48, 0x08, 0x55, 0xFF}},
  };
  for (const auto& c : cases) {
    Bytes input = bytes_of(c.input);
    EXPECT_EQ(lzw_compress(input), c.stream) << c.input;
    LzwDecoded d = lzw_decompress(c.stream, 1000);
    EXPECT_EQ(d.status, LzwStatus::End) << c.input;
    EXPECT_EQ(d.data, input) << c.input;
    EXPECT_EQ(d.consumed, c.stream.size()) << c.input;
  }
}

// The fill depends only on how many bytes the codes take: n distinct bytes give n + 1
// nine-bit codes (with the end code).
TEST(LzwFormat, FillCompletesTheLastBlock) {
  struct Case {
    int distinct;           // input bytes 0, 1, ..., distinct - 1
    std::size_t code_bytes; // ceil(9 * (distinct + 1) / 8)
    std::size_t total;      // stream length
  } cases[] = {
      {0, 2, 8},    // 55h x5, FFh
      {5, 7, 8},    // only the FFh
      {6, 8, 8},    // 63 bits fill the block: no fill
      {7, 9, 16},   // one byte into the second block
      {63, 72, 72}, // 64 codes = 576 bits end exactly on a block boundary
  };
  for (const auto& c : cases) {
    Bytes input(static_cast<std::size_t>(c.distinct));
    for (int i = 0; i < c.distinct; ++i) input[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    Bytes s = lzw_compress(input);
    ASSERT_EQ(s.size(), c.total) << c.distinct;
    for (std::size_t i = c.code_bytes; i < c.total; ++i)
      EXPECT_EQ(s[i], i + 1 == c.total ? 0xFF : 0x55) << c.distinct << " byte " << i;
    if (c.code_bytes == c.total) {
      // The end code's last 8 bits close the stream.
      EXPECT_EQ(s.back(), (kLzwEndCode << (8 * c.total - 9 * (c.distinct + 1))) & 0xFF);
    }
    EXPECT_EQ(lzw_decompress(s, 1000).data, input);
  }
}

// Two streams and plain bytes back to back: each reader stops exactly where its stream ends.
TEST(LzwFormat, NextSectionStartsRightAfterTheStream) {
  Bytes first = bytes_of("ABABABA spreadsheet");
  Bytes second = random_bytes(1000, 7);
  Bytes file = lzw_compress(first);
  const std::size_t first_len = file.size();
  Bytes s2 = lzw_compress(second);
  file.insert(file.end(), s2.begin(), s2.end());
  const Bytes tail = bytes_of("TAIL");
  file.insert(file.end(), tail.begin(), tail.end());

  SpanSource source(file);
  Bytes got(first.size());
  {
    LzwReader reader(source);
    ASSERT_TRUE(reader.read_exact(got.data(), got.size()));
    EXPECT_TRUE(reader.finish());
    EXPECT_EQ(got, first);
    EXPECT_EQ(source.position(), first_len);
    EXPECT_EQ(first_len % kLzwBlockSize, 0u);
  }
  {
    LzwReader reader(source);
    got.assign(second.size() + 10, 0);
    EXPECT_EQ(reader.read(got.data(), got.size()), second.size());
    EXPECT_EQ(reader.status(), LzwStatus::End);
    got.resize(second.size());
    EXPECT_EQ(got, second);
    EXPECT_EQ(source.position(), first_len + s2.size());
  }
  Bytes rest(8);
  EXPECT_EQ(source.read(rest.data(), rest.size()), 4u);
  rest.resize(4);
  EXPECT_EQ(rest, tail);
}

// Position of each data code after a reset decides its width: after code X(i) the writer
// assigns 258 + i, so X(255) is the first 10-bit code (512 assigned), X(767) the first 11-bit
// one (1024), X(1791) the first 12-bit one (2048); X(3018) comes when 3275 is taken and is
// followed by the clear code. The reader must see exactly the same codes and widths.
TEST(LzwFormat, WidthsAndClearsAgreeOnBothSides) {
  Bytes zeros(5'000'000, 0);  // strings grow by one byte per code: a clear after ~4.5 MB
  Bytes text;
  for (int i = 0; text.size() < 300'000; ++i) {
    std::string line = "Row " + std::to_string(i) + " total " + std::to_string(i * 37 % 1000) + "\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  struct Case {
    const char* name;
    Bytes data;
    int min_clears;
  } cases[] = {
      {"random", random_bytes(20'000, 3), 6},
      {"zeros", std::move(zeros), 1},
      {"text", std::move(text), 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Compressed w = compress_traced(c.data);
    Decompressed r = decompress_traced(w.stream);
    ASSERT_EQ(r.status, LzwStatus::End);
    ASSERT_TRUE(r.data == c.data);
    ASSERT_EQ(r.codes, w.codes);

    int clears = 0;
    int i = 0;  // index of the data code since the last reset
    for (std::size_t k = 0; k < w.codes.size(); ++k) {
      auto [code, width] = w.codes[k];
      ASSERT_LT(code, kLzwCodeLimit);
      if (code == kLzwClearCode) {
        ASSERT_EQ(i, 3019) << "clear at code " << k;
        ASSERT_EQ(width, 12);
        ++clears;
        i = 0;
        continue;
      }
      if (code == kLzwEndCode) {
        ASSERT_EQ(k + 1, w.codes.size());
        break;
      }
      ASSERT_LT(i, 3019);
      ASSERT_LE(code, 257 + i) << "code " << k;  // known, or the one the reader is about to make
      int expected = i < 255 ? 9 : i < 767 ? 10 : i < 1791 ? 11 : 12;
      ASSERT_EQ(width, expected) << "data code " << i << " after a reset";
      ++i;
    }
    EXPECT_GE(clears, c.min_clears);
  }
}

// When the data ends just as the next free code reaches a width limit, the reader widens
// after the last data code; the end code has to be written at the new width. Every length is
// tried, so each next-free value at the end, 512, 1024 and 2048 included, occurs.
TEST(LzwFormat, EndCodeAtAWidthBoundary) {
  Bytes data = random_bytes(2400, 11);
  int widened_ends = 0;
  for (std::size_t n = 0; n <= data.size(); ++n) {
    Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    Compressed w = compress_traced(part);
    if (w.codes.size() >= 2 && w.codes.back().second == w.codes[w.codes.size() - 2].second + 1) ++widened_ends;
    LzwDecoded d = lzw_decompress(w.stream, n + 1);
    ASSERT_EQ(d.status, LzwStatus::End) << n;
    ASSERT_TRUE(d.data == part) << n;
  }
  EXPECT_GE(widened_ends, 3);  // at 512, 1024 and 2048
}

}  // namespace
}  // namespace quire
