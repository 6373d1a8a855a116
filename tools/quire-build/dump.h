// quire-build --dump: a readable listing of a resource file or bound executable.
//
// Global state: none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace quire::build {

// Prints the file's header, settings, menus (dialogs with their controls), messages, title
// screen, worksheet state, cells and formula chain to out; a help file (".HLP") as its
// topics with their lines and links. Returns 0, or 1 after a clear message on err for a damaged file.
int dump_file(const std::string& path, std::ostream& out, std::ostream& err);

// Files the tool reads whole (a file to dump, a run-time, a linked file) are at most this
// large: a device or a huge sparse file is refused instead of filling memory.
constexpr std::size_t kMaxInputFileBytes = std::size_t{256} << 20;

// The format words of an attribute triple ("fixed 2", "currency 0 plus", "default" for the
// window's default format); raw words in hexadecimal when no format word gives them.
std::string format_text(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2);

}  // namespace quire::build
