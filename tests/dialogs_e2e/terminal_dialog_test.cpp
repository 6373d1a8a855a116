// The demo's Options dialog and its help in a real pseudo-terminal, read back through
// libvterm, in both menu styles.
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

// Each style gets its own scratch directory, build and terminal, so nothing carries over between
// the two passes. An ASSERT that fails leaves the whole test, so a failure under "ring" means
// "pulldown" is not run.
TEST(DialogsTerminal, OptionsDialogAndHelpInARealTerminal) {
  for (const char* style : {"ring", "pulldown"}) {
    test::ScratchDir dir;
    std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml", std::ios::binary);
    std::string src((std::istreambuf_iterator<char>(in)), {});
    const std::string ring = "menu_style = \"ring\"";
    // Without this check a missing setting would make find return npos, and replace would throw
    // std::out_of_range.
    ASSERT_NE(src.find(ring), std::string::npos);
    src.replace(src.find(ring), ring.size(), std::string("menu_style = \"") + style + "\"");
    dir.write("loan.toml", src);
    auto built = test::run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"), dir.file("loan.toml")});
    ASSERT_EQ(built.status, 0) << built.err;
    test::PtySession pty(25, 80);
    const std::string path = dir.path();
    pty.start([&] {
      // These run in the process that execl turns into the application, so the test's own
      // environment and directory stay as they were for the next pass.
      setenv("TMP", path.c_str(), 1);
      setenv("NOEMS", "", 1);
      if (chdir(path.c_str()) != 0) _exit(126);
      execl(QUIRE_BINARY, QUIRE_BINARY, "LOAN", static_cast<char*>(nullptr));
    });
    ASSERT_TRUE(pty.wait_row(4, "LOAN AND SAVINGS PLANNER")) << style << ": " << pty.row_text(4);
    pty.send("/o");  // the hot key opens the dialog for editing
    ASSERT_TRUE(pty.wait_row(7, "(*) Monthly")) << style << ": " << pty.row_text(7);
    EXPECT_TRUE(pty.wait_row(15, "CANCEL")) << style << ": " << pty.row_text(15);
    pty.send("q");
    ASSERT_TRUE(pty.wait_row(8, "(*) Quarterly")) << style << ": " << pty.row_text(8);
    pty.send("\x1b");  // CANCEL: the dialog shows Monthly again, for viewing
    ASSERT_TRUE(pty.wait_row(15, "F2 or Enter to change")) << style << ": " << pty.row_text(15);
    // Row 7 is read without a wait of its own; it relies on the wait for row 15 just above.
    EXPECT_NE(pty.row_text(7).find("(*) Monthly"), std::string::npos) << style << ": " << pty.row_text(7);
    pty.send("\x1b");
    if (std::string(style) == "pulldown") pty.send("\x1b");
    // Waits for text to go away, so that the Esc has taken effect before the next key, whose
    // sequence starts with the same byte.
    ASSERT_TRUE(pty.pump_until([&] { return pty.row_text(15).find("F2 or Enter") == std::string::npos; }, 10000));
    pty.send("\x1bOP");  // F1 on the principal
    ASSERT_TRUE(pty.wait_row(4, "PRINCIPAL")) << style << ": " << pty.row_text(4);
    pty.send("\r");      // its link back to the index
    ASSERT_TRUE(pty.wait_row(4, "help index")) << style << ": " << pty.row_text(4);
    pty.send("\x1b");
    ASSERT_TRUE(pty.pump_until([&] { return pty.row_text(4).find("help index") == std::string::npos; }, 10000));
    pty.send("/qy");
    // EXPECT rather than ASSERT, so a bad exit status still lets the other style run.
    EXPECT_EQ(pty.wait_exit(10000), 0) << style;
  }
}

}  // namespace
}  // namespace quire
#endif
