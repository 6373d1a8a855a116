// LZW round trips, the typed helpers inside a stream, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "lzw/lzw_test_util.h"

namespace quire {
namespace {

using namespace lzw_test;

TEST(LzwStream, RoundTrips) {
  Bytes repetitive;
  for (int i = 0; i < 200'000; ++i) repetitive.push_back(static_cast<std::uint8_t>("abcabcabd"[i % 9]));
  Bytes records;  // 12-byte cell records of one column: flag word, row, a double
  for (int row = 1; row <= 20'000; ++row) {
    std::uint8_t rec[12] = {0x02, 0x00, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8)};
    double v = row * 1.5;
    std::memcpy(rec + 4, &v, 8);
    records.insert(records.end(), rec, rec + 12);
  }
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two equal", {0, 0}},
      {"seven", random_bytes(7, 1)},
      {"eight", random_bytes(8, 1)},
      {"nine", random_bytes(9, 1)},
      {"sixteen", random_bytes(16, 2)},
      {"all byte values", [] { Bytes b(256); for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i); return b; }()},
      {"repetitive", repetitive},
      {"one value, long", Bytes(1'000'000, 0xFF)},
      {"random", random_bytes(300'000, 5)},
      {"cell records", records},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes s = lzw_compress(c.data);
    EXPECT_EQ(s.size() % kLzwBlockSize, 0u);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{13}, std::size_t{65536}}) {
      if (chunk == 1 && c.data.size() > 20'000) continue;
      Decompressed d = decompress_traced(s, chunk);
      EXPECT_EQ(d.status, LzwStatus::End) << chunk;
      EXPECT_TRUE(d.data == c.data) << chunk;
      EXPECT_EQ(d.consumed, s.size()) << chunk;
    }
  }
}

// Writing in pieces gives the same stream as writing at once.
TEST(LzwStream, PiecewiseWritesMatch) {
  Bytes data = random_bytes(50'000, 9);
  for (std::size_t i = 0; i < data.size(); i += 3) data[i] = 'x';
  Bytes whole = lzw_compress(data);
  for (std::size_t piece : {1, 7, 4096}) {
    Bytes s;
    VectorSink sink(s);
    LzwWriter w(sink);
    for (std::size_t at = 0; at < data.size(); at += piece) w.write(data.data() + at, std::min(piece, data.size() - at));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.bytes_written(), s.size());
    EXPECT_TRUE(s == whole) << piece;
  }
}

TEST(LzwStream, NumbersAndStrings) {
  Bytes s;
  VectorSink sink(s);
  LzwWriter w(sink);
  ASSERT_TRUE(w.write_u16(0xBEEF));
  ASSERT_TRUE(w.write_i16(-2));
  ASSERT_TRUE(w.write_u32(0x1DEBED67));
  ASSERT_TRUE(w.write_string(""));
  ASSERT_TRUE(w.write_string("Sales 1990"));
  ASSERT_TRUE(w.write_string(std::string(300, 'q')));
  EXPECT_FALSE(w.write_string(std::string(70'000, 'z')));
  EXPECT_EQ(w.status(), LzwStatus::TooLong);
  EXPECT_FALSE(w.finish());

  Bytes good;
  VectorSink gsink(good);
  LzwWriter g(gsink);
  g.write_u16(0xBEEF);
  g.write_i16(-2);
  g.write_u32(0x1DEBED67);
  g.write_string("");
  g.write_string("Sales 1990");
  g.write_string(std::string(300, 'q'));
  ASSERT_TRUE(g.finish());
  EXPECT_FALSE(g.write_u16(1));  // nothing after the end code

  SpanSource src(good);
  LzwReader r(src);
  std::uint16_t u;
  std::int16_t i;
  std::uint32_t l;
  ASSERT_TRUE(r.read_u16(u));
  EXPECT_EQ(u, 0xBEEF);
  ASSERT_TRUE(r.read_i16(i));
  EXPECT_EQ(i, -2);
  ASSERT_TRUE(r.read_u32(l));
  EXPECT_EQ(l, 0x1DEBED67u);
  EXPECT_EQ(r.read_string(), "");
  EXPECT_EQ(r.read_string(), "Sales 1990");
  EXPECT_EQ(r.read_string(299), std::nullopt);  // longer than allowed
  EXPECT_EQ(r.status(), LzwStatus::TooLong);

  // The data ending inside a string.
  Bytes cut;
  VectorSink csink(cut);
  LzwWriter c(csink);
  c.write_u16(10);
  c.write("abc", 3);
  c.finish();
  SpanSource csrc(cut);
  LzwReader cr(csrc);
  EXPECT_EQ(cr.read_string(), std::nullopt);
  EXPECT_EQ(cr.status(), LzwStatus::End);
}

// An empty read may come without a buffer (an empty vector's data()): nothing is copied, even
// while part of a decoded string waits, and the stream goes on where it was.
TEST(LzwStream, EmptyReadWithoutBuffer) {
  const Bytes data(40, 'x');  // decodes in long strings, so a one-byte read leaves a rest
  Bytes s = lzw_compress(data);
  SpanSource src(s);
  LzwReader r(src);
  std::uint8_t first = 0;
  ASSERT_EQ(r.read(&first, 1), 1u);
  ASSERT_EQ(r.read(&first, 1), 1u);
  EXPECT_EQ(r.read(nullptr, 0), 0u);
  Bytes rest(data.size() - 2);
  EXPECT_EQ(r.read(rest.data(), rest.size()), rest.size());
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 'x'; }));
  EXPECT_TRUE(r.finish());
}

class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t room) : room_(room) {}
  bool write(const std::uint8_t*, std::size_t n) override {
    if (n > room_) return false;
    room_ -= n;
    return true;
  }

 private:
  std::size_t room_;
};

