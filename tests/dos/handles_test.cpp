// DOS handles: reading and writing, the handle table, open modes and the reservation lock
// between processes, delete and rename, host errors as DOS errors and critical errors.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "dos_fixture.h"

namespace quire::dos_test {
namespace {

struct CriticalCall {
  int device = -1, extended = -1;
  std::string name;
  int count = 0;
};
CriticalCall g_critical;
void record_critical(int device, int extended, const std::string& name) {
  g_critical.device = device;
  g_critical.extended = extended;
  g_critical.name = name;
  ++g_critical.count;
}

class DosHandles : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    g_critical = CriticalCall{};
    dos_set_critical_error_handler(record_critical);
    write("data/sheet.wkq", "0123456789");
  }
};

TEST_F(DosHandles, CreateWriteSeekReadClose) {
  DosHandle h = 0;
  ASSERT_EQ(dos_create("C:\\DATA\\OUT.DAT", &h), kDosOk);
  EXPECT_GT(h, 0);
  uint32_t n = 0;
  EXPECT_EQ(dos_write(h, "hello world", 11, &n), kDosOk);
  EXPECT_EQ(n, 11u);
  int64_t at = -1;
  struct Seek {
    int64_t offset;
    int whence;
    int64_t position;
  } seeks[] = {{6, 0, 6}, {-2, 1, 4}, {-5, 2, 6}, {20, 0, 20}};
  for (const Seek& s : seeks) {
    EXPECT_EQ(dos_seek(h, s.offset, s.whence, &at), kDosOk);
    EXPECT_EQ(at, s.position) << s.offset << " " << s.whence;
  }
  EXPECT_EQ(dos_seek(h, 0, 3, &at), kDosInvalidFunction);
  EXPECT_EQ(dos_seek(h, 6, 0, nullptr), kDosOk);
  char buffer[16] = {};
  EXPECT_EQ(dos_read(h, buffer, sizeof buffer, &n), kDosOk);
  EXPECT_EQ(std::string(buffer, n), "world");  // a short read at the end is no error
  EXPECT_EQ(dos_read(h, buffer, sizeof buffer, &n), kDosOk);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dos_flush(h), kDosOk);
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/OUT.DAT"), "hello world");  // created under the program's name

  // Create truncates an existing file.
  ASSERT_EQ(dos_create("\\DATA\\SHEET.WKQ", &h), kDosOk);
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/sheet.wkq"), "");
}

// Reads run ahead of the caller and gathered writes wait in the layer: every position the
// caller sees, and every byte another reader of the file sees after a seek, flush or close,
// is as if each call went straight to the host.
TEST_F(DosHandles, BufferedReadsAndWritesKeepTheCallersPosition) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  write("data/big.dat", big);
  DosHandle h = 0;
  ASSERT_EQ(dos_open("C:\\DATA\\BIG.DAT", DosOpen::ReadWrite, &h), kDosOk);
  char b[8] = {};
  uint32_t n = 0;
  EXPECT_EQ(dos_read(h, b, 3, &n), kDosOk);
  int64_t at = -1;
  EXPECT_EQ(dos_seek(h, 0, 1, &at), kDosOk);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(dos_read(h, b, 2, &n), kDosOk);
  EXPECT_EQ(dos_write(h, "XY", 2, &n), kDosOk);  // lands after the five bytes read
  EXPECT_EQ(dos_read(h, b, 1, &n), kDosOk);
  EXPECT_EQ(b[0], big[7]);
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/big.dat").substr(0, 8), big.substr(0, 5) + "XY" + big.substr(7, 1));

  ASSERT_EQ(dos_create("C:\\DATA\\OUT.DAT", &h), kDosOk);
  dos_buffer_writes(h);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(dos_write(h, big.data() + i * 70, 70, &n), kDosOk);
  EXPECT_EQ(read("data/OUT.DAT").size(), 936u * 70);  // the writes that filled the buffer went out
  EXPECT_EQ(dos_write(h, big.data() + 70000, 30000, &n), kDosOk);
  EXPECT_EQ(dos_seek(h, 0, 1, &at), kDosOk);
  EXPECT_EQ(at, 100000);
  EXPECT_EQ(read("data/OUT.DAT"), big);
  EXPECT_EQ(dos_seek(h, 2, 0, &at), kDosOk);
  EXPECT_EQ(dos_write(h, "--", 2, &n), kDosOk);
  EXPECT_EQ(dos_read(h, b, 2, &n), kDosOk);  // the read sees the file after the write
  EXPECT_EQ(std::string(b, 2), big.substr(4, 2));
  EXPECT_EQ(dos_write(h, "++", 2, &n), kDosOk);
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/OUT.DAT"), big.substr(0, 2) + "--" + big.substr(4, 2) + "++" + big.substr(8));
}

