// Printing from the menus of a built application in headless runs: CUPS jobs handed to a fake
// lp on PATH (its command line, the job, when it is called, a refused job kept in a print
// file), a PDF document, and the external print program played by a small script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::ScratchDir;

#ifdef QUIRE_BUILD_TOOL

// The program's path along PATH, "" when it is not installed.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string source() {
  std::string s = R"([application]
name = "PR"
columns = 20
rows = 100

[worksheet]
default_width = 9
widths = { A = 14 }

[cells]
A1 = "Item"
B1 = "Qty"
A2 = "Box ─ line"
)";
  for (int r = 3; r <= 30; ++r) s += "A" + std::to_string(r) + " = \"row " + std::to_string(r) + "\"\nB" + std::to_string(r) + " = " + std::to_string(r) + "\n";
  s += R"(
[print]
range = "A1..B30"
header = "|Report|Page #"
left_margin = 2
right_margin = 40
top_margin = 1
bottom_margin = 1
page_length = 20

[[menu]]
name = "&Print"
[[menu.items]]
name = "&Go"
command = 5143
[[menu.items]]
name = "&Printer"
command = 5115
[[menu.items]]
name = "&File"
command = 5116
[[menu.items]]
name = "&Quit"
command = 5144
[[menu.items]]
name = "&External"
command = 5168
[[menu.items]]
name = "&Setup"
command = 5155
)";
  return s;
}

// Records every call: its arguments in lp.log (one line a call) and the job in job.N.
constexpr const char* kFakeLp = R"sh(#!/bin/sh
n=$(( $(cat "$LPDIR/lp.log" 2>/dev/null | wc -l) + 1 ))
echo "$@" >> "$LPDIR/lp.log"
for a; do f=$a; done
cp "$f" "$LPDIR/job.$n"
if [ -n "$LPFAIL" ]; then echo "lp: The printer or class does not exist." >&2; exit 1; fi
echo "request id is office-$n (1 file(s))"
)sh";

// The external print program: its arguments and the data file it was given.
constexpr const char* kFakeVxg = R"(#!/bin/sh
echo "$@" > vxg.args
for f in *.[vV][xX][gG]; do cp "$f" vxg.data; done
exit ${VXG_EXIT:-0}
)";

class PrintHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("pr.toml", source());
    auto r = test::run_process({QUIRE_BUILD_TOOL, "pr.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(mkdir(dir_.file("bin").c_str(), 0755), 0);
    install("bin/lp", kFakeLp);
    install("bin/vxg", kFakeVxg);
    dir_.write("OLD.PRN", "");  // the file prompt lists the print files here
  }
  void install(const std::string& name, const char* text) {
    dir_.write(name, text);
    ASSERT_EQ(chmod(dir_.file(name).c_str(), 0755), 0);
  }
  std::vector<test::Snapshot> run(const std::string& keys, std::vector<std::string> env = {}) {
    env.push_back("TMP=" + dir_.path());
    env.push_back("QUIRE_NOW=2026-12-22T10:00:00");
    env.push_back("NOEMS=");
    env.push_back("LPDIR=" + dir_.path());
    env.push_back("PATH=" + dir_.file("bin") + ":/usr/bin:/bin");
    auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir_.file("s.txt"), "PR"}, env,
                               30000, dir_.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    err_ = r.err;
    return read_snapshots(dir_.read("s.txt"));
  }
  std::vector<std::string> lp_calls() const {
    std::vector<std::string> calls;
    std::string log = dir_.read("lp.log"), line;
    for (char c : log) {
      if (c == '\n') {
        calls.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return calls;
  }
  bool left_behind(const std::string& prefix) const {
    for (const std::string& e : dir_.entries())
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  ScratchDir dir_;
  std::string err_;
};

TEST_F(PrintHeadless, APlainTextJobGoesToItsQueueInUtf8AtQuitAndNotBefore) {
  // The printer opened, the range printed twice, then quit: one job with both copies.
  run("/PPGGQ", {"QUIRE_LPT1=lp:office"});
  auto calls = lp_calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string file = calls[0].substr(calls[0].rfind(' ') + 1);
  EXPECT_EQ(calls[0], "-d office -t PR -o document-format=text/plain -o cpi=10.00 -o lpi=6.00 -o page-top=18 "
                      "-o page-bottom=18 -o page-left=18 -o page-right=18 " + file);
  const std::string job = dir_.read("job.1");
  EXPECT_EQ(count(job, "\f"), 5u) << "a form feed after every page but the last: the filter's pages are the job's";
  EXPECT_EQ(count(job, "Item"), 2u);
  EXPECT_EQ(count(job, "row 30"), 2u);
  EXPECT_NE(job.find("  Box \xE2\x94\x80 line\r\n"), std::string::npos) << "code page 437 handed over as UTF-8";
  EXPECT_EQ(job.substr(0, 4), "\r\n  ");
  EXPECT_FALSE(left_behind("QP")) << "the spool files are removed";
}

TEST_F(PrintHeadless, GoAloneSendsItsOwnJobAndPrinterCodesGoUnconverted) {
  // The setup string carries Esc: the job is handed over as it is, to the default destination.
  run("/PS\\027E~G");
  auto calls = lp_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].substr(0, 6), "-t PR ");
  EXPECT_EQ(calls[0].find("document-format"), std::string::npos);
  const std::string job = dir_.read("job.1");
  EXPECT_EQ(job.substr(0, 4), "\x1b" "E\r\n");
  EXPECT_NE(job.find("  Box \xC4 line\r\n"), std::string::npos);
}

