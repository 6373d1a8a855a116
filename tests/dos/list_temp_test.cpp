// Directory listings with DOS patterns, and temporary names.
#include "dos_fixture.h"

namespace quire::dos_test {
namespace {

// Joins the names with single spaces and marks a directory with a trailing backslash, so one
// string comparison checks the order, the spelling and the directory flags of a whole listing. An
// empty listing gives "".
std::string names_of(const std::vector<DosDirEntry>& entries) {
  std::string out;
  for (const DosDirEntry& e : entries) {
    if (!out.empty()) out += " ";
    out += e.name + (e.directory ? "\\" : "");
  }
  return out;
}

class DosListing : public DosTest {
 protected:
  // Besides plain names, the tree holds entries that the "*" listing below must leave out: a name
  // starting with a dot, a name containing a backslash, which DOS reads as a separator, and a link
  // whose target does not exist.
  void SetUp() override {
    DosTest::SetUp();
    for (const char* f : {"w/BUDGET.WKQ", "w/budget.wkx", "w/notes.txt", "w/README", "w/.hidden", "w/Other.WKQ",
                          "w/back\\slash", "top.txt"})
      write(f, "x");
    // Two host files that fold to the one DOS name DUP.TXT. Listings must show it once, and the
    // sizes, 2 bytes against 1, tell which file the entry describes.
    write("w/Dup.txt", "22");
    write("w/DUP.TXT", "1");
    make_dir("w/sub");
    std::filesystem::create_symlink(host("w/nowhere"), host("w/dangling"));
  }
};

TEST_F(DosListing, PatternsSelectSortedUpperCaseNames) {
  struct Case {
    const char* pattern;
    const char* names;
  } cases[] = {
      {"*", ".\\ ..\\ BUDGET.WKQ BUDGET.WKX DUP.TXT NOTES.TXT OTHER.WKQ README SUB\\"},
      {"*.*", ".\\ ..\\ BUDGET.WKQ BUDGET.WKX DUP.TXT NOTES.TXT OTHER.WKQ README SUB\\"},
      {"*.WK?", "BUDGET.WKQ BUDGET.WKX OTHER.WKQ"},
      {"*.wk?", "BUDGET.WKQ BUDGET.WKX OTHER.WKQ"},
      {"B*", "BUDGET.WKQ BUDGET.WKX"},
      {"?????.TXT", "NOTES.TXT"},
      {"????.TXT", ""},
      {"*U*", "BUDGET.WKQ BUDGET.WKX DUP.TXT SUB\\"},
      {"README.*", "README"},
      {"*.", "README SUB\\"},
      {".*", ".\\ ..\\ .HIDDEN"},
      {"budget.wkq", "BUDGET.WKQ"},
      {"NONE*", ""},
  };
  // One vector serves every case, so the loop also checks that dos_list replaces old entries
  // instead of adding to them.
  std::vector<DosDirEntry> entries;
  for (const Case& c : cases) {
    EXPECT_EQ(dos_list("C:\\W", c.pattern, &entries), kDosOk) << c.pattern;
    EXPECT_EQ(names_of(entries), c.names) << c.pattern;
  }
}

TEST_F(DosListing, EntriesCarrySizesAndTheResolvedFile) {
  std::vector<DosDirEntry> entries;
  ASSERT_EQ(dos_list("\\w", "DUP.TXT", &entries), kDosOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 1);  // DUP.TXT, the file the name opens, not Dup.txt
  EXPECT_FALSE(entries[0].directory);
  // A directory named without wildcards is listed as an entry itself; its contents are not.
  ASSERT_EQ(dos_list("\\W", "SUB", &entries), kDosOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].directory);
}

TEST_F(DosListing, RootsAndErrors) {
  std::vector<DosDirEntry> entries;
  ASSERT_EQ(dos_list("C:\\", "*", &entries), kDosOk);
  EXPECT_EQ(names_of(entries), "TOP.TXT W\\");  // no "." or ".." in a drive root
  // The planted entry shows that a failing call empties the vector, so a caller that ignores the
  // error cannot mistake an earlier listing for the result.
  entries.push_back({"STALE", false, 0});
  EXPECT_EQ(dos_list("\\MISSING", "*", &entries), kDosPathNotFound);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(dos_list("\\TOP.TXT", "*", &entries), kDosPathNotFound);
  EXPECT_EQ(dos_list("Q:\\", "*", &entries), kDosInvalidDrive);
}

// The rule on plain strings, with no drive behind it. "*.*" and "X.*" also accept a name without a
// dot, but "X.*" refuses XY because the extra letter belongs to the base name. Parts between stars
// must occur in order: "*A*B*" fails on xxByyAzz. An empty pattern matches.
TEST(DosPattern, MatchingRule) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "ANYTHING.AT.ALL", true}, {"*.WK?", "X.WKQ", true},     {"*.WK?", "X.WK", false},
      {"*.WK?", "X.WKQ1", false},     {"A?C", "abc", true},         {"A?C", "AC", false},
      {"*.*", "README", true},        {"X.*", "X", true},           {"X.*", "XY", false},
      {"*.", "README", true},         {"*.", "A.B", false},         {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},   {"LONGNAME*.TEXT", "longname-2024.text", true},
      {".", ".", true},               {".", "..", false},           {"", "X", true},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class DosTempName : public DosTest {
 protected:
  // The name part (after the last backslash).
  static std::string name_part(const std::string& full) { return full.substr(full.rfind('\\') + 1); }
  // The prefix must be given as it should appear in the name, already shortened and in upper case.
  // With "QSC" the name may carry one to five digits.
  static void expect_well_formed(const std::string& full, const std::string& prefix) {
    std::string name = name_part(full);
    EXPECT_LE(name.size(), 8u) << full;
    // Strictly greater, since a name made of the prefix alone would pass the digit search below. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GT(name.size(), prefix.size()) << full;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix) << full;
    EXPECT_EQ(name.find_first_not_of("0123456789", prefix.size()), std::string::npos) << full;
    EXPECT_FALSE(dos_exists(full)) << full;
  }
};

