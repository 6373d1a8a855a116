// Applications built with quire-build, run headless with their menus in both styles: what
// the screen shows at each step of a key script.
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

// The application of these runs: a sub-menu three levels deep whose "Back" item is command
// 1142 (action code 3), a sub-menu whose items are all hidden, a macro-only item, Quit with
// the "VQ" question.
std::string source(const std::string& style, const std::string& extra = "") {
  return R"([application]
name = "MENUS"
menu_style = ")" + style + R"("
confirm_quit = true

[[menu]]
name = "&Worksheet"
description = "Settings of the worksheet"
[[menu.items]]
name = "&Global"
description = "Settings for every cell"
[[menu.items.items]]
name = "&Recalc"
[[menu.items.items.items]]
name = "&Automatic"
description = "Recalculate after every change"
command = 1002
[[menu.items.items.items]]
name = "&Back"
description = "Back to the top of the menu"
command = 1142
[[menu.items.items]]
name = "&Up"
description = "Back to the first level"
command = 1142
[[menu.items]]
name = "&Titles"
command = 1141

[[menu]]
name = "&Empty"
description = "Nothing to choose"
[[menu.items]]
name = "&Gone"
command = 1141
hidden = "never"

[[menu]]
name = "&Debug"
command = 1141
hidden = "macro"

[[menu]]
name = "&Quit"
description = "Leave the application"
command = 1138

[named_menus]
VQ = [ { name = "&No", description = "Stay here", command = 1140 },
       { name = "&Yes", description = "Leave now", command = 1139 } ]
)" + extra;
}

struct AppRun {
  int status = -1;
  std::string err;
  std::vector<Snapshot> shots;
  std::vector<std::vector<std::string>> attrs;  // the attribute lines of each snapshot (--attrs)
};

std::vector<std::vector<std::string>> read_attrs(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::size_t pos = 0;
  bool in_attrs = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("--- screen ", 0) == 0) {
      out.emplace_back();
      in_attrs = false;
    } else if (line == "--- attrs ---") {
      in_attrs = true;
    } else if (in_attrs && !out.empty()) {
      out.back().push_back(line);
    }
  }
  return out;
}