TEST_F(PrintHeadless, AnOpenJobIsHandedOverAtProgramEnd) {
  run("/PPG", {"QUIRE_LPT1=lp:office"});
  ASSERT_EQ(lp_calls().size(), 1u);
  EXPECT_EQ(count(dir_.read("job.1"), "row 30"), 1u);
}

// Esc on a menu level whose first item is " &Print Settings" closes the destination that the
// printer command opened: the job is handed over then, not at the end.
TEST_F(PrintHeadless, EscOnThePrintSettingsLevelHandsTheJobOver) {
  std::string src = source();
  const std::string items = "name = \"&Print\"\n";
  src.replace(src.find(items), items.size(),
              items + "[[menu.items]]\nname = \" &Print Settings\"\ncommand = 5169\n");
  dir_.write("pr.toml", src);
  auto r = test::run_process({QUIRE_BUILD_TOOL, "pr.toml"}, {}, 20000, dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // " &Print Settings" takes the hot key P: the printer item is two to the right of it.
  auto shots = run("/P{RIGHT 2}~G{ESC}{SNAP}", {"QUIRE_LPT1=lp:office", "LPFAIL=1"});
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[0].rfind("Not printed, kept in ", 0), 0u) << shots[0].header << "\n" << shots[0].rows[0] << "\n" << shots[0].rows[1] << err_;
  EXPECT_EQ(lp_calls().size(), 1u);
}

TEST_F(PrintHeadless, ARefusedJobIsKeptInAPrintFileThatTheMessageNames) {
  auto shots = run("/PG{SNAP}", {"QUIRE_LPT1=lp:office", "LPFAIL=1"});
  ASSERT_GE(shots.size(), 1u);
  const std::string row = shots[0].rows[0];
  const std::string start = "Not printed, kept in ";
  ASSERT_EQ(row.rfind(start, 0), 0u) << row;
  const size_t colon = row.find(": ", start.size());
  ASSERT_NE(colon, std::string::npos) << row;
  EXPECT_EQ(row.substr(colon + 2, 11), "The printer") << "lp's reason, as far as the line holds it";
  const std::string kept = row.substr(row.rfind('\\', colon) + 1, colon - row.rfind('\\', colon) - 1);
  EXPECT_EQ(kept.substr(0, 3), "QPR");
  EXPECT_EQ(kept.substr(kept.size() - 4), ".PRN");
  // Nothing of the job is lost: the print file holds what lp was given, as it was printed
  // (code page 437, no form feeds).
  std::string handed = dir_.read("job.1");
  handed.replace(handed.find("\xE2\x94\x80"), 3, "\xC4");
  std::erase(handed, '\f');
  EXPECT_EQ(dir_.read(kept), handed);
}

