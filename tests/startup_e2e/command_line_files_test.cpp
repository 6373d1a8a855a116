// Files named on the command line that are no plain files (a FIFO, a device, a directory, a
// huge sparse file, a link loop), standard output that cannot be written, a terminal that
// cannot be used: each ends in one line with the reason and a failure status, in bounded
// time, and nothing named is replaced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/process.h"

namespace quire {
namespace {

using test::run_process;
using test::ScratchDir;

const std::vector<std::string> kEnv{"QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="};

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Odd files in dir: a directory, a FIFO nobody writes to, a link loop, a 20 GB sparse file;
// with /dev/zero, each with the reason its refusal gives.
std::vector<std::pair<std::string, std::string>> odd_files(const ScratchDir& dir) {
  std::filesystem::create_directories(dir.file("folder"));
  EXPECT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("loop", dir.file("loop"));
  {
    std::ofstream(dir.file("sparse")).close();
    EXPECT_EQ(truncate(dir.file("sparse").c_str(), 20LL << 30), 0);
  }
  return {{dir.file("folder"), "it is a directory"},
          {dir.file("fifo"), "nothing was written to it for 5 seconds"},
          {dir.file("loop"), "Too many levels of symbolic links"},
          {dir.file("sparse"), "it is larger than"},
          {"/dev/zero", "it is larger than"}};
}

TEST(CommandLineFiles, KeyScriptsThatAreNoPlainFilesAreRefusedWithTheReason) {
  ScratchDir dir;
  for (const auto& [file, reason] : odd_files(dir)) {
    const auto start = std::chrono::steady_clock::now();
    auto r = run_process({QUIRE_BINARY, "--headless", "--keys-file", file, "LOAN"}, kEnv, 20000, dir.path());
    ASSERT_FALSE(r.timed_out) << file;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << file;
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_TRUE(starts_with(r.err, "quire: cannot read key script " + file + ": " + reason)) << r.err;
  }
  // A FIFO with a writer is read to its end.
  ASSERT_TRUE(test::build_demo_application(dir).status == 0);
  // The writer gives up after 20 seconds, so that a run that never opens the FIFO fails
  // instead of hanging the test.
  std::thread writer([&] {
    for (int tries = 0; tries < 2000; ++tries) {
      const int fd = open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        EXPECT_EQ(write(fd, "{SNAP}", 6), 6);
        close(fd);
        return;
      }
      usleep(10000);
    }
  });
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "--keys-file", dir.file("fifo"), "LOAN"},
                       kEnv, 20000, dir.path());
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_snapshots(dir.read("s.txt")).size(), 2u);
}

TEST(CommandLineFiles, AScreenFifoIsOneStreamAndOneWithoutAReaderIsRefused) {
  ScratchDir dir;
  ASSERT_TRUE(test::build_demo_application(dir).status == 0);
  ASSERT_EQ(mkfifo(dir.file("screen").c_str(), 0644), 0);
  auto lonely = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen"), "LOAN"}, kEnv, 20000, dir.path());
  ASSERT_FALSE(lonely.timed_out);
  EXPECT_EQ(lonely.status, 73);
  EXPECT_EQ(lonely.err, "quire: cannot write the screen file " + dir.file("screen") + ": nothing reads from it\n");
  // A reader that reads to the end once gets every snapshot of the run.
  std::string got;
  std::thread reader([&] {
    std::ifstream in(dir.file("screen"));
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen"), "--keys", "{SNAP}{SNAP}", "LOAN"}, kEnv,
                       20000, dir.path());
  // A reader still waiting for a writer (the run never opened the FIFO) is let go.
  if (const int fd = open(dir.file("screen").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
  reader.join();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_snapshots(got).size(), 3u);
}

TEST(CommandLineFiles, QuireBuildReadsNoOddFileForEverAndReplacesNoFifo) {
  ScratchDir dir;
  const std::string source = std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml";
  for (const auto& [file, reason] : odd_files(dir)) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", dir.file("X.OVR"), file}, {"--dump", file},
          {"--bind", "--runtime", file, "-o", dir.file("BOUND"), "--no-data", source}}) {
      std::vector<std::string> argv{QUIRE_BUILD_TOOL};
      argv.insert(argv.end(), args.begin(), args.end());
      auto r = run_process(argv, {}, 20000, dir.path());
      ASSERT_FALSE(r.timed_out) << args[0] << " " << file;
      EXPECT_EQ(r.signal, 0) << args[0] << " " << file;
      EXPECT_EQ(r.status, 1) << args[0] << " " << file;
      EXPECT_NE(r.err.find(file + ": " + reason), std::string::npos) << r.err;
    }
  }
  // Outputs are never put in place of a FIFO (nor a device: -o /dev/null).
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", dir.file("fifo")},
                                                {"--interface", dir.file("fifo"), "-o", dir.file("APP.OVR")}}) {
    std::vector<std::string> argv{QUIRE_BUILD_TOOL, "--no-data", source};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_process(argv, {}, 20000, dir.path());
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "quire-build: cannot write " + dir.file("fifo") + ": it is a FIFO (named pipe)\n") << args[0];
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << args[0];
  }
}

TEST(CommandLineFiles, OutputThatCannotBeWrittenIsAFailure) {
  ScratchDir dir;
  ASSERT_TRUE(test::build_demo_application(dir).status == 0);
  const std::string q = QUIRE_BINARY, b = QUIRE_BUILD_TOOL;
  struct Case {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {q + " --help > /dev/full", 74, "quire: cannot write to standard output: No space left on device\n"},
      {q + " --version >&-", 74, "quire: cannot write to standard output: standard output is closed\n"},
      {b + " --help > /dev/full", 1, "quire-build: cannot write to standard output: No space left on device\n"},
      {b + " --dump LOAN.OVR > /dev/full", 1, "quire-build: cannot write to standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    auto r = run_process({"/bin/sh", "-c", c.command}, {}, 20000, dir.path());
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
  }
  // With standard error closed, a run's messages go nowhere, never into a file it opened
  // (the screen file would take descriptor 2).
  auto r = run_process({"/bin/sh", "-c", q + " --headless --screen s.txt --keys '{SNAP}' NOSUCH 2>&-"}, kEnv, 20000, dir.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(dir.read("s.txt").find("quire:"), std::string::npos);
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// quire-example with a data file name that looks like an option, and a directory it may not
// write to: the example starts, or one line says why not.
TEST(CommandLineFiles, QuireExampleTakesAnyDataNameAndSaysWhyItCannotCopy) {
  ScratchDir dir;
  const std::string example = std::string(QUIRE_BUILD_DIR) + "/quire-example";
  const std::vector<std::string> env{"QUIRE_EXAMPLES=" + std::string(QUIRE_BUILD_DIR) + "/examples-install",
                                     "TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00"};
  auto r = run_process({example, "loan", "-x", "--headless"}, env, 20000, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quire-example: started -x.WKQ from the example's data\n");
  auto missing = run_process({example, "loan", dir.file("no/such/x"), "--headless"}, env, 20000, dir.path());
  EXPECT_EQ(missing.status, 66);
  EXPECT_EQ(missing.err, "quire-example: cannot copy the example's data to " + dir.file("no/such/x.WKQ") +
                             ": No such file or directory\n");
}

}  // namespace
}  // namespace quire
