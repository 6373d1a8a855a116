// The three example applications in a real pseudo-terminal read back through libvterm: the
// main paths of each (start, figures typed, the menu, a dialog, help, a graph drawn in block
// symbols, save, quit) with the terminal's cells and colours compared with the expected
// screens in screens/ (QUIRE_UPDATE_SCREENS=1 writes them afresh; see
// support/expected_screen.h).
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "examples_e2e/example_fixture.h"
#include "support/expected_screen.h"
#include "support/pty_session.h"

namespace quire {
namespace {

using test::ExampleApp;
using test::PtySession;

const std::string kF1 = "\x1bOP", kF2 = "\x1bOQ", kF10 = "\x1b[21~", kShiftF5 = "\x1b[15;2~", kEsc = "\x1b";

std::string screen_file(const std::string& name) {
  return std::string(QUIRE_SOURCE_DIR) + "/tests/examples_e2e/screens/" + name + ".screen";
}

// One application on a 25 x 80 pty, in the directory it was built in.
class TerminalRun {
 public:
  TerminalRun(ExampleApp& app, const std::string& name) : pty_(25, 80) {
    const std::string dir = app.dir().path();
    pty_.start([&] {
      setenv("TMP", dir.c_str(), 1);
      setenv("NOEMS", "", 1);
      setenv("QUIRE_NOW", "2026-12-22T10:00:00", 1);
      setenv("QUIRE_GRAPHICS", "symbols", 1);
      for (const char* v : {"KITTY_WINDOW_ID", "TMUX", "TERM_PROGRAM", "VTE_VERSION", "WT_SESSION", "COLORTERM"}) unsetenv(v);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(QUIRE_BINARY, QUIRE_BINARY, name.c_str(), static_cast<char*>(nullptr));
    });
  }
  PtySession& pty() { return pty_; }

  // Sends the keys (an Esc on its own, so that it is not read as the start of a sequence)
  // and waits for the text to show and the screen to settle.
  void keys(const std::string& keys, const std::string& shows = "") {
    pty_.send(keys);
    if (!shows.empty()) {
      EXPECT_TRUE(pty_.pump_until([&] { return pty_.screen_contains(shows); }, 10000))
          << "\"" << shows << "\" not shown after " << testing::PrintToString(keys) << "\n" << screen();
    }
    pty_.settle();
  }
  void esc(const std::string& shows = "") { keys(kEsc, shows); }

  void expect_screen(const std::string& name) {
    const std::string diff = test::compare_screen(pty_, screen_file(name));
    EXPECT_TRUE(diff.empty()) << diff << "the screen:\n" << screen();
  }

  // F10 draws the current graph in block symbols over the whole terminal; any key brings the
  // screen back as it was.
  void expect_graph_then_back(const std::string& before) {
    pty_.send(kF10);
    auto drawn = [&] {
      int blocks = 0;
      std::set<std::string> colours;
      for (int r = 0; r < pty_.rows(); ++r)
        for (int c = 0; c < pty_.cols(); ++c) {
          colours.insert(pty_.shown_colours(r, c));
          if (pty_.row_text(r)[static_cast<std::size_t>(c)] == '?') ++blocks;  // beyond ASCII: symbols
        }
      return blocks > 200 && colours.size() >= 4 && !pty_.screen_contains("READY");
    };
    EXPECT_TRUE(pty_.pump_until(drawn, 15000)) << "no graph in symbols:\n" << screen();
    EXPECT_NE(pty_.output().find("\x1b[48;2;"), std::string::npos);  // direct colours
    pty_.settle();
    keys("x", "READY");
    expect_screen(before);
  }

  // Quit through the application's question; the terminal is given back.
  void quit() {
    keys("/q", "No");
    pty_.send("y");
    EXPECT_EQ(pty_.wait_exit(10000), 0);
    EXPECT_FALSE(pty_.altscreen);
    EXPECT_GE(pty_.altscreen_exits, 1);
  }

  std::string screen() {
    std::string s;
    for (int r = 0; r < pty_.rows(); ++r) s += pty_.row_utf8(r) + "\n";
    return s;
  }

