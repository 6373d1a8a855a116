// Start-up in a real terminal: a terminal that cannot place the cursor is refused with one
// line, and the run's signal handlers leave the dispositions as they found them.
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/host.h"
#include "support/pty_session.h"

namespace quire {
namespace {

using test::PtySession;

TEST(TerminalStartup, ATerminalThatCannotMoveTheCursorIsRefused) {
  PtySession s(25, 80);
  s.start([] {
    execl(QUIRE_BINARY, QUIRE_BINARY, "LOAN", static_cast<char*>(nullptr));
    _exit(126);
  }, "dumb");
  EXPECT_EQ(s.wait_exit(10000), 1);
  EXPECT_NE(s.output().find("quire: cannot use the terminal type \"dumb\": it cannot move the cursor"), std::string::npos)
      << s.output();
}

// The terminal presenter started and stopped in this process's code under the pty: SIGTERM
// and SIGINT are at their defaults again afterwards (not the curses library's handlers, which
// end the program with status 1 and no word).
void start_and_stop() {
  HostOptions options;
  std::string error;
  if (!host_start(options, &error)) _exit(10);
  host_stop();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler != SIG_DFL) _exit(20 + sig);
  }
  _exit(0);
}

TEST(TerminalStartup, SignalDispositionsAreGivenBackAsTheyWere) {
  PtySession s(25, 80);
  s.start(start_and_stop);
  EXPECT_EQ(s.wait_exit(10000), 0);
}

}  // namespace
}  // namespace quire

#else
TEST(TerminalStartup, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
