// The write paths of the program itself under failed host calls: the program runs in a
// child process (run_quire) with an application of the test's own and a key script, and each host call the chosen piece of work makes
// (the calls of the run with the work, less those of the run up to it) fails in turn. After
// each run: the failure was shown with the host's reason, the run went on to the end of its
// script (which does the work once more, now without a fault), the old file is byte for byte
// as it was until that second attempt replaced it, and no temporary is left. QUIRE_FAULT_ALL
// fails every call of the long runs of calls too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "startup/startup.h"
#include "support/process.h"
#include "support/sanitizer.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using Counts = std::array<long, kDosHostCallKinds>;

constexpr DosHostCall kCalls[] = {DosHostCall::Open,  DosHostCall::Read,  DosHostCall::Write,  DosHostCall::Seek,
                                  DosHostCall::Sync,  DosHostCall::Close, DosHostCall::Unlink, DosHostCall::Rename};
constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS, EMFILE};

struct WritePath {
  const char* name;
  std::vector<std::string> files;   // what it writes (an old version is there first)
  std::vector<std::string> counted; // the paths whose calls fail in turn (temporaries, files)
  const char* keys;                 // the work from READY, a snapshot where a failure shows
};
// An application of its own (the demo's menus change): figures in A1..C40, a bar graph of
// them, the print range, and a ring menu of the commands under test.
constexpr const char* kSourceHead = R"([application]
name = "PATHS"
columns = 8
rows = 60
menu_style = "ring"

[worksheet]
current_graph = "FIGS"

[cells]

[print]
range = "A1..C40"

[[graph]]
name = "FIGS"
type = "bar"
x = "A1..A10"
a = "B1..B10"

[[menu]]
name = "&Save"
command = 1029

[[menu]]
name = "&Csv"
command = 3090

[[menu]]
name = "&Dif"
command = 3000

[[menu]]
name = "&Picture"
command = 1026

[[menu]]
name = "Print &file"
command = 5116

[[menu]]
name = "&Go"
command = 5143

[[menu]]
name = "D&one"
command = 5144
)";

// The source with its cells: A1..A40 input cells, B the figures, C formulas over them.
std::string source() {
  std::string text = kSourceHead;
  const std::string cells = "[cells]\n";
  std::string rows;
  for (int r = 1; r <= 40; ++r) {
    const std::string n = std::to_string(r);
    rows += "A" + n + " = { value = " + n + ", input = true }\nB" + n + " = " + std::to_string(r * 2.5) +
            "\nC" + n + " = \"=A" + n + "*B" + n + "\"\n";
  }
  text.insert(text.find(cells) + cells.size(), rows);
  return text;
}

// The save (the data file, then the resource file written back), the CSV and DIF exports,
// the graph picture and a print file.
const WritePath kPaths[] = {
    {"save with write-back", {"PATHS.WKQ", "PATHS.OVR"}, {"QSV", "QL", "PATHS.WKQ"}, "7~/S~R{SNAP}"},
    {"CSV export", {"OUT.CSV"}, {"QSV", "OUT.CSV"}, "/COUT~RA1..C40~{SNAP}"},
    {"DIF export", {"OUT.DIF"}, {"QSV", "OUT.DIF"}, "/DOUT~RA1..C40~R{SNAP}"},
    {"graph picture", {"OUT.PIC"}, {"QSV", "OUT.PIC"}, "/POUT~R{SNAP}"},
    {"print file", {"OUT.PRN"}, {"QSV", "OUT.PRN"}, "/FOUT.PRN~{SNAP}/G{SNAP}/O{SNAP}"},
};

// The next call to fail: every one with QUIRE_FAULT_ALL set or when there are few; of a long
// run of calls (a print file's lines) the first four, the last four and eight between.
long next_call(long nth, long first, long last) {
  const char* all = std::getenv("QUIRE_FAULT_ALL");
  if ((all && *all) || last - first < 16 || nth < first + 3 || nth >= last - 4) return nth + 1;
  return std::min(nth + (last - first) / 9 + 1, last - 3);
}

// How the failure is named on the screen: the host's text, or for an I/O error and a
// read-only file system the critical-error report.
std::string reason_text(int error) {
  if (error == EIO) return "Drive not ready";
  if (error == EROFS) return "write-protected";
  return std::strerror(error);
}

class PathFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("paths.toml", source());
    auto r = test::run_process({QUIRE_BUILD_TOOL, "paths.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directories(dir_.file("TMPD"));
  }

  // The program with the key script; counts (when counting) the host calls of the run.
  struct Outcome {
    bool exited = false;
    int status = -1;
    bool fired = false;
    Counts calls{};
  };
  // Only the calls on the work's file and on temporaries count.
  Outcome run(const std::string& keys, const std::vector<std::string>& counted, bool count,
              DosHostCall call = DosHostCall::Open, long nth = 0, DosFault fault = DosFault::Fail, int error = 0,
              const std::string& app = "PATHS", const std::string& memory_kb = "") {
    fs::remove(dir_.file("screen.txt"));
    int report[2];
    Outcome out;
    if (pipe(report) != 0) return out;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (!std::freopen("stderr.txt", "w", stderr)) _exit(126);
      setenv("TMP", dir_.file("TMPD").c_str(), 1);
      setenv("NOEMS", "", 1);
      setenv("QUIRE_NOW", "2026-12-22T10:00:00", 1);
      setenv("QUIRE_LPT1", "/dev/null", 1);
      if (!memory_kb.empty()) setenv("QUIRE_CONV_KB", memory_kb.c_str(), 1);
      static int fd = report[1];
      std::atexit([] {
        std::array<long, kDosHostCallKinds + 1> r{};
        for (DosHostCall c : kCalls) r[static_cast<size_t>(c)] = dos_host_calls(c);
        r[kDosHostCallKinds] = dos_fault_fired();
        [[maybe_unused]] ssize_t w = ::write(fd, r.data(), sizeof r);
      });
      dos_fault_only_on(counted);
      if (count)
        dos_count_host_calls();
      else
        dos_inject_fault(call, nth, fault, error);
      std::string args[] = {"quire", "--headless", "--keys", keys, "--screen", dir_.file("screen.txt"), app};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      _exit(run_quire(static_cast<int>(argv.size()) - 1, argv.data()));
    }
    close(report[1]);
    std::array<long, kDosHostCallKinds + 1> r{};
    if (::read(report[0], r.data(), sizeof r) == static_cast<ssize_t>(sizeof r)) {
      std::copy(r.begin(), r.begin() + kDosHostCallKinds, out.calls.begin());
      out.fired = r[kDosHostCallKinds] != 0;
    }
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.exited = WIFEXITED(status);
    out.status = out.exited ? WEXITSTATUS(status) : -1;
    return out;
  }

  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const std::string& d : {dir_.path(), dir_.file("TMPD")})
      for (const auto& e : fs::directory_iterator(d)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("QSV", 0) == 0 || n.rfind("QSC", 0) == 0 || n.rfind("QL", 0) == 0) out.push_back(n);
      }
    return out;
  }
  std::string screens() const { return dir_.read("screen.txt"); }

  test::ScratchDir dir_;
};