TEST_F(DosTempName, DirectoryChoice) {
  make_dir("tmp");
  make_dir("swap");
  make_dir("work");
  // The case with the relative "swap" depends on this directory: it must resolve to C:\WORK\SWAP
  // although C:\SWAP exists too.
  ASSERT_EQ(dos_change_directory("\\WORK"), kDosOk);
  struct Case {
    const char* tmp;  // nullptr: TMP unset
    const char* dir;
    const char* expected_dir;
  } cases[] = {
      {nullptr, "C:\\SWAP", "C:\\SWAP\\"},
      {"C:\\TMP", "C:\\SWAP", "C:\\TMP\\"},      // TMP first
      {"\\NOTMP", "C:\\SWAP", "C:\\SWAP\\"},      // TMP that does not exist
      {nullptr, "C:\\NOSWAP", "C:\\"},            // then the root of the current drive
      {nullptr, "", "C:\\"},
      {nullptr, "swap", "C:\\WORK\\SWAP\\"},      // relative to the current directory
  };
  make_dir("work/swap");
  for (const Case& c : cases) {
    EnvVar tmp("TMP", c.tmp);
    std::string name = dos_temp_name(c.dir, "QSC");
    EXPECT_EQ(name.substr(0, name.rfind('\\') + 1), c.expected_dir) << (c.tmp ? c.tmp : "-") << " " << c.dir;
    expect_well_formed(name, "QSC");
  }
  // TMP as a host directory.
  EnvVar tmp("TMP", host("tmp").c_str());
  std::string name = dos_temp_name("", "QSC");
  EXPECT_EQ(name.substr(0, 7), "C:\\TMP\\");
  // TMPDIR comes after the given directory, before /tmp (outside drive C: here) and the root
  // of the drive; the current directory is the last resort.
  make_dir("tmpdir");
  EnvVar tmpdir("TMPDIR", host("tmpdir").c_str());
  // The existing TMP directory set above would win over TMPDIR, so TMP has to be unset here.
  EnvVar no_tmp("TMP", nullptr);
  name = dos_temp_name("C:\\NOSWAP", "QSC");
  EXPECT_EQ(name.substr(0, name.rfind('\\') + 1), "C:\\TMPDIR\\");
  EXPECT_EQ(dos_temp_directories("C:\\SWAP"), (std::vector<std::string>{"C:\\SWAP", "C:\\TMPDIR", "C:\\", "C:\\WORK"}));
}

