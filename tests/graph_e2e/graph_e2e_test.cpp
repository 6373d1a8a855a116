// Graphs in runs of the real program: F10 and the menu in headless runs (the snapshot says a
// graph shows, --graph-png writes it, a key brings the worksheet back as it was), picture
// files and PNG exports from the menu and the command line, named graphs through save and
// retrieve, refusals; and the terminal picture in a pseudo-terminal in each form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/pty_session.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small application of its own: a table, a graph, and the graph commands on its menu.
constexpr const char* kApp = R"(
[application]
name = "GR"
columns = 10
rows = 50
[cells]
A1 = "Q1"
A2 = "Q2"
A3 = "Q3"
B1 = 10
B2 = 25
B3 = 15
C1 = "Words"
C2 = "only"
[[graph]]
name = "SALES"
type = "bar"
x = "A1..A3"
a = "B1..B3"
title = "Sales"
[[graph]]
name = "WORDS"
type = "line"
a = "C1..C3"
[[graph]]
type = "line"
x = "A1..A3"
a = "B1..B3"
[[menu]]
name = "&Name"
command = 5246
[[menu]]
name = "&Use"
command = 5247
[[menu]]
name = "&Reset"
command = 5207
[[menu]]
name = "&Type"
[[menu.items]]
name = "&Pie"
command = 5179
[[menu]]
name = "&View"
command = 4000
[[menu]]
name = "&Save"
command = 1029
[[menu]]
name = "&Get"
command = 1028
[[menu]]
name = "&Picture"
command = 1026
[[menu]]
name = "&Export"
command = 4001
[[menu]]
name = "&Quit"
command = 1138
)";

class GraphE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("gr.toml", kApp);
    auto r = run_process({QUIRE_BUILD_TOOL, dir_.file("gr.toml")}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::vector<Snapshot> run(const std::string& keys, const std::vector<std::string>& extra = {}) {
    std::filesystem::remove(dir_.file("screen.txt"));
    std::vector<std::string> argv = {QUIRE_BINARY, "--headless", "--screen", dir_.file("screen.txt")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"--keys", keys, "GR"});
    auto r = run_process(argv, {"TMP=", "NOEMS="}, 20000, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir_.read("screen.txt"));
  }
  static int beeps(const Snapshot& s) {
    const auto at = s.header.find("beeps=");
    return std::atoi(s.header.c_str() + at + 6);
  }
  static bool graph_shown(const Snapshot& s) { return s.header.find(" graph=") != std::string::npos; }
  ScratchDir dir_;
};

