// A private CUPS server with a PDF queue: the application prints a range to the queue through
// lp and a PDF document with the range's pages arrives. The server is the machine's cupsd run
// on a socket and in directories of its own (root is needed for that); the queue uses the
// Generic PDF printer of cups-filters and writes its output to a file, so nothing of the
// machine's own printing is touched. Where the machine lacks any of it, the test says which
// and is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::ScratchDir;

#ifdef QUIRE_BUILD_TOOL

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kPdfPrinter = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
    if (executable(std::string(dir) + name)) return std::string(dir) + name;
  return "";
}

// Why the machine cannot run the server ("" when it can).
std::string missing_piece() {
  if (geteuid() != 0) return "a private cupsd needs root";
  if (!executable(kCupsd)) return "cupsd (Debian package cups) is not installed";
  if (tool("lp").empty() || tool("lpadmin").empty()) return "lp and lpadmin (cups-client) are not installed";
  if (access(kPdfPrinter, R_OK) != 0) return "the Generic PDF printer (cups-filters) is not installed";
  if (tool("pdfinfo").empty()) return "pdfinfo (poppler-utils) is not installed";
  return "";
}

// cupsd in the foreground, on a socket of the scratch directory; stopped with the object.
class PrivateCups {
 public:
  explicit PrivateCups(const ScratchDir& dir) : dir_(dir) {}
  ~PrivateCups() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
  }
  std::string socket() const { return dir_.file("cups.sock"); }

  // Starts the server and waits for its socket; "" or why it did not come up.
  std::string start() {
    for (const char* d : {"conf", "spool", "tmp", "state", "cache", "log", "out"}) {
      mkdir(dir_.file(d).c_str(), 0777);
      chmod(dir_.file(d).c_str(), 0777);  // the filters run as the server's own user
    }
    chmod(dir_.path().c_str(), 0755);
    dir_.write("conf/cupsd.conf", "Listen " + socket() +
                                      "\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                      "  </Limit>\n</Policy>\n");
    dir_.write("conf/cups-files.conf", "FileDevice Yes\nServerRoot " + dir_.file("conf") + "\nRequestRoot " +
                                           dir_.file("spool") + "\nTempDir " + dir_.file("tmp") + "\nStateDir " +
                                           dir_.file("state") + "\nCacheDir " + dir_.file("cache") + "\nErrorLog " +
                                           dir_.file("log/error_log") + "\nAccessLog " + dir_.file("log/access_log") +
                                           "\nPageLog " + dir_.file("log/page_log") +
                                           "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    const std::string conf = dir_.file("conf/cupsd.conf"), files = dir_.file("conf/cups-files.conf");
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return "fork failed";
    for (int i = 0; i < 100; ++i) {
      struct stat st;
      if (stat(socket().c_str(), &st) == 0) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd ended at once: " + dir_.read("log/error_log");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd did not open its socket within ten seconds";
  }

 private:
  const ScratchDir& dir_;
  pid_t pid_ = -1;
};

TEST(PrintCups, ARangeArrivesAsAPdfWithItsPages) {
  if (std::string why = missing_piece(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  PrivateCups cups(dir);
  if (std::string why = cups.start(); !why.empty()) GTEST_SKIP() << "no private CUPS server here: " << why;
  const std::vector<std::string> env{"CUPS_SERVER=" + cups.socket(), "TMP=" + dir.path(), "NOEMS=",
                                     "QUIRE_NOW=2026-12-22T10:00:00"};
  auto admin = test::run_process({tool("lpadmin"), "-p", "pdf", "-E", "-v", "file://" + dir.file("out/job.pdf"), "-P",
                                  kPdfPrinter},
                                 env);
  if (admin.status != 0) GTEST_SKIP() << "the PDF queue cannot be made here: " << admin.err;

  std::string source = "[application]\nname = \"CP\"\ncolumns = 10\nrows = 100\n[cells]\n";
  for (int r = 1; r <= 40; ++r) source += "A" + std::to_string(r) + " = \"line " + std::to_string(r) + "\"\n";
  source += "[print]\nrange = \"A1..A40\"\nheader = \"|#\"\npage_length = 20\n"
            "[[menu]]\nname = \"&Go\"\ncommand = 5143\n";
  dir.write("cp.toml", source);
  auto built = test::run_process({QUIRE_BUILD_TOOL, "cp.toml"}, {}, 20000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = test::run_process({QUIRE_BINARY, "--headless", "--keys", "/G", "--screen", dir.file("s.txt"), "CP"},
                             [&] {
                               auto e = env;
                               e.push_back("QUIRE_LPT1=lp:pdf");
                               return e;
                             }(),
                             30000, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // 40 rows, 12 a page: four pages, each a sheet of its own.
  std::string info;
  for (int i = 0; i < 300; ++i) {
    auto p = test::run_process({tool("pdfinfo"), dir.file("out/job.pdf")});
    if (p.status == 0 && p.out.find("Pages:") != std::string::npos) {
      info = p.out;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(info.empty()) << "no PDF arrived; the server's log:\n" << dir.read("log/error_log");
  EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
  std::cout << "[ note ] printed through a private CUPS server (cupsd as root, the Generic PDF queue)\n";
}

#endif

}  // namespace
}  // namespace quire
