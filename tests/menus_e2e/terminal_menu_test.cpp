// The demo's menu in a real pseudo-terminal, read back through libvterm: "/" opens the ring
// menu, the pull-down style draws its bar and boxes, and Quit leaves through "VQ".
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/process.h"

namespace quire {
namespace {

// The run-time on a pty whose output drives a libvterm screen.
class Pty {
 public:
  Pty() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Pty() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }
  void start(const std::string& dir, const std::string& app) {
    winsize ws{25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("TMP", dir.c_str(), 1);
      setenv("NOEMS", "", 1);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(QUIRE_BINARY, QUIRE_BINARY, app.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      read_available(20);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }
  bool wait_row(int row, const std::string& text) {
    return wait_for([&] { return row_text(row).find(text) != std::string::npos; });
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int wait_exit(int ms) {
    int status = 0;
    wait_for([&] {
      if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
      return exited_;
    }, ms);
    if (!exited_) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The row with box-drawing characters as '+', '-', '|' and anything else beyond ASCII as '?'.
  std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
      const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
      if (ch < 0x80) s += static_cast<char>(ch);
      else if (ch == 0x2500) s += '-';
      else if (ch == 0x2502) s += '|';
      else if (ch == 0x250C || ch == 0x2510 || ch == 0x2514 || ch == 0x2518 || ch == 0x251C || ch == 0x2524) s += '+';
      else s += '?';
    }
    return s;
  }

 private:
  void read_available(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[8192];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
    }
  }
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Builds the demo into dir, in the given menu style.
void build_demo(const test::ScratchDir& dir, const std::string& style) {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml", std::ios::binary);
  std::string src((std::istreambuf_iterator<char>(in)), {});
  const std::string ring = "menu_style = \"ring\"";
  ASSERT_NE(src.find(ring), std::string::npos);
  src.replace(src.find(ring), ring.size(), "menu_style = \"" + style + "\"");
  dir.write("loan.toml", src);
  auto r = test::run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"), dir.file("loan.toml")});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(MenusTerminal, RingMenuAndQuitInARealTerminal) {
  test::ScratchDir dir;
  build_demo(dir, "ring");
  Pty pty;
  pty.start(dir.path(), "LOAN");
  ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << pty.row_text(4);  // the worksheet is up
  pty.send("/");
  ASSERT_TRUE(pty.wait_row(1, "Loan Savings Recalc File Quit")) << pty.row_text(1);
  EXPECT_TRUE(pty.wait_row(2, "Go to the loan figures")) << pty.row_text(2);
  pty.send("q");
  ASSERT_TRUE(pty.wait_row(1, "No Yes")) << pty.row_text(1);
  pty.send("y");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

TEST(MenusTerminal, PullDownBoxInARealTerminal) {
  test::ScratchDir dir;
  build_demo(dir, "pulldown");
  Pty pty;
  pty.start(dir.path(), "LOAN");
  ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << pty.row_text(4);  // the worksheet is up
  pty.send("/f");
  ASSERT_TRUE(pty.wait_row(2, "| Save           |")) << pty.row_text(2);
  EXPECT_NE(pty.row_text(0).find("Loan Savings Recalc File Quit"), std::string::npos) << pty.row_text(0);
  EXPECT_NE(pty.row_text(1).find("+----------------+"), std::string::npos) << pty.row_text(1);
  pty.send("\x1b");  // Esc back to the bar, Esc again leaves the menu
  ASSERT_TRUE(pty.wait_for([&] { return pty.row_text(2).find("| Save           |") == std::string::npos; })) << pty.row_text(2);
  pty.send("\x1b");
  pty.send("/qy");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

}  // namespace
}  // namespace quire

#else
TEST(MenusTerminal, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
