// Allocation failures: the heap behind the page memory, the cell store and its text areas,
// the resource and the screen fails its n-th request, for n stepped through a whole run of
// the demo (start-up with its data file, a save with the resource write-back, the end).
// Each run is the program itself (run_quire) in a child process. A failure in a scope that
// handles it lets the run go on to its end; any other takes the out-of-memory path: message
// 261 (when a screen is up yet) and an orderly end with status 71 and
// "out of memory" on standard error. Never a signal, never a damaged file, no temporary left.
//
// QUIRE_ALLOC_STRIDE sets the step between the failing requests tried (1 tries every one;
// by default about 150 runs cover the whole run).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/shutdown.h"
#include "platform/allocation.h"
#include "startup/startup.h"
#include "storage/page_memory.h"
#include "support/process.h"

namespace {

// The failing request: 0 counts without failing; the count of requests so far.
std::atomic<long> g_fail_at{0};
std::atomic<long> g_requests{0};
// Where the child says what the failure met: 'H' a scope that handles it, 'S' the shutdown
// under way, 'F' anything else.
int g_marker_fd = -1;

void* allocate(std::size_t size) {
  const long n = ++g_requests;
  const bool fail = n == g_fail_at.load();
  for (bool first = true;; first = false) {
    if (!(fail && first)) {
      if (void* p = std::malloc(size ? size : 1)) return p;
    } else if (g_marker_fd >= 0) {
      const char mark = quire::terminating_now() ? 'S' : quire::allocation_failure_handled() ? 'H' : 'F';
      [[maybe_unused]] ssize_t w = ::write(g_marker_fd, &mark, 1);
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

// The whole test program allocates through these; only the armed child fails.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quire {
namespace {

constexpr const char* kKeys = "{SNAP}/FS~R{SNAP}";
constexpr const char* kOutOfMemory = "Out of memory. Press [Enter] and save your data";

struct Outcome {
  bool exited = false;    // ended by exit, not by a signal
  int status = -1;
  std::string marks;      // 'H' / 'F' when the failure was injected
  long requests = 0;      // requests the run made (counting run)
  long pages = 0;         // page requests of the page memory
};

class AllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = test::build_demo_application(dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::create_directories(dir_.file("TMPD"));
    old_data_ = dir_.read("LOAN.WKQ");
    old_resource_ = dir_.read("LOAN.OVR");
  }

  // The program in a child, failing heap request n or page request page (0: none).
  Outcome run(long n, long page = 0) {
    dir_.write("LOAN.WKQ", old_data_);
    dir_.write("LOAN.OVR", old_resource_);
    std::filesystem::remove(dir_.file("screen.txt"));
    int marks[2], count[2];
    Outcome out;
    if (pipe(marks) != 0 || pipe(count) != 0) return out;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
      close(marks[0]);
      close(count[0]);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (!std::freopen("stderr.txt", "w", stderr)) _exit(126);
      setenv("TMP", dir_.file("TMPD").c_str(), 1);
      setenv("NOEMS", "", 1);
      setenv("QUIRE_NOW", "2026-12-22T10:00:00", 1);
      static int count_fd = count[1];
      std::atexit([] {
        const long counts[2] = {g_requests.load(), vm_page_requests()};
        [[maybe_unused]] ssize_t w = ::write(count_fd, counts, sizeof counts);
      });
      vm_fail_page_request(page);
      g_marker_fd = marks[1];
      std::string args[] = {"quire", "--headless", "--keys", kKeys, "--screen", dir_.file("screen.txt"), "LOAN"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      g_requests = 0;
      g_fail_at = n;
      _exit(run_quire(static_cast<int>(argv.size()) - 1, argv.data()));
    }
    close(marks[1]);
    close(count[1]);
    char c = 0;
    while (::read(marks[0], &c, 1) == 1) out.marks.push_back(c);
    long counts[2] = {0, 0};
    if (::read(count[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts)) {
      out.requests = counts[0];
      out.pages = counts[1];
    }
    close(marks[0]);
    close(count[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.exited = WIFEXITED(status);
    out.status = out.exited ? WEXITSTATUS(status) : -1;
    return out;
  }

  std::vector<test::Snapshot> shots() const { return test::read_snapshots(dir_.read("screen.txt")); }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const std::string& d : {dir_.path(), dir_.file("TMPD")})
      for (const auto& e : std::filesystem::directory_iterator(d)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("QSV", 0) == 0 || n.rfind("QSC", 0) == 0 || n.rfind("QL", 0) == 0) out.push_back(n);
      }
    return out;
  }

  test::ScratchDir dir_;
  std::string old_data_, old_resource_;
};

TEST_F(AllocationFailures, EveryFailedRequestEndsInOrderOrIsHandled) {
  // A run without failures: how many requests it makes, and the files it writes.
  const Outcome clean = run(0);
  ASSERT_TRUE(clean.exited && clean.status == 0);
  ASSERT_GT(clean.requests, 100);
  ASSERT_GE(shots().size(), 2u);
  const std::string new_data = dir_.read("LOAN.WKQ");
  const std::string new_resource = dir_.read("LOAN.OVR");

  const char* stride_text = std::getenv("QUIRE_ALLOC_STRIDE");
  const long stride = stride_text && *stride_text ? std::max(1L, std::atol(stride_text)) : clean.requests / 150 + 1;
  long injected = 0, handled = 0, before_screen = 0, shown = 0, in_shutdown = 0;
  for (long n = 1; n <= clean.requests; n += stride) {
    SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(clean.requests));
    const Outcome o = run(n);
    ASSERT_TRUE(o.exited) << "ended by a signal";
    if (o.marks.empty()) {
      // Runs differ a little in their number of requests (names made from the process id).
      EXPECT_GT(n, clean.requests * 19 / 20) << "the request was not made";
      EXPECT_EQ(o.status, 0);
      continue;
    }
    ++injected;
    const auto s = shots();
    if (o.marks[0] == 'F') {
      // The out-of-memory end; message 261 waits for Enter, which the script's next keys
      // give, so only some snapshots catch it.
      EXPECT_EQ(o.status, 71);
      if (s.empty()) ++before_screen;
      for (const auto& shot : s) shown += shot.rows[0].rfind(kOutOfMemory, 0) == 0;
      EXPECT_NE(dir_.read("stderr.txt").find("ut of memory"), std::string::npos) << dir_.read("stderr.txt");
    } else if (o.marks[0] == 'H') {
      ++handled;
      EXPECT_EQ(o.status, 0);
    } else {
      ++in_shutdown;  // the run's work is done; the rest of the shutdown still runs
      EXPECT_EQ(o.status, 0);
    }
    const std::string data = dir_.read("LOAN.WKQ");
    const std::string resource = dir_.read("LOAN.OVR");
    EXPECT_TRUE(data == old_data_ || data == new_data);
    EXPECT_TRUE(resource == old_resource_ || resource == new_resource);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  std::printf("%ld requests in the run, %ld failed in turn (%ld before a screen, %ld in scopes that handle them, %ld "
              "in the shutdown)\n",
              clean.requests, injected, before_screen, handled, in_shutdown);
  EXPECT_GT(shown, 0);
  RecordProperty("requests", static_cast<int>(clean.requests));
  RecordProperty("failed_in_turn", static_cast<int>(injected));
}

// The page memory's own requests (a page for the cell store, its texts, the resource's
// tables): each one in turn is denied, as memory that is not there; the run ends through the
// out-of-memory path every time.
TEST_F(AllocationFailures, EveryDeniedPageTakesTheOutOfMemoryPath) {
  const Outcome clean = run(0);
  ASSERT_TRUE(clean.exited && clean.status == 0);
  ASSERT_GT(clean.pages, 3);
  const std::string new_data = dir_.read("LOAN.WKQ");
  const std::string new_resource = dir_.read("LOAN.OVR");
  for (long n = 1; n <= clean.pages; ++n) {
    SCOPED_TRACE("page request " + std::to_string(n) + " of " + std::to_string(clean.pages));
    const Outcome o = run(0, n);
    ASSERT_TRUE(o.exited) << "ended by a signal";
    EXPECT_EQ(o.status, 71);
    EXPECT_NE(dir_.read("stderr.txt").find("ut of memory"), std::string::npos) << dir_.read("stderr.txt");
    const std::string data = dir_.read("LOAN.WKQ");
    const std::string resource = dir_.read("LOAN.OVR");
    EXPECT_TRUE(data == old_data_ || data == new_data);
    EXPECT_TRUE(resource == old_resource_ || resource == new_resource);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  std::printf("%ld page requests in the run, each denied in turn\n", clean.pages);
}

}  // namespace
}  // namespace quire
