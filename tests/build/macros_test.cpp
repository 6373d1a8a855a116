// quire-build's [macros] table: macro text placed in a column and named in one step, the
// checks of the text while building (errors and warnings with their lines), and the hidden
// columns the text can live in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/resource_bytes.h"
#include "core/settings_layout.h"

namespace quire {
namespace {

using test::build_source;
using test::decode_resource;
using test::Decoded;
using test::kMinimalApp;
using test::run_tool;
using test::ScratchDir;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Builds the text expected for a range name that covers one cell: the name, the zero-based column
// twice, then the row twice as two bytes with the low byte first. Both corners are the same cell,
// hence the repeats. SUB at D1 becomes "SUB", 3, 3, 1, 0, 1, 0.
std::string name_cell(const std::string& n, int col, int row) {
  std::string s = n;
  s.push_back(static_cast<char>(col - 1));
  s.push_back(static_cast<char>(col - 1));
  for (int i = 0; i < 2; ++i) {
    s.push_back(static_cast<char>(row & 0xFF));
    s.push_back(static_cast<char>(row >> 8));
  }
  return s;
}

TEST(QuireBuildMacros, LinesGoDownTheColumnAsWrittenAndTheFirstCellIsNamed) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) + R"([macros]
"\\0" = { at = "C2", lines = ["{GOTO}A1~", "'as written", "^{SUB}"] }
sub = { at = "D1", lines = ["{RETURN}"] }
)"));
  std::vector<std::string> texts;
  for (const auto& t : d.texts) texts.push_back(t.text);
  // Texts come in record order: column C from row 2, then D1, then the names, which are kept in a
  // column behind the worksheet's own. SUB precedes \0 because the names are in byte order and a
  // backslash (0x5C) is greater than "S" (0x53).
  const std::vector<std::string> expected = {"{GOTO}A1~", "'as written", "^{SUB}", "{RETURN}", name_cell("SUB", 4, 1),
                                             name_cell("\\0", 3, 2)};
  EXPECT_EQ(texts, expected);
  // Label records with the left alignment: a leading prefix character stays part of the text.
  ASSERT_EQ(d.images.size(), 6u);
  // The loop stops at 4 because the last two of the six records are the range names, not macro
  // text.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.images[i].first, 0x0E00) << i;
  EXPECT_EQ(d.images[0].second, 2);
  EXPECT_EQ(d.images[2].second, 4);
  EXPECT_EQ(field_get(d.state, state_field::RangeNameCount), 2);
}

TEST(QuireBuildMacros, HiddenColumns) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) + "[worksheet]\nhidden_columns = [\"B\", \"Z\", \"AA\"]\n"));
  // Each element covers eight columns: column n is bit (n - 1) % 8 of element (n - 1) / 8. For Z,
  // 25 = 3 * 8 + 1 gives bit 1 of element 3, and AA gets the next bit, 0x04.
  EXPECT_EQ(field_word(d.state, state_field::ViewHiddenColumns, 0), 0x02);          // B: column 2
  EXPECT_EQ(field_word(d.state, state_field::ViewHiddenColumns, 3), 0x02 | 0x04);   // Z 26, AA 27
}

TEST(QuireBuildMacros, ErrorsInTheTextStopTheBuild) {
  struct ErrorCase {
    std::string toml;  // after the two lines of the minimal application
    int line;
    std::string message;
  };
  const std::vector<ErrorCase> cases = {
      {"[macros]\nM = { at = \"A1\", lines = [\"{LET B1,1\"] }\n", 4, "A1 column 1: the brace item has no closing \"}\""},
      {"[macros]\nM = { at = \"A1\", lines = [\n  \"ok~\",\n  \"{LET B1,\\\"a}\",\n] }\n", 6, "A2 column 1: the brace item has an unclosed double quote"},
      {"[macros]\nM = { at = \"A1\", lines = [\"x}~\"] }\n", 4, "A1 column 2: \"}\" closes no brace item"},
      {"[macros]\nM = { at = \"A1\", lines = [] }\n", 4, "non-empty list of texts"},
      {"[macros]\nM = { lines = [\"~\"] }\n", 4, "needs \"at\""},
      {"[macros]\nM = { at = \"A1\", lines = [\"~\"], cell = 1 }\n", 4, "unknown key \"cell\" in macro M"},
      {"[macros]\nM = \"A1\"\n", 4, "must be a table"},
      {"[cells]\nA2 = 5\n[macros]\nM = { at = \"A1\", lines = [\"a\", \"b\"] }\n", 6, "cell A2 is given twice"},
      {"[names]\nM = \"B1\"\n[macros]\nM = { at = \"A1\", lines = [\"a\"] }\n", 6, "range name \"M\" is given twice"},
      {"[macros]\nM = { at = \"A1\", lines = [\"" + std::string(241, 'x') + "\"] }\n", 4, "longer than 240"},
      {"rows = 2\n[macros]\nM = { at = \"A2\", lines = [\"a\", \"b\"] }\n", 5, "runs past the application's last row 2"},
      {"[worksheet]\nhidden_columns = [\"B1\"]\n", 4, "\"B1\" is not a column"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("app.toml", std::string(kMinimalApp) + c.toml);
    auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
    EXPECT_EQ(r.status, 1) << c.toml;
    EXPECT_TRUE(contains(r.err, "app.toml:" + std::to_string(c.line) + ": ")) << c.toml << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.toml << "\n" << r.err;
    EXPECT_EQ(dir.entries().size(), 1u) << "nothing but the source after:\n" << c.toml;
  }
}

TEST(QuireBuildMacros, UnknownKeywordsAreWarnings) {
  ScratchDir dir;
  dir.write("app.toml", std::string(kMinimalApp) + R"([names]
TOTAL = "B1"
[macros]
M = { at = "A1", lines = [
  "{TOTAL}{total 3}{M}{B7}{GOTO}B1~",
  "{NOSUCH}{down}",
] }
OTHER = { at = "C1", lines = ["{quit}"] }
[cells]
C2 = "a label after the macro"
)");
  auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "app.toml:8: warning: macro M, A2 column 1: {NOSUCH} is no keyword and no range name"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "app.toml:10: warning: macro OTHER: the cell below its last line, C2, holds a label"))
      << r.err;
  // Range names (of [names] and [macros], in any case) and addresses are subroutine calls.
  EXPECT_FALSE(contains(r.err, "{TOTAL}")) << r.err;
  EXPECT_FALSE(contains(r.err, "{M}")) << r.err;
  EXPECT_FALSE(contains(r.err, "{B7}")) << r.err;
  // Exactly two lines also shows that {down}, {quit} and {total 3} pass: keywords match in lower
  // case, and a call may carry an argument.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

}  // namespace
}  // namespace quire