// A gathered write that the host refuses (here the file-size limit) fails the call that gives
// it to the host: the flush, or the close.
TEST_F(DosHandles, AFailedGatheredWriteIsReportedByTheFlushOrClose) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_signal = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string text(2000, 'q');
  for (const bool close_first : {false, true}) {
    DosHandle h = 0;
    ASSERT_EQ(dos_create("C:\\DATA\\OUT.DAT", &h), kDosOk);
    dos_buffer_writes(h);
    uint32_t n = 0;
    EXPECT_EQ(dos_write(h, text.data(), 2000, &n), kDosOk);
    EXPECT_EQ(n, 2000u);
    if (!close_first) {
      EXPECT_EQ(dos_flush(h), kDosDiskFull);
    }
    EXPECT_EQ(dos_close(h), close_first ? kDosDiskFull : kDosOk);
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_signal);
  EXPECT_EQ(read("data/OUT.DAT").size(), 1000u);
}

TEST_F(DosHandles, CreateNewNeverReplaces) {
  DosHandle h = 0;
  EXPECT_EQ(dos_create_new("\\DATA\\SHEET.WKQ", &h), kDosFileExists);
  EXPECT_EQ(dos_create_new("\\data\\Sheet.Wkq", &h), kDosFileExists);  // in any letter case
  EXPECT_EQ(h, 0);
  EXPECT_EQ(read("data/sheet.wkq"), "0123456789");
  EXPECT_EQ(dos_create_new("\\NODIR\\QSC1", &h), kDosPathNotFound);
  std::string name = dos_temp_name("C:\\DATA", "QSC");
  ASSERT_EQ(dos_create_new(name, &h), kDosOk);
  uint32_t n = 0;
  EXPECT_EQ(dos_write(h, "page", 4, &n), kDosOk);
  DosHandle other = 0;
  EXPECT_EQ(dos_open(name, DosOpen::UpdateDenyWrite, &other), kDosAccessDenied);  // reserved
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/" + name.substr(name.rfind('\\') + 1)), "page");
  EXPECT_NE(dos_temp_name("C:\\DATA", "QSC"), name);
}

TEST_F(DosHandles, InvalidAndClosedHandles) {
  char buffer[4];
  uint32_t n = 7;
  for (DosHandle bad : {0, -1, 1, kDosMaxHandles, kDosMaxHandles + 1}) {
    EXPECT_EQ(dos_read(bad, buffer, 4, &n), kDosInvalidHandle) << bad;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dos_write(bad, buffer, 4, &n), kDosInvalidHandle) << bad;
    EXPECT_EQ(dos_seek(bad, 0, 0, nullptr), kDosInvalidHandle) << bad;
    EXPECT_EQ(dos_flush(bad), kDosInvalidHandle) << bad;
    EXPECT_EQ(dos_close(bad), kDosInvalidHandle) << bad;
  }
  DosHandle h = 0;
  ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::Read, &h), kDosOk);
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(dos_close(h), kDosInvalidHandle);
  EXPECT_EQ(dos_read(h, buffer, 4, &n), kDosInvalidHandle);
}

