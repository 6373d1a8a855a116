// DOS names over host paths: drives, separators, "." and "..", case folding with the exact
// name first, new names, host_to_dos and the current drive and directory.
#include "dos_fixture.h"

namespace quire::dos_test {
namespace {

class DosNames : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    write("home/ann/budget.ovr", "b");
    write("home/ann/Report.WKQ", "R");
    write("home/ann/report.wkq", "r");
    make_dir("Data");
    make_dir("data");
    make_dir("Zeta");
    ASSERT_EQ(dos_change_directory("C:\\HOME\\ANN"), kDosOk);
  }
};

TEST_F(DosNames, ResolvesDosNamesToHostPaths) {
  struct Case {
    const char* dos;
    const char* host;  // relative to drive C:'s root
  } cases[] = {
      {"C:\\HOME\\ANN\\BUDGET.OVR", "home/ann/budget.ovr"},
      {"c:/home/ann/budget.ovr", "home/ann/budget.ovr"},      // "/" and lower case
      {"BUDGET.OVR", "home/ann/budget.ovr"},                  // relative to the current directory
      {"C:BUDGET.OVR", "home/ann/budget.ovr"},                // drive-relative
      {"..\\ANN\\.\\BUDGET.OVR", "home/ann/budget.ovr"},     // "." and ".."
      {"\\..\\..\\HOME\\ANN\\BUDGET.OVR", "home/ann/budget.ovr"},  // ".." stops at the root
      {"\\HOME\\\\ANN\\\\BUDGET.OVR", "home/ann/budget.ovr"},    // doubled separators
      {"REPORT.WKQ", "home/ann/Report.WKQ"},  // no exact match: first in byte order
      {"report.wkq", "home/ann/report.wkq"},  // exact match wins
      {"Report.WKQ", "home/ann/Report.WKQ"},
      {"\\DATA", "Data"},
      {"\\data", "data"},
      {"\\zeta", "Zeta"},
      {"NEW.WKQ", "home/ann/NEW.WKQ"},          // a new file keeps the program's name
      {"Sub\\New.Txt", "home/ann/Sub/New.Txt"},  // below a missing directory too
      {"C:\\", ""},
      {"C:", "home/ann"},
      {"..", "home"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_to_host(c.dos), host(c.host)) << c.dos;
}

TEST_F(DosNames, InvalidNamesAndDrives) {
  EXPECT_EQ(dos_to_host("Q:\\X"), "");          // drive not mapped
  EXPECT_EQ(dos_to_host(""), "");
  EXPECT_EQ(dos_to_host(std::string("A\0B", 3)), "");
  EXPECT_EQ(dos_change_directory("Q:\\"), kDosInvalidDrive);
  EXPECT_EQ(dos_change_directory("\\NOWHERE"), kDosPathNotFound);
  EXPECT_EQ(dos_change_directory("BUDGET.OVR"), kDosPathNotFound);  // a file
  EXPECT_EQ(dos_current_directory(), "C:\\HOME\\ANN");              // unchanged by failures
}

TEST_F(DosNames, HostPathsGetUpperCaseDosNames) {
  std::filesystem::create_directory_symlink(host("home"), scratch_.path() + "-link");
  struct Case {
    std::string host, dos;
  } cases[] = {
      {root_, "C:\\"},
      {host("home/ann"), "C:\\HOME\\ANN"},
      {host("home/ann/budget.ovr"), "C:\\HOME\\ANN\\BUDGET.OVR"},
      {host("home/../home/ann/"), "C:\\HOME\\ANN"},
      {"budget.ovr", "C:\\HOME\\ANN\\BUDGET.OVR"},        // relative to the host cwd
      {scratch_.path() + "-link/ann", "C:\\HOME\\ANN"},  // through a link from outside
      {"/", ""},                                          // outside every drive
      {"/etc/passwd", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(host_to_dos(c.host), c.dos) << c.host;
  std::filesystem::remove(scratch_.path() + "-link");
}

TEST_F(DosNames, AbsoluteNamesExistenceAndDirectories) {
  EXPECT_EQ(dos_absolute_name("budget.ovr"), "C:\\HOME\\ANN\\BUDGET.OVR");
  EXPECT_EQ(dos_absolute_name("..\\x\\..\\y.txt"), "C:\\HOME\\Y.TXT");
  EXPECT_EQ(dos_absolute_name("Q:x"), "");
  EXPECT_TRUE(dos_exists("BUDGET.OVR"));
  EXPECT_FALSE(dos_is_directory("BUDGET.OVR"));
  EXPECT_TRUE(dos_exists("\\DATA"));
  EXPECT_TRUE(dos_is_directory("C:\\DATA"));
  EXPECT_FALSE(dos_exists("MISSING.WKQ"));
  EXPECT_FALSE(dos_is_directory("\\MISSING"));
}

TEST_F(DosNames, CurrentDirectoryFollowsTheHostDirectory) {
  EXPECT_EQ(dos_current_directory(), "C:\\HOME\\ANN");
  EXPECT_EQ(dos_current_drive(), 3);
  char buffer[PATH_MAX];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(buffer), host("home/ann"));
  ASSERT_EQ(chdir(host("data").c_str()), 0);  // a change behind the layer's back
  EXPECT_EQ(dos_current_directory(), "C:\\DATA");
  EXPECT_EQ(dos_to_host("X"), host("data/X"));
  ASSERT_EQ(chdir("/"), 0);  // outside drive C:
  EXPECT_EQ(dos_current_directory(), "");
}

TEST_F(DosNames, SecondDriveKeepsEachDrivesDirectory) {
  set_env("QUIRE_DRIVE_D", host("home/ann").c_str());
  set_env("QUIRE_DRIVE_E", host("no/such/dir").c_str());  // not a directory: not mapped
  dos_reset();
  EXPECT_EQ(dos_current_directory(), "D:\\");  // after a reset: the drive with the longest root
  EXPECT_EQ(dos_to_host("D:\\BUDGET.OVR"), host("home/ann/budget.ovr"));
  EXPECT_EQ(dos_to_host("E:\\X"), "");
  ASSERT_EQ(dos_change_directory("C:\\HOME\\ANN"), kDosOk);
  // The current drive is kept where two drives hold the same directory.
  EXPECT_EQ(dos_current_directory(), "C:\\HOME\\ANN");
  EXPECT_EQ(host_to_dos(host("home/ann/x")), "C:\\HOME\\ANN\\X");
  ASSERT_EQ(dos_change_directory("D:\\"), kDosOk);
  EXPECT_EQ(dos_current_directory(), "D:\\");
  EXPECT_EQ(dos_current_drive(), 4);
  EXPECT_EQ(host_to_dos(host("home/ann/x")), "D:\\X");
  EXPECT_EQ(host_to_dos(host("data")), "C:\\DATA");   // only C: holds it
  EXPECT_EQ(dos_to_host("C:BUDGET.OVR"), host("home/ann/budget.ovr"));  // C:'s directory kept
  EXPECT_EQ(dos_to_host("BUDGET.OVR"), host("home/ann/budget.ovr"));
  ASSERT_EQ(dos_change_directory("C:\\DATA"), kDosOk);
  EXPECT_EQ(dos_current_directory(), "C:\\DATA");
  EXPECT_EQ(dos_to_host("D:X"), host("home/ann/X"));
}

TEST_F(DosNames, DriveCIsTheHostRootUnlessMapped) {
  set_env("QUIRE_DRIVE_C", host("no-such-dir").c_str());
  dos_reset();
  EXPECT_EQ(dos_to_host("C:\\ETC\\PASSWD"), "/etc/passwd");
  EXPECT_EQ(host_to_dos(host("home/ann")), "C:" + [&] {
    std::string s = host("home/ann");
    for (char& ch : s) ch = ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }());
}

}  // namespace
}  // namespace quire::dos_test
