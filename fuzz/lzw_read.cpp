// Fuzzes the LZW reader with arbitrary streams (typed reads and plain reads, output capped)
// and checks that the writer's stream of the same bytes reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  if (size == 0) return 0;
  // First byte picks how the stream is read; the rest is the stream.
  const std::uint8_t mode = data[0];
  std::span<const std::uint8_t> stream(data + 1, size - 1);
  {
    SpanSource source(stream);
    LzwReader reader(source);
    std::uint8_t buf[997];
    std::size_t total = 0;
    while (total < (1u << 20) && !reader.failed() && reader.status() != LzwStatus::End) {
      std::uint16_t v;
      switch ((mode + total) % 4) {
        case 0: total += reader.read(buf, 1 + mode % sizeof buf); break;
        case 1: if (auto s = reader.read_string(mode)) total += s->size() + 2; else total += 1; break;
        case 2: total += reader.read_u16(v) ? 2 : 1; break;
        default: total += reader.read(buf, sizeof buf) + 1; break;
      }
    }
    if (reader.consumed() > stream.size() || source.position() > stream.size()) std::abort();
    if (reader.status() == LzwStatus::End && reader.consumed() % kLzwBlockSize != 0 &&
        reader.consumed() != stream.size())
      std::abort();  // a proper stream ends on a block boundary or at the end of the data
  }
  {
    std::vector<std::uint8_t> packed = lzw_compress(stream);
    LzwDecoded back = lzw_decompress(packed, stream.size());
    if (back.status != LzwStatus::End || back.consumed != packed.size() || back.data.size() != stream.size() ||
        (stream.size() && std::memcmp(back.data.data(), stream.data(), stream.size()) != 0))
      std::abort();
  }
  return 0;
}