TEST_F(DosHandles, ReadOnlyModesRefuseWrites) {
  for (DosOpen mode : {DosOpen::Read, DosOpen::ReadDenyWrite}) {
    DosHandle h = 0;
    ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", mode, &h), kDosOk);
    uint32_t n = 9;
    EXPECT_EQ(dos_write(h, "x", 1, &n), kDosAccessDenied);
    EXPECT_EQ(n, 0u);
    char buffer[4];
    EXPECT_EQ(dos_read(h, buffer, 4, &n), kDosOk);
    EXPECT_EQ(std::string(buffer, n), "0123");
    EXPECT_EQ(dos_close(h), kDosOk);
  }
  EXPECT_EQ(read("data/sheet.wkq"), "0123456789");
  DosHandle h = 0;
  ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::ReadWrite, &h), kDosOk);
  uint32_t n = 0;
  EXPECT_EQ(dos_write(h, "AB", 2, &n), kDosOk);
  EXPECT_EQ(dos_write(h, "", 0, &n), kDosOk);  // writing nothing changes nothing
  EXPECT_EQ(dos_close(h), kDosOk);
  EXPECT_EQ(read("data/sheet.wkq"), "AB23456789");
}

TEST_F(DosHandles, TheHandleTableIsBounded) {
  std::vector<DosHandle> open;
  for (int i = 0; i < kDosMaxHandles; ++i) {
    DosHandle h = 0;
    ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::Read, &h), kDosOk) << i;
    open.push_back(h);
  }
  DosHandle extra = 5;
  EXPECT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::Read, &extra), kDosTooManyFiles);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(dos_create("\\DATA\\NEW.DAT", &extra), kDosTooManyFiles);
  EXPECT_FALSE(dos_exists("\\DATA\\NEW.DAT"));
  EXPECT_EQ(dos_close(open[100]), kDosOk);
  EXPECT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::Read, &extra), kDosOk);
  EXPECT_EQ(extra, open[100]);
  dos_close_all();
  EXPECT_EQ(dos_close(extra), kDosInvalidHandle);
}

// When the process has no descriptor left, names whose spelling needs a directory listing
// cannot be looked up: that is "too many open files", never "not found".
TEST_F(DosHandles, RunningOutOfDescriptorsIsNotAMissingFile) {
  write("data/Other.wkq", "x");  // the DOS name OTHER.WKQ needs a case-insensitive lookup
  make_dir("data/sub.dir");
  std::vector<int> got = in_child([&] {
    rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::vector<int>{-1};
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    DosHandle h = 0;
    const int check = static_cast<int>(dos_file_kind("\\DATA\\OTHER.WKQ"));
    const bool text = dos_last_error_text() == "Too many open files";
    const int open = dos_open("\\DATA\\OTHER.WKQ", DosOpen::Read, &h);
    const int create = dos_create_new("\\DATA\\QSV00001.TMP", &h);
    return std::vector<int>{check, text ? 1 : 0, open, create};
  });
  EXPECT_EQ(got, (std::vector<int>{static_cast<int>(DosFileKind::Unreachable), 1, kDosTooManyFiles,
                                    kDosTooManyFiles}));
  // With descriptors: a file, a directory and missing names.
  EXPECT_EQ(dos_file_kind("\\DATA\\OTHER.WKQ"), DosFileKind::Regular);
  EXPECT_EQ(dos_file_kind("\\DATA\\SUB.DIR"), DosFileKind::Directory);
  EXPECT_EQ(dos_file_kind("\\DATA\\NONE.WKQ"), DosFileKind::Missing);
  EXPECT_EQ(dos_file_kind("\\NODIR\\NONE.WKQ"), DosFileKind::Missing);
}

