// The settings dialogs of applications built with quire-build, run headless: the print
// settings dialog prints to its own destination while it is open and closes it when it
// closes; the graph dialog's fields filled by 5174 and an edit that changes the current graph;
// the data commands' settings edited in a dialog and offered by their commands; the global
// settings dialog's default format filled by 5026 and changed from the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

const char* const kSource = R"([application]
name = "SET"
columns = 26
rows = 100

[cells]
A1 = "Item"
B1 = 5
A2 = "Pen"
B2 = 3

[[menu]]
name = "&Print"
[menu.dialog]
x = 4
y = 3
width = 60
height = 14
controls = [
  { type = "option", name = "&Parallel", variable = "PrintDialogDestination", value = 0, x = 6, y = 4 },
  { type = "option", name = "PRN&1", variable = "PrintDialogDestination", value = 4, x = 6, y = 5 },
  { type = "text", name = "&File", variable = "PrintFile", width = 20, length = 40, x = 6, y = 7 },
  { type = "text", name = "&Range", variable = "PrintRange", width = 12, length = 19, x = 6, y = 8 },
  { type = "number", name = "&Left margin", variable = "PrintLeftMargin", width = 3, x = 6, y = 9 },
  { type = "button", name = "&Go", command = 5143, x = 40, y = 4 },
]

[[menu]]
name = "&Again"
command = 5143

[[menu]]
name = "&Graph"
[menu.dialog]
x = 4
y = 3
width = 60
height = 12
controls = [
  { type = "button", name = "&Fill", command = 5174, x = 40, y = 4 },
  { type = "option", name = "&Line", variable = "GraphType", value = 1, x = 6, y = 4 },
  { type = "option", name = "B&ar", variable = "GraphType", value = 2, x = 6, y = 5 },
  { type = "text", name = "&Title", variable = "GraphTitle1", width = 20, length = 39, x = 6, y = 7 },
]

[[menu]]
name = "&Bar"
command = 5176

[[menu]]
name = "&Data"
[menu.dialog]
x = 4
y = 3
width = 60
height = 12
controls = [
  { type = "text", name = "&Range", variable = "SortRange", width = 12, length = 19, x = 6, y = 4 },
  { type = "text", name = "&Key", variable = "SortPrimaryKey", width = 10, length = 11, x = 6, y = 5 },
  { type = "text", name = "&Step", variable = "FillStep", width = 10, length = 24, x = 6, y = 6 },
]

[[menu]]
name = "&Sort"
command = 3010

[[menu]]
name = "&Window"
[menu.dialog]
x = 4
y = 3
width = 60
height = 12
controls = [
  { type = "button", name = "&Fill", command = 5026, x = 40, y = 4 },
  { type = "option", name = "Fi&xed", variable = "DefaultFormat", value = 0, x = 6, y = 4 },
  { type = "option", name = "&General", variable = "DefaultFormat", value = 4, x = 6, y = 5 },
  { type = "number", name = "&Decimals", variable = "DefaultDecimals", width = 3, x = 6, y = 6 },
]

[[menu]]
name = "&Quit"
command = 1138
)";

class SettingsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("set.toml", kSource);
    auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir_.file("SET.OVR"), dir_.file("set.toml")}, {}, 20000, dir_.path());
    ASSERT_EQ(built.status, 0) << built.err;
  }
  std::vector<Snapshot> run(const std::string& keys) {
    auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir_.file("screen.txt"), "--keys", keys, "SET"},
                         {"TMP=" + dir_.path(), "NOEMS=", "QUIRE_LPT1=" + dir_.file("lpt1.txt")}, 20000, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir_.read("screen.txt"));
  }
  // Dialog rows: the window's first control row is screen row 4.
  static std::string row(const Snapshot& s, int r) { return s.rows.at(static_cast<std::size_t>(r)); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  ScratchDir dir_;
};

// The dialog names a print file, the range and the margin; Go from the dialog prints there.
// OK closes the file: Go from the menu afterwards prints to the table's destination (LPT1:).
TEST_F(SettingsDialogs, ThePrintDialogPrintsToItsDestinationUntilItCloses) {
  run("/pfOUT.PRN~rA1..B2~l{BS}0~g{HOME}~a");
  const std::string file = dir_.read("OUT.PRN");
  EXPECT_EQ(count(file, "Item            5"), 1) << file;
  EXPECT_EQ(count(file, "Pen             3"), 1) << file;
  const std::string lpt = dir_.read("lpt1.txt");
  EXPECT_EQ(count(lpt, "Item            5"), 1) << "the second Go went to the table's destination: " << lpt;
}

// 5174 fills the type from the current graph (Bar, set by 5176); choosing Line changes the
// graph itself, so filling again shows Line; the title is the graph's own.
TEST_F(SettingsDialogs, TheGraphDialogEditsTheCurrentGraph) {
  const auto shots = run("/bgf{SNAP}l{SNAP}f{SNAP}tSales~{HOME}~{ESC}/g{SNAP}");
  ASSERT_GE(shots.size(), 4u);
  EXPECT_NE(row(shots[0], 5).find("(*) Bar"), std::string::npos) << row(shots[0], 5);
  EXPECT_NE(row(shots[1], 4).find("(*) Line"), std::string::npos) << row(shots[1], 4);
  EXPECT_NE(row(shots[2], 4).find("(*) Line"), std::string::npos) << "the graph's type changed: " << row(shots[2], 4);
  EXPECT_NE(row(shots[3], 7).find("Title [Sales"), std::string::npos) << row(shots[3], 7);
}

// The sort range and key typed in the data dialog (the key shown as its column's range of row
// 1); the sort range command offers the range; a fill step as a number.
TEST_F(SettingsDialogs, DataSettingsEditedInADialogAreTheCommandsOwn) {
  const auto shots = run("/drA1..B2~kB1~s{BS}2.5~{SNAP}{HOME}~{ESC}/s{SNAP}{ESC}{ESC}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_NE(row(shots[0], 4).find("Range [A1..B2"), std::string::npos) << row(shots[0], 4);
  EXPECT_NE(row(shots[0], 5).find("Key [B1..B1"), std::string::npos) << row(shots[0], 5);
  EXPECT_NE(row(shots[0], 6).find("Step [2.5"), std::string::npos) << row(shots[0], 6);
  EXPECT_EQ(row(shots[1], 1).rfind("Data range to sort: A1..B2", 0), 0u) << row(shots[1], 1);
}

// 5026 fills the default-format fields (General at first); 3 decimals and Fixed make the
// window's default format fixed with 3 decimals.
TEST_F(SettingsDialogs, TheGlobalDialogSetsTheWindowsDefaultFormat) {
  const auto shots = run("/wf{SNAP}d{BS}3~x{SNAP}{HOME}~{ESC}{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  EXPECT_NE(row(shots[0], 5).find("(*) General"), std::string::npos) << row(shots[0], 5);
  EXPECT_NE(row(shots[1], 4).find("(*) Fixed"), std::string::npos) << row(shots[1], 4);
  EXPECT_NE(row(shots[2], 4).find("Item        5.000"), std::string::npos) << row(shots[2], 4);
}

}  // namespace
}  // namespace quire
