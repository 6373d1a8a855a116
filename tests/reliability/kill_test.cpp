// Crash consistency: a run of the real program that fills a large worksheet and saves it is
// killed (SIGKILL) at random points, mostly while the save is under way (its temporary file
// exists); the data file and the resource file (written back after the save) must each be
// the old or the new one, byte for byte, and the next start-up must remove what the killed
// run left (save and update temporaries, the swap file) and start normally.
//
// QUIRE_KILL_RUNS sets the number of killed runs (30 by default, 15 under the sanitizers);
// QUIRE_KILL_SEED the seed;
// QUIRE_KILL_QUIRE and QUIRE_KILL_BUILD other copies of the programs (a long run then goes on
// while the build tree is rebuilt).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sanitizer.h"

extern char** environ;

namespace quire {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 64 columns, a fill of 160,000 cells (a data file of about 2.6 MB) and a save with Replace.
constexpr const char* kSource = R"([application]
name = "BIG"
columns = 64
rows = 8000

[[menu]]
name = "&Fill"
description = "Fill a range"
command = 3003

[[menu]]
name = "&Save"
description = "Save the data file"
command = 1029
)";
constexpr const char* kFillAndSave = "/FA1..BL2500~1~0.5~9999999~/S~R";

int env_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}
std::string program(const char* variable, const char* built) {
  const char* v = std::getenv(variable);
  return v && *v ? v : built;
}
const std::string kQuire = program("QUIRE_KILL_QUIRE", QUIRE_BINARY);
const std::string kQuireBuild = program("QUIRE_KILL_BUILD", QUIRE_BUILD_TOOL);

class KillDuringSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("big.toml", kSource);
    auto r = test::run_process({kQuireBuild, "big.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directories(dir_.file("TMPD"));
    old_data_ = dir_.read("BIG.WKQ");
    old_resource_ = dir_.read("BIG.OVR");
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (std::string s : {"TMP=" + dir_.file("TMPD"), std::string("NOEMS="), std::string("QUIRE_NOW=2026-12-22T10:00:00")})
      env.push_back(s);
    return env;
  }

  // Starts the run that fills and saves; its process id.
  pid_t start() const {
    const std::vector<std::string> env = environment();
    const std::string dir = dir_.path();
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> envp;
      for (const auto& s : env) envp.push_back(const_cast<char*>(s.c_str()));
      envp.push_back(nullptr);
      execle(kQuire.c_str(), kQuire.c_str(), "--headless", "--keys", kFillAndSave, "BIG", static_cast<char*>(nullptr),
             envp.data());
      _exit(127);
    }
    return pid;
  }

  // Temporaries and swap files in the directory or in TMP.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const std::string& d : {dir_.path(), dir_.file("TMPD")})
      for (const auto& e : fs::directory_iterator(d)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("QSV", 0) == 0 || n.rfind("QSC", 0) == 0 || n.rfind("QL", 0) == 0) out.push_back(n);
      }
    return out;
  }
  // A temporary whose name begins with prefix is in the directory.
  bool temporary_left(const char* prefix) const {
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool save_under_way() const { return temporary_left("QSV"); }

  void restore_old_files() const {
    dir_.write("BIG.WKQ", old_data_);
    dir_.write("BIG.OVR", old_resource_);
  }

  test::ScratchDir dir_;
  std::string old_data_, old_resource_;
};

TEST_F(KillDuringSave, EveryFileIsOldOrNewAndStartUpCleansUp) {
  // A run to the end gives the new files and how long each temporary lived.
  struct Phase {
    const char* prefix;  // the temporary's name: the data file's save, the write-back
    Clock::time_point first{}, last{};
    bool seen = false;
  };
  Phase phases[2] = {{"QSV"}, {"QL"}};
  const pid_t full = start();
  const auto began = Clock::now();
  int status = 0;
  while (waitpid(full, &status, WNOHANG) == 0) {
    for (Phase& p : phases)
      if (temporary_left(p.prefix)) {
        if (!p.seen) p.first = Clock::now();
        p.seen = true;
        p.last = Clock::now();
      }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  using std::chrono::microseconds;
  const auto whole_run = std::chrono::duration_cast<microseconds>(Clock::now() - began);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(leftovers().empty());
  ASSERT_TRUE(phases[0].seen || phases[1].seen);  // a busy machine may hide the shorter one
  const std::string new_data = dir_.read("BIG.WKQ");
  const std::string new_resource = dir_.read("BIG.OVR");
  ASSERT_NE(new_data, old_data_);
  ASSERT_NE(new_resource, old_resource_);

  // Fewer under the sanitizers, whose runs take several times as long.
  const int runs = env_number("QUIRE_KILL_RUNS", test::kAddressSanitizer ? 15 : 30);
  std::mt19937 rng(static_cast<unsigned>(env_number("QUIRE_KILL_SEED", 30)));
  int new_files = 0, in_data_save = 0, in_write_back = 0;
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("killed run " + std::to_string(i));
    restore_old_files();
    const pid_t pid = start();
    // By turns: once the data file's temporary exists, once the write-back's exists (a
    // little past the time each lived in the full run), and anywhere in the run (the fill,
    // the swap file in use).
    const Phase* phase = i % 3 < 2 && phases[i % 3].seen ? &phases[i % 3] : nullptr;
    const auto window = phase ? std::chrono::duration_cast<microseconds>(phase->last - phase->first) : whole_run;
    const auto delay = microseconds(std::uniform_int_distribution<long>(0, window.count() + window.count() / 4)(rng));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (phase && !temporary_left(phase->prefix) && waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(microseconds(100));
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    const std::string data = dir_.read("BIG.WKQ");
    const std::string resource = dir_.read("BIG.OVR");
    EXPECT_TRUE(data == old_data_ || data == new_data) << "data file of " << data.size() << " bytes";
    EXPECT_TRUE(resource == old_resource_ || resource == new_resource) << "resource file of " << resource.size()
                                                                      << " bytes";
    if (data == new_data) ++new_files;
    if (temporary_left("QSV")) ++in_data_save;
    if (temporary_left("QL")) ++in_write_back;

    // The next start-up removes the leftovers and loads the file as it is.
    auto r = test::run_process({kQuire, "--headless", "BIG"},
                               {"TMP=" + dir_.file("TMPD"), "NOEMS=", "QUIRE_NOW=2026-12-22T10:00:00"}, 60000,
                               dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(dir_.read("BIG.WKQ"), data);
  }
  RecordProperty("killed_runs", runs);
  RecordProperty("new_files", new_files);
  RecordProperty("killed_in_data_save", in_data_save);
  RecordProperty("killed_in_write_back", in_write_back);
  std::printf("%d killed runs: %d left the new data file, %d were killed writing it, %d writing the resource back\n",
              runs, new_files, in_data_save, in_write_back);
  // The kills did land inside the writes: their temporaries were left for start-up to remove.
  if (runs >= 12) {
    EXPECT_GT(in_data_save + in_write_back, 0);
  }
}

}  // namespace
}  // namespace quire