TEST_F(DosHandles, OpenErrors) {
  DosHandle h = 0;
  EXPECT_EQ(dos_open("\\DATA\\MISSING.WKQ", DosOpen::Read, &h), kDosFileNotFound);
  EXPECT_EQ(dos_last_error_text(), "No such file or directory");
  EXPECT_EQ(dos_open("\\NODIR\\SHEET.WKQ", DosOpen::Read, &h), kDosPathNotFound);
  EXPECT_EQ(dos_open("\\DATA\\SHEET.WKQ\\X", DosOpen::Read, &h), kDosPathNotFound);  // a file as directory
  EXPECT_EQ(dos_open("\\DATA", DosOpen::Read, &h), kDosAccessDenied);  // a directory
  EXPECT_EQ(dos_open("Q:\\X", DosOpen::Read, &h), kDosInvalidDrive);
  EXPECT_EQ(dos_create("\\NODIR\\NEW.DAT", &h), kDosPathNotFound);
  EXPECT_EQ(dos_create("\\DATA", &h), kDosAccessDenied);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(g_critical.count, 0);
}

// The first open is held by another process; the second is tried here.
TEST_F(DosHandles, SharingBetweenProcesses) {
  const std::optional<DosOpen> kCreate;
  struct Case {
    std::optional<DosOpen> first;
    DosOpen second;
    int result;
  } cases[] = {
      {DosOpen::UpdateDenyWrite, DosOpen::UpdateDenyWrite, kDosAccessDenied},
      {DosOpen::UpdateDenyWrite, DosOpen::ReadDenyWrite, kDosAccessDenied},
      {DosOpen::ReadDenyWrite, DosOpen::UpdateDenyWrite, kDosAccessDenied},
      {DosOpen::ReadDenyWrite, DosOpen::ReadDenyWrite, kDosAccessDenied},
      {DosOpen::UpdateDenyWrite, DosOpen::ReadWrite, kDosAccessDenied},
      {DosOpen::ReadWrite, DosOpen::UpdateDenyWrite, kDosAccessDenied},
      {kCreate, DosOpen::UpdateDenyWrite, kDosAccessDenied},
      {DosOpen::UpdateDenyWrite, DosOpen::Read, kDosOk},  // shared reading always works
      {DosOpen::ReadDenyWrite, DosOpen::Read, kDosOk},
      {kCreate, DosOpen::Read, kDosOk},
      {DosOpen::ReadWrite, DosOpen::ReadWrite, kDosOk},
      {DosOpen::Read, DosOpen::UpdateDenyWrite, kDosOk},
      {DosOpen::Read, DosOpen::ReadWrite, kDosOk},
      // The macro files' R mode: refused only where reading is denied (a create, W mode).
      {kCreate, DosOpen::ReadDenyNone, kDosAccessDenied},
      {DosOpen::UpdateDenyWrite, DosOpen::ReadDenyNone, kDosOk},
      {DosOpen::ReadDenyWrite, DosOpen::ReadDenyNone, kDosOk},
      {DosOpen::ReadWrite, DosOpen::ReadDenyNone, kDosOk},
      {DosOpen::ReadDenyNone, DosOpen::ReadDenyNone, kDosOk},
      {DosOpen::ReadDenyNone, DosOpen::UpdateDenyWrite, kDosOk},
      {DosOpen::ReadDenyNone, DosOpen::ReadWrite, kDosOk},
  };
  for (const Case& c : cases) {
    write("data/sheet.wkq", "0123456789");
    HeldOpen holder("C:\\DATA\\SHEET.WKQ", c.first);
    ASSERT_EQ(holder.result, kDosOk);
    DosHandle h = 0;
    EXPECT_EQ(dos_open("C:\\DATA\\SHEET.WKQ", c.second, &h), c.result)
        << (c.first ? static_cast<int>(*c.first) : -1) << " then " << static_cast<int>(c.second);
    EXPECT_EQ(h > 0, c.result == kDosOk);
    if (h > 0) dos_close(h);
    // The holder's locks go when it ends.
    holder.release();
    ASSERT_EQ(dos_open("C:\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite, &h), kDosOk);
    dos_close(h);
  }
  EXPECT_EQ(g_critical.count, 0);  // a refused open is not a critical error
}

// W mode of the macro files: refused without a critical error while any other open holds a
// lock on the file (a reader that denies nothing too), and the file keeps its bytes.
TEST_F(DosHandles, CreateDenyAllIsRefusedQuietlyWhileTheFileIsHeld) {
  const std::optional<DosOpen> kCreate;
  for (std::optional<DosOpen> holder_mode : {std::optional<DosOpen>(DosOpen::ReadDenyNone),
                                             std::optional<DosOpen>(DosOpen::UpdateDenyWrite),
                                             std::optional<DosOpen>(DosOpen::ReadWrite), kCreate}) {
    write("data/sheet.wkq", "0123456789");
    HeldOpen holder("C:\\DATA\\SHEET.WKQ", holder_mode);
    ASSERT_EQ(holder.result, kDosOk);
    DosHandle h = 0;
    EXPECT_EQ(dos_create_deny_all("\\DATA\\SHEET.WKQ", &h), kDosAccessDenied);
    EXPECT_EQ(h, 0);
    // A create held elsewhere has truncated the file itself.
    if (holder_mode) {
      EXPECT_EQ(read("data/sheet.wkq"), "0123456789");
    }
    holder.release();
  }
  EXPECT_EQ(g_critical.count, 0);
  // Unheld, it truncates; while it is open, another program can neither read (R) nor write.
  DosHandle h = 0;
  ASSERT_EQ(dos_create_deny_all("\\DATA\\SHEET.WKQ", &h), kDosOk);
  EXPECT_EQ(read("data/sheet.wkq"), "");
  for (DosOpen mode : {DosOpen::ReadDenyNone, DosOpen::UpdateDenyWrite, DosOpen::ReadWrite}) {
    HeldOpen other("C:\\DATA\\SHEET.WKQ", mode);
    EXPECT_EQ(other.result, kDosAccessDenied) << static_cast<int>(mode);
  }
  dos_close(h);
}

TEST_F(DosHandles, ReservationInOneProcessEndsWithClose) {
  DosHandle first = 0, second = 0;
  ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite, &first), kDosOk);
  EXPECT_EQ(dos_open("\\data\\sheet.wkq", DosOpen::UpdateDenyWrite, &second), kDosAccessDenied);
  EXPECT_EQ(dos_last_error_text(), "Permission denied");
  EXPECT_EQ(dos_close(first), kDosOk);
  EXPECT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite, &second), kDosOk);
  dos_close(second);
}

