/*
 * Starts a child program with its standard output and error on pipes, gathers both until they
 * close or time runs out, and then reaps the child for its exit status or signal. The demo build
 * goes through the same runner, usually into a directory owned by a scratch object that deletes
 * its tree when destroyed. A separate parser splits captured screen text into snapshots and
 * touches no files or processes.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace quire::test {

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms,
                          const std::string& cwd, long address_space_kib) {
  ProcessResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  // A map keeps one value per name, so the entries of env, stored second, replace inherited ones.
  // Only the first '=' splits: "A=b=c" gives the name A and the value "b=c". An entry with no '='
  // is dropped.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const std::string& s : env) {
    size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    setsid();  // no controlling terminal: a headless run must not need one
    // Status 126 means that the directory or the memory limit could not be set, and 127 below that
    // execve failed. A program may also return these numbers itself.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (address_space_kib > 0) {
      const rlimit limit{static_cast<rlim_t>(address_space_kib) * 1024, static_cast<rlim_t>(address_space_kib) * 1024};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // execve does not search PATH, so argv[0] must be a path to the program, and argv must not be
    // empty.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its write ends, or the pipes would never report end of file and the loop
  // would run to the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      result.timed_out = true;
      // A child killed here ends with status -1, signal SIGKILL and timed_out set; the output read
      // so far is kept.
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // End of file closes this pipe only. The fd of -1 makes poll skip the entry while the other
      // pipe is still read.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

ProcessResult build_demo_application(const ScratchDir& dir, const std::string& sub, bool with_data) {
#ifdef QUIRE_BUILD_TOOL
  // This path is also the working directory of the build, so if it could not be created the
  // child's chdir fails and the status is 126.
  const std::string where = sub.empty() ? dir.path() : dir.file(sub);
  std::error_code ec;
  std::filesystem::create_directories(where, ec);
  std::vector<std::string> argv{QUIRE_BUILD_TOOL, "-o", where + "/LOAN.OVR"};
  if (!with_data) argv.push_back("--no-data");
  argv.push_back(std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml");
  return run_process(argv, {}, 20000, where);
#else
  (void)dir, (void)sub, (void)with_data;
  ProcessResult none;
  none.err = "this test program has no quire-build";
  return none;
#endif
}

ScratchDir::ScratchDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/quire-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer ending in a null
  // byte.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  char* made = mkdtemp(buf.data());
  path_ = made ? made : "";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream(file(name), std::ios::binary) << content;
}

std::string ScratchDir::read(const std::string& name) const {
  // A file that cannot be opened reads as "", the same as an empty file.
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  // The order is whatever the file system gives, so sort before comparing. Subdirectories are
  // listed by name but not entered.
  for (const auto& e : std::filesystem::directory_iterator(path_, ec)) names.push_back(e.path().filename().string());
  return names;
}

std::vector<Snapshot> read_snapshots(const std::string& text) {
  std::vector<Snapshot> shots;
  std::istringstream in(text);
  std::string line;
  bool in_attrs = false;
  while (std::getline(in, line)) {
    // A header starts a new snapshot and switches back to rows; lines before the first header are
    // dropped.
    if (line.rfind("--- screen ", 0) == 0) {
      shots.push_back({line, {}});
      in_attrs = false;
    } else if (line == "--- attrs ---") {
      in_attrs = true;
    } else if (!shots.empty()) {
      (in_attrs ? shots.back().attrs : shots.back().rows).push_back(line);
    }
  }
  return shots;
}

}  // namespace quire::test