AppRun run_app(const std::string& src, const std::string& keys, bool attrs = false, int rows = 25) {
  ScratchDir dir;
  dir.write("menus.toml", src);
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("MENUS.OVR"), dir.file("menus.toml")});
  EXPECT_EQ(built.status, 0) << built.err;
  std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys", keys};
  if (attrs) argv.push_back("--attrs");
  if (rows != 25) argv.insert(argv.end(), {"--rows", std::to_string(rows)});
  argv.push_back("MENUS");
  auto r = run_process(argv, {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  AppRun out;
  out.status = r.timed_out ? -2 : r.status;
  out.err = r.err;
  out.shots = read_snapshots(dir.read("screen.txt"));
  out.attrs = read_attrs(dir.read("screen.txt"));
  return out;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// The mode in a snapshot header ("mode=MENU").
std::string mode_of(const Snapshot& s) {
  std::size_t at = s.header.find("mode=");
  return at == std::string::npos ? "" : s.header.substr(at + 5, s.header.find(' ', at) - at - 5);
}

// ---- the ring style -------------------------------------------------------------------------

TEST(MenusHeadless, RingNavigationWrapsAndShowsDescriptions) {
  AppRun r = run_app(source("ring"), "/{SNAP}{LEFT}{SNAP}{RIGHT}{RIGHT}{SNAP}{END}{RIGHT}{SNAP}{ESC}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 5u);
  // The hidden-by-macro item is not listed for the user.
  EXPECT_EQ(trimmed(r.shots[0].rows[1]), "Worksheet Empty Quit");
  EXPECT_EQ(trimmed(r.shots[0].rows[2]), "Settings of the worksheet");
  EXPECT_EQ(mode_of(r.shots[0]), "MENU");
  EXPECT_EQ(trimmed(r.shots[1].rows[2]), "Leave the application");  // Left wraps to the last
  EXPECT_EQ(trimmed(r.shots[2].rows[2]), "Nothing to choose");      // Right wraps past the end
  EXPECT_EQ(trimmed(r.shots[3].rows[2]), "Settings of the worksheet");
  // Esc on the first level: the menu is gone.
  EXPECT_EQ(trimmed(r.shots[4].rows[1]), "");
  EXPECT_EQ(mode_of(r.shots[4]), "READY");
}

TEST(MenusHeadless, RingHotKeysOpenSubMenusAndBackTwoLevels) {
  AppRun r = run_app(source("ring"), "/w{SNAP}g{SNAP}r{SNAP}{DOWN}{SNAP}~{SNAP}{ESC}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 6u);
  EXPECT_EQ(trimmed(r.shots[0].rows[1]), "Global Titles");
  EXPECT_EQ(trimmed(r.shots[0].rows[2]), "Settings for every cell");
  EXPECT_EQ(trimmed(r.shots[1].rows[1]), "Recalc Up");
  EXPECT_EQ(trimmed(r.shots[1].rows[2]), "Automatic  Back");  // no description: its sub-items
  EXPECT_EQ(trimmed(r.shots[2].rows[1]), "Automatic Back");
  EXPECT_EQ(trimmed(r.shots[3].rows[2]), "Back to the top of the menu");
  // Back returns 3 from the fourth level: two levels up, on "Global"'s level.
  EXPECT_EQ(trimmed(r.shots[4].rows[1]), "Global Titles");
  EXPECT_EQ(trimmed(r.shots[5].rows[1]), "Worksheet Empty Quit");
  EXPECT_EQ(mode_of(r.shots[5]), "MENU");
}

TEST(MenusHeadless, RingCommandReturningThreeFromTheThirdLevel) {
  // "Up" is command 1142 on the third level: the user is back on the first.
  AppRun r = run_app(source("ring"), "/wgu{SNAP}w{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(trimmed(r.shots[0].rows[1]), "Worksheet Empty Quit");
  EXPECT_EQ(trimmed(r.shots[0].rows[2]), "Settings of the worksheet");
  EXPECT_EQ(mode_of(r.shots[0]), "MENU");
  EXPECT_EQ(trimmed(r.shots[1].rows[1]), "Global Titles");
}

TEST(MenusHeadless, EmptySubMenuCannotBeEntered) {
  AppRun r = run_app(source("ring"), "/e{SNAP}~{SNAP}{DOWN}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(trimmed(r.shots[static_cast<std::size_t>(i)].rows[1]), "Worksheet Empty Quit") << i;
    EXPECT_EQ(trimmed(r.shots[static_cast<std::size_t>(i)].rows[2]), "Nothing to choose") << i;
  }
}

// Ring names that wrap onto the worksheet's frame line: after the menu the line is as it
// was before, up to the last column (the right margin of the frame line too).
TEST(MenusHeadless, RingNamesThatWrapLeaveTheFrameLineAsItWas) {
  std::string src = "[application]\nname = \"MENUS\"\n";
  for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
                           "Juliet", "Kilo", "Lima", "Mike", "November", "Oscar", "Papa"})
    src += std::string("[[menu]]\nname = \"&") + name + "\"\ncommand = 1141\n";
  AppRun r = run_app(src, "{SNAP}/{SNAP}{ESC}", true);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.shots.size(), 3u);
  ASSERT_EQ(r.attrs.size(), 3u);
  EXPECT_EQ(trimmed(r.shots[1].rows[2]), "November Oscar Papa");  // the names wrapped
  EXPECT_EQ(r.shots[2].rows[3], r.shots[0].rows[3]);
  EXPECT_EQ(r.attrs[2][3], r.attrs[0][3]);
}

TEST(MenusHeadless, QuitAsksAndNoStays) {
  AppRun r = run_app(source("ring"), "/q{SNAP}{RIGHT}{SNAP}{LEFT}~{SNAP}/q{SNAP}{ESC}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 5u);
  EXPECT_EQ(trimmed(r.shots[0].rows[1]), "No Yes");
  EXPECT_EQ(trimmed(r.shots[0].rows[2]), "Stay here");
  EXPECT_EQ(trimmed(r.shots[1].rows[2]), "Leave now");
  EXPECT_EQ(mode_of(r.shots[2]), "READY");  // No: back at work, the menu closed
  EXPECT_EQ(trimmed(r.shots[3].rows[1]), "No Yes");
  // Esc on the question stays in the main menu.
  EXPECT_EQ(trimmed(r.shots[4].rows[1]), "Worksheet Empty Quit");
}

TEST(MenusHeadless, QuitYesEndsTheProgram) {
  AppRun r = run_app(source("ring"), "/qy{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  // The program ended at Yes: the snapshot key after it was never read.
  for (const Snapshot& s : r.shots) EXPECT_EQ(s.header.find("screen 2"), std::string::npos) << s.header;
}

// A tree of `lists` nested item lists, the last one holding a command item.
std::string nested_menus(int lists) {
  std::string src = "[application]\nname = \"MENUS\"\n";
  std::string table = "menu";
  for (int level = 1; level <= lists; ++level) {
    src += "[[" + table + "]]\nname = \"&L" + std::to_string(level) + "\"\n";
    if (level == lists) src += "command = 1141\n";
    table += ".items";
  }
  return src;
}

TEST(MenusHeadless, DeepestBuildableTreeOpensEveryLevel) {
  // Thirteen nested lists: the main menu and the twelve levels the engine opens below it.
  std::string keys = "/";
  for (int i = 0; i < 12; ++i) keys += "~";
  keys += "{SNAP}";
  AppRun r = run_app(nested_menus(13), keys);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 1u);
  EXPECT_EQ(trimmed(r.shots[0].rows[1]), "L13");
  // One more list could never be opened: the tool refuses it at its header (line 29).
  test::ScratchDir dir;
  dir.write("deep.toml", nested_menus(14));
  auto deep = test::run_process({QUIRE_BUILD_TOOL, "deep.toml"}, {}, 20000, dir.path());
  EXPECT_EQ(deep.status, 1);
  EXPECT_NE(deep.err.find("deep.toml:29: [[menu]]: menus nest at most 12 levels below the main menu"), std::string::npos)
      << deep.err;
}

// ---- the pull-down style --------------------------------------------------------------------

TEST(MenusHeadless, PullDownBarBoxesFramesAndShadows) {
  AppRun r = run_app(source("pulldown"), "/{SNAP}w{SNAP}g{SNAP}{ESC}{ESC}{SNAP}{ESC}{SNAP}", true);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 5u);
  // The bar on row 0, the description of "Worksheet" in a box below it.
  const Snapshot& bar = r.shots[0];
  EXPECT_EQ(trimmed(bar.rows[0]).substr(0, 20), "Worksheet Empty Quit");
  EXPECT_EQ(bar.rows[1].substr(0, 3), "┌");
  const std::string worksheet_description = "│ Settings of the worksheet │";
  EXPECT_EQ(bar.rows[2].substr(0, worksheet_description.size()), worksheet_description);
  // The drop-down box of Worksheet: width = "Esc to go back" (message 401) + 4, from column 0.
  const Snapshot& box = r.shots[1];
  const std::vector<std::string> expected = {
      "┌────────────────┐",
      "│ Global         │",
      "│ Titles         │",
      "├────────────────┤",
      "│ Esc to go back │",
      "└────────────────┘",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(box.rows[1 + i].substr(0, expected[i].size()), expected[i]) << i;
  // Beside it, after the shadow, the description of the highlighted item.
  EXPECT_NE(box.rows[2].find("│ Settings for every cell │"), std::string::npos) << box.rows[2];
  // Deeper: the parent's name is repeated at the top of the box, with a separator.
  const Snapshot& deeper = r.shots[2];
  const std::vector<std::string> deeper_rows = {
      "┌────────────────┐",
      "│ Global         │",
      "├────────────────┤",
      "│ Recalc         │",
      "│ Up             │",
      "├────────────────┤",
      "│ Esc to go back │",
      "└────────────────┘",
  };
  for (std::size_t i = 0; i < deeper_rows.size(); ++i)
    EXPECT_EQ(deeper.rows[1 + i].substr(0, deeper_rows[i].size()), deeper_rows[i]) << i;
  // Back on the bar the boxes are gone; Esc on the bar ends the menu.
  EXPECT_EQ(trimmed(r.shots[3].rows[0]).substr(0, 20), "Worksheet Empty Quit");
  EXPECT_EQ(r.shots[3].rows[6].find("┘"), std::string::npos);
  EXPECT_EQ(mode_of(r.shots[4]), "READY");
}

// Two hexadecimal digits per cell.
int attr_at(const std::vector<std::string>& attrs, int column, int row) {
  if (row >= static_cast<int>(attrs.size())) return -1;
  return std::stoi(attrs[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16);
}

TEST(MenusHeadless, PullDownShadowAndHighlightAttributes) {
  AppRun r = run_app(source("pulldown"), "/w{SNAP}", true);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 1u);
  ASSERT_GE(r.attrs.size(), 1u);
  const std::vector<std::string>& s = r.attrs[0];
  ASSERT_EQ(s.size(), 25u) << "no attribute lines";
  const int box = attr_at(s, 5, 3);         // "Titles", not highlighted
  const int lit = attr_at(s, 5, 2);         // "Global", highlighted
  const int shadow = attr_at(s, 18, 3);     // right-hand strip
  const int below = attr_at(s, 5, 7);       // bottom strip
  const int bar_lit = attr_at(s, 3, 0);     // "Worksheet" on the bar
  EXPECT_NE(box, lit);
  EXPECT_EQ(bar_lit, lit);
  EXPECT_EQ(shadow, below);
  EXPECT_NE(shadow, box);
  EXPECT_EQ(attr_at(s, 18, 1), attr_at(s, 60, 1));  // no shadow beside the top row
}

TEST(MenusHeadless, PullDownNavigationAndBackTwoLevels) {
  AppRun r = run_app(source("pulldown"), "/{LEFT}{SNAP}{RIGHT}{SNAP}wg{SNAP}u{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 4u);
  // Left wraps to "Quit"; its description stands below it on the bar (column 16).
  EXPECT_EQ(r.shots[0].rows[2].find("│ Leave the application │"), 16u) << r.shots[0].rows[2];
  EXPECT_EQ(r.shots[1].rows[2].find("│ Settings of the worksheet │"), 0u) << r.shots[1].rows[2];
  // Third level open, then "Up" (action code 3): back on the bar, the boxes closed.
  EXPECT_NE(r.shots[2].rows[4].find("│ Recalc         │"), std::string::npos) << r.shots[2].rows[4];
  EXPECT_EQ(r.shots[3].rows[2].find("│ Settings of the worksheet │"), 0u) << r.shots[3].rows[2];
  EXPECT_EQ(r.shots[3].rows[4].find("Recalc"), std::string::npos);
  EXPECT_EQ(mode_of(r.shots[3]), "MENU");
}

TEST(MenusHeadless, PullDownMenuBarStaysOnTheTopLineAfterTheMenu) {
  // Before the first use of the menu the top line is the cell line; after it the bar (its
  // visible names without markers) stays there while the pointer moves; the ring style
  // keeps the cell line.
  AppRun r = run_app(source("pulldown"), "{SNAP}/{ESC}{SNAP}{RIGHT}{SNAP}/w{SNAP}{ESC}{ESC}{DOWN}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 5u);
  EXPECT_EQ(r.shots[0].rows[0].substr(0, 4), "A1: ");
  EXPECT_EQ(trimmed(r.shots[1].rows[0]), "Worksheet Empty Quit");
  EXPECT_EQ(mode_of(r.shots[1]), "READY");
  EXPECT_EQ(trimmed(r.shots[2].rows[0]), "Worksheet Empty Quit");  // the cell line did not overwrite it
  EXPECT_EQ(trimmed(r.shots[3].rows[0]).substr(0, 20), "Worksheet Empty Quit");
  EXPECT_EQ(mode_of(r.shots[3]), "MENU");
  EXPECT_EQ(trimmed(r.shots[4].rows[0]), "Worksheet Empty Quit");
  EXPECT_EQ(r.shots[4].rows[1].find("┌"), std::string::npos);  // the boxes are gone
  AppRun ring = run_app(source("ring"), "/{ESC}{RIGHT}{SNAP}");
  ASSERT_EQ(ring.status, 0) << ring.err;
  ASSERT_GE(ring.shots.size(), 1u);
  EXPECT_EQ(ring.shots[0].rows[0].substr(0, 4), "B1: ");
}

// Commands that prompt from a drop-down box and are cancelled: the box comes back whole
// (frame, background, items) and the prompt's text is gone from the panel.
TEST(MenusHeadless, PullDownBoxIsWholeAfterACancelledPrompt) {
  const std::string src = R"([application]
name = "MENUS"
menu_style = "pulldown"
data_extension = "WKQ"

[[menu]]
name = "&File"
[[menu.items]]
name = "&Retrieve"
command = 1028
[[menu.items]]
name = "&Save"
command = 1029

[[menu]]
name = "&Hide"
[[menu.items]]
name = "&Cols"
command = 1010
[[menu.items]]
name = "&Show"
command = 1011
)";
  struct Case {
    const char* keys;
    std::vector<std::string> box;  // rows 1.. of the box
    std::size_t left;              // where it starts (a byte offset: the rows are UTF-8)
  } cases[] = {
      {"/fr{ESC}", {"┌────────────────┐", "│ Retrieve       │", "│ Save           │", "├────────────────┤"}, 0},
      {"/hc{ESC}", {"┌────────────────┐", "│ Cols           │", "│ Show           │", "├────────────────┤"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    AppRun r = run_app(src, c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.shots.empty());
    const Snapshot& s = r.shots.back();
    EXPECT_EQ(mode_of(s), "MENU");
    for (std::size_t i = 0; i < c.box.size(); ++i) {
      const std::string& row = s.rows[1 + i];
      EXPECT_EQ(row.find(c.box[i]), c.left) << i << ": " << row;
    }
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(s.rows[static_cast<std::size_t>(row)].find("Retrieve the"), std::string::npos) << s.rows[static_cast<std::size_t>(row)];
      EXPECT_EQ(s.rows[static_cast<std::size_t>(row)].find("Columns"), std::string::npos) << s.rows[static_cast<std::size_t>(row)];
    }
  }
}

// The "FER" question of the pull-down style (quire-build's default, whose descriptions are
// too wide for either side of the pop-up): the pop-up is centred on 25 and on 50 rows, and
// its description box stands below it, its items uncovered.
TEST(MenusHeadless, FileExistsPopUpIsCentredWithItsDescriptionBelow) {
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    std::string src = R"([application]
name = "MENUS"
menu_style = "pulldown"

[[menu]]
name = "&File"
[[menu.items]]
name = "E&xtract"
command = 1033
)";
    if (rows == 50) src += "\n[settings]\nScreenRows = 49\n";
    // Extract: Enter takes the range, Enter the offered name, which is the data file.
    AppRun r = run_app(src, "/fx~~", false, rows);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.shots.empty());
    const Snapshot& s = r.shots.back();
    ASSERT_EQ(s.rows.size(), static_cast<std::size_t>(rows));
    // A box of three items and its frame, five rows, at column 27.
    const int top = (rows - 5) / 2;
    const std::vector<std::string> box = {"┌─────────┐", "│ Cancel  │", "│ Replace │", "│ Backup  │", "└─────────┘"};
    for (int i = 0; i < 5; ++i) {
      const std::string& row = s.rows[static_cast<std::size_t>(top + i)];
      EXPECT_EQ(row.find(box[static_cast<std::size_t>(i)]), 27u) << row;
    }
    // The description: below the box and its shadow, from the box's column.
    const std::string text = "│ The file exists: keep it and do not write │";
    EXPECT_EQ(s.rows[static_cast<std::size_t>(top + 7)].find(text), 27u) << s.rows[static_cast<std::size_t>(top + 7)];
  }
}

TEST(MenusHeadless, PullDownQuitQuestionIsAPopUp) {
  AppRun r = run_app(source("pulldown"), "/q{SNAP}{ESC}{ESC}{SNAP}");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 2u);
  // "VQ" at column 10, centred vertically: a box of 2 items and a frame, rows 10 to 13.
  const Snapshot& s = r.shots[0];
  EXPECT_EQ(s.rows[10].find("┌─────┐"), s.rows[11].find("│ No  │"));
  EXPECT_NE(s.rows[11].find("│ No  │"), std::string::npos) << s.rows[11];
  EXPECT_EQ(s.rows[11].find("│ No  │"), s.rows[12].find("│ Yes │"));
  EXPECT_EQ(mode_of(r.shots[1]), "READY");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// The demo: its main menu and leaving it through Quit and the "VQ" question.
TEST(MenusHeadless, DemoQuitsFromItsMenu) {
  ScratchDir dir;
  const std::string src = std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml";
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"), src});
  ASSERT_EQ(built.status, 0) << built.err;
  // The title screen waits for a key; then the menu, Quit, No, and Quit, Yes.
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys",
                        "~/{SNAP}q{SNAP}n{SNAP}/qy{SNAP}{SNAP}", "LOAN"},
                       {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  auto shots = read_snapshots(dir.read("screen.txt"));
  // Three snapshots and the one written as the program ends: the two after Yes never came.
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(trimmed(shots[0].rows[1]).rfind("Loan Savings", 0), 0u) << shots[0].rows[1];
  EXPECT_NE(shots[0].rows[1].find("Quit"), std::string::npos);
  EXPECT_EQ(trimmed(shots[1].rows[1]), "No Yes");
  EXPECT_EQ(trimmed(shots[1].rows[2]), "Stay in the planner");
  EXPECT_EQ(mode_of(shots[2]), "READY");
  for (const auto& name : dir.entries()) EXPECT_NE(name.rfind("QSC", 0), 0u) << name;  // no swap file left
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// The demo's start-up adds Frame at the end of Display (APPMENU) and leaves the demo's own
// macro items (Loan, Savings) in place; Frame hides the worksheet frame and shows it again.
TEST(MenusHeadless, DemoDisplayFrameAddedAtStartUp) {
  ScratchDir dir;
  const std::string src = std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml";
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"), src});
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys",
                        "~/{SNAP}d{END}{SNAP}~{SNAP}/df{SNAP}", "LOAN"},
                       {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_FALSE(r.timed_out);
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_GE(shots.size(), 4u);
  EXPECT_EQ(trimmed(shots[0].rows[1]).rfind("Loan Savings", 0), 0u) << shots[0].rows[1];
  EXPECT_EQ(trimmed(shots[1].rows[1]), "Colours Black and white Edit Save Load Rows Menus Mouse Arrows Frame");
  EXPECT_EQ(trimmed(shots[1].rows[2]), "Show or hide the worksheet frame: the column letters and row numbers");
  EXPECT_EQ(mode_of(shots[2]), "READY");
  EXPECT_EQ(shots[2].rows[3].find(" A "), std::string::npos) << shots[2].rows[3];  // no column letters
  EXPECT_NE(shots[3].rows[3].find(" A "), std::string::npos) << shots[3].rows[3];
  for (const Snapshot& s : shots) EXPECT_NE(s.header.find("beeps=0"), std::string::npos) << s.header;
}

}  // namespace
}  // namespace quire