TEST_F(DosHandles, ReservedFilesAreNotTruncatedDeletedOrRenamed) {
  HeldOpen holder("C:\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite);
  ASSERT_EQ(holder.result, kDosOk);
  DosHandle h = 0;
  EXPECT_EQ(dos_create("\\DATA\\SHEET.WKQ", &h), kDosSharingViolation);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(g_critical.count, 1);
  EXPECT_EQ(g_critical.device, 13);
  EXPECT_EQ(g_critical.extended, 32);
  EXPECT_EQ(g_critical.name, "C:\\DATA\\SHEET.WKQ");
  EXPECT_EQ(dos_delete("\\DATA\\SHEET.WKQ"), kDosAccessDenied);
  EXPECT_EQ(dos_rename("\\DATA\\SHEET.WKQ", "\\DATA\\SHEET.BAK"), kDosAccessDenied);
  EXPECT_EQ(read("data/sheet.wkq"), "0123456789");
  holder.release();
  EXPECT_EQ(dos_rename("\\DATA\\SHEET.WKQ", "\\DATA\\SHEET.BAK"), kDosOk);
  EXPECT_EQ(read("data/SHEET.BAK"), "0123456789");
  EXPECT_EQ(dos_delete("\\DATA\\SHEET.BAK"), kDosOk);
  EXPECT_FALSE(dos_exists("\\DATA\\SHEET.BAK"));
}

TEST_F(DosHandles, DeleteAndRenameErrors) {
  write("data/other.wkq", "other");
  set_env("QUIRE_DRIVE_D", host("data").c_str());
  dos_reset();
  struct Case {
    const char* from;
    const char* to;  // nullptr: delete from
    int result;
  } cases[] = {
      {"\\DATA\\MISSING.WKQ", nullptr, kDosFileNotFound},
      {"\\NODIR\\X.WKQ", nullptr, kDosPathNotFound},
      {"\\DATA", nullptr, kDosAccessDenied},
      {"Q:\\X", nullptr, kDosInvalidDrive},
      {"\\DATA\\MISSING.WKQ", "\\DATA\\NEW.WKQ", kDosFileNotFound},
      {"\\DATA\\SHEET.WKQ", "\\DATA\\OTHER.WKQ", kDosAccessDenied},  // never replaces
      {"\\DATA\\SHEET.WKQ", "\\DATA\\sheet.WKQ", kDosAccessDenied},  // the same file
      {"\\DATA\\SHEET.WKQ", "\\NODIR\\SHEET.WKQ", kDosPathNotFound},
      {"\\DATA\\SHEET.WKQ", "D:\\SHEET.BAK", kDosNotSameDevice},
  };
  for (const Case& c : cases) {
    int result = c.to ? dos_rename(c.from, c.to) : dos_delete(c.from);
    EXPECT_EQ(result, c.result) << c.from << " " << (c.to ? c.to : "(delete)");
  }
  EXPECT_EQ(read("data/sheet.wkq"), "0123456789");
  EXPECT_EQ(read("data/other.wkq"), "other");
  EXPECT_EQ(dos_rename("\\DATA\\SHEET.WKQ", "\\NEWNAME.WKQ"), kDosOk);  // to another directory
  EXPECT_EQ(read("NEWNAME.WKQ"), "0123456789");
}

TEST_F(DosHandles, PermissionErrorsAreAccessDenied) {
  write("ro/locked.wkq", "keep");
  chmod(host("ro/locked.wkq").c_str(), 0444);
  chmod(host("ro").c_str(), 0555);
  chmod(root_.c_str(), 0755);
  std::vector<int> got = in_child(
      [] {
        DosHandle h = 0;
        std::vector<int> r;
        r.push_back(dos_open("\\RO\\LOCKED.WKQ", DosOpen::UpdateDenyWrite, &h));
        r.push_back(dos_open("\\RO\\LOCKED.WKQ", DosOpen::ReadWrite, &h));
        r.push_back(dos_last_error_text() == "Permission denied");
        r.push_back(dos_create("\\RO\\LOCKED.WKQ", &h));
        r.push_back(dos_create("\\RO\\NEW.WKQ", &h));
        r.push_back(dos_delete("\\RO\\LOCKED.WKQ"));
        // Reading with writers denied still works on a file we may not write.
        r.push_back(dos_open("\\RO\\LOCKED.WKQ", DosOpen::ReadDenyWrite, &h));
        DosHandle second = 0;
        r.push_back(dos_open("\\RO\\LOCKED.WKQ", DosOpen::Read, &second));
        return r;
      },
      true);
  chmod(host("ro").c_str(), 0755);
  std::vector<int> expected{kDosAccessDenied, kDosAccessDenied, 1, kDosAccessDenied,
                            kDosAccessDenied, kDosAccessDenied, kDosOk, kDosOk};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(read("ro/locked.wkq"), "keep");
}

TEST_F(DosHandles, FullDiskIsReportedByWrite) {
  set_env("QUIRE_DRIVE_D", "/dev");
  dos_reset();
  DosHandle h = 0;
  ASSERT_EQ(dos_open("D:\\FULL", DosOpen::ReadWrite, &h), kDosOk);
  uint32_t n = 99;
  EXPECT_EQ(dos_write(h, "abc", 3, &n), kDosDiskFull);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dos_last_error_text(), "No space left on device");
  EXPECT_EQ(g_critical.count, 0);
  dos_close(h);
}

