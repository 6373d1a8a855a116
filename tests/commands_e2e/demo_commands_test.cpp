// The demo's trend and display settings headless: Scenarios Trend Fit writes and shows the
// regression block, the trend follows a changed scenario, the colour picker opens from the
// Display menu, the colour sets go to a VID file and come back, a damaged one is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/demo_app.h"
#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

class DemoCommands : public test::DemoApp {
 protected:
  static std::string dump(const Snapshot& s) {
    std::string out = s.header + "\n";
    for (const auto& row : s.rows) out += row + "\n";
    return out;
  }
};

TEST_F(DemoCommands, TrendFitShowsTheRegressionBlock) {
  auto shots = run("~/CTF{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  const Snapshot& s = shots[0];
  // Payment against principal, rate and years over the six saved scenarios, exact figures
  // rounded as shown: the coefficients from column C, one for each X column.
  const std::vector<std::string> block = {
      "72                 Regression Output:",
      "73  Constant                                   155.61",
      "74  Std Err of Y Est                            37.21",
      "75  R Squared                                    1.00",
      "76  No. of Observations                             6",
      "77  Degrees of Freedom                              2",
      "78",
      "79  X Coefficient(s)            0.0071      3247.3979    -22.3181",
      "80  Std Err of Coef.            0.0004      1418.5928      4.6753",
  };
  ASSERT_EQ(s.rows.size(), 25u);
  for (size_t i = 0; i < block.size(); ++i) {
    std::string row = s.rows[4 + i].substr(0, 76);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_EQ(row, block[i]) << dump(s);
  }
  EXPECT_EQ(s.rows[0].rfind("A72:", 0), 0u) << dump(s);
  EXPECT_NE(s.header.find("mode=READY"), std::string::npos) << s.header;
}

TEST_F(DemoCommands, DisplayEditOpensTheBackgroundPicker) {
  auto shots = run("~/DEC{SNAP}{DOWN}~{SNAP}{ESC}{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  // The prompt on the panel, the eight backgrounds in a box at the right edge, ending three
  // columns short of it (the arrow column stays free).
  auto ends_with = [](const std::string& row, const std::string& tail) {
    return row.size() >= tail.size() && row.compare(row.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_EQ(shots[0].rows[1].rfind("Choose the background colour", 0), 0u) << dump(shots[0]);
  EXPECT_TRUE(ends_with(shots[0].rows[3], "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510 \u25c4 "))
      << dump(shots[0]);
  EXPECT_TRUE(ends_with(shots[0].rows[4], "\u2502  0 XXXXXX\u2502 \u25ba ")) << dump(shots[0]);
  EXPECT_TRUE(ends_with(shots[0].rows[11], "\u2502  7 XXXXXX\u2502   ")) << dump(shots[0]);
  EXPECT_TRUE(ends_with(shots[0].rows[12], "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518   "))
      << dump(shots[0]);
  // Then the sixteen foregrounds.
  EXPECT_EQ(shots[1].rows[1].rfind("Choose the foreground colour", 0), 0u) << dump(shots[1]);
  EXPECT_TRUE(ends_with(shots[1].rows[19], "\u2502 15 XXXXXX\u2502   ")) << dump(shots[1]);
  // Esc leaves the picker and the colour as they were; the cells' command goes back one level,
  // to the Display menu.
  EXPECT_EQ(shots[2].rows[1].rfind("Colours Black and white Edit", 0), 0u) << dump(shots[2]);
}

TEST_F(DemoCommands, ColourFilesSaveLoadAndRefuseDamage) {
  run("~/DSMY~");
  const std::string file = dir_.read("MY.VID");
  ASSERT_FALSE(file.empty());
  auto shots = run("~/DLMY~{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[1].rfind("Use the colour set", 0), std::string::npos) << dump(shots[0]);
  dir_.write("BAD.VID", file.substr(0, 5));
  shots = run("~/DLBAD~{SNAP}~");
  ASSERT_GE(shots.size(), 1u);
  bool shown = false;
  for (const auto& row : shots[0].rows)
    if (row.find("The colour file is damaged:") != std::string::npos && row.find("BAD.VID") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown) << dump(shots[0]);
}

}  // namespace
}  // namespace quire
