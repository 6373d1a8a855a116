// Damaged sources and arguments: the tool answers every one with a status and a message,
// never a crash, and never writes over its own inputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "build/resource_bytes.h"

namespace quire {
namespace {

using test::read_bytes;
using test::run_tool;
using test::ScratchDir;

const char* kSeed = R"([application]
name = "SEED"
columns = 20
rows = 300
title = ["{YELLOW}Seed", "plain"]
[international]
punctuation = 3
[worksheet]
widths = { A = 12 }
pointer = "B2"
[cells]
A1 = "^Heading"
B2 = { value = 1.5, format = "fixed 2 plus", input = "underscores" }
"C1..C4" = { format = "date 2" }
A9 = "{GOTO}B2~"
[names]
GO = "A9"
[[menu]]
name = "&Go"
macro = "GO"
[[menu]]
name = "&Sub"
[[menu.items]]
name = "&Quit"
command = 1138
[named_menus]
VQ = [ { name = "&No", command = 1140 } ]
[messages]
19 = "Protected"
[settings]
Mouse = -1
)";

// Mutations of a valid source: bytes replaced, dropped, duplicated; each run must end with
// status 0 or 1 (never a signal or a hang), and a failing run writes nothing.
TEST(QuireBuildRobustness, MutatedSourcesNeverCrashTheTool) {
  std::mt19937 rng(20261222);
  const std::string seed = kSeed;
  const std::string alphabet = "[]{}=\".,&'^|\\ \n0123456789azAZ#-_";
  for (int round = 0; round < 150; ++round) {
    std::string s = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        default: s.insert(at, s.substr(at, 1 + rng() % 16)); break;
      }
    }
    ScratchDir dir;
    dir.write("app.toml", s);
    auto r = run_tool(dir, {"--no-data", "-o", "OUT.OVR", "app.toml"});
    ASSERT_FALSE(r.timed_out) << s;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << " for:\n" << s << "\n" << r.err;
    if (r.status == 1) {
      EXPECT_FALSE(r.err.empty());
      EXPECT_EQ(dir.entries().size(), 1u) << s;
    } else {
      // What was written can be dumped again.
      auto d = run_tool(dir, {"--dump", "OUT.OVR"});
      EXPECT_EQ(d.status, 0) << s << "\n" << d.err;
    }
  }
}

TEST(QuireBuildRobustness, OutputOverTheSourceIsRefused) {
  ScratchDir dir;
  dir.write("app.toml", kSeed);
  auto r = run_tool(dir, {"-o", "app.toml", "app.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("app.toml"), kSeed);
  r = run_tool(dir, {"--interface", "./app.toml", "app.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("app.toml"), kSeed);
  EXPECT_TRUE(read_bytes(dir.file("SEED.OVR")).empty());
}

TEST(QuireBuildRobustness, AFailedOutputLeavesNoOtherOutputBehind) {
  ScratchDir dir;
  dir.write("app.toml", kSeed);
  // The interface file and the data file could be written, the resource file cannot.
  auto r = run_tool(dir, {"--interface", "SEED.QIF", "-o", "missing/SEED.OVR", "app.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"app.toml"});
}

// Every output could be written, but the resource file cannot be moved into place (a
// directory holds its name): the interface file already replaced is put back, the data file
// written for the build is not left behind, and a user's existing data file is untouched.
TEST(QuireBuildRobustness, AFailedBuildLeavesNoNewDataFileAndKeepsTheUsers) {
  for (bool user_data : {false, true}) {
    ScratchDir dir;
    dir.write("app.toml", kSeed);
    std::filesystem::create_directory(dir.file("SEED.OVR"));
    dir.write("SEED.OVR/inside", "a directory in the way");
    dir.write("SEED.QIF", "an older interface file");
    if (user_data) dir.write("SEED.WKQ", "the user's data");
    auto r = run_tool(dir, {"--interface", "SEED.QIF", "-o", "SEED.OVR", "app.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    auto names = dir.entries();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"SEED.OVR", "SEED.QIF", "app.toml"};
    if (user_data) expected.insert(expected.begin() + 2, "SEED.WKQ");
    EXPECT_EQ(names, expected) << user_data;
    // The interface file was moved into place before the failure: it is the old one again.
    EXPECT_EQ(dir.read("SEED.QIF"), "an older interface file");
    if (user_data) {
      EXPECT_EQ(dir.read("SEED.WKQ"), "the user's data");
    }
  }
}

}  // namespace
}  // namespace quire