TEST_F(DosHandles, DeviceNotReadyIsACriticalError) {
  set_env("QUIRE_DRIVE_D", "/dev");
  dos_reset();
  dos_set_critical_error_handler(record_critical);
  // Without a controlling terminal, /dev/tty cannot be opened (ENXIO).
  std::vector<int> got = in_child([] {
    setsid();
    DosHandle h = 0;
    int result = dos_open("D:\\TTY", DosOpen::Read, &h);
    return std::vector<int>{result, g_critical.count, g_critical.device, g_critical.extended,
                            g_critical.name == "D:\\TTY"};
  });
  EXPECT_EQ(got, (std::vector<int>{kDosNotReady, 1, 2, 21, 1}));
}

TEST_F(DosHandles, WriteProtectionIsACriticalError) {
  make_dir("rofs");
  // A read-only file system in a private mount namespace of a child process.
  std::vector<int> got = in_child([this] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", host("rofs").c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
      return std::vector<int>{-1};
    DosHandle h = 0;
    int created = dos_create("\\ROFS\\NEW.WKQ", &h);
    return std::vector<int>{created, g_critical.count, g_critical.device, g_critical.extended,
                            g_critical.name == "C:\\ROFS\\NEW.WKQ"};
  });
  if (got == std::vector<int>{-1}) GTEST_SKIP() << "no mount namespace for a read-only file system";
  EXPECT_EQ(got, (std::vector<int>{kDosWriteProtect, 1, 0, 19, 1}));
}

