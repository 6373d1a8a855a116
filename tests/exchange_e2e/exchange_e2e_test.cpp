// Import, export and parse in headless runs of the real program: the demo reads extra
// payments from a text file and writes its schedule as CSV; a small application imports a
// text file and parses it from its menus; and files go both ways between this program and
// gnumeric's ssconvert (Debian package gnumeric), which must read what this program writes
// with the same values, and whose files this program must read back with the same values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/csv_format.h"
#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

std::vector<Snapshot> run_quire(const ScratchDir& dir, const std::string& app, const std::string& keys) {
  auto r = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys", keys, app},
                       {"TMP=", "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_snapshots(dir.read("screen.txt"));
}

// The cells of a CSV file as rows of "T text" (code page 437), "N number", "NA", "ERR" or ""
// for an empty field; trailing empty fields of a row dropped, so that writers that leave them
// out compare equal.
std::vector<std::vector<std::string>> csv_cells(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  MemoryStream in(bytes);
  const CsvResult r = read_csv(in, [&](int row, int col, const ExchangeValue& v) {
    if (rows.size() <= static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = rows[static_cast<std::size_t>(row)];
    if (cells.size() <= static_cast<std::size_t>(col)) cells.resize(static_cast<std::size_t>(col) + 1);
    char number[64];
    switch (v.kind) {
      case ExchangeValue::Text: cells[static_cast<std::size_t>(col)] = "T " + v.text; break;
      case ExchangeValue::Integer:
      case ExchangeValue::Number:
        std::snprintf(number, sizeof number, "N %.15g", v.kind == ExchangeValue::Integer ? v.integer : v.number);
        cells[static_cast<std::size_t>(col)] = number;
        break;
      case ExchangeValue::Na: cells[static_cast<std::size_t>(col)] = "NA"; break;
      case ExchangeValue::Err: cells[static_cast<std::size_t>(col)] = "ERR"; break;
      case ExchangeValue::Empty: break;
    }
  });
  EXPECT_EQ(r.status, CsvResult::Ok) << "line " << r.line;
  for (auto& cells : rows)
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

using Cells = std::vector<std::vector<std::string>>;

TEST(ExchangeE2E, TheDemoReadsExtraPaymentsAndWritesItsScheduleAsCsv) {
  ScratchDir dir;
  auto built = test::build_demo_application(dir);
  ASSERT_EQ(built.status, 0) << built.err;
  dir.write("EXTRA.PRN", "500\r\n0\r\n1000\r\n");
  // Past the title screen; / File Import (its macro goes to E20), then / File Export (its
  // macro asks for the name and gives the export command the loan's months as the range).
  // A40 first, so that row 20 comes to the top of the window.
  auto shots = run_quire(dir, "LOAN", "~/FIEXTRA~{SNAP}{GOTO}A40~{GOTO}A20~{RIGHT 5}{SNAP}{GOTO}E22~{SNAP}/FPSCHED~");
  ASSERT_GE(shots.size(), 3u);
  // The payments read in from E20, and the balance with them: after year 3 (of $10,000 at 6%
  // over 5 years) $2,798 instead of the $4,362 the plain schedule leaves, and 0 in year 5.
  EXPECT_EQ(shots[0].rows[0].substr(0, 18), "E20: U Number 500 ") << shots[0].rows[0];
  EXPECT_EQ(shots[2].rows[0].substr(0, 19), "E22: U Number 1000 ") << shots[2].rows[0];
  // Column F ("With extra") of years 1, 3 and 5, on the screen lines of worksheet rows 20, 22
  // and 24 (the last seven characters of the column's ten).
  const Snapshot& f = shots[1];
  const auto column_f = [&f](int row) {
    const std::string number = std::to_string(row) + " ";
    for (const auto& line : f.rows)
      if (line.rfind(number, 0) == 0) return line.substr(66, 10);
    return std::string("<row not shown>");
  };
  EXPECT_EQ(column_f(20), "   $7,732 ");
  EXPECT_EQ(column_f(22), "   $2,798 ");
  EXPECT_EQ(column_f(24), "       $0 ");
  // The amortisation schedule: its headings, the start and the 60 months, nothing after.
  const Cells cells = csv_cells(dir.read("SCHED.CSV"));
  ASSERT_EQ(cells.size(), 62u);
  EXPECT_EQ(cells[0], (std::vector<std::string>{"T Month", "T Payment", "T Interest", "T Principal", "T Balance"}));
  EXPECT_EQ(cells[1], (std::vector<std::string>{"T Start", "", "", "", "N 10000"}));
  EXPECT_EQ(cells[2][0], "N 1");
  EXPECT_EQ(cells[2][2], "N 50");  // the first month's interest: 10,000 at 0.5%
  EXPECT_EQ(cells[61][0], "N 60");
  EXPECT_EQ(cells[61][4], "N 0");

  // Over 2 years: asked whether to write over SCHED.CSV, Cancel keeps it, Replace writes it.
  shots = run_quire(dir, "LOAN", "~{GOTO}B6~2~/FPsched~{SNAP}C");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[1].rfind("Replace Cancel", 0), 0u) << shots[0].rows[1];
  EXPECT_EQ(shots[0].rows[2].rfind("The file exists: write over it", 0), 0u) << shots[0].rows[2];
  EXPECT_EQ(csv_cells(dir.read("SCHED.CSV")).size(), 62u);
  run_quire(dir, "LOAN", "~{GOTO}B6~2~/FPSCHED.CSV~R");
  EXPECT_EQ(csv_cells(dir.read("SCHED.CSV")).size(), 26u);
}

// A small application with the import, export and parse commands on its menus.
const char* const kApp = R"([application]
name = "EX"
columns = 26
rows = 200

[cells]
A1 = "Item"
B1 = "Amount"
C1 = "Note"
A2 = "Widget"
B2 = 1.5
C2 = "say \"hi\", then go"
A3 = "Cafe"
B3 = -42
A4 = "Big"
B4 = 1e20
C4 = "x"
A5 = "Small"
B5 = 0.000123
C5 = "caf\u00e9"

[[menu]]
name = "&Export"
[[menu.items]]
name = "&DIF"
command = 3000
[[menu.items]]
name = "&CSV"
command = 3090
[[menu]]
name = "&Import"
[[menu.items]]
name = "&DIF"
command = 3001
[[menu.items]]
name = "&CSV"
command = 3091
[[menu.items]]
name = "&Labels"
command = 5078
[[menu.items]]
name = "&Numbers"
command = 5079
[[menu]]
name = "&Parse"
[[menu.items]]
name = "&Format"
command = 3034
[[menu.items]]
name = "&Edit"
command = 3035
[[menu.items]]
name = "&Input"
command = 3036
[[menu.items]]
name = "&Output"
command = 3037
[[menu.items]]
name = "&Reset"
command = 3038
[[menu.items]]
name = "&Go"
command = 3039
[[menu]]
name = "&Macro"
macro = "ROUND"

[macros]
ROUND = { at = "Z1", lines = [   # A1..B2 out as DIF by rows, back in at A40, out again as CSV
  "/EDMAC~A1..B2~C",
  "{GOTO}A40~/IDMAC~C",
  "/ECBACK~A40..B41~",
] }
)";

class ExchangeApp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("ex.toml", kApp);
    auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir_.file("EX.OVR"), dir_.file("ex.toml")});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  std::vector<Snapshot> run(const std::string& keys) { return run_quire(dir_, "EX", keys); }
  // ssconvert with its options; false when it failed.
  bool ssconvert(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ssconvert_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_process(argv, {"HOME=" + dir_.path()}, 60000, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0;
  }
  // ssconvert along PATH, "" when it is not there.
  static std::string ssconvert_path() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/ssconvert";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return "";
  }
  static bool have_ssconvert() { return !ssconvert_path().empty(); }
  ScratchDir dir_;
};