TEST_F(PrintHeadless, APdfFileHoldsThePrintedPages) {
  run("/PFREPORT.PDF~GQ");
  const std::string pdfinfo = on_path("pdfinfo"), pdftotext = on_path("pdftotext");
  if (pdfinfo.empty() || pdftotext.empty()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
  auto info = test::run_process({pdfinfo, dir_.file("REPORT.PDF")});
  ASSERT_EQ(info.status, 0) << info.err;
  // 30 rows, 12 a page: three pages of 20 lines of 12 points.
  EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("612 x 240 pts"), std::string::npos) << info.out;
  auto text = test::run_process({pdftotext, "-layout", dir_.file("REPORT.PDF"), "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* part : {"Report", "Page 1", "Page 3", "Box \xE2\x94\x80 line", "row 30"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

TEST_F(PrintHeadless, TheExternalProgramGetsItsCommandLineAndDataFile) {
  auto shots = run("/PEPG{SNAP}", {"VXG_EXIT=75"});  // External goes back to the main menu
  const std::string args = dir_.read("vxg.args");
  ASSERT_FALSE(args.empty()) << err_;
  EXPECT_EQ(args.substr(args.size() - 12), "PR /P:LPT1:\n");  // the shell's echo joins the words
  const std::string data = dir_.read("vxg.data");
  EXPECT_EQ(data.substr(0, 5), std::string("VXGd\0", 5));
  EXPECT_NE(data.find("row 30"), std::string::npos);
  EXPECT_FALSE(left_behind("PR.VXG")) << "the data file is deleted";
  ASSERT_GE(shots.size(), 1u);
  const std::string row = shots[0].rows[0];
  EXPECT_EQ(row.substr(0, 40).find("format file"), 4u) << row;  // message 373 and the format file
  EXPECT_NE(row.find("PR.FMT"), std::string::npos) << row;
}

// The demo prints its amortisation schedule: the months of the loan's term and no more, the
// column headings on every page, the page number in the footer.
TEST(PrintDemo, TheScheduleGoesToAPdfAndToThePrinter) {
  ScratchDir dir;
  auto built = test::run_process({QUIRE_BUILD_TOOL, "-o", dir.file("LOAN.OVR"),
                                  std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml"});
  ASSERT_EQ(built.status, 0) << built.err;
  dir.write("OLD.PRN", "");
  ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
  dir.write("bin/lp", kFakeLp);
  ASSERT_EQ(chmod(dir.file("bin/lp").c_str(), 0755), 0);
  const std::vector<std::string> env{"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS=",
                                     "LPDIR=" + dir.path(), "PATH=" + dir.file("bin") + ":/usr/bin:/bin"};
  auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", "/PFSCHEDULE.PDF~GD/PG", "LOAN"}, env, 30000,
                             dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string job = dir.read("job.1");
  ASSERT_FALSE(job.empty()) << "Print > Go handed nothing to lp";
  EXPECT_EQ(job.substr(0, 4), "\r\n\r\n");  // the top margin
  EXPECT_NE(job.find("Loan and Savings Planner"), std::string::npos);
  size_t headings = 0;
  for (size_t at = job.find(" Month     Payment"); at != std::string::npos; at = job.find(" Month     Payment", at + 1)) ++headings;
  EXPECT_EQ(headings, 2u);
  EXPECT_NE(job.find("\r\n        60     $193.33"), std::string::npos);
  EXPECT_EQ(job.find("        61 "), std::string::npos) << "the months after the term are not printed";
  EXPECT_NE(job.find("Page 2"), std::string::npos);
  const std::string pdfinfo = on_path("pdfinfo");
  if (pdfinfo.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  auto info = test::run_process({pdfinfo, dir.file("SCHEDULE.PDF")});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("612 x 792 pts"), std::string::npos) << info.out;  // 66 lines: Letter
}

#endif

}  // namespace
}  // namespace quire
