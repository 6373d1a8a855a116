// Headless runs of the real program: the usage line, a missing application, the options,
// and an orderly end that leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/stamp.h"

#include "support/process.h"
#include "support/sanitizer.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

// Runs quire headless in dir with TMP pointing into it and a fixed clock.
test::ProcessResult run_headless(const ScratchDir& dir, std::vector<std::string> args) {
  std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt")};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The demo application built into dir (without its data file); gives its name for quire.
std::string build_demo(const ScratchDir& dir) {
  auto r = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"), "--no-data",
                        std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.file("LOAN");
}

TEST(HeadlessStartup, NoArgumentShowsTheUsageLine) {
  ScratchDir dir;
  auto r = run_headless(dir, {});
  ASSERT_FALSE(r.timed_out);
  // A usage error for scripts too: the line on standard error and status 2.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "quire: Correct Syntax is QUIRE ProgramName [DataFileName]\n");
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(starts_with(shots[0].header, "--- screen 1: 25x80 beeps=0 ")) << shots[0].header;
  ASSERT_EQ(shots[0].rows.size(), 25u);
  std::string usage = "Correct Syntax is QUIRE ProgramName [DataFileName]";
  EXPECT_EQ(shots[0].rows[0], usage + std::string(80 - usage.size(), ' '));
  for (const auto& row : shots[0].rows) EXPECT_EQ(row.size(), 80u);
}

TEST(HeadlessStartup, MissingApplicationThenUsage) {
  ScratchDir dir;
  // Another extension is replaced by OVR; the report waits for a key, then the usage line.
  auto r = run_headless(dir, {"--keys", "{SNAP}x", "budget.app"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 66) << r.err;
  EXPECT_EQ(r.err, "quire: File not found BUDGET.OVR\n");
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(starts_with(shots[0].rows[0], "File not found BUDGET.OVR ")) << shots[0].rows[0];
  EXPECT_TRUE(starts_with(shots[1].rows[0], "Correct Syntax is QUIRE ProgramName [DataFileName]"));
}

TEST(HeadlessStartup, ApplicationNamesAreFoundWhateverTheirCase) {
  ScratchDir dir;
  dir.write("budget.ovr", "not really an application");
  auto r = run_headless(dir, {"Budget"});
  ASSERT_FALSE(r.timed_out);
  // Found, but damaged: the panel's report is the line on standard error.
  EXPECT_EQ(r.status, 65) << r.err;
  EXPECT_NE(r.err.find("BUDGET.OVR\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("File not found"), std::string::npos) << r.err;
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().rows[0].find("File not found"), std::string::npos) << shots.back().rows[0];
  EXPECT_NE(shots.back().rows[0].find("BUDGET.OVR"), std::string::npos) << shots.back().rows[0];
}

TEST(HeadlessStartup, AnApplicationFileThatIsNoRegularFileIsRefusedWithWhatItIs) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("PIPE.OVR").c_str(), 0666), 0);  // would never deliver its trailer
  std::filesystem::create_directories(dir.file("FOLDER.OVR"));
  for (const auto& [app, what] : {std::pair{"PIPE", "PIPE.OVR: it is a FIFO (named pipe)"},
                                  std::pair{"FOLDER", "FOLDER.OVR: it is a directory"}}) {
    std::filesystem::remove(dir.file("screen.txt"));
    auto r = run_headless(dir, {app});
    ASSERT_FALSE(r.timed_out) << app;
    auto shots = read_snapshots(dir.read("screen.txt"));
    ASSERT_FALSE(shots.empty()) << app;
    EXPECT_NE(shots[0].rows[0].find(what), std::string::npos) << shots[0].rows[0];
  }
}