TEST_F(PathFaults, EveryFailedCallOfAWritePathLeavesTheOldFileAndTheNextAttemptWrites) {
  for (const WritePath& path : kPaths) {
    SCOPED_TRACE(path.name);
    // The old files: the demo's own, or a text.
    std::vector<std::string> old_bytes;
    for (const std::string& f : path.files)
      old_bytes.push_back(fs::exists(dir_.file(f)) ? dir_.read(f) : "the old " + f + "\n");
    auto restore = [&] {
      for (std::size_t i = 0; i < path.files.size(); ++i) dir_.write(path.files[i], old_bytes[i]);
    };
    auto current = [&] {
      std::vector<std::string> out;
      for (const std::string& f : path.files) out.push_back(dir_.read(f));
      return out;
    };
    const std::string before = "{SNAP}";
    const std::string with = before + path.keys + "{SNAP}";
    // The work twice: the first may meet the fault, the second must not.
    const std::string twice = with + "~{ESC}{ESC}{SNAP}" + path.keys + "{SNAP}";
    restore();
    const Outcome base = run(before, path.counted, true);
    restore();
    const Outcome total = run(with, path.counted, true);
    ASSERT_TRUE(base.exited && total.exited);
    const std::vector<std::string> new_bytes = current();
    for (std::size_t i = 0; i < path.files.size(); ++i) ASSERT_NE(new_bytes[i], old_bytes[i]) << path.files[i];
    int turn = 0, failures = 0;
    for (DosHostCall call : kCalls) {
      const size_t k = static_cast<size_t>(call);
      const long first = base.calls[k] + 1, last = total.calls[k];
      for (long nth = first; nth <= last; nth = next_call(nth, first, last)) {
        const int error = kErrors[turn++ % 5];
        SCOPED_TRACE(std::string(dos_host_call_name(call)) + " #" + std::to_string(nth) + ": " + std::strerror(error));
        // The first attempt only: each file is still the old one afterwards, or the new one
        // whole; one that stayed old was reported with the reason.
        restore();
        Outcome once = run(with, path.counted, false, call, nth, DosFault::Fail, error);
        ASSERT_TRUE(once.exited) << "ended by a signal";
        ASSERT_TRUE(once.fired);
        EXPECT_EQ(once.status, 0) << dir_.read("stderr.txt");
        const std::vector<std::string> after = current();
        bool kept_old = false;
        for (std::size_t i = 0; i < path.files.size(); ++i) {
          EXPECT_TRUE(after[i] == old_bytes[i] || after[i] == new_bytes[i]) << path.files[i] << ": " << after[i].size();
          kept_old = kept_old || after[i] == old_bytes[i];
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        if (kept_old) {
          ++failures;
          const std::string shown = screens();
          EXPECT_TRUE(shown.find(reason_text(error)) != std::string::npos ||
                      shown.find(std::strerror(error)) != std::string::npos)
              << shown;
        }
        // Failed once, the work is done the next time.
        restore();
        Outcome again = run(twice, path.counted, false, call, nth, DosFault::Fail, error);
        ASSERT_TRUE(again.exited);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(current(), new_bytes);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        // Interrupted or cut short, the call changes nothing.
        for (DosFault fault : {DosFault::Interrupt, DosFault::Short}) {
          if (fault == DosFault::Short && call != DosHostCall::Read && call != DosHostCall::Write) continue;
          restore();
          Outcome same = run(with, path.counted, false, call, nth, fault);
          EXPECT_TRUE(same.exited && same.status == 0);
          EXPECT_EQ(current(), new_bytes) << (fault == DosFault::Short ? "short" : "interrupted");
        }
      }
    }
    long calls = 0;
    for (DosHostCall c : kCalls) calls += total.calls[static_cast<size_t>(c)] - base.calls[static_cast<size_t>(c)];
    std::printf("%s: %ld calls, %d failures left an old file\n", path.name, calls, failures);
    EXPECT_GT(failures, 0);
  }
}

// The swap file under failed calls: a fill that needs it (64 KB of conventional memory, no
// EMS) either goes through or, when the swap file cannot be written or read back, ends in
// order for lack of memory (status 71, message 261); the swap file is removed (by the next
// start-up when the host refused its deletion).
TEST_F(PathFaults, ASwapFileThatFailsEndsTheRunInOrder) {
  dir_.write("big.toml", "[application]\nname = \"BIG\"\ncolumns = 16\nrows = 4000\n\n[[menu]]\n"
                         "name = \"&Fill\"\ncommand = 3003\n");
  auto built = test::run_process({QUIRE_BUILD_TOOL, "big.toml"}, {}, 20000, dir_.path());
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string data = dir_.read("BIG.WKQ");
  // Under the sanitizers, whose runs take several times as long, a smaller fill, two or three
  // calls of each kind and no interruptions or short transfers (the release run has them).
  const bool quick = test::kAddressSanitizer;
  const std::string keys = std::string("/FA1..P") + (quick ? "2000" : "4000") + "~1~1~99999~{SNAP}{END}{DOWN}{SNAP}";
  const Outcome total = run(keys, {"QSC"}, true, DosHostCall::Open, 0, DosFault::Fail, 0, "BIG", "64");
  ASSERT_TRUE(total.exited && total.status == 0);
  ASSERT_GT(total.calls[static_cast<size_t>(DosHostCall::Write)], 0);
  int turn = 0, ended = 0;
  for (DosHostCall call : kCalls) {
    const size_t k = static_cast<size_t>(call);
    const long step = quick ? std::max(1L, total.calls[k] / 2) : 0;  // two or three calls of a kind
    for (long nth = 1; nth <= total.calls[k]; nth = quick ? nth + step : next_call(nth, 1, total.calls[k])) {
      const int error = kErrors[turn++ % 5];
      SCOPED_TRACE(std::string(dos_host_call_name(call)) + " #" + std::to_string(nth) + ": " + std::strerror(error));
      const Outcome o = run(keys, {"QSC"}, false, call, nth, DosFault::Fail, error, "BIG", "64");
      ASSERT_TRUE(o.exited) << "ended by a signal";
      EXPECT_TRUE(o.status == 0 || o.status == 71) << o.status;
      if (o.status == 71) {
        ++ended;
        EXPECT_NE(dir_.read("stderr.txt").find("ut of memory"), std::string::npos) << dir_.read("stderr.txt");
      }
      // A swap file whose deletion the host refused is left; the next start-up removes it.
      if (call == DosHostCall::Unlink) run("", {}, false, DosHostCall::Open, 0, DosFault::Fail, 0, "BIG", "64");
      EXPECT_EQ(temporaries(), std::vector<std::string>{});
      EXPECT_EQ(dir_.read("BIG.WKQ"), data);
      for (DosFault fault : {DosFault::Interrupt, DosFault::Short}) {
        if (fault == DosFault::Short && call != DosHostCall::Read && call != DosHostCall::Write) continue;
        if (quick) continue;
        const Outcome same = run(keys, {"QSC"}, false, call, nth, fault, 0, "BIG", "64");
        EXPECT_TRUE(same.exited && same.status == 0) << (fault == DosFault::Short ? "short" : "interrupted");
      }
    }
  }
  std::printf("swap file: %ld writes, %ld reads; %d failed calls ended the run\n",
              total.calls[static_cast<size_t>(DosHostCall::Write)], total.calls[static_cast<size_t>(DosHostCall::Read)],
              ended);
  EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace quire
