// The layer checker, scripts/check-layers: the repository keeps its layers; an upward include
// planted into a copy of the sources fails with its file, line and rule; the other rules of
// the data file on small trees of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire::test {
namespace {

namespace fs = std::filesystem;

// Taken from the source tree, so a scratch copy is judged by the repository's own script and need
// not contain it.
const std::string kChecker = std::string(QUIRE_SOURCE_DIR) + "/scripts/check-layers";

// The root to check is the script's one argument. The tests below expect status 0 with no output
// for a tree that keeps the rules, 1 with the findings on stdout, and 2 with a message on stderr
// when the layer table itself is refused.
ProcessResult check(const std::string& root) { return run_process({kChecker, root}); }

// A copy of the repository's sources, the layer table and the document that shows it.
void copy_sources(const ScratchDir& dir) {
  const fs::path from(QUIRE_SOURCE_DIR);
  for (const char* tree : {"src", "tools"})
    fs::copy(from / tree, fs::path(dir.path()) / tree, fs::copy_options::recursive);
  // copy_file does not create parent directories, so docs has to exist before the loop.
  fs::create_directories(fs::path(dir.path()) / "docs");
  // The document goes along with the table because a root whose architecture.md does not show the
  // table fails with status 1 by itself.
  for (const char* doc : {"docs/layers.txt", "docs/architecture.md"})
    fs::copy_file(from / doc, fs::path(dir.path()) / doc);
}

// Appends a line to a file; gives the line's number.
int append_line(const std::string& path, const std::string& line) {
  std::ifstream in(path);
  // The file must end in a newline: three complete lines give 4, but after an unfinished last line
  // the new text would join it and the number would be one too high.
  int lines = 0;
  for (std::string l; std::getline(in, l);) ++lines;
  in.close();
  std::ofstream(path, std::ios::app) << line << "\n";
  return lines + 1;
}

TEST(CheckLayers, TheRepositoryKeepsItsLayers) {
  const ProcessResult r = check(QUIRE_SOURCE_DIR);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CheckLayers, AnUpwardIncludeFailsWithItsFileLineAndRule) {
  ScratchDir dir;
  copy_sources(dir);
  // The untouched copy must pass first, so that the failure below can only come from the two
  // planted lines.
  ASSERT_EQ(check(dir.path()).status, 0);
  const int storage_line = append_line(dir.file("src/storage/cell_text.cpp"), "#include \"view/panel.h\"");
  const int tool_line = append_line(dir.file("tools/quire-build/dump.cpp"), "#include \"screen/video.h\"");
  const ProcessResult r = check(dir.path());
  EXPECT_EQ(r.status, 1);
  // Comparing the whole output also proves that one run reports both includes, src before tools,
  // and nothing else.
  EXPECT_EQ(r.out, "src/storage/cell_text.cpp:" + std::to_string(storage_line) +
                       ": #include \"view/panel.h\": storage (layer 3) may not include view (layer 8), a higher "
                       "layer\n"
                       "tools/quire-build/dump.cpp:" + std::to_string(tool_line) +
                       ": #include \"screen/video.h\": tools/quire-build (up to files, layer 6) may not include "
                       "screen (layer 7), a higher layer\n");
}

// A tree of its own: the data file, the document showing it, and the given sources.
struct Tree {
  ScratchDir dir;
  // The layers text has to end in a newline, or the closing fence would not stand on a line of its
  // own. With shown false the document has only its heading.
  explicit Tree(const std::string& layers, bool shown = true) {
    fs::create_directories(fs::path(dir.path()) / "docs");
    dir.write("docs/layers.txt", layers);
    dir.write("docs/architecture.md", shown ? "# Layers\n\n```\n" + layers + "```\n" : "# Layers\n");
  }
  void source(const std::string& name, const std::string& text) {
    fs::create_directories((fs::path(dir.path()) / name).parent_path());
    dir.write(name, text);
  }
};

// Each plain line is one layer, numbered from 1 at the bottom: low is 1, the folders mid, one and
// two share 2, high is 3. The tool may reach up to layer 2; the star leaves tests without a limit.
const char* kSmallTable = "low\nmid one two\nhigh\ntools/tool: mid\ntests: *\n";

TEST(CheckLayers, TheRulesOfTheDataFile) {
  struct Case {
    const char* what;
    const char* file;
    const char* text;
    int status;
    std::string out;
  } cases[] = {
      {"down and within a layer", "src/one/a.cpp", "#include \"low/x.h\"\n#include \"two/y.h\"\n#include \"b.h\"\n", 0, ""},
      {"up", "src/mid/a.h", "#pragma once\n  #  include \"high/x.h\"\n", 1,
       "src/mid/a.h:2: #include \"high/x.h\": mid (layer 2) may not include high (layer 3), a higher layer\n"},
      {"no such folder", "src/low/a.cpp", "#include \"nowhere/x.h\"\n", 1,
       "src/low/a.cpp:1: #include \"nowhere/x.h\": names no folder of the layer table\n"},
      {"folder outside the table", "src/extra/a.cpp", "#include \"low/x.h\"\n", 1,
       "src/extra/a.cpp: src/extra/ is not in the layer table of docs/layers.txt\n"},
      {"a tool's own header and its limit", "tools/tool/main.cpp",
       "#include \"local.h\"\n#include \"mid/x.h\"\n#include \"high/y.h\"\n", 1,
       "tools/tool/main.cpp:3: #include \"high/y.h\": tools/tool (up to mid one two, layer 2) may not include "
       "high (layer 3), a higher layer\n"},
      {"comments and system headers do not count", "src/low/a.cpp",
       "#include <vector>\n// #include \"high/x.h\"\n", 0, ""},
  };
  // Each case gets a fresh tree, so no finding carries over into the next one.
  for (const Case& c : cases) {
    Tree tree(kSmallTable);
    tree.source(c.file, c.text);
    // These two headers are the ones cases include without a folder, each beside its includer.
    // Headers such as low/x.h are never created, yet the first case passes: the folder named in
    // the include decides, not whether the file exists.
    tree.source("tools/tool/local.h", "");
    tree.source("src/one/b.h", "");
    tree.source("tests/t/any_test.cpp", "#include \"high/x.h\"\n");  // tests may include anything
    const ProcessResult r = check(tree.dir.path());
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(CheckLayers, TheDocumentMustShowTheDataFileAndADamagedFileIsRefused) {
  // This tree has no sources, so the document is the only thing left to report.
  Tree hidden(kSmallTable, false);
  ProcessResult r = check(hidden.dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "docs/architecture.md: does not show docs/layers.txt as it stands (in a fenced block)\n");

  // The document shows this table correctly, which leaves the repeated folder as the cause; a
  // refused table gives 2, not the 1 of a broken rule.
  Tree damaged("low\nlow\n");
  r = check(damaged.dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("low is in two layers"), std::string::npos) << r.err;

  // A tool's limit has to name a folder that the table lists.
  Tree unknown("low\ntools/tool: nothing\n");
  r = check(unknown.dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nothing is not a layer"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quire::test
