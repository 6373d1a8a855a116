// The write-back after a save in headless runs: a label, a range name and a column width
// changed, saved, and there again at the next start, for a resource file, a bound program and
// a block with a linked interface file; formulas in their cells after copy and move; the
// print, graph and data settings; and a full disk that leaves the old file as it was.
#include <sys/stat.h>

#include "range_e2e/range_app.h"

namespace quire::range_e2e {
namespace {

// Replace "cat" by "dog" in the label D1, name B1..B2 TOTAL, make column B 11 wide, save
// over the data file (the "FER" question: Replace).
constexpr const char* kChangeAndSave = "/RSD1..D1~cat~Rdog~A/RNCtotal~B1..B2~/WCSB1~{RIGHT}{RIGHT}~/FS~R";
constexpr const char* kWidthB11 = "         A           B         C        D";

class WriteBack : public ::testing::TestWithParam<Build> {
 protected:
  std::string file() const { return dir_.file(GetParam() == Build::Bound ? "RANGES" : "RANGES.OVR"); }
  ScratchDir dir_;
};

TEST_P(WriteBack, TheChangesAreThereAtTheNextStart) {
  build_app(dir_, "ring", GetParam());
  struct stat before;
  ASSERT_EQ(stat(file().c_str(), &before), 0);
  AppRun r = run_app(dir_, kChangeAndSave, GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(shows(r.shots.back(), "could not be updated")) << dump(r.shots.back());
  struct stat after;
  ASSERT_EQ(stat(file().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  for (const std::string& name : dir_.entries()) EXPECT_NE(name.rfind("QL", 0), 0u) << "a temporary is left: " << name;

  r = run_app(dir_, "{SNAP}/RNT{SNAP}{ESC}", GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 2u);
  const Snapshot& start = r.shots[0];
  EXPECT_EQ(start.rows[3].rfind(kWidthB11, 0), 0u) << dump(start);
  EXPECT_TRUE(shows(start, "dog")) << dump(start);
  EXPECT_TRUE(shows(r.shots[1], "TOTAL           B1..B2")) << dump(r.shots[1]);
}

// Copy and move give values, never formulas: a value copied onto the formula cell F19 and the
// formula cell E19 moved to G19, saved; at the next start E19 and F19 still hold their
// formulas (the recalculation gives them their values) and G19 the number.
TEST_P(WriteBack, FormulasStayInTheirCellsAfterCopyAndMove) {
  build_app(dir_, "ring", GetParam());
  AppRun r = run_app(dir_, "/CA17~F19~/ME19~G19~/FS~R", GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_app(dir_, "{CALC}{SNAP}{GOTO}E19~{SNAP}{GOTO}F19~{SNAP}{GOTO}G19~{SNAP}", GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 4u);
  EXPECT_EQ(cell(r.shots[0], "E19"), "10") << dump(r.shots[0]);
  EXPECT_EQ(cell(r.shots[0], "F19"), "20");
  EXPECT_EQ(cell(r.shots[0], "G19"), "10");
  EXPECT_EQ(r.shots[1].rows[0].rfind("E19:  Formula 10", 0), 0u) << r.shots[1].rows[0];
  EXPECT_EQ(r.shots[2].rows[0].rfind("F19:  Formula 20", 0), 0u) << r.shots[2].rows[0];
  EXPECT_EQ(r.shots[3].rows[0].rfind("G19:  Number 10", 0), 0u) << r.shots[3].rows[0];
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfFile, WriteBack, ::testing::Values(Build::Plain, Build::Bound, Build::Linked),
                         [](const auto& kind) {
                           return kind.param == Build::Plain ? "ResourceFile" : kind.param == Build::Bound ? "BoundProgram" : "LinkedFile";
                         });

// The settings of the print, graph and data commands are written back with the rest: set
// from the menus, saved, and offered again by their prompts at the next start (the current
// graph and a named graph apart).
TEST(WriteBackSettings, PrintGraphAndDataSettingsAreThereAtTheNextStart) {
  ScratchDir dir;
  dir.write("keep.toml", R"([application]
name = "KEEP"
menu_style = "ring"
columns = 26
rows = 100

[cells]
A1 = 1
A2 = 2
A3 = 3
B1 = 10
B2 = 20
B3 = 30
C1 = 4
C2 = 5
C3 = 6

[[menu]]
name = "&Print"
[[menu.items]]
name = "&Range"
command = 5139
[[menu.items]]
name = "&Header"
command = 5145
[[menu.items]]
name = "&Left"
command = 5147
[[menu]]
name = "&Graph"
[[menu.items]]
name = "&X"
command = 5200
[[menu.items]]
name = "&Name"
command = 5246
[[menu.items]]
name = "&Use"
command = 5247
[[menu]]
name = "&Data"
[[menu.items]]
name = "&Sort"
command = 3010
[[menu.items]]
name = "&Input"
command = 3015
[[menu]]
name = "&File"
[[menu.items]]
name = "&Save"
command = 1029
)");
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("KEEP.OVR"), dir.file("keep.toml")}, {}, 20000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  auto run = [&](const std::string& keys) {
    auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys", keys, "KEEP"},
                         {"TMP=" + dir.path(), "NOEMS="}, 20000, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir.read("screen.txt"));
  };
  // The graph named SALES has the X range A1..A3; the current graph then gets C1..C3.
  run("/PRA1..B3~HMy report~L10~{ESC}{ESC}/GXA1..A3~NSALES~XC1..C3~{ESC}{ESC}/DSA1..B3~/DIA1..B4~{ESC}/FS~R");
  const auto shots = run("/PR{SNAP}{ESC}{ESC}H{SNAP}{ESC}{ESC}L{SNAP}{ESC}{ESC}{ESC}/GX{SNAP}{ESC}{ESC}USALES~X{SNAP}"
                         "{ESC}{ESC}{ESC}{ESC}/DS{SNAP}{ESC}{ESC}/DI{SNAP}{ESC}{ESC}");
  const char* want[] = {"Print range: A1..B3", "Header: My report", "Left margin (0-240) 10", "X range: C1..C3",
                        "X range: A1..A3",     "Data range to sort: A1..B3", "Input range: A1..B4"};
  ASSERT_GE(shots.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i)
    EXPECT_EQ(shots[i].rows.at(1).rfind(want[i], 0), 0u) << shots[i].rows.at(1);
}

// A small file system, just large enough for the application and its data file: the save of
// the data file fits, the rebuilt resource file does not. The old file stays byte for byte,
// the reason is shown and the program goes on. Needs a mount namespace (unshare); skipped
// where there is none.
TEST(WriteBackDiskFull, TheOldResourceFileStaysAsItWas) {
  ScratchDir dir;
  build_app(dir, "ring", Build::Plain);
  const std::string original = dir.read("RANGES.OVR");
  const std::string mount = dir.file("small");
  std::filesystem::create_directory(mount);
  // Pages of the small file system: the resource file's, the data file's and one spare.
  const std::size_t pages = (original.size() + 4095) / 4096 + 2;
  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(pages * 4096) + " tmpfs " + mount + " || exit 77; cp " +
      dir.file("RANGES.OVR") + " " + dir.file("RANGES.WKQ") + " " + mount + "/ && cd " + mount + " && " +
      std::string(QUIRE_BINARY) + " --headless --screen " + dir.file("screen.txt") + " --keys '" + kChangeAndSave +
      "{SNAP}~{SNAP}' RANGES; status=$?; cp RANGES.OVR " + dir.file("AFTER.OVR") + "; ls " + mount + " > " +
      dir.file("listing.txt") + "; exit $status";
  const char* unshare = std::filesystem::exists("/usr/bin/unshare") ? "/usr/bin/unshare" : "/bin/unshare";
  auto r = run_process({unshare, "-rm", "/bin/sh", "-c", script}, {"TMP=" + mount, "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="},
                       20000, dir.path());
  if (r.status == 77 || (r.status != 0 && r.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no mount namespace here: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Snapshot> shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_TRUE(shows(shots[0], "The application file could not be updated: No space left on device")) << dump(shots[0]);
  EXPECT_EQ(shots[1].header.find("mode=READY") != std::string::npos, true) << dump(shots[1]);
  EXPECT_EQ(dir.read("AFTER.OVR"), original);
  EXPECT_EQ(dir.read("listing.txt").find("QL"), std::string::npos) << dir.read("listing.txt");
}

}  // namespace
}  // namespace quire::range_e2e
