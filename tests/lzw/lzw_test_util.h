// Helpers of the LZW tests: deterministic data, traced compression, a code packer for
// hand-made streams.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/lzw.h"

namespace quire::lzw_test {

using Bytes = std::vector<std::uint8_t>;
using Trace = std::vector<std::pair<int, int>>;  // (code, width)

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// xorshift64*: the same bytes on every run.
inline Bytes random_bytes(std::size_t n, std::uint64_t seed) {
  Bytes out(n);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& b : out) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    b = static_cast<std::uint8_t>((x * 0x2545F4914F6CDD1Dull) >> 56);
  }
  return out;
}

struct Compressed {
  Bytes stream;
  Trace codes;
};

inline Compressed compress_traced(const Bytes& data) {
  Compressed c;
  VectorSink sink(c.stream);
  LzwWriter writer(sink);
  writer.set_trace([&](int code, int width) { c.codes.emplace_back(code, width); });
  writer.write(data.data(), data.size());
  writer.finish();
  return c;
}

struct Decompressed {
  Bytes data;
  Trace codes;
  LzwStatus status = LzwStatus::Ok;
  std::size_t consumed = 0;
};

// Reads a stream `chunk` bytes at a time, at most `cap` bytes of output.
inline Decompressed decompress_traced(const Bytes& stream, std::size_t chunk = 4096,
                                      std::size_t cap = 1u << 26) {
  Decompressed d;
  SpanSource source(stream);
  LzwReader reader(source);
  reader.set_trace([&](int code, int width) { d.codes.emplace_back(code, width); });
  std::vector<std::uint8_t> buf(chunk);
  for (;;) {
    std::size_t k = reader.read(buf.data(), chunk);
    d.data.insert(d.data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < chunk || d.data.size() >= cap) break;
  }
  d.status = reader.status();
  d.consumed = source.position();
  EXPECT_EQ(d.consumed, reader.consumed());
  return d;
}

// Packs codes most significant bit first, the last byte padded with zero bits (no fill).
inline Bytes pack_codes(const Trace& codes) {
  Bytes out;
  std::uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    for (int b = width - 1; b >= 0; --b) {
      acc = (acc << 1) | ((code >> b) & 1);
      if (++n == 8) {
        out.push_back(static_cast<std::uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  if (n) out.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
  return out;
}

}  // namespace quire::lzw_test