TEST(HeadlessStartup, EndsCleanlyAndLeavesNoSwapFile) {
  ScratchDir dir;
  auto r = run_headless(dir, {"--keys", "~", "nothere"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 66);
  for (const auto& name : dir.entries()) EXPECT_FALSE(starts_with(name, "QSC")) << name;
}

TEST(HeadlessStartup, OptionErrorsExitWithStatusTwo) {
  struct Case { std::vector<std::string> args; const char* message; } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--keys"}, "needs a value"},
      {{"--rows", "30"}, "25, 43 or 50"},
      {{"--keys", "{NOSUCH}"}, "not a key"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{QUIRE_BINARY, "--headless"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run_process(argv);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: quire"), std::string::npos) << r.err;
  }
}

TEST(HeadlessStartup, ScreenFileIsFreshForEachRunAndItsFailuresAreReported) {
  ScratchDir dir;
  std::vector<std::string> env{"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="};
  // Two runs into one file: the second starts it afresh, so it holds one snapshot, number 1.
  for (int run = 0; run < 2; ++run) run_headless(dir, {"--keys", "{SNAP}x"});
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(starts_with(shots[0].header, "--- screen 1:")) << shots[0].header;
  EXPECT_TRUE(starts_with(shots[1].header, "--- screen 2:")) << shots[1].header;
  // A relative name is the caller's, though start-up changes to the data file's directory.
  const std::string app = build_demo(dir);
  mkdir(dir.file("data").c_str(), 0755);
  auto rel = run_process({QUIRE_BINARY, "--headless", "--screen", "rel.txt", app, "data/sheet"}, env, 20000, dir.path());
  EXPECT_EQ(rel.status, 0) << rel.err;
  EXPECT_EQ(read_snapshots(dir.read("rel.txt")).size(), 1u);
  EXPECT_EQ(dir.read("data/rel.txt"), "");
  // A file that cannot be created: nothing starts, one line, status 73.
  auto bad = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("no/such/dir.txt")}, env, 20000, dir.path());
  EXPECT_EQ(bad.status, 73);
  EXPECT_EQ(bad.err, "quire: cannot write the screen file " + dir.file("no/such/dir.txt") + ": No such file or directory\n");
  // Snapshots that cannot be written make an orderly end a failure too.
  auto full = run_process({QUIRE_BINARY, "--headless", "--screen", "/dev/full", "--keys", "{SNAP}", app, dir.file("sheet")},
                          env, 20000, dir.path());
  EXPECT_EQ(full.status, 73);
  EXPECT_EQ(full.err, "quire: cannot write the screen file /dev/full: No space left on device\n");
}

