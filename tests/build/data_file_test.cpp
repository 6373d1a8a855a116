// The initial data file quire-build writes beside the resource file: its records, its
// variants, and that an existing data file is never replaced.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <span>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "build/resource_bytes.h"
#include "files/data_file_format.h"
#include "files/lzw.h"

namespace quire {
namespace {

using test::Bytes;
using test::read_bytes;
using test::run_tool;
using test::ScratchDir;
using test::u16_at;

struct Rec {
  int type;
  Bytes body;
};

std::vector<Rec> records(const Bytes& f, std::size_t start = 0) {
  std::vector<Rec> out;
  std::size_t pos = start;
  while (pos + 4 <= f.size()) {
    Rec r{u16_at(f, pos), {}};
    std::size_t n = u16_at(f, pos + 2);
    if (r.type == 204 && out.empty()) n = 2;  // the enciphered first record
    if (pos + 4 + n > f.size()) {
      ADD_FAILURE() << "record cut short at " << pos;
      break;
    }
    r.body.assign(f.begin() + static_cast<long>(pos + 4), f.begin() + static_cast<long>(pos + 4 + n));
    out.push_back(r);
    pos += 4 + n;
    if (r.type == 1) break;
  }
  EXPECT_EQ(pos, f.size()) << "nothing after the end-of-file record";
  return out;
}

int i16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(u16_at(b, at)); }
double f64(const Bytes& b, std::size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

const char* kValues = R"([application]
name = "VALS"
data_extension = "dat"
columns = 10
rows = 100
[cells]
A1 = "Label only"
B2 = 10000
B3 = 0.06
B4 = -32767
B5 = -32768
B6 = 32767
B7 = 32768
B8 = 2.5
A9 = { value = 7, template = true, protect = false }
C1 = { format = "fixed 2" }
[names]
RATE = "B3"
BLOCK = "A1..C9"
)";

TEST(QuireBuildDataFile, RecordsOfTheSourcesValues) {
  ScratchDir dir;
  dir.write("vals.toml", kValues);
  auto r = run_tool(dir, {"vals.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes f = read_bytes(dir.file("VALS.DAT"));
  auto recs = records(f);
  ASSERT_GE(recs.size(), 4u);
  EXPECT_EQ(recs.front().type, 0);
  EXPECT_EQ(recs.front().body, (Bytes{0x04, 0x04}));
  EXPECT_EQ(recs[1].type, 6);
  EXPECT_EQ(recs[1].body, (Bytes{0, 0, 0, 0, 9, 0, 99, 0}));
  // Range names in table order, corners 0-based.
  ASSERT_EQ(recs[2].type, 11);
  ASSERT_EQ(recs[2].body.size(), 24u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(recs[2].body.data())), "BLOCK");
  EXPECT_EQ(i16(recs[2].body, 16), 0);
  EXPECT_EQ(i16(recs[2].body, 20), 2);
  EXPECT_EQ(i16(recs[2].body, 22), 8);
  EXPECT_EQ(recs[3].type, 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(recs[3].body.data())), "RATE");
  // Values column by column: A9, then B2..B8; whole numbers below 32768 as integers.
  struct Expect {
    int type, col, row;
    double value;
  };
  const std::vector<Expect> values = {{13, 0, 8, 7},      {13, 1, 1, 10000},  {14, 1, 2, 0.06},   {13, 1, 3, -32767},
                                      {14, 1, 4, -32768}, {13, 1, 5, 32767},  {14, 1, 6, 32768},  {14, 1, 7, 2.5}};
  ASSERT_EQ(recs.size(), 4 + values.size() + 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Rec& rec = recs[4 + i];
    const Expect& e = values[i];
    EXPECT_EQ(rec.type, e.type) << i;
    ASSERT_EQ(rec.body.size(), e.type == 13 ? 7u : 13u) << i;
    EXPECT_EQ(rec.body[0], 0x7F);
    EXPECT_EQ(i16(rec.body, 1), e.col) << i;
    EXPECT_EQ(i16(rec.body, 3), e.row) << i;
    EXPECT_EQ(e.type == 13 ? i16(rec.body, 5) : f64(rec.body, 5), e.value) << i;
  }
  EXPECT_EQ(recs.back().type, 1);
  EXPECT_TRUE(recs.back().body.empty());
}

TEST(QuireBuildDataFile, CompressedAndEncipheredVariants) {
  for (int options : {1, 2, 3}) {
    ScratchDir dir;
    dir.write("vals.toml", std::string(kValues) + "[settings]\nDataFileOptions = " + std::to_string(options) + "\n");
    auto r = run_tool(dir, {"-o", "V.OVR", "vals.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes f = read_bytes(dir.file("V.DAT"));
    Bytes plain = f;
    if (options & 1) {
      ASSERT_GE(f.size(), 4u);
      EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0x73, 0x73, 0x49, 0x50}));
      auto d = lzw_decompress(std::span<const std::uint8_t>(f).subspan(4), 1 << 20);
      EXPECT_EQ(d.status, LzwStatus::End);
      EXPECT_EQ(d.consumed + 4, f.size());
      plain = d.data;
    }
    auto recs = records(plain);
    ASSERT_FALSE(recs.empty());
    if (options & 2) {
      EXPECT_EQ(recs.front().type, 204);
      EXPECT_EQ(u16_at(plain, 2), 115);
      EXPECT_EQ(u16_at(plain, 4), 619);
    } else {
      EXPECT_EQ(recs.front().type, 0);
    }
    EXPECT_EQ(recs.size(), 13u) << options;
  }
}

