// Fuzz target: help file bytes read topic by topic as the run-time's help reads them. No read
// may leave the data, no topic may have more than 18 lines, and damage is reported as such.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  const std::span<const std::uint8_t> bytes(data, size);
  const HelpReadAt read = help_memory_reader(bytes);
  HelpHeader h;
  if (read_help_header(read, static_cast<std::uint32_t>(size), &h) != HelpRead::Ok) return 0;
  // Every topic of a small file; the first and last hundred of a large one.
  for (int t = 0; t <= h.topics + 1; ++t) {
    if (t > 100 && t < h.topics - 100) t = h.topics - 100;
    HelpTopic topic;
    const HelpRead r = read_help_topic(read, h, t, &topic);
    if (topic.lines.size() > static_cast<std::size_t>(kHelpTopicLines)) std::abort();
    if (r != HelpRead::Ok && !topic.lines.empty()) std::abort();
    for (const HelpLine& line : topic.lines)
      if (line.text.size() > static_cast<std::size_t>(kHelpMaxLineText)) std::abort();
  }
  return 0;
}