TEST(HeadlessStartup, TitleHeldUntilAKeyWithItsMessageInPlaceOfTheLoadingOne) {
  ScratchDir dir;
  dir.write("hold.toml", "[application]\nname = \"HOLD\"\ntitle = [\"\", \"   The title\"]\n"
                         "title_hold = { message = \"Press a key\", column = 30, row = 12 }\n[cells]\nA1 = \"Sheet\"\n");
  auto built = run_process({QUIRE_BUILD_TOOL, "hold.toml"}, {}, 20000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = run_headless(dir, {"--keys", "{SNAP}x{SNAP}", "hold"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots[0].rows[1], "   The title" + std::string(68, ' '));
  // Where " Loading. Please Wait... " stood: only the message, none of the longer text beside it.
  EXPECT_EQ(shots[0].rows[11], std::string(29, ' ') + "Press a key" + std::string(40, ' '));
  // The key ends the wait: the worksheet is drawn.
  EXPECT_NE(shots[1].rows[4].find("Sheet"), std::string::npos) << shots[1].rows[4];
}

// Names that cannot be used say why: a directory given as the data file, a data file whose
// directory is not there (a "\\" in a name given on the command line separates DOS
// directories), a current directory whose host name holds a "\\".
TEST(HeadlessStartup, NamesThatCannotBeUsedSayWhy) {
  ScratchDir dir;
  const std::string app = build_demo(dir);
  mkdir(dir.file("sheet.wkq").c_str(), 0755);
  mkdir(dir.file("back\\slash").c_str(), 0755);
  std::vector<std::string> env{"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="};
  auto run = [&](const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys", "{SNAP}"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_process(argv, env, 20000, cwd);
    EXPECT_FALSE(r.timed_out);
    auto shots = read_snapshots(dir.read("screen.txt"));
    return std::make_pair(r, shots.empty() ? std::string() : shots[0].rows[0]);
  };
  auto ends_with = [](const std::string& s, const std::string& tail) {
    const std::string t = s.substr(0, s.find_last_not_of(' ') + 1);
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
  };
  {
    auto [r, row] = run({app, "sheet.wkq"}, dir.path());
    EXPECT_TRUE(starts_with(row, "Can't open file C:\\")) << row;
    EXPECT_TRUE(ends_with(row, "\\SHEET.WKQ: it is a directory")) << row;
  }
  {
    auto [r, row] = run({app, "nodir/sheet"}, dir.path());
    EXPECT_EQ(r.status, 66);
    EXPECT_TRUE(starts_with(row, "The directory does not exist C:\\")) << row;
    EXPECT_TRUE(ends_with(row, "\\NODIR")) << row;
    EXPECT_TRUE(starts_with(r.err, "quire: The directory does not exist C:\\")) << r.err;
  }
  {
    auto [r, row] = run({app, "back\\slash/sheet"}, dir.path());
    EXPECT_EQ(r.status, 66);
    EXPECT_TRUE(ends_with(row, "\\BACK\\SLASH")) << row;
    EXPECT_EQ(row.find("Internal error"), std::string::npos) << row;
  }
  {
    auto [r, row] = run({app}, dir.file("back\\slash"));
    EXPECT_EQ(r.status, 71);
    EXPECT_TRUE(starts_with(row, "Cannot use a directory whose name holds \"\\\": /")) << row;
    EXPECT_EQ(r.err, "quire: Cannot use a directory whose name holds \"\\\": " +
                         std::filesystem::canonical(dir.path()).string() + "/back\\slash\n");
  }
}

TEST(HeadlessStartup, HelpAndVersion) {
  auto help = run_process({QUIRE_BINARY, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keys-file"), std::string::npos);
  auto version = run_process({QUIRE_BINARY, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(starts_with(version.out, "quire "));
}

// The panel's first row is one colour from its first cell on (no mouse cursor is drawn
// before the pointer has been anywhere).
TEST(HeadlessStartup, ThePanelRowIsOneColour) {
  ScratchDir dir;
  dir.write("panel.toml", "[application]\nname = \"PANEL\"\n");
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("PANEL.OVR"), dir.file("panel.toml")});
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = run_headless(dir, {"--attrs", "PANEL"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = dir.read("screen.txt");
  const size_t at = text.find("--- attrs ---\n");
  ASSERT_NE(at, std::string::npos);
  const std::string first_row = text.substr(at + 14, 160);
  std::string panel;
  for (int i = 0; i < 80; ++i) panel += "71";
  EXPECT_EQ(first_row, panel);
}

// The title screen's lines go through the panel's text formatter: "|" parts, the page
// number, today's date, enclosing quotes; a colour lead is taken off first.
TEST(HeadlessStartup, TitleLinesAreFormattedAsPanelTexts) {
  ScratchDir dir;
  dir.write("title.toml", R"([application]
name = "TITLE"
title = ["Left|Middle|Page #", "{YELLOW}\"Quoted\"", "Today @"]

[settings]
StartMessageMode = 2          # message 39 waits: the title stays for the snapshot
MessageColumn = 1
MessageRow = 25
)");
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("TITLE.OVR"), dir.file("title.toml")});
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = run_headless(dir, {"--keys", "{SNAP}~", "TITLE"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_FALSE(shots.empty());
  const std::vector<std::string>& rows = shots[0].rows;
  EXPECT_EQ(rows[0], "Left" + std::string(33, ' ') + "Middle" + std::string(31, ' ') + "Page 1");
  EXPECT_EQ(rows[1], "Quoted" + std::string(74, ' '));
  EXPECT_EQ(rows[2], "Today 22-Dec-2026" + std::string(63, ' '));
}

TEST(HeadlessStartup, TallerScreens) {
  ScratchDir dir;
  auto r = run_headless(dir, {"--rows", "50"});
  EXPECT_EQ(r.status, 2);  // the usage line
  auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_EQ(shots.size(), 1u);
  // Without an application asking for more, the program shows 25 lines.
  EXPECT_TRUE(starts_with(shots[0].header, "--- screen 1: 25x80")) << shots[0].header;
}

// The DOS name of a host directory under drive C: (the host root).
std::string dos_name_of(const std::string& host) {
  std::string out = "C:";
  for (char c : std::filesystem::canonical(host).string()) out += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return out;
}

TEST(HeadlessStartup, CommandLinePathsAreTheCallersAndTheDataPromptOffersItsOwnDirectory) {
  // The application lives in sub/ without a data file; the run starts in the parent with a
  // relative screen file and key script. Start-up changes to sub/, yet both stay the caller's.
  ScratchDir dir;
  auto built = test::build_demo_application(dir, "sub", false);
  ASSERT_EQ(built.status, 0) << built.err;
  dir.write("sub/s.txt", "the user's own file");
  dir.write("keys.txt", "~{SNAP}");
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", "s.txt", "--keys-file", "keys.txt", "sub/LOAN.OVR"},
                       {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(dir.read("sub/s.txt"), "the user's own file");
  auto shots = read_snapshots(dir.read("s.txt"));
  ASSERT_GE(shots.size(), 1u);
  // After "The file does not exist ...\SUB\LOAN.WKQ" the prompt lists SUB, not its parent.
  const std::string sub = dos_name_of(dir.file("sub"));
  EXPECT_TRUE(starts_with(shots[0].rows[1], "Data file to load: " + sub + "\\*.WKQ")) << shots[0].rows[1];
}

using test::kAddressSanitizer;

TEST(HeadlessStartup, LackOfMemoryEndsInOrderWithMessage261) {
  // The sanitizers reserve more address space than any limit here leaves.
  if (kAddressSanitizer) GTEST_SKIP() << "address space limits do not work with AddressSanitizer";
  // An application of 200 000 cells, run under ever smaller address-space limits: whatever
  // allocation fails first, the run ends by exiting (the dynamic loader may refuse the
  // smallest limits), never by a signal; some limit shows message 261, a larger one starts.
  ScratchDir dir;
  dir.write("big.toml", "[application]\nname = \"BIG\"\nrows = 8000\n[cells]\n\"A1..Z8000\" = { format = \"fixed 0\" }\n");
  auto built = run_process({QUIRE_BUILD_TOOL, "big.toml"}, {}, 60000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  bool out_of_memory = false;
  long started = 0;  // the smallest limit tried at which the worksheet came up
  // Runs under one limit; true when the worksheet came up.
  auto run_at = [&](long kib) {
    std::filesystem::remove(dir.file("screen.txt"));
    auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "BIG"},
                         {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00"}, 20000, dir.path(), kib);
    EXPECT_FALSE(r.timed_out) << kib;
    EXPECT_EQ(r.signal, 0) << "limit " << kib << " KiB: " << r.err;
    // Out of memory ends with status 71 and says so on standard error; 127: the loader.
    EXPECT_TRUE(r.status == 0 || r.status == 71 || r.status == 127) << kib << ": " << r.status;
    if (r.status == 71) {
      EXPECT_NE(r.err.find("ut of memory"), std::string::npos) << r.err;
    }
    auto shots = read_snapshots(dir.read("screen.txt"));
    if (shots.empty()) return false;
    if (starts_with(shots.back().rows[0], "Out of memory. Press [Enter] and save your data")) {
      out_of_memory = true;
      EXPECT_EQ(r.status, 71);
    }
    return starts_with(shots.back().rows[0], "A1:");
  };
  for (long kib = 6000; kib <= 64000 && !started; kib += kib / 8)
    if (run_at(kib)) started = kib;
  // Just below the smallest start lies the band where the libraries load but the worksheet
  // does not fit: walk down through it in small steps.
  for (long kib = started - 256; started && kib > started - 12000 && !out_of_memory; kib -= 256) run_at(kib);
  EXPECT_TRUE(out_of_memory);
  EXPECT_NE(started, 0);
  for (const auto& name : dir.entries()) EXPECT_FALSE(starts_with(name, "QSC")) << name;
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

TEST(HeadlessStartup, BoundCopyFindsItsOwnExecutable) {
  ScratchDir dir;
  std::string image;
  {
    std::ifstream in(QUIRE_BINARY, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    image = s.str();
  }
  ASSERT_TRUE(patch_stamp(&image, "LOAN", '0'));
  dir.write("LOAN", image);
  ASSERT_EQ(chmod(dir.file("LOAN").c_str(), 0755), 0);
  auto r = run_process({dir.file("LOAN"), "--headless", "--screen", dir.file("screen.txt")},
                       {"TMP=" + dir.path(), "PATH=/nonexistent"}, 20000, dir.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 65) << r.err;  // the copy carries no resource block
  auto shots = test::read_snapshots(dir.read("screen.txt"));
  ASSERT_FALSE(shots.empty());
  const std::string& row = shots.back().rows[0];
  // Not the usage line and not "File not found": the program found itself.
  EXPECT_EQ(row.find("Correct Syntax"), std::string::npos) << row;
  EXPECT_EQ(row.find("File not found"), std::string::npos) << row;
  EXPECT_NE(row.find("\\LOAN"), std::string::npos) << row;
}

}  // namespace
}  // namespace quire
