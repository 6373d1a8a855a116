// The application of the range command runs: a menu reaching every range command, cells for
// each command to work on, and the helpers that build it (as a resource file, a bound program
// or a block with a linked interface file), run it headless and read cells off a snapshot.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire::range_e2e {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

inline std::string app_source(const std::string& style) {
  return R"([application]
name = "RANGES"
menu_style = ")" + style + R"("
columns = 40
rows = 200

[worksheet]
widths = { A = 12 }

[cells]
A1 = "Alpha"
A2 = "Beta"
B1 = 10
B2 = 20.25
D1 = "cat"
D2 = "concat"
D3 = "Cat food"
B5 = "east"
C6 = "south"
E6 = "west"
E9 = "north"
A10 = { label = "The quick brown fox jumps over the lazy dog", format = "general" }
A11 = { label = "and runs", format = "general" }
A12 = { label = "away", format = "general" }
A13 = { label = "x", format = "general" }
E1 = 1
F1 = 2
E2 = 3
F2 = 4
A16 = 1
B16 = 2
C16 = 3
D16 = 4
A17 = 5
B17 = 6
C17 = 7
D17 = 8
A18 = 9
B18 = 10
C18 = 11
D18 = 12
E19 = { formula = "A16+B16+C16+D16" }
F19 = { formula = "E19*2" }

[[menu]]
name = "&Range"
[[menu.items]]
name = "&Format"
[[menu.items.items]]
name = "&Fixed"
command = 5000
[[menu.items.items]]
name = "&Currency"
command = 5002
[[menu.items]]
name = "&Align"
[[menu.items.items]]
name = "&Right"
command = 5081
[[menu.items]]
name = "&Name"
[[menu.items.items]]
name = "&Create"
command = 5083
[[menu.items.items]]
name = "&Labels"
[[menu.items.items.items]]
name = "&Right"
command = 5085
[[menu.items.items.items]]
name = "&Down"
command = 5086
[[menu.items.items.items]]
name = "&Left"
command = 5087
[[menu.items.items.items]]
name = "&Up"
command = 5088
[[menu.items.items]]
name = "&Table"
command = 5090
[[menu.items]]
name = "&Justify"
command = 5091
[[menu.items]]
name = "&Search"
command = 5095
[[menu]]
name = "&Worksheet"
[[menu.items]]
name = "&Global"
command = 1000
[[menu.items.items]]
name = "&Fixed"
command = 5000
[[menu.items]]
name = "&Column"
[[menu.items.items]]
name = "&Set"
command = 5065
[[menu.items.items]]
name = "&Reset"
command = 5066
[[menu]]
name = "&Copy"
command = 5093
[[menu]]
name = "&Move"
command = 5274
[[menu]]
name = "&Transpose"
command = 5094
[[menu]]
name = "&Protect"
command = 1004
[[menu]]
name = "&Status"
command = 5072
[[menu]]
name = "&File"
[[menu.items]]
name = "&Save"
command = 1029
[[menu.items]]
name = "&List"
command = 5076
[[menu]]
name = "&Quit"
command = 1138
)";
}

enum class Build { Plain, Bound, Linked };

struct AppRun {
  int status = -1;
  std::string err;
  std::vector<Snapshot> shots;
};

// Builds the application into dir: RANGES.OVR, the bound program RANGES, or RANGES.OVR with
// RANGES.INT; the initial data file RANGES.WKQ beside it.
inline void build_app(const ScratchDir& dir, const std::string& style, Build kind) {
  dir.write("ranges.toml", app_source(style));
  std::vector<std::string> argv{QUIRE_BUILD_TOOL};
  if (kind == Build::Bound) argv.insert(argv.end(), {"--bind", "--runtime", QUIRE_BINARY, "-o", dir.file("RANGES")});
  else argv.insert(argv.end(), {"-o", dir.file("RANGES.OVR")});
  if (kind == Build::Linked) argv.insert(argv.end(), {"--interface", dir.file("RANGES.INT")});
  argv.push_back(dir.file("ranges.toml"));
  auto r = run_process(argv, {}, 20000, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

inline AppRun run_app(const ScratchDir& dir, const std::string& keys, Build kind = Build::Plain) {
  std::filesystem::remove(dir.file("screen.txt"));
  std::vector<std::string> argv{kind == Build::Bound ? dir.file("RANGES") : std::string(QUIRE_BINARY), "--headless",
                                "--screen", dir.file("screen.txt"), "--keys", keys};
  if (kind != Build::Bound) argv.push_back("RANGES");
  auto r = run_process(argv, {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  AppRun out;
  out.status = r.timed_out ? -2 : r.status;
  out.err = r.err;
  out.shots = read_snapshots(dir.read("screen.txt"));
  return out;
}

inline bool shows(const Snapshot& s, const std::string& text) {
  for (const auto& row : s.rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

inline std::string dump(const Snapshot& s) {
  std::string out = s.header + "\n";
  for (const auto& row : s.rows) out += row + "\n";
  return out;
}

// The text of a cell as drawn, blanks trimmed, with the window at A1 and the widths of the
// application (A 12, the others 9): worksheet row r is screen row 4 + r.
inline std::string cell(const Snapshot& s, const std::string& address) {
  const int col = address[0] - 'A' + 1;
  const int row = std::stoi(address.substr(1));
  int start = 4;
  for (int c = 1; c < col; ++c) start += c == 1 ? 12 : 9;
  const int width = col == 1 ? 12 : 9;
  const std::string& line = s.rows.at(static_cast<std::size_t>(3 + row));
  // Snapshot rows are UTF-8; the worksheet's rows hold plain characters up to the margin.
  std::string t = line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(width));
  const std::size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

}  // namespace quire::range_e2e
