// Loading and saving when the file is not what it should be: unreadable, read-only (also on a
// read-only file system), not a regular file, cut short; a retrieve that fails before it has
// begun; a data file that is a symbolic link.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "datafile_fixture.h"

namespace quire::datafile_test {
namespace {

const CellRange kWhole{1, 1, 256, 32000};

class LoadFailures : public DataFileTest {
 protected:
  bool save(const std::string& name) { return worksheet_save_as(name, SaveMode::Save, kWhole); }
  // A plan: begin, integers at A1 and A2 (values 5 and 6), and the end unless cut.
  std::string plan(bool with_end = true) const {
    std::vector<std::pair<int, std::vector<uint8_t>>> recs = {
        {kRecBeginFile, bof()}, {kRecInteger, int_body(0, 0, 5)}, {kRecInteger, int_body(0, 1, 6)}};
    if (with_end) recs.push_back({kRecEndFile, {}});
    return raw_records(recs);
  }
  bool incomplete_reported(const std::string& name) const {
    return std::find(acknowledged().begin(), acknowledged().end(), "M421 " + name) != acknowledged().end();
  }
};

TEST_F(LoadFailures, AFileThatCannotBeReadShowsWhyAndAReadOnlyOneAsksRo) {
  write("NOREAD.WKQ", plan());
  write("READONLY.WKQ", plan());
  write("SHUT/IN.WKQ", plan());
  chmod(root_.c_str(), 0777);
  chmod(host("NOREAD.WKQ").c_str(), 0200);
  chmod(host("READONLY.WKQ").c_str(), 0444);
  chmod(host("SHUT").c_str(), 0600);  // not searchable
  chmod(host("QSC00001.TMP").c_str(), 0666);
  auto got = in_child(
      [this] {
        std::vector<int> r;
        // No read permission, a directory that may not be searched: the reason, no "RO".
        for (const char* name : {"C:\\NOREAD.WKQ", "C:\\SHUT\\IN.WKQ"}) {
          r.push_back(worksheet_load(name, LoadPurpose::Retrieve));
          r.push_back(message() == message_text(382) + " " + name + ": Permission denied");
        }
        r.push_back(static_cast<int>(menus_asked.size()));
        // Readable but not writable: "RO", then a read-only open.
        menu_answers = {1046};
        r.push_back(worksheet_load("C:\\READONLY.WKQ", LoadPurpose::Retrieve));
        r.push_back(menus_asked.size() == 1 && menus_asked[0] == "RO");
        r.push_back(data_file_state().reserved);
        r.push_back(static_cast<int>(cell_at(1, 2).value));
        return r;
      },
      true);
  chmod(host("SHUT").c_str(), 0755);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 0, 1, 0, 1, 1, 0, 6}));
}

