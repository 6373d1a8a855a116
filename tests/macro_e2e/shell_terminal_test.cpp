// The DOS shell in a real pseudo-terminal, read back through libvterm: the menu's shell
// command gives the terminal to the user's shell (its introduction on the normal screen),
// typing exit comes back, and the worksheet and the menu are on the screen again.
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/process.h"
#include "support/pty_session.h"

namespace quire {
namespace {

constexpr const char* kShellApp = R"([application]
name = "SHELL"
[cells]
B3 = "still here"
[[menu]]
name = "&Dos"
description = "Work at the command line; type exit to come back"
command = 1137
[[menu]]
name = "&Quit"
command = 1138
)";

// Builds the application into dir and starts it on the pty with the shell given (COMSPEC
// unset, SHELL as given).
void start_app(test::PtySession& pty, const test::ScratchDir& dir, const char* shell) {
  dir.write("shell.toml", kShellApp);
  auto built = test::run_process({QUIRE_BUILD_TOOL, "-o", dir.file("SHELL.OVR"), dir.file("shell.toml")});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string path = dir.path();
  pty.start([&] {
    setenv("TMP", path.c_str(), 1);
    setenv("NOEMS", "", 1);
    setenv("SHELL", shell, 1);
    setenv("PS1", "$ ", 1);
    unsetenv("COMSPEC");
    if (chdir(path.c_str()) != 0) _exit(126);
    execl(QUIRE_BINARY, QUIRE_BINARY, "SHELL", static_cast<char*>(nullptr));
  });
}

TEST(ShellTerminal, TheShellGetsTheTerminalAndTheScreenComesBack) {
  test::ScratchDir dir;
  test::PtySession pty(25, 80);
  start_app(pty, dir, "/bin/sh");
  ASSERT_TRUE(pty.wait_row(6, "still here")) << pty.row_text(6);
  pty.send("/");
  ASSERT_TRUE(pty.wait_row(1, "Dos Quit")) << pty.row_text(1);
  pty.send("d");
  // The terminal is given back: the normal screen with the shell's introduction.
  ASSERT_TRUE(pty.pump_until([&] { return !pty.altscreen && pty.screen_contains("Type exit to return to QUIRE"); },
                             10000));
  pty.send("cd /; echo SHELLED-$((6*7))\r");
  ASSERT_TRUE(pty.pump_until([&] { return pty.screen_contains("SHELLED-42"); }, 10000));
  pty.send("exit\r");
  // Taken back: the worksheet drawn again, and the menu that ran the command still up.
  ASSERT_TRUE(pty.pump_until([&] { return pty.altscreen && pty.row_text(6).find("still here") != std::string::npos; },
                             10000))
      << pty.row_text(6);
  EXPECT_TRUE(pty.wait_row(1, "Dos Quit")) << pty.row_text(1);
  EXPECT_TRUE(pty.wait_row(3, "A")) << pty.row_text(3);
  EXPECT_EQ(pty.altscreen_exits, 1);
  pty.send("q");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

// A shell that cannot be run: the terminal is taken back at once and the message says why.
TEST(ShellTerminal, AShellThatCannotRunGivesTheTerminalBack) {
  test::ScratchDir dir;
  test::PtySession pty(25, 80);
  start_app(pty, dir, "/nonexistent/shell");
  ASSERT_TRUE(pty.wait_row(6, "still here")) << pty.row_text(6);
  pty.send("/d");
  ASSERT_TRUE(pty.wait_row(0, "Cannot run the program: /nonexistent/shell")) << pty.row_text(0);
  EXPECT_TRUE(pty.altscreen);
  EXPECT_TRUE(pty.wait_row(6, "still here")) << pty.row_text(6);
  pty.send("\r");
  ASSERT_TRUE(pty.wait_row(1, "Dos Quit")) << pty.row_text(1);
  pty.send("q");
  EXPECT_EQ(pty.wait_exit(10000), 0);
}

}  // namespace
}  // namespace quire

#endif  // QUIRE_HAVE_VTERM
