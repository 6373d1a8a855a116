// Screen snapshots: the text form of the emulated screen that headless runs and tests
// compare. A header line, one line of exactly 80 characters per row (code page 437 as
// UTF-8, trailing blanks kept), and with attributes a "--- attrs ---" line followed by one
// line of 160 upper-case hexadecimal digits per row.
//
// Global state: none.
#pragma once
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace quire {

// "--- screen N: 25x80 beeps=B cursor=R,C mode=TEXT ---" (cursor 1-based, or "hidden").
// While a graph covers the screen, graph > 0 is the number of the graph shown (counted from
// 1 in the run) and the header says so before the mode: "cursor=hidden graph=2 mode=".
std::string snapshot_header(int number, const TextScreen& screen, int beeps, std::string_view mode,
                            int graph = 0);
// The whole snapshot, every line ending in "\n".
std::string snapshot_text(int number, const TextScreen& screen, int beeps, std::string_view mode,
                          bool attrs, int graph = 0);

}  // namespace quire
