/*
 * Reads and writes help files, in which numbered topics are found through a table stored highest
 * topic first. read_help_header checks the fixed fields and fills a HelpHeader, which
 * read_help_topic needs to find a topic's bounds and decode its lines. Both fetch bytes through a
 * HelpReadAt callback, so the source can be a file or the memory range wrapped by
 * help_memory_reader. build_help_file produces the same layout, writing the topics first and the
 * table last.
 */
#include "files/help_file.h"

#include <algorithm>
#include <cstring>

namespace quire {
namespace {

bool read_u16(const HelpReadAt& read, std::uint32_t at, std::uint16_t* v) {
  std::uint8_t b[2];
  if (!read(at, b, 2)) return false;
  *v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool read_u32(const HelpReadAt& read, std::uint32_t at, std::uint32_t* v) {
  std::uint8_t b[4];
  if (!read(at, b, 4)) return false;
  *v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
       (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// The 0-based start of topic t (1..N) from its table entry.
HelpRead topic_start(const HelpReadAt& read, const HelpHeader& h, int t, std::uint32_t* start) {
  std::uint32_t entry = 0;
  // With 3 topics, topic 3 is at table + 0 and topic 1 at table + 8. Callers keep t within 1..N; a
  // larger t would make the difference negative.
  if (!read_u32(read, h.table + static_cast<std::uint32_t>(h.topics - t) * 4, &entry)) return HelpRead::ReadError;
  // Positions are 1-based, so a stored 0 would wrap to FFFFFFFFh when 1 is subtracted.
  if (entry < 1) return HelpRead::Damaged;
  *start = entry - 1;
  return HelpRead::Ok;
}

}  // namespace

// The header is reset first and filled only after every check, so after a failure topics is 0 and
// read_help_topic answers OutOfRange for any t.
HelpRead read_help_header(const HelpReadAt& read, std::uint32_t file_size, HelpHeader* out) {
  *out = HelpHeader{};
  if (file_size < kHelpHeaderSize) return HelpRead::Damaged;
  std::uint16_t n = 0;
  std::uint32_t p = 0;
  if (!read_u16(read, 0, &n) || !read_u32(read, 2, &p)) return HelpRead::ReadError;
  if (n == 0 || p < kHelpHeaderSize + 1) return HelpRead::Damaged;
  // Summed in 64 bits, since a large P plus the table size could wrap in 32 and pass the check.
  // The smallest case, N = 1 and P = 7, ends at 6 + 4 = 10.
  const std::uint64_t table_end = static_cast<std::uint64_t>(p - 1) + std::uint64_t{n} * 4;
  if (table_end > file_size) return HelpRead::Damaged;
  out->topics = n;
  out->table = p - 1;
  out->file_size = file_size;
  return HelpRead::Ok;
}

HelpRead read_help_topic(const HelpReadAt& read, const HelpHeader& h, int t, HelpTopic* out) {
  out->lines.clear();
  if (t < 1 || t > h.topics) return HelpRead::OutOfRange;
  std::uint32_t start = 0;
  if (HelpRead r = topic_start(read, h, t, &start); r != HelpRead::Ok) return r;
  // The topic ends at the next higher topic, else at the table, else at the end of the file.
  std::uint32_t end = h.file_size;
  if (h.table >= start) end = h.table;
  if (t < h.topics) {
    std::uint32_t next = 0;
    if (HelpRead r = topic_start(read, h, t + 1, &next); r != HelpRead::Ok) return r;
    if (next == start) return HelpRead::Empty;
    // A next topic that starts lower does not bound this one; the table or the file's end still
    // does.
    if (next > start) end = std::min(end, next);
  }
  if (start == end) return HelpRead::Empty;
  // From here start <= end holds, given a header that passed read_help_header, so end - pos below
  // cannot wrap.
  if (start < kHelpHeaderSize || start > h.file_size) return HelpRead::Damaged;
  std::uint32_t pos = start;
  std::vector<std::uint8_t> bytes;
  while (pos < end && static_cast<int>(out->lines.size()) < kHelpTopicLines) {
    std::uint16_t length = 0;
    if (end - pos < 2) return out->lines.clear(), HelpRead::Damaged;
    if (!read_u16(read, pos, &length)) return out->lines.clear(), HelpRead::ReadError;
    pos += 2;
    // Two bytes is the least a line can have: the zero byte and the link.
    if (length < 2 || end - pos < length) return out->lines.clear(), HelpRead::Damaged;
    bytes.resize(length);
    if (!read(pos, bytes.data(), length)) return out->lines.clear(), HelpRead::ReadError;
    pos += length;
    // The text ends at its zero byte; the byte after it is the link.
    auto zero = std::find(bytes.begin(), bytes.end() - 1, std::uint8_t{0});
    // The search leaves out the last byte, so a zero that is found has a link after it. For "hi",
    // 0, 5 the length is 4, the zero is at index 2 and the link at 3.
    if (zero == bytes.end() - 1) return out->lines.clear(), HelpRead::Damaged;
    HelpLine line;
    const std::size_t text_length = std::min<std::size_t>(static_cast<std::size_t>(zero - bytes.begin()), kHelpMaxLineText);
    line.text.assign(reinterpret_cast<const char*>(bytes.data()), text_length);
    line.link = *(zero + 1);
    out->lines.push_back(std::move(line));
  }
  return HelpRead::Ok;
}

HelpReadAt help_memory_reader(std::span<const std::uint8_t> bytes) {
  // The lambda copies the span, not the bytes, so the memory must outlive the returned reader.
  return [bytes](std::uint32_t offset, std::uint8_t* out, std::uint32_t count) {
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > bytes.size() || bytes.size() - offset < count) return false;
    std::memcpy(out, bytes.data() + offset, count);
    return true;
  };
}

std::vector<std::uint8_t> build_help_file(const std::vector<HelpTopic>& topics) {
  // N is stored in 16 bits; topics past 65535 are dropped.
  const std::size_t n = std::min<std::size_t>(topics.size(), 65535);
  std::vector<std::uint8_t> out;
  put_u16(out, static_cast<std::uint32_t>(n));
  put_u32(out, 0);  // the table's position, filled in below
  std::vector<std::uint32_t> starts(n);
  for (std::size_t t = 0; t < n; ++t) {
    // Recorded before the empty check, so an empty topic gets the same start as the one after it,
    // or the table's position if it is last; read_help_topic recognises Empty by this. The first
    // topic starts at 6 + 1 = 7.
    starts[t] = static_cast<std::uint32_t>(out.size() + 1);
    const auto& lines = topics[t].lines;
    if (lines.empty()) continue;
    for (int i = 0; i < kHelpTopicLines; ++i) {
      const HelpLine blank;
      const HelpLine& line = i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : blank;
      // 65533 plus the zero byte and the link gives 65535, the largest length the 16-bit field
      // holds.
      const std::size_t text = std::min<std::size_t>(line.text.size(), 65533);
      put_u16(out, static_cast<std::uint32_t>(text + 2));
      out.insert(out.end(), line.text.begin(), line.text.begin() + static_cast<std::ptrdiff_t>(text));
      out.push_back(0);
      out.push_back(line.link);
    }
  }
  const std::uint32_t table = static_cast<std::uint32_t>(out.size() + 1);
  out[2] = static_cast<std::uint8_t>(table);
  out[3] = static_cast<std::uint8_t>(table >> 8);
  out[4] = static_cast<std::uint8_t>(table >> 16);
  out[5] = static_cast<std::uint8_t>(table >> 24);
  // Runs from n - 1 down to 0, giving the descending order topic_start relies on.
  for (std::size_t t = n; t-- > 0;) put_u32(out, starts[t]);
  return out;
}

}  // namespace quire