// A bind mount made read-only in a mount namespace of the child's own.
bool read_only_mount(const std::string& dir) {
  if (unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

int g_critical_errors = 0;

TEST_F(LoadFailures, AReadOnlyFileSystemTakesTheReadOnlyPath) {
  write("ROFS/PLAN.WKQ", plan());
  auto got = in_child([this] {
    if (!read_only_mount(host("ROFS"))) return std::vector<int>{-1};
    dos_set_critical_error_handler([](int, int, const std::string&) { ++g_critical_errors; });
    std::vector<int> r;
    DosHandle h = 0;
    r.push_back(dos_open("C:\\ROFS\\PLAN.WKQ", DosOpen::UpdateDenyWrite, &h));
    r.push_back(g_critical_errors);
    menu_answers = {1046};
    r.push_back(worksheet_load("C:\\ROFS\\PLAN.WKQ", LoadPurpose::Retrieve));
    r.push_back(menus_asked.size() == 1 && menus_asked[0] == "RO");
    r.push_back(static_cast<int>(cell_at(1, 1).value));
    // Writing there stays a write-protect report.
    r.push_back(dos_create("C:\\ROFS\\NEW.WKQ", &h));
    r.push_back(g_critical_errors);
    return r;
  });
  if (got == std::vector<int>{-1}) GTEST_SKIP() << "no mount namespace for a read-only bind mount here";
  EXPECT_EQ(got, (std::vector<int>{kDosAccessDenied, 0, 1, 1, 5, kDosWriteProtect, 1}));
}

TEST_F(LoadFailures, OnlyRegularFilesAreDataFiles) {
  ASSERT_EQ(mkfifo(host("PIPE.WKQ").c_str(), 0666), 0);
  std::filesystem::create_directories(host("DIR.WKQ"));
  std::filesystem::create_symlink("/dev/null", host("NULL.WKQ"));
  struct Case {
    const char* name;
    const char* what;
  } cases[] = {{"C:\\PIPE.WKQ", "it is a FIFO (named pipe)"},
               {"C:\\DIR.WKQ", "it is a directory"},
               {"C:\\NULL.WKQ", "it is a device"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(worksheet_load(c.name, LoadPurpose::Retrieve)) << c.name;
    EXPECT_EQ(message(), message_text(382) + " " + c.name + ": " + c.what);
    EXPECT_FALSE(worksheet_load(c.name, LoadPurpose::Combine)) << c.name;
    EXPECT_EQ(message(), message_text(382) + " " + c.name + ": " + c.what);
  }
  EXPECT_TRUE(menus_asked.empty());
}

TEST_F(LoadFailures, AFailedRetrieveKeepsTheWorksheet) {
  write("BAD.WKQ", raw_records({{kRecInteger, int_body(0, 0, 1)}}));  // no begin-of-file record
  write("GOOD.WKQ", raw_records({{kRecBeginFile, bof()}, {kRecInteger, int_body(1, 0, 9)}, {kRecEndFile, {}}}));
  std::filesystem::create_directories(host("FOLDER.WKQ"));
  put_number(1, 1, 42);
  for (const char* name : {"C:\\MISSING.WKQ", "C:\\BAD.WKQ", "C:\\FOLDER.WKQ"}) {
    EXPECT_FALSE(worksheet_retrieve(name)) << name;
    EXPECT_EQ(cell_at(1, 1).value, 42) << name;
    EXPECT_FALSE(data_file_state().unsaved_changes) << name;
  }
  // Another user's reservation, and the "RO" question cancelled.
  DosHandle held = 0;
  ASSERT_EQ(dos_open("C:\\GOOD.WKQ", DosOpen::UpdateDenyWrite, &held), kDosOk);
  auto cancelled = in_child([this] {
    dos_reset();
    menu_answers = {1045};
    const bool ok = worksheet_retrieve("C:\\GOOD.WKQ");
    return std::vector<int>{ok, static_cast<int>(cell_at(1, 1).value), static_cast<int>(menus_asked.size())};
  });
  EXPECT_EQ(cancelled, (std::vector<int>{0, 42, 1}));
  dos_close(held);
  // A good file: the old values go, the file's come.
  ASSERT_TRUE(worksheet_retrieve("C:\\GOOD.WKQ"));
  EXPECT_EQ(state_of(1, 1), kFlagEmpty);
  EXPECT_EQ(cell_at(2, 1).value, 9);
}

TEST_F(LoadFailures, ATruncatedFileLoadsWhatItHoldsAndSaysSo) {
  write("CUT.WKQ", plan(false));
  write("WHOLE.WKQ", plan(true));
  // Compressed: the stream is cut inside its last block, before the end record.
  std::vector<uint8_t> packed;
  {
    VectorSink sink(packed);
    DataRecordWriter w(sink, kDataCompress, 0);
    w.write_record(kRecBeginFile, bof());
    for (int r = 0; r < 400; ++r) w.write_record(kRecInteger, int_body(2, r, static_cast<int16_t>(r)));
    w.write_record(kRecEndFile, {});
    ASSERT_TRUE(w.finish());
  }
  packed.resize(packed.size() - 16);
  write("PACKED.WKQ", std::string(packed.begin(), packed.end()));

  EXPECT_TRUE(worksheet_load("C:\\WHOLE.WKQ", LoadPurpose::Retrieve));
  EXPECT_FALSE(incomplete_reported("C:\\WHOLE.WKQ"));
  EXPECT_TRUE(worksheet_load("C:\\CUT.WKQ", LoadPurpose::Retrieve));
  EXPECT_TRUE(incomplete_reported("C:\\CUT.WKQ"));
  EXPECT_EQ(cell_at(1, 2).value, 6);
  EXPECT_TRUE(worksheet_load("C:\\PACKED.WKQ", LoadPurpose::Combine));
  EXPECT_TRUE(incomplete_reported("C:\\PACKED.WKQ"));
  EXPECT_EQ(cell_at(3, 300).value, 299);  // what came before the cut is there
}

TEST_F(LoadFailures, ASaveThroughASymbolicLinkReplacesItsTarget) {
  put_number(1, 1, 1);
  ASSERT_TRUE(save("C:\\PLAN.WKQ"));
  std::filesystem::create_directories(host("REAL"));
  std::filesystem::rename(host("PLAN.WKQ"), host("REAL/PLAN.WKQ"));
  std::filesystem::create_symlink("REAL/PLAN.WKQ", host("LINK.WKQ"));
  data_file_release_quietly();
  ASSERT_TRUE(worksheet_load("C:\\LINK.WKQ", LoadPurpose::Retrieve));
  const std::string first = read("REAL/PLAN.WKQ");
  // Replace, then Backup: the link stays a link, its target gets the new records (and the
  // backup sits beside the target), and no temporary is left anywhere.
  put_number(2, 1, 2);  // new cells: the loaded A1 holds a long integer
  menu_answers = {1045};
  ASSERT_TRUE(save("C:\\LINK.WKQ"));
  EXPECT_TRUE(std::filesystem::is_symlink(host("LINK.WKQ")));
  const std::string second = read("REAL/PLAN.WKQ");
  EXPECT_NE(second, first);
  put_number(3, 1, 3);
  menu_answers = {1046};
  ASSERT_TRUE(save("C:\\LINK.WKQ"));
  EXPECT_TRUE(std::filesystem::is_symlink(host("LINK.WKQ")));
  EXPECT_EQ(read("REAL/PLAN.BAK"), second);
  EXPECT_FALSE(exists("LINK.BAK"));
  fresh_worksheet();
  data_file_release_quietly();
  ASSERT_TRUE(worksheet_load("C:\\LINK.WKQ", LoadPurpose::Retrieve));
  EXPECT_EQ(cell_at(3, 1).value, 3);
  for (const std::string& dir : {root_, host("REAL")})
    for (auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().rfind("QSV", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace quire::datafile_test