// A1..C5 as the application holds them ("caf\x82" is the code page 437 form of café).
const Cells kRange = {{"T Item", "T Amount", "T Note"},
                      {"T Widget", "N 1.5", "T say \"hi\", then go"},
                      {"T Cafe", "N -42"},
                      {"T Big", "N 1e+20", "T x"},
                      {"T Small", "N 0.000123", "T caf\x82"}};

TEST_F(ExchangeApp, TextLinesImportedAndParsedFromTheMenus) {
  dir_.write("ORDERS.PRN", "Widget   12/31/99   12.50\r\nGadget    1/2/99    3\r\n\r\nSprocket  3/4/99   100\r\n");
  // Labels from A10; a format line made from the first line; input A10..A15, output E10.
  run("{GOTO}A10~/ILORDERS~/PF/PIA10..A15~/POE10~/PG/ECPARSED~E10..G13~");
  const Cells cells = csv_cells(dir_.read("PARSED.CSV"));
  EXPECT_EQ(cells, (Cells{{"T Widget", "N 36525", "N 12.5"},
                          {"T Gadget", "N 36162", "N 3"},
                          {"T Sprocket", "N 36223", "N 100"}}));
}

TEST_F(ExchangeApp, AMacroDrivesTheCommandsThroughTheMenus) {
  run("/M");
  EXPECT_EQ(csv_cells(dir_.read("BACK.CSV")), (Cells{{"T Item", "T Amount"}, {"T Widget", "N 1.5"}}));
}

