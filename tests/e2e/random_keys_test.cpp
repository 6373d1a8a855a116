// The demo driven by long random key scripts (fixed seeds) the way users break programs:
// navigation, numbers, labels and formulas good and bad, F2 editing, menus, F5 with odd
// addresses, F6, F9, the file commands with odd names, Quit. Every run must end normally and
// leave no swap or temporary file. Also the reduced cases of faults such runs found.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/random_keys.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::random_script;
using test::ScratchDir;

// The demo built into dir/WORK; drive C: is dir, so every name a script types stays inside.
struct Demo {
  ScratchDir dir;
  std::string work;
  // keep_running: the menu's Quit item gets command 1140 (stay), so no random key ends the run.
  explicit Demo(bool keep_running = false) {
    work = dir.file("WORK");
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(dir.file("TMPD"));
    std::string src = std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml";
    if (keep_running) {
      std::string text = read_file(src);
      const std::string quit = "command = 1138";
      const auto at = text.find(quit);
      EXPECT_NE(at, std::string::npos);
      if (at != std::string::npos) text.replace(at, quit.size(), "command = 1140");
      dir.write("loan.toml", text);
      src = dir.file("loan.toml");
    }
    auto built = run_process({QUIRE_BUILD_TOOL, "-o", work + "/LOAN.OVR", src});
    EXPECT_EQ(built.status, 0) << built.err;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  test::ProcessResult run(const std::string& keys, int timeout_ms = 20000) const {
    dir.write("keys.txt", keys);
    return run_process({QUIRE_BINARY, "--headless", "--keys-file", dir.file("keys.txt"), "--screen",
                        dir.file("screen.txt"), "LOAN"},
                       // Print > Go is among the random keys: the printer is a null device, not CUPS.
                       {"QUIRE_DRIVE_C=" + dir.path(), "TMP=C:\\TMPD", "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS=",
                        "QUIRE_LPT1=/dev/null"},
                       timeout_ms, work);
  }
  std::vector<test::Snapshot> shots() const { return read_snapshots(dir.read("screen.txt")); }
  // Swap files and temporary save files anywhere under the drive.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      bool swap_or_save = (name.rfind("QSC", 0) == 0 || name.rfind("QSV", 0) == 0) && name.size() > 3 &&
                          std::isdigit(static_cast<unsigned char>(name[3]));
      if (swap_or_save || (name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0))
        out.push_back(e.path().string());
    }
    return out;
  }
};

TEST(RandomKeys, LongRandomScriptsOverTheDemoEndCleanly) {
  for (std::uint32_t seed : {11u, 4242u, 31337u}) {
    SCOPED_TRACE(seed);
    Demo demo(true);
    // The last snapshot before the end shows that the run got through the whole script (the
    // demo's Quit is disarmed, so nothing else ends it).
    std::string script = "~" + random_script(seed, 300) + "{SNAP}";
    auto r = demo.run(script);
    ASSERT_FALSE(r.timed_out) << script;
    EXPECT_EQ(r.status, 0) << r.err << "\n" << script;
    EXPECT_EQ(demo.shots().size(), 2u) << script;
    EXPECT_EQ(demo.leftovers(), std::vector<std::string>{}) << script;
    EXPECT_TRUE(std::filesystem::is_empty(demo.dir.file("TMPD")));
  }
}

// A retrieve keeps the application's input cells: their format and their unprotected state.
TEST(RandomKeys, RetrieveKeepsTheDemosInputCells) {
  Demo demo;
  auto r = demo.run("~{GOTO}B4~777~/FS~R/FR~{SNAP}{GOTO}B4~555~{SNAP}");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  auto shots = demo.shots();
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots[0].rows[0].rfind("B4: U Number 777", 0), 0u) << shots[0].rows[0];
  EXPECT_NE(shots[0].rows[7].find("$777.00"), std::string::npos) << shots[0].rows[7];
  EXPECT_NE(shots[0].rows[8].find("6.00%"), std::string::npos) << shots[0].rows[8];
  EXPECT_NE(shots[1].rows[7].find("$555.00"), std::string::npos) << shots[1].rows[7];
}

// The demo's form takes entries only in its input cells: Del on a label, typing over the title
// and typing into an empty cell are refused with the demo's message 19 and change nothing.
TEST(RandomKeys, TheDemosFormRefusesEntriesOutsideItsInputCells) {
  Demo demo;
  // Each refusal shows message 19 and beeps; the Enter after it acknowledges the message.
  auto r = demo.run("~{GOTO}A4~{DEL}~{GOTO}A1~N~~{GOTO}C20~5~~{GOTO}B4~5~{SNAP}");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  auto shots = demo.shots();
  ASSERT_GE(shots.size(), 1u);
  const auto& s = shots[0];
  EXPECT_NE(s.header.find(" beeps=3 "), std::string::npos) << s.header;
  EXPECT_NE(s.rows[4].find("LOAN AND SAVINGS PLANNER"), std::string::npos) << s.rows[4];
  EXPECT_NE(s.rows[7].find("Principal"), std::string::npos) << s.rows[7];
  EXPECT_NE(s.rows[7].find("$5.00"), std::string::npos) << s.rows[7];  // the input cell took its entry
  EXPECT_EQ(s.rows[23].find('5'), std::string::npos) << s.rows[23];
}

// File Erase with a plain name deletes that data file (the prompt's pattern extension "WK?"
// is resolved against the existing files), and reports a missing one.
TEST(RandomKeys, EraseOfAPlainNameDeletesTheMatchingDataFile) {
  Demo demo;
  std::filesystem::copy_file(demo.work + "/LOAN.WKQ", demo.work + "/OLD.WKQ");
  auto r = demo.run("~/FEOLD~{SNAP}Y~{SNAP}/FEOLD~{SNAP}~");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  auto shots = demo.shots();
  ASSERT_GE(shots.size(), 3u);
  EXPECT_NE(shots[0].rows[1].find("C:\\WORK\\OLD.WKQ"), std::string::npos) << shots[0].rows[1];
  EXPECT_FALSE(std::filesystem::exists(demo.work + "/OLD.WKQ"));
  EXPECT_TRUE(std::filesystem::exists(demo.work + "/LOAN.WKQ"));
  EXPECT_EQ(shots[2].rows[0].rfind("The file does not exist C:\\WORK\\OLD.WK?", 0), 0u) << shots[2].rows[0];
}

}  // namespace
}  // namespace quire
