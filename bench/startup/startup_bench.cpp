// Start-up of the run-time: the workloads of bench_recalc (chain, indep, const) and a
// one-cell application built by quire-build, each run as `quire --headless NAME` (load, the
// first recalculation and the first screen, then the orderly end at the first wait for a
// key). The runs are interleaved, one of each workload in turn, and the median of each is
// set against the one-cell application's.
//
// bench_startup [ROUNDS]   (default 15 rounds)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/workload_source.h"

namespace {

namespace fs = std::filesystem;
using quire::bench::Workload;

struct App {
  const char* name;
  Workload workload;
  double aim;  // the largest ratio to the one-cell application's start (0: the floor itself)
  fs::path dir;
  std::vector<double> ms;
};

// Runs a program with its arguments in `dir`, its output thrown away; the exit status.
int run(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // The build directory: the one above this program's own (wherever it is started from).
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv[0]);
  const fs::path bin = self.parent_path().parent_path();
  const fs::path quire = bin / "quire", tool = bin / "quire-build";
  if (!fs::exists(quire) || !fs::exists(tool)) {
    std::fprintf(stderr, "bench_startup: quire and quire-build must be built beside bench/\n");
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / ("bench_startup_" + std::to_string(::getpid()));
  std::vector<App> apps = {{"one", Workload::One, 0, {}, {}},
                           {"chain", Workload::Chain, 8, {}, {}},
                           {"indep", Workload::Indep, 8, {}, {}},
                           {"const", Workload::Const, 4, {}, {}}};
  for (App& a : apps) {
    a.dir = root / a.name;
    fs::create_directories(a.dir);
    std::ofstream(a.dir / "app.toml") << quire::bench::workload_source(a.workload);
    if (run(a.dir, {tool.string(), "-o", (a.dir / "BENCH.OVR").string(), (a.dir / "app.toml").string()}) != 0) {
      std::fprintf(stderr, "bench_startup: quire-build failed for %s\n", a.name);
      return 1;
    }
  }
  for (int r = 0; r < rounds; ++r) {
    for (App& a : apps) {
      const auto t0 = std::chrono::steady_clock::now();
      const int status = run(a.dir, {quire.string(), "--headless", "BENCH"});
      const auto t1 = std::chrono::steady_clock::now();
      if (status != 0) {
        std::fprintf(stderr, "bench_startup: quire --headless ended with %d for %s\n", status, a.name);
        return 1;
      }
      a.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  fs::remove_all(root);
  const double floor = median(apps[0].ms);
  std::printf("start-up (load, first recalculation and first screen), median of %d interleaved runs:\n", rounds);
  std::printf("  one-cell application  %7.1f ms\n", floor);
  for (std::size_t i = 1; i < apps.size(); ++i) {
    const double m = median(apps[i].ms);
    std::printf("  %-20s  %7.1f ms  ratio %.1fx (aim <= %.0fx)\n", apps[i].name, m, m / floor, apps[i].aim);
  }
  return 0;
}