TEST_F(DosHandles, WithoutAHandlerCriticalErrorsStillFail) {
  dos_set_critical_error_handler(nullptr);
  HeldOpen holder("C:\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite);
  DosHandle h = 0;
  EXPECT_EQ(dos_create("\\DATA\\SHEET.WKQ", &h), kDosSharingViolation);
  EXPECT_EQ(g_critical.count, 0);
}

TEST_F(DosHandles, DeletingAnUnlockedLeftover) {
  // A file some open holds with a lock stays; a free one goes; a link or a directory is never
  // deleted this way.
  DosHandle held = 0;
  ASSERT_EQ(dos_create_new("C:\\HELD.TMP", &held), kDosOk);
  write("FREE.TMP", "left behind");
  write("TARGET.TMP", "a link's target");
  std::filesystem::create_symlink("TARGET.TMP", host("LINK.TMP"));
  make_dir("DIR.TMP");
  EXPECT_EQ(dos_delete_unlocked("C:\\HELD.TMP"), kDosAccessDenied);
  EXPECT_EQ(dos_delete_unlocked("C:\\FREE.TMP"), kDosOk);
  EXPECT_EQ(dos_delete_unlocked("C:\\LINK.TMP"), kDosAccessDenied);
  EXPECT_EQ(dos_delete_unlocked("C:\\DIR.TMP"), kDosAccessDenied);
  EXPECT_TRUE(dos_exists("C:\\HELD.TMP"));
  EXPECT_FALSE(dos_exists("C:\\FREE.TMP"));
  EXPECT_TRUE(dos_exists("C:\\LINK.TMP"));
  EXPECT_EQ(read("TARGET.TMP"), "a link's target");
  dos_close(held);
  EXPECT_EQ(dos_delete_unlocked("C:\\HELD.TMP"), kDosOk);
}

TEST_F(DosHandles, FreeSpace) {
  const int64_t c_drive = dos_free_space(3);
  EXPECT_GT(c_drive, 0);
  // The current drive is C:; other processes may write to the disk between the two calls.
  EXPECT_NEAR(static_cast<double>(dos_free_space(0)), static_cast<double>(c_drive), 256.0 * 1024 * 1024);
  EXPECT_EQ(dos_free_space(17), -1);  // Q: is not mapped
  EXPECT_EQ(dos_free_space(99), -1);
}

TEST_F(DosHandles, HandlesDoNotOutliveReset) {
  DosHandle h = 0;
  ASSERT_EQ(dos_open("\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite, &h), kDosOk);
  dos_reset();
  EXPECT_EQ(dos_close(h), kDosInvalidHandle);
  EXPECT_EQ(dos_last_error_text(), "");
  HeldOpen other("C:\\DATA\\SHEET.WKQ", DosOpen::UpdateDenyWrite);
  EXPECT_EQ(other.result, kDosOk);  // the reservation went with the reset
}

}  // namespace
}  // namespace quire::dos_test