TEST(QuireBuildDataFile, AnExistingDataFileIsKept) {
  ScratchDir dir;
  dir.write("vals.toml", kValues);
  dir.write("VALS.DAT", "the user's own data");
  auto r = run_tool(dir, {"vals.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("VALS.DAT"), "the user's own data");
  EXPECT_NE(r.err.find("kept the existing data file"), std::string::npos) << r.err;
  EXPECT_FALSE(read_bytes(dir.file("VALS.OVR")).empty());
  // A link at the name that leads nowhere is not followed to create a file.
  ScratchDir linked;
  linked.write("vals.toml", kValues);
  std::filesystem::create_symlink(linked.file("elsewhere.dat"), linked.file("VALS.DAT"));
  r = run_tool(linked, {"vals.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(linked.file("VALS.DAT")));
  EXPECT_FALSE(std::filesystem::exists(linked.file("elsewhere.dat")));
  EXPECT_NE(r.err.find("kept the existing data file"), std::string::npos) << r.err;
}

// Runs the tool in dir with its standard output and error both on one packet socket and gives
// what each write put there: a line written in pieces shows as several packets.
std::vector<std::string> tool_writes(const ScratchDir& dir, const std::vector<std::string>& args) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    return {};
  }
  std::vector<std::string> argv{QUIRE_BUILD_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string where = dir.path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(sv[0]);
    if (::chdir(where.c_str()) != 0 || ::dup2(sv[1], 1) < 0 || ::dup2(sv[1], 2) < 0) ::_exit(127);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(sv[1]);
  std::vector<std::string> writes;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(sv[0], buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    writes.emplace_back(buf, static_cast<std::size_t>(n));
  }
  ::close(sv[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return writes;
}

TEST(QuireBuildDataFile, ItsLinesAreWrittenWholeAndInOrder) {
  ScratchDir dir;
  dir.write("vals.toml", kValues);
  dir.write("VALS.DAT", "the user's own data");
  const std::vector<std::string> writes = tool_writes(dir, {"vals.toml"});
  std::string all;
  for (const std::string& w : writes) {
    all += w;
    // Each write is one line with its end.
    EXPECT_TRUE(!w.empty() && w.back() == '\n' && w.find('\n') == w.size() - 1) << "[" << w << "]";
  }
  const std::size_t note = all.find("quire-build: note: kept the existing data file VALS.DAT");
  const std::size_t wrote = all.find("quire-build: wrote VALS.OVR");
  EXPECT_NE(note, std::string::npos) << all;
  EXPECT_NE(wrote, std::string::npos) << all;
  EXPECT_LT(note, wrote) << all;
}

TEST(QuireBuildDataFile, NamedAfterTheOutputOrTheBoundProgram) {
  ScratchDir dir;
  dir.write("vals.toml", kValues);
  ASSERT_EQ(run_tool(dir, {"-o", "OTHER.OVR", "vals.toml"}).status, 0);
  ASSERT_EQ(run_tool(dir, {"--bind", "--runtime", QUIRE_BINARY, "-o", "PROG", "vals.toml"}).status, 0);
  ASSERT_EQ(run_tool(dir, {"--no-data", "-o", "NODATA.OVR", "vals.toml"}).status, 0);
  auto names = dir.entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NODATA.OVR", "OTHER.DAT", "OTHER.OVR", "PROG", "VALS.DAT", "vals.toml"}));
}

// Formula cells go into the data file as a save writes them: the marker, then the value the
// run-time's recalculation gave (in chain order, whatever the source order), each state with
// its record.
const char* kFormulas = R"([application]
name = "FORM"
columns = 10
rows = 50
[cells]
A1 = "Label"
B1 = 3
B2 = "=B1*2"
B3 = "=B1/4"
B4 = "=@NA"
B5 = "=1/0"
B6 = "=B1*20000"
B7 = { formula = "\"ab\"&\"cd\"", align = "right" }
D1 = "=D2+1"
D2 = "=B1"
)";

TEST(QuireBuildDataFile, FormulaCellsCarryTheirValuesAsASaveWritesThem) {
  struct Expect {
    int type, col, row;
    Bytes value;  // the body after format byte, column and row
  };
  auto i16v = [](int v) { return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}; };
  auto f64v = [](double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  auto pattern = [](const std::array<std::uint8_t, 8>& p) { return Bytes(p.begin(), p.end()); };
  Bytes text = {'"', 'a', 'b', 'c', 'd', 0};
  const std::vector<Expect> expected = {
      {13, 1, 0, i16v(3)},                                     // B1: a data value, no marker
      {211, 1, 1, {}}, {13, 1, 1, i16v(6)},                    // B2
      {211, 1, 2, {}}, {14, 1, 2, f64v(0.75)},                 // B3
      {211, 1, 3, {}}, {14, 1, 3, pattern(kNaPattern)},        // B4
      {211, 1, 4, {}}, {14, 1, 4, pattern(kErrPattern)},       // B5
      {211, 1, 5, {}}, {14, 1, 5, f64v(60000)},                // B6: whole but too large
      {211, 1, 6, {}}, {15, 1, 6, text},                       // B7: prefix of its alignment
      {211, 3, 0, {}}, {13, 3, 0, i16v(4)},                    // D1 reads D2, which comes later
      {211, 3, 1, {}}, {13, 3, 1, i16v(3)},
  };
  // The same values whether the interface part is linked or not.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"form.toml"}, std::vector<std::string>{"--interface", "FORM.QIF", "form.toml"}}) {
    ScratchDir dir;
    dir.write("form.toml", kFormulas);
    auto r = run_tool(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto recs = records(read_bytes(dir.file("FORM.WKQ")));
    ASSERT_EQ(recs.size(), 2 + expected.size() + 1) << args.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Rec& rec = recs[2 + i];
      const Expect& e = expected[i];
      EXPECT_EQ(rec.type, e.type) << i;
      Bytes body = {0x7F, static_cast<std::uint8_t>(e.col), 0, static_cast<std::uint8_t>(e.row), 0};
      body.insert(body.end(), e.value.begin(), e.value.end());
      EXPECT_EQ(rec.body, body) << i;
    }
    EXPECT_EQ(recs.back().type, 1);
  }
}

// The headless program shows the formulas' values at start-up, a text result included, and
// a recalculation changes nothing on the screen.
TEST(QuireBuildDataFile, TheApplicationStartsWithItsFormulaValues) {
  ScratchDir dir;
  dir.write("form.toml", kFormulas);
  ASSERT_EQ(run_tool(dir, {"form.toml"}).status, 0);
  auto run = test::run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "--keys", "{SNAP}{CALC}", "FORM"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  auto shots = test::read_snapshots(dir.read("s.txt"));
  ASSERT_EQ(shots.size(), 2u);
  // Worksheet row r is screen row 4 + r; column B takes screen columns 14 to 22, D 32 to 40
  // (the default width 9 after the 4 columns of row numbers).
  auto cell = [&](int sheet_row, std::size_t first) {
    std::string c = shots[0].rows.at(static_cast<std::size_t>(3 + sheet_row)).substr(first - 1, 9);
    const std::size_t a = c.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : c.substr(a, c.find_last_not_of(' ') - a + 1);
  };
  const std::vector<std::pair<int, std::string>> column_b = {{1, "3"}, {2, "6"}, {3, "0.75"}, {4, "NA"},
                                                             {5, "ERR"}, {6, "60000"}, {7, "abcd"}};
  for (const auto& [r, shown] : column_b) EXPECT_EQ(cell(r, 14), shown) << "B" << r;
  EXPECT_EQ(cell(1, 32), "4");
  EXPECT_EQ(cell(2, 32), "3");
  EXPECT_EQ(shots[0].rows, shots[1].rows);
}

// Formulas that stress the evaluator at build time (a cycle with 50 iterations, indirect
// references, a range over the whole area, long strings, volatile and lookup functions out of
// range, overflows): the build succeeds and every formula cell gets its marker and a value.
TEST(QuireBuildDataFile, AwkwardFormulasAreEvaluatedAtBuildTime) {
  const std::vector<std::pair<std::string, int>> formulas = {
      {"A1+1", 13},                        // reads itself: one full pass, then scans
      {"@@(\"A1\")", 13},
      {"@SUM(A1..IV32000)", 14},           // ERR among the cells it reads
      {"@REPEAT(\"xyz\",200)&@REPEAT(\"xyz\",200)", 15},
      {"@CELLPOINTER(\"address\")", 15},
      {"@INDEX(A1..B2,5,5)", 14},
      {"@CHOOSE(9,1,2)", 14},
      {"@VALUE(\"abc\")", 14},
      {"@SQRT(-1)", 14},
      {"10^400", 14},
      {"@VLOOKUP(1,A1..A3,9)", 14},
      {"@APP(1)", 0},                      // whatever the macro hook gives: only a value
  };
  std::string source = "[application]\nname = \"HARD\"\nrows = 32000\n[worksheet]\niteration_allowed = true\n"
                       "iterations = 50\n[cells]\n";
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    std::string text;
    for (char ch : formulas[i].first) text += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    source += "A" + std::to_string(i + 1) + " = \"=" + text + "\"\n";
  }
  ScratchDir dir;
  dir.write("hard.toml", source);
  auto r = run_tool(dir, {"hard.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto recs = records(read_bytes(dir.file("HARD.WKQ")));
  ASSERT_EQ(recs.size(), 2 + 2 * formulas.size() + 1);
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const Rec& marker = recs[2 + 2 * i];
    const Rec& value = recs[3 + 2 * i];
    EXPECT_EQ(marker.type, 211) << formulas[i].first;
    EXPECT_EQ(i16(value.body, 3), static_cast<int>(i)) << formulas[i].first;
    if (formulas[i].second != 0) {
      EXPECT_EQ(value.type, formulas[i].second) << formulas[i].first;
    }
  }
  // The A4 text: 240 characters at most, after its prefix.
  EXPECT_EQ(recs[3 + 2 * 3].body.size(), 5u + 1 + 240 + 1);
  // The application starts with these values.
  auto run = test::run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "HARD"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace quire