TEST_F(ExchangeApp, GnumericReadsWhatThisProgramWrites) {
  if (!have_ssconvert())
    GTEST_SKIP() << "ssconvert is not installed (Debian package gnumeric, installed by scripts/setup.sh): "
                    "the interoperability with another spreadsheet program cannot be tested";
  // DIF by rows (C), the order other programs read; DIF keeps code page 437 bytes as they
  // are, which other programs take for another character set: its range leaves out row 5.
  run("/EDOUT~A1..C4~C/ECOUT~A1..C5~");
  ASSERT_TRUE(ssconvert({"-T", "Gnumeric_stf:stf_csv", "OUT.DIF", "FROM_DIF.CSV"}));
  ASSERT_TRUE(ssconvert({"-I", "Gnumeric_stf:stf_csvtab", "-T", "Gnumeric_stf:stf_csv", "OUT.CSV", "FROM_CSV.CSV"}));
  EXPECT_EQ(csv_cells(dir_.read("FROM_DIF.CSV")), Cells(kRange.begin(), kRange.begin() + 4));
  EXPECT_EQ(csv_cells(dir_.read("FROM_CSV.CSV")), kRange);
}

TEST_F(ExchangeApp, ThisProgramReadsWhatGnumericWrites) {
  if (!have_ssconvert())
    GTEST_SKIP() << "ssconvert is not installed (Debian package gnumeric, installed by scripts/setup.sh): "
                    "the interoperability with another spreadsheet program cannot be tested";
  dir_.write("SOURCE.CSV", "Name,Value,Text\nalpha,2.25,\"a, b\"\nbeta,-7,\"say \"\"x\"\"\"\ngamma,1e-5,caf\xC3\xA9\n");
  ASSERT_TRUE(ssconvert({"-I", "Gnumeric_stf:stf_csvtab", "-T", "Gnumeric_dif:dif", "SOURCE.CSV", "G.DIF"}));
  ASSERT_TRUE(ssconvert({"-I", "Gnumeric_stf:stf_csvtab", "-T", "Gnumeric_stf:stf_csv", "SOURCE.CSV", "G.CSV"}));
  // Both imported (the DIF by rows), then written back as CSV by this program.
  run("{GOTO}A20~/IDG~C{GOTO}A30~/ICG~/ECBACKDIF~A20..C23~/ECBACKCSV~A30..C33~");
  const Cells expected = {{"T Name", "T Value", "T Text"},
                          {"T alpha", "N 2.25", "T a, b"},
                          {"T beta", "N -7", "T say \"x\""},
                          {"T gamma", "N 1e-05", "T caf\x82"}};
  EXPECT_EQ(csv_cells(dir_.read("BACKCSV.CSV")), expected);
  // Gnumeric writes its DIF texts in UTF-8, which the DIF import keeps byte for byte.
  Cells from_dif = csv_cells(dir_.read("BACKDIF.CSV"));
  ASSERT_EQ(from_dif.size(), 4u);
  ASSERT_EQ(from_dif[3].size(), 3u);
  EXPECT_EQ(from_dif[3][2], "T caf\xC3\xA9");
  from_dif[3][2] = "T caf\x82";
  EXPECT_EQ(from_dif, expected);
}

}  // namespace
}  // namespace quire
