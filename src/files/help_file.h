// The help file: numbered topics of up to 18 lines, each line with the topic it links to.
// The run-time's help reads it topic by topic (ui/help.h); quire-build writes it from an
// application's [help] source and lists it with --dump.
//
// Layout (little-endian; positions are 1-based as stored, offsets below 0-based):
//   offset  size   content
//        0     2   N, the number of topics (1..65535)
//        2     4   P, the 1-based position of the topic table
//    P - 1  N × 4  topic table: the 1-based start of each topic, topic N first and topic 1
//                  last (the entry of topic t is at P - 1 + (N - t) × 4)
//    start         a topic: up to 18 lines, each a 16-bit length L and L bytes: the text, a
//                  zero byte, the topic the line links to (0: no link)
// A topic whose entry equals the entry of the next higher topic (for topic N: the table's
// position) holds nothing: it is empty. A topic ends where the next higher topic starts,
// else at the table, else at the end of the file; its lines must lie inside that.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quire {

constexpr int kHelpTopicLines = 18;
constexpr int kHelpLineWidth = 64;     // the columns of a line the help window shows
constexpr int kHelpMaxLineText = 240;  // longer line texts are cut when read
constexpr std::uint32_t kHelpHeaderSize = 6;

struct HelpLine {
  std::string text;
  std::uint8_t link = 0;  // topic 1..255, 0 none
};

struct HelpTopic {
  std::vector<HelpLine> lines;  // at most 18
};

// Reads count bytes at a 0-based offset; false when they cannot all be had.
using HelpReadAt = std::function<bool(std::uint32_t offset, std::uint8_t* out, std::uint32_t count)>;

struct HelpHeader {
  std::uint16_t topics = 0;        // N
  std::uint32_t table = 0;         // 0-based offset of the topic table (P - 1)
  std::uint32_t file_size = 0;
};

enum class HelpRead : std::uint8_t {
  Ok,
  Empty,      // the topic holds nothing
  OutOfRange, // not a topic of the file (below 1 or above N)
  Damaged,    // offsets or lengths that do not fit the file
  ReadError,  // the source refused a read inside the file
};

// The header of a file of file_size bytes: N at least 1 and the table inside the file after
// the header. Damaged or ReadError otherwise.
HelpRead read_help_header(const HelpReadAt& read, std::uint32_t file_size, HelpHeader* out);
// Topic t with its lines; on anything but Ok the topic is left empty.
HelpRead read_help_topic(const HelpReadAt& read, const HelpHeader& header, int t, HelpTopic* out);

// The same over bytes in memory.
HelpReadAt help_memory_reader(std::span<const std::uint8_t> bytes);

// Writes a help file: topics[i] is topic i + 1; an empty topic takes no bytes. Each topic that
// has lines is written with 18 (blank lines added), texts as given (the caller keeps them to
// what the window shows). At most 65535 topics.
std::vector<std::uint8_t> build_help_file(const std::vector<HelpTopic>& topics);

}  // namespace quire
