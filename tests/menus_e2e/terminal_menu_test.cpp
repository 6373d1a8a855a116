// The demo's menu in a real pseudo-terminal, read back through libvterm: "/" opens the ring
// menu, the pull-down style draws its bar and boxes, and Quit leaves through "VQ".
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/process.h"
#include "support/pty_session.h"

namespace quire {
namespace {

// The run-time on a 25 × 80 pty, started in dir.
void start_quire(test::PtySession& pty, const std::string& dir, const std::string& app,
                 const std::string& term = "xterm-256color") {
  pty.start([&] {
    setenv("TMP", dir.c_str(), 1);
    setenv("NOEMS", "", 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(QUIRE_BINARY, QUIRE_BINARY, app.c_str(), static_cast<char*>(nullptr));
  }, term);
}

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
  test::PtySession pty(25, 80);
  start_quire(pty, dir.path(), "LOAN");
  ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << pty.row_text(4);  // the worksheet is up
  pty.send("/");
  ASSERT_TRUE(pty.wait_row(1, "Loan Savings Recalc File Graph Print Scenarios Display Options Quit")) << pty.row_text(1);
  EXPECT_TRUE(pty.wait_row(2, "Fill in the principal, the rate and the years")) << pty.row_text(2);
  pty.send("q");
  ASSERT_TRUE(pty.wait_row(1, "No Yes")) << pty.row_text(1);
  pty.send("y");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

TEST(MenusTerminal, PullDownBoxInARealTerminal) {
  test::ScratchDir dir;
  build_demo(dir, "pulldown");
  test::PtySession pty(25, 80);
  start_quire(pty, dir.path(), "LOAN");
  ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << pty.row_text(4);  // the worksheet is up
  pty.send("/f");
  ASSERT_TRUE(pty.wait_row(2, "| Save           |")) << pty.row_text(2);
  EXPECT_NE(pty.row_text(0).find("Loan Savings Recalc File Graph Print Scenarios Display Options Quit"), std::string::npos) << pty.row_text(0);
  EXPECT_NE(pty.row_text(1).find("+----------------+"), std::string::npos) << pty.row_text(1);
  pty.send("\x1b");  // Esc back to the bar, Esc again leaves the menu
  ASSERT_TRUE(pty.pump_until([&] { return pty.row_text(2).find("| Save           |") == std::string::npos; }, 10000)) << pty.row_text(2);
  pty.send("\x1b");
  pty.send("/qy");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

// The cursor shows where text is edited, also where the terminal's "very visible" cursor
// does not show it (tmux and screen): a cell entry on the edit line, then a file name typed
// at the Retrieve prompt; the menu hides it again.
TEST(MenusTerminal, CursorShowsWhileTextIsEdited) {
  test::ScratchDir dir;
  build_demo(dir, "ring");
  for (const char* term : {"tmux-256color", "screen", "xterm-256color"}) {
    SCOPED_TRACE(term);
    test::PtySession pty(25, 80);
    start_quire(pty, dir.path(), "LOAN", term);
    ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << pty.row_text(4);
    auto cursor_at = [&](int row, int col) {
      return pty.pump_until([&] {
        const VTermPos p = pty.cursor();
        return pty.cursor_visible && p.row == row && p.col == col;
      }, 10000);
    };
    pty.send("5");  // the pointer stands on an input cell: the entry starts on the edit line
    ASSERT_TRUE(pty.wait_row(1, "5")) << pty.row_text(1);
    EXPECT_TRUE(cursor_at(1, 1)) << "visible " << pty.cursor_visible << " at " << pty.cursor().row << ","
                                 << pty.cursor().col;
    pty.send("\x1b\x1b");
    pty.send("/fr");
    ASSERT_TRUE(pty.wait_row(2, "LOAN.WKQ")) << pty.row_text(2);
    pty.send("L");
    const std::string typed = "\\L";
    ASSERT_TRUE(pty.pump_until([&] { return pty.row_text(2).find(typed) != std::string::npos; }, 10000))
        << pty.row_text(2);
    const int after = static_cast<int>(pty.row_text(2).find(typed) + typed.size());
    EXPECT_TRUE(cursor_at(2, after)) << "visible " << pty.cursor_visible << " at " << pty.cursor().row << ","
                                     << pty.cursor().col;
    pty.send("\x1b");  // back in the menu: no cursor
    ASSERT_TRUE(pty.wait_row(1, "Save Retrieve Combine Erase Import Export Summary")) << pty.row_text(1);
    EXPECT_TRUE(pty.pump_until([&] { return !pty.cursor_visible; }, 10000));
    pty.send("\x1b\x1b/qy");
    EXPECT_EQ(pty.wait_exit(10000), 0);
  }
}

}  // namespace
}  // namespace quire

#else
TEST(MenusTerminal, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
