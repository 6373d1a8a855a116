// `cmake --install` of this build into a scratch prefix: the programs, man pages, bash
// completion, docs and examples stand where the GNU layout puts them; the installed examples
// run from another directory with their data file there, their help found beside the
// resource file and the installed files never written; the man pages and completions name
// every option the programs' usage texts list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under dir with its contents.
std::map<std::string, std::string> contents_under(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = slurp(e.path());
  return out;
}

bool shows(const test::Snapshot& s, const std::string& text) {
  for (const auto& row : s.rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

class InstallLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new ScratchDir;
    const auto r = run_process({QUIRE_CMAKE_COMMAND, "--install", QUIRE_BUILD_DIR, "--prefix", prefix_->path()}, {}, 120000);
    install_status_ = r.status;
    install_err_ = r.err + r.out;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_status_, 0) << install_err_; }
  static fs::path at(const std::string& rel) { return fs::path(prefix_->path()) / rel; }
  static fs::path examples() { return at("share/quire/examples"); }

  // Runs an installed program in cwd with the keys; the snapshots.
  static std::vector<test::Snapshot> run_in(const ScratchDir& cwd, std::vector<std::string> argv, const std::string& keys,
                                           int* status) {
    // Options last: quire takes them anywhere, quire-example after the example's name.
    argv.insert(argv.end(), {"--headless", "--timeout", "30", "--screen", cwd.file("screen.txt"), "--keys", keys});
    const auto r = run_process(argv, {"TMP=" + cwd.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 40000, cwd.path());
    *status = r.status;
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(cwd.read("screen.txt"));
  }

  static ScratchDir* prefix_;
  static int install_status_;
  static std::string install_err_;
};
ScratchDir* InstallLayout::prefix_ = nullptr;
int InstallLayout::install_status_ = -1;
std::string InstallLayout::install_err_;

TEST_F(InstallLayout, FilesStandWhereTheLayoutPutsThem) {
  for (const char* program : {"bin/quire", "bin/quire-build", "bin/quire-example"}) {
    struct stat st{};
    ASSERT_EQ(stat(at(program).c_str(), &st), 0) << program;
    EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " is not executable for everyone";
  }
  for (const char* page : {"quire", "quire-build", "quire-example"}) {
    EXPECT_TRUE(fs::is_regular_file(at(std::string("share/man/man1/") + page + ".1.gz"))) << page;
    EXPECT_TRUE(fs::is_regular_file(at(std::string("share/bash-completion/completions/") + page))) << page;
  }
  EXPECT_TRUE(fs::is_regular_file(at("share/doc/quire/README.md")));
  for (const char* doc : {"user-guide.md", "authoring-guide.md", "authoring.md", "tutorial/step1.toml"})
    EXPECT_TRUE(fs::is_regular_file(at(std::string("share/doc/quire/") + doc))) << doc;
  const std::map<std::string, std::vector<std::string>> apps = {
      {"loan", {"LOAN.OVR", "LOAN.HLP", "LOAN.WKQ", "loan.toml", "EXTRA.PRN"}},
      {"invoice", {"INVOICE.OVR", "INVOICE.HLP", "INVOICE.WKQ", "invoice.toml"}},
      {"budget", {"BUDGET.OVR", "BUDGET.HLP", "BUDGET.WKQ", "budget.toml"}},
  };
  for (const auto& [dir, files] : apps)
    for (const auto& f : files) EXPECT_TRUE(fs::is_regular_file(examples() / dir / f)) << dir << "/" << f;
  // The man pages name the installed places, not the configure-time placeholders.
  const auto r = run_process({"/usr/bin/env", "gzip", "-dc", at("share/man/man1/quire-example.1.gz").string()});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find('@'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/share/quire/examples"), std::string::npos);
}

TEST_F(InstallLayout, InstalledExampleRunsFromAnotherDirectory) {
  const auto before = contents_under(examples());
  ScratchDir home;
  int status = 0;
  // quire-example starts the data file in the current directory from the example's data.
  auto shots = run_in(home, {at("bin/quire-example").string(), "invoice"},
                      "{HELP}{SNAP}{ESC}/INacme~~Installed~100~/FS{SNAP}~R", &status);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(shows(shots[0], "THE INVOICES"));  // the help file beside the .OVR
  EXPECT_NE(shots[1].rows[1].find("\\INVOICE.WKQ"), std::string::npos) << shots[1].rows[1];
  EXPECT_TRUE(fs::is_regular_file(home.file("INVOICE.WKQ")));
  // The next start reads the saved book from here.
  shots = run_in(home, {at("bin/quire-example").string(), "invoice"}, "/IL{END}{DOWN}{SNAP}", &status);
  ASSERT_FALSE(shots.empty());
  EXPECT_NE(shots[0].rows[23].find("1019 22-Dec ACME     Installed"), std::string::npos) << shots[0].rows[23];

  // quire itself with the installed resource file and a data file of one's own here.
  fs::copy_file(examples() / "budget/BUDGET.WKQ", home.file("MINE.WKQ"));
  fs::permissions(home.file("MINE.WKQ"), fs::perms::owner_write, fs::perm_options::add);
  const std::string mine = slurp(home.file("MINE.WKQ"));
  shots = run_in(home, {at("bin/quire").string(), (examples() / "budget/BUDGET").string(), "MINE"},
                 "{GOTO}C4~{HELP}{SNAP}{ESC}/MO4400~1250~560~300~200~350~/FS~R", &status);
  ASSERT_FALSE(shots.empty());
  EXPECT_TRUE(shows(shots[0], "SPENDING BY CATEGORY"));
  EXPECT_NE(slurp(home.file("MINE.WKQ")), mine);  // saved here

  EXPECT_EQ(contents_under(examples()), before) << "an installed file was written";
}

// The options a usage text lists ("--name", "-o").
std::set<std::string> usage_options(const std::string& program) {
  const auto r = run_process({program, "--help"});
  std::set<std::string> out;
  const std::regex option(R"((^|[\s,|])(--?[a-z][a-z-]*))");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), option), end; it != end; ++it) out.insert((*it)[2]);
  return out;
}

// Whether the man page has a .B or .BI line for the option ("-" is written "\-" there).
bool names_option(const std::string& page, const std::string& option) {
  std::string roff;
  for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  for (const char* macro : {"\n.B ", "\n.BI "}) {
    const std::string head = macro + roff;
    for (std::size_t at = page.find(head); at != std::string::npos; at = page.find(head, at + 1)) {
      const char next = at + head.size() < page.size() ? page[at + head.size()] : '\n';
      if (next == '\n' || next == ' ') return true;
    }
  }
  return false;
}

TEST_F(InstallLayout, ManPagesAndCompletionsNameEveryOption) {
  for (const char* program : {"quire", "quire-build"}) {
    SCOPED_TRACE(program);
    const std::set<std::string> options = usage_options(at(std::string("bin/") + program).string());
    ASSERT_GE(options.size(), 8u);
    const auto page = run_process({"/usr/bin/env", "gzip", "-dc", at(std::string("share/man/man1/") + program + ".1.gz").string()});
    const std::string completion = slurp(at(std::string("share/bash-completion/completions/") + program));
    for (const std::string& o : options) {
      EXPECT_TRUE(names_option(page.out, o)) << o << " is not described in the man page";
      EXPECT_TRUE(std::regex_search(completion, std::regex("(^|[\\s\"|(])" + o + "($|[\\s\"|)])"))) << o << " is not completed";
    }
  }
}

}  // namespace
}  // namespace quire
