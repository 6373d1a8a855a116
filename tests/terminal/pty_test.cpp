// The terminal presenter under a real pseudo-terminal, read back through libvterm: colours,
// the usage screen of the run-time, decoded keys, the too-small notice, and that the
// terminal is given back as it was.
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/host.h"
#include "support/pty_session.h"
#include "platform/keyboard_bios.h"
#include "platform/text_screen.h"

namespace quire {
namespace {

using test::PtySession;

bool whiteish(const VTermColor& c) { return c.rgb.red >= 0xB0 && c.rgb.green >= 0xB0 && c.rgb.blue >= 0xB0; }
bool red(const VTermColor& c) { return c.rgb.red >= 0x80 && c.rgb.green <= 0x60 && c.rgb.blue <= 0x60; }

void expect_restored(PtySession& s) {
  EXPECT_FALSE(s.altscreen) << "the alternate screen was not left";
  EXPECT_TRUE(s.cursor_visible) << "the cursor was left hidden";
  EXPECT_EQ(s.mouse_mode, 0) << "mouse reporting was left on";
  const std::string& out = s.output();
  const size_t last_off = out.rfind("\x1b[?2004l");
  EXPECT_NE(last_off, std::string::npos) << "bracketed paste was left on";
  EXPECT_GT(last_off, out.rfind("\x1b[?2004h"));
}

TEST(Terminal, RunTimeShowsItsUsageInColourAndRestoresTheTerminal) {
  PtySession s(25, 80);
  s.start([] {
    execl(QUIRE_BINARY, QUIRE_BINARY, static_cast<char*>(nullptr));
    _exit(126);
  });
  const std::string usage = "Correct Syntax is QUIRE ProgramName [DataFileName]";
  ASSERT_TRUE(s.pump_until([&] { return s.row_text(0).find(usage) != std::string::npos; }, 10000))
      << "row 1 is: " << s.row_text(0);
  EXPECT_TRUE(s.saw_altscreen);
  const int col = static_cast<int>(s.row_text(0).find(usage));
  VTermColor fg, bg;
  s.colours_at(0, col, &fg, &bg);
  EXPECT_TRUE(whiteish(fg)) << int(fg.rgb.red) << "," << int(fg.rgb.green) << "," << int(fg.rgb.blue);
  EXPECT_TRUE(red(bg)) << int(bg.rgb.red) << "," << int(bg.rgb.green) << "," << int(bg.rgb.blue);
  s.send("x");
  EXPECT_EQ(s.wait_exit(10000), 2);
  expect_restored(s);
  // The line for scripts comes after the terminal was given back, so it stays readable.
  const std::string& out = s.output();
  const size_t line = out.find("quire: " + usage);
  EXPECT_NE(line, std::string::npos) << "no usage line on standard error";
  EXPECT_GT(line, out.rfind("\x1b[?2004l"));
}

// The presenter and decoder in this process's code, under a pty.
void presenter_program() {
  HostOptions options;  // the terminal presenter, no script
  std::string error;
  if (!host_start(options, &error)) _exit(10);
  text_screen_reset(25);
  const std::string title = "Platform";
  for (size_t i = 0; i < title.size(); ++i) text_screen_put(0, static_cast<int>(i), title[i], 0xCF);
  text_screen_put(0, 10, 0xC9, 0x1F);  // box corner
  int column = 0;
  for (;;) {
    if (!kbd_bios_poll(true)) {
      host_wait(-1);
      continue;
    }
    const uint16_t w = kbd_bios_read(true);
    if (w == 0x1071) break;  // q
    if (w == 0x1F73) {       // s: a child program gets the terminal for a moment
      host_suspend();
      const char text[] = "CHILD-OUTPUT\r\n";
      [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text, sizeof text - 1);
      host_resume();
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", w);
    for (int i = 0; hex[i]; ++i) text_screen_put(1, column++, static_cast<uint8_t>(hex[i]), 0x07);
  }
  host_stop();
  _exit(0);
}

TEST(Terminal, PresenterDecodesKeysAndShowsTheSmallTerminalNotice) {
  PtySession s(25, 80);
  s.start(presenter_program);
  ASSERT_TRUE(s.pump_until([&] { return s.row_text(0).rfind("Platform", 0) == 0; }, 10000))
      << s.row_text(0);
  VTermColor fg, bg;
  s.colours_at(0, 0, &fg, &bg);
  EXPECT_TRUE(whiteish(fg));
  EXPECT_TRUE(red(bg));
  EXPECT_EQ(s.mouse_mode, VTERM_PROP_MOUSE_MOVE);

  // Ctrl-Left, é, F1, Shift-Tab, Alt-X (Esc prefix), Backspace as DEL, Enter.
  s.send("\x1b[1;5D");
  s.send("\xc3\xa9");
  s.send("\x1bOP");
  s.send("\x1b[Z");
  s.send("\x1bx");
  s.send("\x7f\r");
  const std::string expected = "7300 0082 3B00 0F00 2D00 0E08 1C0D";
  EXPECT_TRUE(s.pump_until([&] { return s.row_text(1).rfind(expected, 0) == 0; }, 5000))
      << s.row_text(1);

  s.resize(20, 60);
  EXPECT_TRUE(s.pump_until([&] { return s.screen_contains("Please enlarge it"); }, 5000));
  // One line, nothing wrapped onto the next.
  EXPECT_EQ(s.row_text(0).find("Needs 80 x 25, has 60 x 20. Please enlarge it."), 0u) << s.row_text(0);
  EXPECT_EQ(s.row_text(1), std::string(60, ' '));
  s.resize(25, 80);
  EXPECT_TRUE(s.pump_until([&] { return s.row_text(0).rfind("Platform", 0) == 0; }, 5000))
      << s.row_text(0);

  // Around a child program the terminal is given back and taken again.
  s.send("s");
  EXPECT_TRUE(s.pump_until([&] { return s.output().find("CHILD-OUTPUT") != std::string::npos; }, 5000));
  EXPECT_TRUE(s.pump_until([&] { return s.altscreen && s.row_text(0).rfind("Platform", 0) == 0; }, 5000))
      << s.row_text(0);
  EXPECT_EQ(s.altscreen_exits, 1);
  EXPECT_EQ(s.mouse_mode, VTERM_PROP_MOUSE_MOVE);

  s.send("q");
  EXPECT_EQ(s.wait_exit(5000), 0);
  expect_restored(s);
}

}  // namespace
}  // namespace quire

#else
TEST(Terminal, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
