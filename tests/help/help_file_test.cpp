// The help file format: what build_help_file writes is what the reader gives back, empty
// topics, and damaged files refused with the reason instead of a bad read.
#include <gtest/gtest.h>

#include <vector>

#include "files/help_file.h"

namespace quire {
namespace {

// Builds help files in memory, reads them back through a reader callback, and checks both the
// topics returned and the result code for bad input. read_help_header comes first, because the
// header it fills is what read_help_topic uses to find a topic. A file holds a 6-byte header
// (topic count, then table position), the topics' lines, and a table of 4-byte start positions
// with the last topic first. Numbers are little-endian and positions count from 1, so a stored
// position is one more than the byte offset.
HelpTopic topic(std::vector<HelpLine> lines) { return HelpTopic{std::move(lines)}; }

TEST(HelpFile, WrittenTopicsReadBackWithTheirLinks) {
  const std::vector<HelpTopic> topics = {
      topic({{"Index", 0}, {"Second", 2}, {"Fourth", 4}}),
      topic({{"Second topic", 0}, {"Back", 1}}),
      topic({}),  // empty
      topic({{"Fourth", 0}}),
      topic({}),  // an empty last topic: its entry is the table's position
  };
  const std::vector<std::uint8_t> file = build_help_file(topics);
  const HelpReadAt read = help_memory_reader(file);
  HelpHeader h;
  ASSERT_EQ(read_help_header(read, static_cast<std::uint32_t>(file.size()), &h), HelpRead::Ok);
  EXPECT_EQ(h.topics, 5);
  // The table: topic N first, each entry the 1-based start; topic 1 starts after the header.
  EXPECT_EQ(file[h.table + 16] | file[h.table + 17] << 8, 7);
  // Topic numbers count from 1 but the vector counts from 0, hence the t - 1 below.
  for (int t = 1; t <= 5; ++t) {
    HelpTopic got;
    const HelpRead r = read_help_topic(read, h, t, &got);
    if (topics[static_cast<std::size_t>(t - 1)].lines.empty()) {
      EXPECT_EQ(r, HelpRead::Empty) << t;
      continue;
    }
    ASSERT_EQ(r, HelpRead::Ok) << t;
    ASSERT_EQ(got.lines.size(), 18u) << t;  // padded with blank lines
    const auto& want = topics[static_cast<std::size_t>(t - 1)].lines;
    // Only the lines given to the builder are compared here; what follows them is padding.
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got.lines[i].text, want[i].text);
      EXPECT_EQ(got.lines[i].link, want[i].link);
    }
    EXPECT_EQ(got.lines[17].text, "");
  }
  HelpTopic none;
  EXPECT_EQ(read_help_topic(read, h, 0, &none), HelpRead::OutOfRange);
  EXPECT_EQ(read_help_topic(read, h, 6, &none), HelpRead::OutOfRange);
}

// A topic written by another tool with fewer than 18 lines ends where the next one starts.
TEST(HelpFile, ShortTopicsEndAtTheNextTopic) {
  // Two topics, then four zero bytes that hold the place of the table position until it is known.
  std::vector<std::uint8_t> f = {2, 0, 0, 0, 0, 0};
  auto line = [&](const char* text, std::uint8_t link) {
    // The stored length counts the text, its zero byte and the link, but not the two length bytes.
    // "One" gives 5 and takes 7 bytes in the file.
    const std::size_t n = std::string(text).size() + 2;
    f.push_back(static_cast<std::uint8_t>(n));
    f.push_back(0);
    f.insert(f.end(), text, text + n - 2);
    f.push_back(0);
    f.push_back(link);
  };
  line("One", 2);
  // The header and the first line fill 6 + 7 = 13 bytes, so topic 2 starts at position 14.
  const std::uint32_t second = static_cast<std::uint32_t>(f.size() + 1);
  line("Two", 0);
  line("Three", 1);
  const std::uint32_t table = static_cast<std::uint32_t>(f.size() + 1);
  // Topic 2's entry goes first and topic 1's last; 7 is the position just after the header.
  for (std::uint32_t v : {second, 7u})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  for (int i = 0; i < 4; ++i) f[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(table >> (8 * i));
  const HelpReadAt read = help_memory_reader(f);
  HelpHeader h;
  ASSERT_EQ(read_help_header(read, static_cast<std::uint32_t>(f.size()), &h), HelpRead::Ok);
  HelpTopic t;
  ASSERT_EQ(read_help_topic(read, h, 1, &t), HelpRead::Ok);
  // Topic 1 runs from position 7 up to 14, room for one line. The reader adds no blank lines, so
  // the 18 lines in the test above come from build_help_file.
  ASSERT_EQ(t.lines.size(), 1u);
  EXPECT_EQ(t.lines[0].link, 2);
  ASSERT_EQ(read_help_topic(read, h, 2, &t), HelpRead::Ok);
  // The last topic has no successor, so the table's position ends it.
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[1].text, "Three");
}