TEST_F(DosTempName, WithoutTmpAndVmpathTheSwapFileGoesToTmpNotTheHostRoot) {
  // Drive C: is the host root, as it is by default: /tmp comes before the root of the drive.
  if (access("/tmp", W_OK | X_OK) != 0) GTEST_SKIP() << "no writable /tmp";
  EnvVar whole_host("QUIRE_DRIVE_C", nullptr);
  EnvVar no_tmpdir("TMPDIR", nullptr);
  // The drive mapping comes from the environment, so the reset follows the change to
  // QUIRE_DRIVE_C.
  dos_reset();
  const std::string name = dos_temp_name("", "QSC");
  EXPECT_EQ(name.rfind("C:\\TMP\\QSC", 0), 0u) << name;
  dos_reset();
}

TEST_F(DosTempName, UnwritableRootFallsBackToTheCurrentDirectory) {
  make_dir("work");
  // Mode 0777 lets the child write here even as another user, while 0555 on the drive's root stops
  // anyone but the superuser from creating files there.
  chmod(host("work").c_str(), 0777);
  chmod(root_.c_str(), 0555);
  ASSERT_EQ(dos_change_directory("\\WORK"), kDosOk);
  std::vector<int> got = in_child(
      [] {
        std::string name = dos_temp_name("", "QSC");
        // The child hands back 1 or 0 and the parent does the check. rfind with position 0 tests
        // only the start of the name, as the digits vary.
        return std::vector<int>{name.rfind("C:\\WORK\\QSC", 0) == 0};
      },
      true);
  EXPECT_EQ(got, std::vector<int>{1});
}

TEST_F(DosTempName, LongPrefixesAndUsedNames) {
  make_dir("t");
  // Seven characters of the prefix leave one digit: names 1 to 9.
  for (int i = 1; i <= 9; ++i)
    if (i != 6) write("t/abcdefg" + std::to_string(i), "");  // existing in another case
  // The prefix is cut to ABCDEFG, and 6 is the one free digit wherever the numbering starts. The
  // lower-case files count as used because DOS names ignore case.
  std::string name = dos_temp_name("C:\\T", "ABCDEFGHIJ");
  EXPECT_EQ(name, "C:\\T\\ABCDEFG6");
  write("t/ABCDEFG6", "");
  // An empty string, not an error code, reports that no name is left.
  EXPECT_EQ(dos_temp_name("C:\\T", "ABCDEFGHIJ"), "");  // all used
}

TEST_F(DosTempName, SuccessiveNamesDiffer) {
  make_dir("t");
  std::string first = dos_temp_name("C:\\T", "QSC");
  // The first name was never created on disk, so a search for unused files alone could return it
  // again; the numbering itself has to move on.
  std::string second = dos_temp_name("C:\\T", "QSC");
  expect_well_formed(first, "QSC");
  expect_well_formed(second, "QSC");
  EXPECT_NE(first, second);
  expect_well_formed(dos_temp_name("C:\\T", ""), "");
  // The dot is dropped from the prefix and the letters go to upper case, so "a.b" becomes AB. An
  // empty prefix leaves a name of digits only.
  expect_well_formed(dos_temp_name("C:\\T", "a.b"), "AB");
}

}  // namespace
}  // namespace quire::dos_test
