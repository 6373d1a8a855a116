// Fuzzes the colour-table file ("VID") reader with arbitrary files. A file is either refused
// with nothing changed or read into the three colour sets, which must then be what a save
// writes back: one compressed stream of the 102 bytes read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "commands/screen_settings.h"
#include "files/lzw.h"
#include "screen/colour_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  const std::string before = colour_file_bytes();
  if (!read_colour_file_bytes(std::span<const std::uint8_t>(data, size))) {
    if (colour_file_bytes() != before) std::abort();  // a refused file changes nothing
    return 0;
  }
  // The sets read are the first 102 bytes of the file's stream.
  SpanSource source(std::span<const std::uint8_t>(data, size));
  LzwReader reader(source);
  std::uint8_t read[102];
  if (!reader.read_exact(read, sizeof read)) std::abort();
  const std::string saved = colour_file_bytes();
  SpanSource saved_source(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size()));
  LzwReader saved_reader(saved_source);
  std::uint8_t back[102];
  if (!saved_reader.read_exact(back, sizeof back)) std::abort();
  for (std::size_t i = 0; i < sizeof back; ++i)
    if (read[i] != back[i]) {
      std::fprintf(stderr, "byte %zu read %u saved %u\n", i, read[i], back[i]);
      std::abort();
    }
  return 0;
}