TEST(HelpFile, DamagedFilesAreRefused) {
  // The damage below relies on this layout: topic 1's first line has its length at offsets 6 and
  // 7, "Index" at 8 to 12, its zero at 13 and its link at 14. Topic 1's table entry is the file's
  // last four bytes.
  const std::vector<std::uint8_t> good = build_help_file({topic({{"Index", 2}}), topic({{"Two", 1}})});
  struct Case {
    const char* what;
    int topic;  // 0: the header is refused
    void (*damage)(std::vector<std::uint8_t>& f);
  };
  auto set_u32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The damage functions are plain function pointers, so their lambdas cannot capture. A static
  // variable can be named without a capture, which the local set_u32 cannot.
  static decltype(set_u32) put = set_u32;
  const Case cases[] = {
      {"shorter than the header", 0, [](std::vector<std::uint8_t>& f) { f.resize(5); }},
      {"no topics", 0, [](std::vector<std::uint8_t>& f) { f[0] = f[1] = 0; }},
      {"the table inside the header", 0, [](std::vector<std::uint8_t>& f) { put(f, 2, 3); }},
      {"the table past the end", 0, [](std::vector<std::uint8_t>& f) { put(f, 2, 0xFFFFFFF0u); }},
      {"more topics than the table holds", 0, [](std::vector<std::uint8_t>& f) { f[0] = 200; }},
      {"a topic at position 0", 1, [](std::vector<std::uint8_t>& f) { put(f, f.size() - 4, 0); }},
      {"a topic past the end", 1, [](std::vector<std::uint8_t>& f) { put(f, f.size() - 4, 0x7FFFFFFFu); }},
      {"a line length past the topic", 1, [](std::vector<std::uint8_t>& f) { f[6] = 0xFF; }},
      {"a line too short for its zero and link", 1, [](std::vector<std::uint8_t>& f) { f[6] = 1; }},
      {"a line without its zero byte", 1, [](std::vector<std::uint8_t>& f) { f[13] = 'x'; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one kind of damage cannot hide another.
    std::vector<std::uint8_t> f = good;
    c.damage(f);
    const HelpReadAt read = help_memory_reader(f);
    HelpHeader h;
    const HelpRead header = read_help_header(read, static_cast<std::uint32_t>(f.size()), &h);
    if (c.topic == 0) {
      EXPECT_EQ(header, HelpRead::Damaged) << c.what;
      continue;
    }
    // Damage inside a topic must pass the header check, or the topic read below would not be what
    // refuses it.
    ASSERT_EQ(header, HelpRead::Ok) << c.what;
    HelpTopic t;
    EXPECT_EQ(read_help_topic(read, h, c.topic, &t), HelpRead::Damaged) << c.what;
    // A refused topic must leave no partly read lines behind.
    EXPECT_TRUE(t.lines.empty()) << c.what;
  }
  // A source that fails inside the file is a read error, not damage.
  const HelpReadAt failing = [](std::uint32_t offset, std::uint8_t* out, std::uint32_t count) {
    // Only the 6 header bytes can be read: two topics and a table at position 7. A read from
    // offset 6 on returns false.
    return offset < 6 && help_memory_reader(std::vector<std::uint8_t>{2, 0, 7, 0, 0, 0})(offset, out, count);
  };
  HelpHeader h;
  // The size of 40 leaves room for the table's 8 bytes after the header, so the header is accepted
  // and the failure comes only with the topic.
  ASSERT_EQ(read_help_header(failing, 40, &h), HelpRead::Ok);
  HelpTopic t;
  EXPECT_EQ(read_help_topic(failing, h, 1, &t), HelpRead::ReadError);
}

}  // namespace
}  // namespace quire
