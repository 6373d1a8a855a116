// The run-time copied by --bind without what only a debugger reads: the debug sections, the
// full symbol table and the other sections the program never loads. What the loader maps
// (the program headers' file ranges and every allocated section) keeps its bytes and its
// offsets, so the stamp patched into the copy and the block appended after it work as before.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire::build {

// The program without its unloaded sections (64-bit little-endian ELF). A file of another
// form, or one whose layout would need more than dropping trailing sections, comes back
// unchanged; *stripped says which happened.
std::vector<std::uint8_t> strip_unloaded_sections(const std::vector<std::uint8_t>& program, bool* stripped);

}  // namespace quire::build
