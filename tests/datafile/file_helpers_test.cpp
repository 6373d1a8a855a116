// File helpers: absolute names and their errors, directories, PATH search, default directory
// and extension, the overwrite question and deleting files.
#include "datafile_fixture.h"

namespace quire::datafile_test {
namespace {

// Checks the path and file helpers against a scratch C: drive, which the tests fill with host
// files through write and inspect through read and exists. Failures are read back from message(),
// while menu questions take their replies from menu_answers and are logged in menus_asked. Files,
// the current directory and the reservation carry over between the steps of a test, so their order
// matters.
class FileHelpers : public DataFileTest {};

TEST_F(FileHelpers, MakeAbsoluteResolvesAndReports) {
  std::filesystem::create_directories(host("SUB/DEEP"));
  struct Case {
    const char* in;
    const char* out;      // "" when it fails
    const char* report;   // the message shown on failure
  } cases[] = {
      {"a.wkq", "C:\\A.WKQ", ""},
      {"sub/deep/../x.wkq", "C:\\SUB\\X.WKQ", ""},
      {"C:\\SUB\\DEEP\\Y", "C:\\SUB\\DEEP\\Y", ""},
      {"nosuch\\z.wkq", "", "385 C:NOSUCH\\Z.WKQ"},
      {"SUB:X\\Z", "", "388 SUB:X\\Z"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string n = c.in;
    bool ok = make_absolute(&n);
    // An empty out marks a row that must fail, so one field gives both the expected result and the
    // expected name.
    EXPECT_EQ(ok, *c.out != 0);
    if (ok) {
      EXPECT_EQ(n, c.out);
      EXPECT_EQ(message(), "");
    } else {
      std::string m = message();
      std::string want = c.report;
      // The first three characters of report are the message number: "385 C:NOSUCH\Z.WKQ" gives
      // 385, and the message shown must begin with that text.
      std::string number = want.substr(0, 3);
      EXPECT_EQ(m.substr(0, message_text(std::stoi(number)).size()), message_text(std::stoi(number))) << m;
    }
  }
  std::string too_long(150, 'A');
  EXPECT_FALSE(make_absolute(&too_long));
}

TEST_F(FileHelpers, ChangeDirectoryAndAddDirectory) {
  std::filesystem::create_directories(host("WORK"));
  ASSERT_TRUE(change_directory("work\\"));
  EXPECT_EQ(dos_current_directory(), "C:\\WORK");
  EXPECT_EQ(add_directory("f.wkq"), "C:\\WORK\\F.WKQ");
  EXPECT_EQ(add_directory("D:\\F.WKQ"), "D:\\F.WKQ");
  EXPECT_FALSE(change_directory("C:\\MISSING"));
  EXPECT_EQ(message(), message_text(385) + " C:\\MISSING");
  // The failed change must leave the earlier directory in force.
  EXPECT_EQ(dos_current_directory(), "C:\\WORK");
}

TEST_F(FileHelpers, SetExtensionOnlyWhenThereIsNone) {
  EXPECT_EQ(set_extension("C:\\A", "wkq"), "C:\\A.WKQ");
  EXPECT_EQ(set_extension("C:\\A.TXT", "WKQ"), "C:\\A.TXT");
  // The dot in D.IR belongs to a directory, so A still counts as having no extension.
  EXPECT_EQ(set_extension("C:\\D.IR\\A", "WKQ"), "C:\\D.IR\\A.WKQ");
  EXPECT_EQ(file_part("C:\\D\\A.B"), "A.B");
  EXPECT_EQ(directory_part("C:\\D\\A.B"), "C:\\D");
  EXPECT_EQ(directory_part("C:\\A.B"), "C:\\");
}

TEST_F(FileHelpers, SearchPathTriesTheCurrentDirectoryFirst) {
  write("P1/TOOL.EXE", "one");
  write("P2/TOOL.EXE", "two");
  write("P2/ONLY.EXE", "two");
  // TOOL.EXE is in both P1 and P2, which shows that the earlier entry wins; ONLY.EXE is found only
  // after passing the missing NOPE and P1.
  setenv("QUIRE_TEST_PATH", "C:\\NOPE;C:\\P1;C:\\P2", 1);
  std::string found;
  ASSERT_TRUE(search_path("only.exe", "QUIRE_TEST_PATH", &found));
  EXPECT_EQ(found, "C:\\P2\\ONLY.EXE");
  ASSERT_TRUE(search_path("TOOL.EXE", "QUIRE_TEST_PATH", &found));
  EXPECT_EQ(found, "C:\\P1\\TOOL.EXE");
  // Written only now, since the lookups above must find their files through the path list.
  write("TOOL.EXE", "here");
  ASSERT_TRUE(search_path("TOOL.EXE", "QUIRE_TEST_PATH", &found));
  EXPECT_EQ(found, "C:\\TOOL.EXE");
  EXPECT_FALSE(search_path("NONE.EXE", "QUIRE_TEST_PATH", &found));
  unsetenv("QUIRE_TEST_PATH");
}

TEST_F(FileHelpers, ConfirmOverwriteDeletesOrKeepsABackup) {
  EXPECT_TRUE(confirm_overwrite("C:\\NEW.PRN"));  // no file: no question
  EXPECT_TRUE(menus_asked.empty());
  write("OUT.PRN", "first");
  // Answer 1046 renames the old file to .BAK, 1045 deletes it, and 0 returns false and leaves it
  // in place.
  menu_answers = {1046};
  ASSERT_TRUE(confirm_overwrite("C:\\OUT.PRN"));
  EXPECT_FALSE(exists("OUT.PRN"));
  EXPECT_EQ(read("OUT.BAK"), "first");
  write("OUT.PRN", "second");
  menu_answers = {1046};
  ASSERT_TRUE(confirm_overwrite("C:\\OUT.PRN"));  // the older backup goes
  EXPECT_EQ(read("OUT.BAK"), "second");
  write("OUT.PRN", "third");
  menu_answers = {1045};
  ASSERT_TRUE(confirm_overwrite("C:\\OUT.PRN"));
  EXPECT_FALSE(exists("OUT.PRN"));
  write("OUT.PRN", "fourth");
  menu_answers = {0};
  EXPECT_FALSE(confirm_overwrite("C:\\OUT.PRN"));
  EXPECT_EQ(read("OUT.PRN"), "fourth");
  EXPECT_EQ(menus_asked, (std::vector<std::string>{"FER", "FER", "FER", "FER"}));
}

TEST_F(FileHelpers, BackupRenameFailureIsError38) {
  write("LOCK.PRN", "x");
  // Another process holds the file: it cannot be renamed.
  int ready[2], go[2];
  // The child sends a byte on ready after its open call; the parent closes go to let it end.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // If the child kept this write end, its read on go would never see end of file and waitpid
    // would block.
    close(go[1]);
    close(ready[0]);
    DosHandle h = 0;
    dos_open("C:\\LOCK.PRN", DosOpen::UpdateDenyWrite, &h);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) _exit(1);
    while (::read(go[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(go[0]);
  close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  menu_answers = {1046};
  EXPECT_FALSE(confirm_overwrite("C:\\LOCK.PRN"));
  EXPECT_EQ(message(), message_text(387) + " C:\\LOCK.BAK");
  // Has to come before waitpid, because the child leaves its loop only when this end is closed.
  close(go[1]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(read("LOCK.PRN"), "x");
}

TEST_F(FileHelpers, DeleteFileRefusesTheReservedDataFile) {
  write("D.WKQ", "data");
  write("OTHER.PRN", "x");
  startup_state().data_file_name = "C:\\D.WKQ";
  register_data_file_subsystem();  // the open-file checks
  data_file_reserve();
  ASSERT_TRUE(data_file_state().reserved);
  // The lower-case name without a directory must still be matched to the reserved C:\D.WKQ.
  EXPECT_FALSE(delete_file("d.wkq"));
  EXPECT_EQ(acknowledged().back(), "M51");
  EXPECT_TRUE(exists("D.WKQ"));
  EXPECT_TRUE(delete_file("other.prn"));
  EXPECT_FALSE(exists("OTHER.PRN"));
  EXPECT_FALSE(delete_file("other.prn"));
  EXPECT_EQ(message(), "No such file or directory");
  data_file_release();
  EXPECT_TRUE(delete_file("C:\\D.WKQ"));
}

}  // namespace
}  // namespace quire::datafile_test