TEST_F(GraphE2E, F10ShowsTheGraphAndAKeyBringsTheWorksheetBack) {
  const auto s = run("{SNAP}{KEY 468}{SNAP}x{SNAP}", {"--graph-png", dir_.path()});
  ASSERT_EQ(s.size(), 4u);
  EXPECT_FALSE(graph_shown(s[0]));
  EXPECT_NE(s[1].header.find("cursor=hidden graph=1 mode=READY"), std::string::npos) << s[1].header;
  for (const auto& row : s[1].rows) EXPECT_EQ(row, std::string(80, ' '));  // the text screen is cleared
  EXPECT_FALSE(graph_shown(s[2]));
  EXPECT_EQ(s[2].rows, s[0].rows);  // redrawn exactly; the key only ended the graph
  EXPECT_EQ(beeps(s[2]), 0);
  const std::string png = read_file(dir_.file("graph-1.png"));
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(GraphE2E, RefusedGraphsBeepAndDrawNothing) {
  // WORDS has only text cells; after Reset the graph has no ranges; a pie of the reset graph
  // has no values either.
  // The settings commands keep their menu open, so Esc leaves it.
  const auto s = run("/UWORDS~{ESC}{SNAP}/RV{ESC}{SNAP}/TP{ESC}V{ESC}{SNAP}");
  ASSERT_GE(s.size(), 3u);
  EXPECT_FALSE(graph_shown(s[0]));
  EXPECT_EQ(beeps(s[0]), 1);
  EXPECT_FALSE(graph_shown(s[1]));
  EXPECT_EQ(beeps(s[1]), 2);
  EXPECT_EQ(beeps(s[2]), 3);
}

TEST_F(GraphE2E, PictureFileAndPngFromTheMenu) {
  // The file prompt lists the parent directory when this one has no file of the extension.
  dir_.write("OLD.PIC", "");
  dir_.write("OLD.PNG", "");
  run("/PCHART~/ECHART~");
  const std::string pic = read_file(dir_.file("CHART.PIC"));
  const std::string header("\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\x7F\x09\x06", 17);
  ASSERT_GT(pic.size(), header.size() + 1);
  EXPECT_EQ(pic.substr(0, 17), header);
  EXPECT_EQ(pic.back(), '\x60');
  EXPECT_EQ(read_file(dir_.file("CHART.PNG")).substr(1, 3), "PNG");
}

TEST_F(GraphE2E, NamedGraphsSurviveSaveAndRetrieve) {
  // Name the current graph MINE and reset the current one (its menu stays open: Esc), save
  // and retrieve the worksheet; the reset graph beeps, MINE shows.
  const auto s = run("/NMINE~R{ESC}/SGR~R/GGR~{SNAP}/V{ESC}{SNAP}/UMINE~{SNAP}x{ESC}{SNAP}"
                     "/NSIXTEEN_LETTERS_~{ESC}{ESC}{SNAP}{ESC}");
  ASSERT_GE(s.size(), 5u);
  const int before = beeps(s[0]);
  EXPECT_FALSE(graph_shown(s[1]));
  EXPECT_EQ(beeps(s[1]), before + 1);
  EXPECT_TRUE(graph_shown(s[2])) << s[2].header;
  EXPECT_FALSE(graph_shown(s[3]));
  EXPECT_EQ(beeps(s[3]), beeps(s[1]));
  EXPECT_EQ(beeps(s[4]), beeps(s[3]) + 1);  // a 16-character name beeps and asks again
}

TEST_F(GraphE2E, ExportFromTheCommandLine) {
  auto ok = run_process({QUIRE_BINARY, "--export-graph", "SALES", "--png", dir_.file("sales.png"), "--svg",
                         dir_.file("sales.svg"), "GR"},
                        {"TMP=", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_file(dir_.file("sales.png")).substr(1, 3), "PNG");
  EXPECT_NE(read_file(dir_.file("sales.svg")).find("<svg"), std::string::npos);
  auto current = run_process({QUIRE_BINARY, "--export-graph", "*", "--png", dir_.file("current.png"), "GR"},
                             {"TMP=", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(current.status, 0) << current.err;
  auto missing = run_process({QUIRE_BINARY, "--export-graph", "NOPE", "--png", dir_.file("x.png"), "GR"},
                             {"TMP=", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("no graph named NOPE"), std::string::npos);
  auto words = run_process({QUIRE_BINARY, "--export-graph", "WORDS", "--png", dir_.file("w.png"), "GR"},
                           {"TMP=", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(words.status, 3);
  auto usage = run_process({QUIRE_BINARY, "--export-graph", "SALES", "GR"}, {}, 20000, dir_.path());
  EXPECT_EQ(usage.status, 2);
  // A data file that is not there makes start-up ask for another: no picture, and the exit
  // status and standard error say so.
  auto asked = run_process({QUIRE_BINARY, "--export-graph", "SALES", "--png", dir_.file("q.png"), "GR", "NOSUCH"},
                           {"TMP=", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(asked.status, 3) << asked.err;
  EXPECT_NE(asked.err.find("no graph exported"), std::string::npos) << asked.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.file("q.png")));
}

#ifdef QUIRE_HAVE_VTERM
// F10 in a real terminal: the picture in the form the environment asks for, then any key
// and the worksheet again.
struct FormCase {
  const char* graphics;  // QUIRE_GRAPHICS ("" unset)
  const char* term;
  const char* expect;    // a sequence the picture must contain
};

TEST_F(GraphE2E, TerminalPicturesInEachForm) {
  const FormCase cases[] = {
      {"sixel", "xterm-256color", "\x1bP"},       // a sixel device control string
      {"kitty", "xterm-256color", "\x1b_Ga=T"},  // a kitty graphics command
      {"", "xterm-256color", "\x1b[48;2;"},      // symbols with direct colours (detected)
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.graphics);
    test::PtySession pty(25, 80);
    const std::string dir = dir_.path();
    pty.start([&] {
      setenv("TMP", dir.c_str(), 1);
      setenv("NOEMS", "", 1);
      setenv("TERM", c.term, 1);
      for (const char* v : {"KITTY_WINDOW_ID", "TMUX", "TERM_PROGRAM", "VTE_VERSION", "WT_SESSION"}) unsetenv(v);
      if (*c.graphics) setenv("QUIRE_GRAPHICS", c.graphics, 1);
      else unsetenv("QUIRE_GRAPHICS");
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(QUIRE_BINARY, QUIRE_BINARY, "GR", static_cast<char*>(nullptr));
    });
    ASSERT_TRUE(pty.wait_row(24, "READY"));
    const std::size_t before = pty.output().size();
    pty.send("\x1b[21~");  // F10
    ASSERT_TRUE(pty.pump_until([&] { return pty.output().find(c.expect, before) != std::string::npos; }, 10000))
        << "no picture sequence";
    pty.send("x");
    ASSERT_TRUE(pty.wait_row(24, "READY"));
    EXPECT_TRUE(pty.screen_contains("Q1"));
    if (std::string(c.graphics) == "kitty") {
      EXPECT_TRUE(pty.pump_until([&] { return pty.output().find("\x1b_Ga=d", before) != std::string::npos; }, 5000));
    }
    pty.send("/Q");
    pty.wait_exit(10000);
  }
}
#endif

}  // namespace
}  // namespace quire
