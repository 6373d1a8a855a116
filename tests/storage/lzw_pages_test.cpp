// LZW dictionaries live in locked pages of the page memory while their stream is open, and
// give the page back when it closes.
#include <vector>

#include "files/lzw.h"
#include "storage_fixture.h"

namespace quire::storage_test {
namespace {

class LzwPages : public StorageTest {};

TEST_F(LzwPages, EachOpenStreamHoldsOneLockedPageUntilItCloses) {
  vm_init(config(0, 5));  // EMS only: the dictionaries must stay mapped while data pages move
  std::vector<std::uint8_t> data;
  for (int i = 0; i < 200000; ++i) data.push_back(static_cast<std::uint8_t>((i * 7) % 251 ^ (i >> 9)));

  const int first = vm_peek_next_top();
  std::vector<std::uint8_t> stream;
  {
    VectorSink sink(stream);
    LzwWriter writer(sink);
    EXPECT_TRUE(vm_locked(first));
    // Other pages come and go through the four physical pages while the writer works.
    int others[4];
    for (int& p : others) p = vm_alloc_bottom();
    for (std::size_t at = 0, k = 0; at < data.size(); at += 4096, ++k) {
      vm_page(others[k % 4])[0] = 1;
      ASSERT_TRUE(writer.write(data.data() + at, std::min<std::size_t>(4096, data.size() - at)));
    }
    ASSERT_TRUE(writer.finish());
    EXPECT_GT(vm_state().ems_maps, 8u);
    for (int p : others) vm_release(p);
  }
  EXPECT_FALSE(vm_locked(first));
  EXPECT_EQ(vm_peek_next_top(), first);  // released to the free stack, handed out next

  SpanSource source(stream);
  LzwReader reader(source);
  EXPECT_TRUE(vm_locked(first));
  std::vector<std::uint8_t> back(data.size());
  ASSERT_TRUE(reader.read_exact(back.data(), back.size()));
  EXPECT_EQ(back, data);
}

TEST_F(LzwPages, WithoutPageMemoryTheStreamKeepsItsOwnBlock) {
  const std::vector<std::uint8_t> data(5000, 'x');
  const std::vector<std::uint8_t> stream = lzw_compress(data);
  const LzwDecoded back = lzw_decompress(stream, data.size());
  EXPECT_EQ(back.data, data);
  EXPECT_FALSE(vm_state().initialised);
}

}  // namespace
}  // namespace quire::storage_test
