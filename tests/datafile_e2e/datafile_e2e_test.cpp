// The data file in headless runs of the real program with the demo application: the initial
// data file at start-up, a combine and a save kept across restarts, a second user of the same
// data file, and a missing data file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/data_file_format.h"
#include "support/process.h"
#ifdef QUIRE_HAVE_VTERM
#include "support/pty_session.h"
#endif

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

class DataFileE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = test::build_demo_application(dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(dir_.file("LOAN.WKQ")));
  }
  std::vector<Snapshot> run(const std::string& keys, int* status = nullptr) {
    std::filesystem::remove(dir_.file("screen.txt"));
    auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir_.file("screen.txt"), "--keys", keys, "LOAN"},
                         {"TMP=", "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir_.path());
    EXPECT_FALSE(r.timed_out);
    if (status) *status = r.status;
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir_.read("screen.txt"));
  }
  static bool shows(const Snapshot& s, const std::string& text) {
    for (const auto& row : s.rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string dump(const Snapshot& s) {
    std::string out = s.header + "\n";
    for (const auto& row : s.rows) out += row + "\n";
    return out;
  }
  // The status row shows "RO" at column 41 while the data file is not reserved.
  static bool read_only_shown(const Snapshot& s) { return s.rows.back().substr(40, 2) == "RO"; }
  // A file of records: begin, one integer at the principal's cell B4, end.
  void write_plan(const std::string& name, int value) {
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    DataRecordWriter w(sink, 0, 0);
    const std::uint8_t bof[2] = {4, 4};
    w.write_record(kRecBeginFile, bof);
    const std::uint8_t v[2] = {static_cast<std::uint8_t>(value), 0};
    w.write_record(kRecInteger, cell_record_body(1, 3, v));
    w.write_record(kRecEndFile, {});
    dir_.write(name, std::string(out.begin(), out.end()));
  }

  ScratchDir dir_;
};

TEST_F(DataFileE2E, StartsWithTheInitialDataFileAndKeepsWhatWasSaved) {
  auto shots = run("");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(shows(shots[0], "$10,000.00")) << dump(shots[0]);
  EXPECT_FALSE(read_only_shown(shots[0])) << dump(shots[0]);
  // Combine a plan holding 5 as its principal (the demo's Combine combines from A1, so the
  // figure lands where it was saved), then save over the data file with "Replace" (the
  // default FER menu: Cancel, Replace, Backup).
  write_plan("OTHER.WKQ", 5);
  shots = run("/FCOTHER~{SNAP}/FS~R{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_TRUE(shows(shots[0], "$5.00")) << dump(shots[0]);
  // The next start loads the saved value.
  shots = run("");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(shows(shots[0], "$5.00")) << dump(shots[0]);
  EXPECT_FALSE(shows(shots[0], "$10,000.00"));
  // Backup keeps the previous file as LOAN.BAK.
  const std::string before = dir_.read("LOAN.WKQ");
  run("/FS~B");
  EXPECT_EQ(dir_.read("LOAN.BAK"), before);
  for (const auto& e : dir_.entries()) EXPECT_EQ(e.find("QSV"), std::string::npos) << e;
}

TEST_F(DataFileE2E, ASecondUserGetsTheRoQuestionAndCannotOverwrite) {
  const std::string before = dir_.read("LOAN.WKQ");
  // The first user holds the reservation: a write lock on the file, as a reserving open takes.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(go[1]);
    int fd = open(dir_.file("LOAN.WKQ").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    char c = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) _exit(1);
    while (::read(go[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, 1);

  // Cancel at the "RO" question: start-up asks for another name (message 124); Esc ends.
  auto shots = run("{SNAP}C{SNAP}{ESC}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_TRUE(shows(shots[0], "Read-only")) << dump(shots[0]);

  // Read-only: the values load, RO shows, and a save over the file is refused.
  shots = run("{SNAP}R{SNAP}/FS~R{SNAP}~");
  ASSERT_GE(shots.size(), 3u);
  EXPECT_TRUE(shows(shots[1], "$10,000.00")) << dump(shots[1]);
  EXPECT_TRUE(read_only_shown(shots[1])) << dump(shots[1]);
  EXPECT_TRUE(shows(shots[2], "LOAN.WKQ")) << dump(shots[2]);
  close(go[1]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(dir_.read("LOAN.WKQ"), before);
}

TEST_F(DataFileE2E, AMissingDataFileAsksAgainAndAnEmptyAnswerEnds) {
  std::filesystem::remove(dir_.file("LOAN.WKQ"));
  int status = -1;
  auto shots = run("{SNAP}~{SNAP}{ESC}", &status);
  EXPECT_EQ(status, 0);
  ASSERT_GE(shots.size(), 2u);
  EXPECT_TRUE(shows(shots[0], "LOAN.WKQ")) << dump(shots[0]);
}

TEST_F(DataFileE2E, AFifoAsTheDataFileIsRefusedAndSigtermEndsTheRun) {
  // A FIFO would never deliver its end (and the program would be its own writer): start-up
  // refuses it with what it is and asks for another name.
  std::filesystem::remove(dir_.file("LOAN.WKQ"));
  ASSERT_EQ(mkfifo(dir_.file("LOAN.WKQ").c_str(), 0666), 0);
  auto shots = run("{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_TRUE(shows(shots[0], "LOAN.WKQ: it is a FIFO (named pipe)")) << dump(shots[0]);
#ifdef QUIRE_HAVE_VTERM
  // In a terminal the run waits for the user; one SIGTERM ends it in order.
  test::PtySession pty(25, 80);
  const std::string dir = dir_.path();
  pty.start([&] {
    setenv("TMP", dir.c_str(), 1);
    setenv("NOEMS", "", 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(QUIRE_BINARY, QUIRE_BINARY, "LOAN", static_cast<char*>(nullptr));
  });
  ASSERT_TRUE(pty.pump_until([&] { return pty.screen_contains("it is a FIFO (named pipe)"); }, 10000));
  ASSERT_EQ(kill(pty.pid(), SIGTERM), 0);
  EXPECT_EQ(pty.wait_exit(10000), 0);
  for (const auto& name : dir_.entries()) EXPECT_NE(name.rfind("QSC", 0), 0u) << name;
#endif
}

// An open with the reservation lock that the test holds, as a running Quire would.
int hold_locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  return fd;
}

TEST_F(DataFileE2E, StartUpRemovesTheTemporariesOfRunsThatEndedWithoutShutdown) {
  // Swap files in the swap directory, save temporaries beside the data file and update
  // temporaries beside the resource file: those that no lock holds are leftovers; files of
  // other names, and those in use, stay.
  std::filesystem::create_directories(dir_.file("swap"));
  for (const char* name : {"swap/QSC12345", "swap/QSC7", "swap/QSC12345.TXT", "swap/QSC123456", "QSV00042.TMP",
                           "QSV0042.TMP", "QSV00042.BAK", "QL123456", "QL12345", "QL123456.TMP"})
    dir_.write(name, "left");
  const int swap_in_use = hold_locked(dir_.file("swap/QSC54321"));
  const int save_in_use = hold_locked(dir_.file("QSV00043.TMP"));
  const int update_in_use = hold_locked(dir_.file("QL654321"));
  auto r = run_process({QUIRE_BINARY, "--headless", "LOAN"},
                       {"TMP=" + dir_.file("swap"), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  close(swap_in_use);
  close(save_in_use);
  close(update_in_use);
  namespace fs = std::filesystem;
  for (const char* gone : {"swap/QSC12345", "swap/QSC7", "QSV00042.TMP", "QL123456"})
    EXPECT_FALSE(fs::exists(dir_.file(gone))) << gone;
  for (const char* kept : {"swap/QSC54321", "swap/QSC12345.TXT", "swap/QSC123456", "QSV00043.TMP", "QSV0042.TMP",
                           "QSV00042.BAK", "QL654321", "QL12345", "QL123456.TMP"})
    EXPECT_TRUE(fs::exists(dir_.file(kept))) << kept;
}

}  // namespace
}  // namespace quire