 private:
  PtySession pty_;
};

TEST(ExamplesTerminal, InvoiceBook) {
  ExampleApp app("invoice/invoice.toml", "INVOICE");
  ASSERT_EQ(app.built().status, 0) << app.built().err;
  {
    TerminalRun run(app, "INVOICE");
    run.keys("", "READY");
    run.expect_screen("invoice-start");
    run.keys("/", "Invoice Customers Search");
    run.expect_screen("invoice-menu");
    run.keys("in", "Customer code");
    run.keys("fox\r", "Invoice date");
    run.keys("\r", "What the invoice is for");
    run.keys("Sign board\r", "Net amount");
    run.keys("250\r", "Sign board");
    run.expect_screen("invoice-new");
    run.keys(kF1, "THE INVOICE FORM");
    run.expect_screen("invoice-help");
    run.esc("READY");
    run.keys("/o", "VAT on new invoices");
    run.keys(kF2, "CANCEL");
    run.expect_screen("invoice-options");
    run.esc();
    run.esc("READY");
    run.expect_graph_then_back("invoice-new");
    run.keys("/fs", "Save the worksheet as");
    run.keys("\r", "Replace");
    run.keys("r", "READY");
    run.quit();
  }
  // The invoice was saved: the next start has it.
  auto shots = app.run("/IL{END}{DOWN}{SNAP}");
  ASSERT_FALSE(shots.empty());
  EXPECT_TRUE(test::shows(shots[0], "1019 22-Dec FOX      Sign board         250.00   50.00    300.00"))
      << test::dump(shots[0]);
}

TEST(ExamplesTerminal, HouseholdBudget) {
  ExampleApp app("budget/budget.toml", "BUDGET");
  ASSERT_EQ(app.built().status, 0) << app.built().err;
  {
    TerminalRun run(app, "BUDGET");
    run.keys("", "READY");
    run.expect_screen("budget-start");
    run.keys("/", "Month Graph Table");
    run.expect_screen("budget-menu");
    run.keys("mo", "READY");
    run.keys("4400\r1250\r560\r300\r200\r350\r", "2,660");
    run.expect_screen("budget-october");
    run.keys(kF1, "SPENDING BY CATEGORY");
    run.expect_screen("budget-help");
    run.esc("READY");
    run.keys("/o", "Savings interest a year");
    run.keys(kF2, "CANCEL");
    run.expect_screen("budget-options");
    run.esc();
    run.esc("READY");
    run.expect_graph_then_back("budget-october");
    run.keys("/fs", "Save the worksheet as");
    run.keys("\r", "Replace");
    run.keys("r", "READY");
    run.quit();
  }
  auto shots = app.run("{SNAP}");
  ASSERT_FALSE(shots.empty());
  EXPECT_TRUE(test::shows(shots[0], "13  Oct     4,400  1,250    560    300    200    350   2,660   1,740     40%"))
      << test::dump(shots[0]);
}

// The demo is reworked from time to time: its steps wait for the run-time's own texts
// (READY, the dialog's CANCEL, the save prompt), and its screens are written afresh with
// QUIRE_UPDATE_SCREENS=1 after a look at them.
TEST(ExamplesTerminal, DemoPlanner) {
  ExampleApp app("demo/loan.toml", "LOAN");
  ASSERT_EQ(app.built().status, 0) << app.built().err;
  {
    TerminalRun run(app, "LOAN");
    run.keys("", "READY");
    run.expect_screen("demo-start");
    run.keys("/", "MENU");
    run.expect_screen("demo-menu");
    run.esc("READY");
    run.keys("300000\r", "300,000");  // the principal, where the pointer starts
    run.expect_screen("demo-figures");
    run.keys("/o");
    run.keys(kF2, "CANCEL");
    run.expect_screen("demo-options");
    run.esc();
    run.esc("READY");
    run.keys(kF1, "");
    run.expect_screen("demo-help");
    run.esc("READY");
    run.expect_graph_then_back("demo-figures");
    // Shift-F5: the loan as a form with its own bottom line; Tab goes on to the rate, Esc ends
    // the form at the payment.
    run.keys(kShiftF5, "Loan: type a figure");
    run.keys("\t", "B5:");
    run.expect_screen("demo-form");
    run.esc("B8:");
    run.keys("/fs", "Save the worksheet as");
    run.keys("\r", "Replace");
    run.keys("r", "READY");
    run.quit();
  }
}

}  // namespace
}  // namespace quire

#else
TEST(ExamplesTerminal, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