TEST(LzwStream, SinkFailureIsReported) {
  Bytes data = random_bytes(100'000, 4);
  for (std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{50'000}}) {
    FailingSink sink(room);
    LzwWriter w(sink);
    w.write(data.data(), data.size());
    EXPECT_FALSE(w.finish()) << room;
    EXPECT_EQ(w.status(), LzwStatus::SinkFailed) << room;
  }
  FailingSink roomy(1 << 20);
  LzwWriter ok(roomy);
  ok.write(data.data(), data.size());
  EXPECT_TRUE(ok.finish());
}

// Every prefix of a stream: either an error (Truncated) or, once the end code is complete,
// the whole data. Nothing else.
TEST(LzwDamaged, TruncatedStreams) {
  Bytes data = random_bytes(1500, 8);
  for (std::size_t i = 0; i < data.size(); i += 2) data[i] = 'a';
  Bytes s = lzw_compress(data);
  std::size_t complete_from = s.size();
  for (std::size_t n = 0; n < s.size(); ++n) {
    Bytes part(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    LzwDecoded d = lzw_decompress(part, data.size());
    ASSERT_TRUE(d.status == LzwStatus::Truncated || d.status == LzwStatus::End) << n;
    if (d.status == LzwStatus::End) {
      complete_from = std::min(complete_from, n);
      ASSERT_TRUE(d.data == data) << n;
    } else {
      ASSERT_TRUE(std::equal(d.data.begin(), d.data.end(), data.begin())) << n;
    }
  }
  // The end code's bits lie in the last block, before its fill.
  EXPECT_GT(complete_from, s.size() - kLzwBlockSize);
}

TEST(LzwDamaged, CodesTheDictionaryCannotHave) {
  // Writer codes of a full dictionary, up to and including the code before the clear.
  Compressed full = compress_traced(random_bytes(3100, 21));
  Trace upto_clear(full.codes.begin(), std::find(full.codes.begin(), full.codes.end(), std::pair{256, 12}));
  ASSERT_EQ(upto_clear.size(), 3019u);
  Trace next_free_at_limit = upto_clear;
  next_free_at_limit.emplace_back(3276, 12);  // equals the next free code, but none can be made
  Trace beyond = upto_clear;
  beyond.back() = {4000, 12};

  struct Case {
    const char* name;
    Trace codes;
  } cases[] = {
      {"first code not a byte", {{300, 9}}},
      {"first code is the next free one", {{258, 9}}},
      {"beyond the next free code", {{65, 9}, {259, 9}}},
      {"far beyond", {{65, 9}, {66, 9}, {511, 9}}},
      {"after a clear", {{65, 9}, {66, 9}, {256, 9}, {258, 9}}},
      {"next free code 3276", next_free_at_limit},
      {"12-bit code past the limit", beyond},
  };
  for (const auto& c : cases) {
    Trace codes = c.codes;
    codes.emplace_back(kLzwEndCode, codes.back().second);
    LzwDecoded d = lzw_decompress(pack_codes(codes), 1 << 20);
    EXPECT_EQ(d.status, LzwStatus::BadCode) << c.name;
  }
  // The same codes with a proper last one are accepted.
  Trace fine = upto_clear;
  fine.emplace_back(kLzwEndCode, 12);
  EXPECT_EQ(lzw_decompress(pack_codes(fine), 1 << 20).status, LzwStatus::End);
}

TEST(LzwDamaged, GarbageNeverCrashesOrRunsAway) {
  int endings[6] = {};
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    Bytes junk = random_bytes(1 + seed * 37 % 5000, seed);
    if (seed % 4 == 0) junk[0] = 0x20;  // a plausible first code, so decoding goes on longer
    LzwDecoded d = lzw_decompress(junk, 100'000);
    ASSERT_LE(d.data.size(), 100'000u);
    ASSERT_LE(d.consumed, junk.size());
    ++endings[static_cast<int>(d.status)];
  }
  EXPECT_EQ(endings[static_cast<int>(LzwStatus::Ok)], 0);
  EXPECT_GT(endings[static_cast<int>(LzwStatus::BadCode)], 0);
  // Uniform patterns: zeros decode as zero bytes until the data runs out; all ones start with
  // the 9-bit code 511.
  EXPECT_EQ(lzw_decompress(Bytes(4096, 0), 1 << 24).status, LzwStatus::Truncated);
  EXPECT_EQ(lzw_decompress(Bytes(64, 0xFF), 1 << 20).status, LzwStatus::BadCode);
  // A stream that expands far beyond the caller's limit stops at the limit.
  Bytes bomb = lzw_compress(Bytes(3'000'000, 0));
  LzwDecoded d = lzw_decompress(bomb, 1000);
  EXPECT_EQ(d.status, LzwStatus::TooLong);
  EXPECT_LE(d.data.size(), 1000u);
}

// A bounded source stops the reader at the bound even when more data follows.
TEST(LzwDamaged, BoundedSourceStopsTheReader) {
  Bytes data = random_bytes(5000, 2);
  Bytes s = lzw_compress(data);
  Bytes more = s;
  more.insert(more.end(), s.begin(), s.end());
  SpanSource inner(more);
  BoundedSource bounded(inner, s.size() - 16);
  LzwReader r(bounded);
  Bytes got(data.size());
  EXPECT_LT(r.read(got.data(), got.size()), data.size());
  EXPECT_EQ(r.status(), LzwStatus::Truncated);
  EXPECT_EQ(inner.position(), s.size() - 16);
}

}  // namespace
}  // namespace quire
