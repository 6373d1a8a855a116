// The worksheet view in headless runs of the real program over small applications built
// with quire-build: frame, row numbers, spill, the pointer keys and GOTO, seen in snapshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::ScratchDir;
using test::Snapshot;

#ifdef QUIRE_BUILD_TOOL
constexpr const char* kGrid = R"([application]
name = "GRID"
columns = 40
rows = 12000

[worksheet]
default_width = 9
widths = { B = 1, AA = 1, AB = 2 }
pointer = "A1"

[cells]
A1 = "A label that spills over"
D1 = "stop"
A2 = "Another long label that runs on and on"
C5 = "x"
D5 = "y"
E5 = "z"
H5 = "far"
)";

class HeadlessView : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("grid.toml", kGrid);
    auto r = test::run_process({QUIRE_BUILD_TOOL, "grid.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Runs GRID headless with a key script; the snapshots taken.
  std::vector<Snapshot> run(const std::string& keys) {
    auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir_.file("s.txt"), "GRID"},
                               {"TMP=" + dir_.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir_.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    auto shots = read_snapshots(dir_.read("s.txt"));
    for (auto& s : shots) EXPECT_EQ(s.rows.size(), 25u) << s.header;
    return shots;
  }
  static std::string cut(const Snapshot& s, int row, int column, int count) {
    return s.rows[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(column - 1), static_cast<size_t>(count));
  }
  static bool header_has(const Snapshot& s, const std::string& part) { return s.header.find(part) != std::string::npos; }

  ScratchDir dir_;
};

TEST_F(HeadlessView, FrameRowNumbersAndSpillingLabels) {
  auto shots = run("");
  ASSERT_FALSE(shots.empty());
  const Snapshot& s = shots.back();
  // Frame line on row 4: A centred in 9 columns, B one column wide, C after it.
  EXPECT_EQ(cut(s, 4, 1, 24), "        A    B    C     ");
  EXPECT_EQ(cut(s, 5, 1, 4), "1   ");
  EXPECT_EQ(cut(s, 24, 1, 4), "20  ");
  // A1 spills over B and C and stops at D1.
  EXPECT_EQ(cut(s, 5, 5, 19), "A label that spills");
  EXPECT_EQ(cut(s, 5, 24, 4), "stop");
  // A2 runs on over empty cells.
  EXPECT_EQ(cut(s, 6, 5, 38), "Another long label that runs on and on");
  EXPECT_EQ(cut(s, 1, 1, 4), "A1: ");
  EXPECT_TRUE(header_has(s, "mode=READY")) << s.header;
}

TEST_F(HeadlessView, ColumnNamesAndRowTenThousand) {
  auto shots = run("{GOTO}Z10000~{SNAP}{RIGHT}{RIGHT}{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  const Snapshot& at_z = shots[0];
  EXPECT_EQ(cut(at_z, 1, 1, 8), "Z10000: ");
  // The target became the window's top-left scrolling cell: row 10000 on screen row 5.
  EXPECT_EQ(cut(at_z, 5, 1, 4), "0000");
  EXPECT_EQ(cut(at_z, 6, 1, 4), "0001");
  EXPECT_EQ(cut(at_z, 4, 5, 9), "    Z    ");
  // AA is one column wide: its two letters do not fit and show "*"; AB two wide shows "AB".
  EXPECT_EQ(cut(at_z, 4, 14, 3), "*AB");
  EXPECT_EQ(cut(shots[1], 1, 1, 9), "AB10000: ");
}

TEST_F(HeadlessView, EndArrowRunsAndPageDownAtTheLastRow) {
  auto shots = run("{DOWN 4}{RIGHT 2}{END}{RIGHT}{SNAP}{END}{RIGHT}{SNAP}{GOTO}A11990~{PGDN}{SNAP}{PGDN}{SNAP}");
  ASSERT_GE(shots.size(), 4u);
  EXPECT_EQ(cut(shots[0], 1, 1, 4), "E5: ");   // end of the run C5..E5
  EXPECT_EQ(cut(shots[1], 1, 1, 4), "H5: ");   // over the gap to the next cell
  EXPECT_EQ(cut(shots[2], 1, 1, 8), "A12000: ");
  // Row 12000 is the last row shown; a further PgDn beeps and changes nothing.
  EXPECT_EQ(cut(shots[2], 24, 1, 4), "2000");
  EXPECT_EQ(shots[3].rows, shots[2].rows);
  EXPECT_TRUE(header_has(shots[3], "beeps=1")) << shots[3].header;
}

TEST_F(HeadlessView, UpOnTheFirstRowBeepsAndTabScrollsAScreen) {
  auto shots = run("{UP}{SNAP}{TAB}{SNAP}{KEY 415}{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  EXPECT_TRUE(header_has(shots[0], "beeps=1")) << shots[0].header;
  // No tab-stop cells: Tab moves one screen right (A..H shown, so to I).
  EXPECT_EQ(cut(shots[1], 1, 1, 4), "I1: ");
  EXPECT_EQ(cut(shots[1], 4, 5, 9), "    I    ");
  EXPECT_EQ(cut(shots[2], 1, 1, 4), "H1: ");
}

TEST_F(HeadlessView, GotoBeyondTheLimitShowsMessage3) {
  auto shots = run("{GOTO}AZ1~{SNAP}~{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_NE(shots[0].rows[0].find("AZ1"), std::string::npos) << shots[0].rows[0];
  EXPECT_EQ(cut(shots[1], 1, 1, 4), "A1: ");
}

// The view's menu commands reached through the application's menu.
constexpr const char* kMenus = R"([application]
name = "MENUS"
columns = 40
rows = 100

[worksheet]
default_width = 9
pointer = "A1"

[cells]
A1 = "Heading"
B3 = 5

[names]
TOTAL = "B3..C4"
ALPHA = "A1"
"!HIDDEN" = "D1"

[[menu]]
name = "&Titles"
command = 1015

[[menu]]
name = "&Split"
command = 5067

[[menu]]
name = "&Hide"
command = 1010

[[menu]]
name = "&Width"
command = 1001

[[menu]]
name = "&Iterate"
command = 5030
)";

class HeadlessViewMenus : public HeadlessView {
 protected:
  void SetUp() override {
    dir_.write("menus.toml", kMenus);
    auto r = test::run_process({QUIRE_BUILD_TOOL, "menus.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::vector<Snapshot> run_menus(const std::string& keys) {
    auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir_.file("m.txt"), "MENUS"},
                               {"TMP=" + dir_.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir_.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir_.read("m.txt"));
  }
};

TEST_F(HeadlessViewMenus, SplitOnTheFirstRowBeepsAndTitleRowsRefuseUp) {
  auto shots = run_menus("/S{SNAP}{DOWN 2}/T{UP}{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_TRUE(header_has(shots[0], "beeps=1")) << shots[0].header;
  for (int row = 5; row <= 24; ++row)  // still one window: no second frame line
    EXPECT_EQ(cut(shots[0], row, 1, 1).find_first_of("AB"), std::string::npos) << row;
  EXPECT_TRUE(header_has(shots[1], "beeps=2")) << shots[1].header;
  EXPECT_EQ(cut(shots[1], 1, 1, 4), "A3: ");
  EXPECT_EQ(cut(shots[1], 5, 1, 11), "1   Heading");  // the title rows stay on screen
}

TEST_F(HeadlessViewMenus, TypedRangeInPointModeHidesColumnsShownWithStarsWhilePointing) {
  auto shots = run_menus("/Hb1..c1~{SNAP}/H{SNAP}{ESC}{ESC}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(cut(shots[0], 4, 1, 26), "        A        D        ");
  EXPECT_TRUE(header_has(shots[1], "mode=POINT")) << shots[1].header;
  EXPECT_EQ(cut(shots[1], 2, 1, 20), "Columns to hide: A1 ");
  EXPECT_EQ(cut(shots[1], 4, 1, 36), "        A       B*       C*        D");
}

TEST_F(HeadlessViewMenus, NameListChoosesTheColumnsToHide) {
  auto shots = run_menus("/H{NAME}{SNAP}{RIGHT}~{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  const Snapshot& list = shots[0];
  EXPECT_TRUE(header_has(list, "mode=POINT")) << list.header;
  EXPECT_EQ(cut(list, 2, 1, 24), "Columns to hide: A1..A1 ");  // ALPHA highlighted
  // The name box from row 3: a frame line, the names from column 8, the "!" name left out.
  auto starts = [](const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; };
  EXPECT_TRUE(starts(list.rows[2], "      \u250C\u2500\u2500")) << list.rows[2];
  EXPECT_TRUE(starts(list.rows[3], "      \u2502ALPHA           TOTAL           ")) << list.rows[3];
  EXPECT_TRUE(starts(list.rows[4], "1   He\u2514\u2500\u2500")) << list.rows[4];  // over worksheet row 1
  EXPECT_EQ(list.rows[3].find("HIDDEN"), std::string::npos);
  // TOTAL (B3..C4) chosen: columns B and C are hidden, the box is gone.
  EXPECT_EQ(cut(shots[1], 4, 1, 26), "        A        D        ");
  EXPECT_EQ(shots[1].rows[2].find("\u2500"), std::string::npos);
  EXPECT_TRUE(header_has(shots[1], "mode=READY")) << shots[1].header;
}

TEST_F(HeadlessViewMenus, PullDownNameListOpensBelowTheEditBox) {
  std::string source = kMenus;
  source.replace(source.find("name = \"MENUS\""), 14, "name = \"MENUS\"\nmenu_style = \"pulldown\"");
  dir_.write("menus.toml", source);
  auto built = test::run_process({QUIRE_BUILD_TOOL, "menus.toml"}, {}, 20000, dir_.path());
  ASSERT_EQ(built.status, 0) << built.err;
  auto shots = run_menus("/H{NAME}{SNAP}{END}~");
  ASSERT_GE(shots.size(), 1u);
  const Snapshot& s = shots[0];
  auto starts = [](const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; };
  // The edit box on rows 2 to 4 keeps the prompt; the name box starts on row 5.
  EXPECT_TRUE(starts(s.rows[2], "\u2502Columns to hide: A1..A1")) << s.rows[2];
  EXPECT_TRUE(starts(s.rows[3], "\u2514\u2500")) << s.rows[3];
  EXPECT_NE(s.rows[4].find("\u250C\u2500"), std::string::npos) << s.rows[4];
  EXPECT_NE(s.rows[5].find("\u2502ALPHA           TOTAL"), std::string::npos) << s.rows[5];
}

// Prompted numbers with the default catalogue: the range shows once, after the message.
TEST_F(HeadlessViewMenus, PromptedNumbersShowTheirRangeOnce) {
  auto shots = run_menus("/W{SNAP}{ESC}/I{SNAP}{ESC}");
  ASSERT_GE(shots.size(), 2u);
  const struct { const char* prompt; } cases[] = {{"Default column width (1-240) 9 "}, {"Iteration count (1-50) 1 "}};
  for (size_t i = 0; i < 2; ++i) {
    const std::string expected = cases[i].prompt;
    EXPECT_EQ(cut(shots[i], 2, 1, static_cast<int>(expected.size())), expected) << shots[i].rows[1];
    EXPECT_EQ(shots[i].rows[1].find(")", expected.size()), std::string::npos) << shots[i].rows[1];
  }
}

TEST_F(HeadlessViewMenus, PullDownStylePromptsUseTheEditBox) {
  std::string source = kMenus;
  source.replace(source.find("name = \"MENUS\""), 14, "name = \"MENUS\"\nmenu_style = \"pulldown\"");
  dir_.write("menus.toml", source);
  auto built = test::run_process({QUIRE_BUILD_TOOL, "menus.toml"}, {}, 20000, dir_.path());
  ASSERT_EQ(built.status, 0) << built.err;
  auto shots = run_menus("{GOTO}{SNAP}C7~{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  // A framed box from row 2, column 1, with the prompt and the offered address inside.
  auto starts = [](const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; };
  EXPECT_TRUE(starts(shots[0].rows[1], "\u250C\u2500\u2500")) << shots[0].rows[1];
  EXPECT_TRUE(starts(shots[0].rows[2], "\u2502Enter address to go to: A1   ")) << shots[0].rows[2];
  EXPECT_TRUE(starts(shots[0].rows[3], "\u2514\u2500\u2500")) << shots[0].rows[3];
  // Closed again, the frame line is whole.
  EXPECT_EQ(cut(shots[1], 1, 1, 4), "C7: ");
  EXPECT_EQ(cut(shots[1], 4, 1, 10), "        A ");
}

// The application's panel settings: the mode indicator on row 1 (status at the top), and
// acknowledged messages on the status line (messages at the bottom).
TEST(HeadlessViewPanel, StatusAtTopAndMessagesAtBottomComeFromTheApplication) {
  struct Case {
    const char* keys;
    int indicator_row, message_row;  // 1-based rows
  } cases[] = {
      {"", 25, 1},
      {"status_at_top = true\n", 1, 1},
      {"messages_at_bottom = true\n", 25, 25},
      {"status_at_top = true\nmessages_at_bottom = true\n", 1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    dir.write("panel.toml", std::string("[application]\nname = \"PANEL\"\n") + c.keys +
                                "\n[cells]\nA1 = \"text\"\n\n[settings]\nProtection = 5\n");
    auto built = test::run_process({QUIRE_BUILD_TOOL, "panel.toml"}, {}, 20000, dir.path());
    ASSERT_EQ(built.status, 0) << built.err;
    // A typed entry on the protected A1 is refused with a message that waits.
    auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", "{SNAP}x", "--screen", dir.file("s.txt"), "PANEL"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto shots = read_snapshots(dir.read("s.txt"));
    ASSERT_EQ(shots.size(), 2u);
    for (int row = 1; row <= 25; ++row) {
      const std::string& text = shots[0].rows[static_cast<size_t>(row - 1)];
      EXPECT_EQ(text.substr(75) == "READY", row == c.indicator_row) << row << ": " << text;
    }
    const std::string& message = shots[1].rows[static_cast<size_t>(c.message_row - 1)];
    EXPECT_EQ(message.rfind("Protected cell", 0), 0u) << message;
  }
}

// A change of a display setting shows at once in the worksheet and the cell line, also
// without a mouse (whose presence made every redraw a full one).
TEST(HeadlessViewForms, DisplaySettingsRedrawTheWorksheetAtOnce) {
  ScratchDir dir;
  dir.write("forms.toml", R"([application]
name = "FORMS"

[worksheet]
pointer = "B1"
default_width = 14

[cells]
B1 = { value = 1234.5, format = "currency 2" }
B2 = { value = 0, format = "fixed 1" }

[settings]
Mouse = -1

[[menu]]
name = "&Punctuation"
command = 5043
[[menu]]
name = "&After"
command = 5052
[[menu]]
name = "&Zeros"
command = 1008
[[menu]]
name = "&Money"
command = 5050
)");
  auto built = test::run_process({QUIRE_BUILD_TOOL, "forms.toml"}, {}, 20000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  struct Case {
    const char* keys;
    const char* cell_line, *b1, *b2;
  } cases[] = {
      {"", "B1:  Number 1234.5 ", "    $1,234.50 ", "          0.0 "},
      {"/p", "B1:  Number 1234,5 ", "    $1.234,50 ", "          0,0 "},   // punctuation 2
      {"/a", "B1:  Number 1234.5 ", "    1,234.50$ ", "          0.0 "},   // currency after
      {"/z", "B1:  Number 1234.5 ", "    $1,234.50 ", "              "},   // zeros blank
      {"/mDM~", "B1:  Number 1234.5 ", "   DM1,234.50 ", "          0.0 "},  // the symbol
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::remove(dir.file("s.txt").c_str());
    auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", c.keys, "--screen", dir.file("s.txt"), "FORMS"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto shots = read_snapshots(dir.read("s.txt"));
    ASSERT_EQ(shots.size(), 1u);
    const Snapshot& s = shots[0];
    EXPECT_EQ(s.rows[0].substr(0, std::string(c.cell_line).size()), c.cell_line);
    EXPECT_EQ(s.rows[4].substr(18, 14), c.b1) << s.rows[4];
    EXPECT_EQ(s.rows[5].substr(18, 14), c.b2) << s.rows[5];
  }
}
#endif

}  // namespace
}  // namespace quire
