// The program launcher: program search, argument vector and the fork/exec of the child.
#include "core/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/dos_names.h"
#include "platform/allocation.h"
#include "platform/dos_file.h"
#include "platform/host.h"

extern char** environ;

namespace quire {
namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t file_part_start(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (start == 0 && name.size() >= 2 && name[1] == ':') start = 2;
  return start;
}

// The extension of the file part, upper-cased, "" when there is none (a leading dot of a
// host name does not start an extension).
std::string extension_of(const std::string& name) {
  size_t start = file_part_start(name);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= start) return "";
  return upper(name.substr(dot + 1));
}

bool has_directory_part(const std::string& name) {
  return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

bool is_program_file(const std::string& host) {
  struct stat st;
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

std::string try_name(const std::string& name) {
  if (!name.empty() && name[0] == '/' && is_program_file(name)) return name;
  std::string host = dos_to_host(name);
  return is_program_file(host) ? host : "";
}

std::string try_with_suffixes(const std::string& name) {
  std::string ext = extension_of(name);
  if (ext.empty()) {
    for (const char* suffix : {"", ".COM", ".EXE"})
      if (std::string h = try_name(name + suffix); !h.empty()) return h;
    return "";
  }
  if (std::string h = try_name(name); !h.empty()) return h;
  if (ext == "COM" || ext == "EXE") return try_name(name.substr(0, name.size() - 4));
  return "";
}

std::string default_shell() {
  std::string shell = env_value("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

bool names_command_com(const std::string& name) {
  return upper(name.substr(file_part_start(name))) == "COMMAND.COM";
}

// Program to run and whether it takes the "/c" form: the host path, or "" when not found.
std::string find(const std::string& program, bool* shell) {
  *shell = false;
  std::string name = program;
  if (name.empty()) {
    *shell = true;
    name = env_value("COMSPEC");
    if (name.empty()) name = default_shell();
  }
  std::string host = try_with_suffixes(name);
  if (host.empty() && !has_directory_part(name)) {
    for (const std::string& dir : split_path_list(env_value("PATH"))) {
      char last = dir.back();
      std::string joined = dir + (last == '/' || last == '\\' ? "" : dir[0] == '/' ? "/" : "\\") + name;
      host = try_with_suffixes(joined);
      if (!host.empty()) break;
    }
  }
  if (host.empty() && names_command_com(name)) {
    *shell = true;
    host = try_with_suffixes(default_shell());
    if (host.empty()) host = try_name("/bin/sh");
  }
  if (!host.empty() && launcher_is_shell(host)) *shell = true;
  return host;
}

bool exec_error_means_not_found(int err) {
  return err == ENOENT || err == ENOTDIR || err == EACCES || err == ENOEXEC || err == ELOOP || err == ENAMETOOLONG ||
         err == EPERM;
}

}  // namespace

bool launcher_is_shell(const std::string& host_program) {
  static const char* const kShells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "yash", "csh", "tcsh"};
  size_t slash = host_program.rfind('/');
  std::string base = slash == std::string::npos ? host_program : host_program.substr(slash + 1);
  return std::any_of(std::begin(kShells), std::end(kShells), [&](const char* s) { return base == s; });
}

std::string launcher_find_program(const std::string& program) {
  if (program.find('\0') != std::string::npos) return "";
  bool shell = false;
  return find(program, &shell);
}

std::vector<std::string> launcher_arguments(const std::string& host_program, bool shell, const std::string& args) {
  std::vector<std::string> argv{host_program};
  size_t i = 0;
  while (i < args.size() && is_blank(args[i])) ++i;
  if (shell && i + 1 < args.size() && args[i] == '/' && (args[i + 1] == 'c' || args[i + 1] == 'C') &&
      (i + 2 == args.size() || is_blank(args[i + 2]))) {
    size_t c = i + 2;
    while (c < args.size() && is_blank(args[c])) ++c;
    argv.push_back("-c");
    argv.push_back(args.substr(c));
    return argv;
  }
  while (i < args.size()) {
    size_t j = i;
    while (j < args.size() && !is_blank(args[j])) ++j;
    argv.push_back(args.substr(i, j - i));
    while (j < args.size() && is_blank(args[j])) ++j;
    i = j;
  }
  return argv;
}

int launch_program(const std::string& program, const std::string& args, const std::vector<std::string>* env,
                   int swap_mode, int paragraphs) {
  (void)swap_mode;   // nothing needs swapping out on the host
  (void)paragraphs;  // the host has the memory the child needs
  if (program.find('\0') != std::string::npos) return kLaunchNotFound;
  bool shell = false;
  std::string host = find(program, &shell);
  if (host.empty()) return kLaunchNotFound;

  // Everything the child needs is built before fork: between fork and exec only
  // async-signal-safe calls are made.
  std::vector<std::string> argv_strings, env_strings;
  std::vector<char*> argv, envp, script_argv;
  try {
    const AllocationFailureHandled handled_here;  // a failure gives its own result below
    argv_strings = launcher_arguments(host, shell, args);
    if (env) env_strings = *env;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (env) {
      for (std::string& e : env_strings) envp.push_back(e.data());
      envp.push_back(nullptr);
    }
    // A program file without an interpreter line runs as a shell script, as shells do.
    static char sh[] = "/bin/sh";
    script_argv.push_back(sh);
    script_argv.insert(script_argv.end(), argv.begin(), argv.end());
  } catch (const std::bad_alloc&) {
    return env ? kLaunchEnvironmentFailed : kLaunchNoResources;
  }
  char** child_env = env ? envp.data() : environ;

  int report[2];  // the child writes its exec errno here; closed by a successful exec
  if (pipe2(report, O_CLOEXEC) != 0) return kLaunchNoResources;
  // A headless run hands no terminal over: the child reads an empty input, so nothing waits
  // for a user (an interactive shell ends at once).
  const int null_input = host_headless() ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;

  std::fflush(nullptr);
  host_suspend();
  // As system() does: the parent ignores the terminal's interrupt keys and keeps SIGCHLD
  // for itself while the child runs.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGHUP, SIGTERM})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (null_input >= 0) dup2(null_input, STDIN_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // no descriptor (and no file lock) leaks to the child
    execve(argv[0], argv.data(), child_env);
    if (errno == ENOEXEC) execve(script_argv[0], script_argv.data(), child_env);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  int result = kLaunchNoResources;
  if (pid > 0) {
    close(report[1]);
    int err = 0;
    ssize_t n;
    do n = read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    // The child runs as long as the user wants; but SIGTERM or SIGHUP to this program is
    // passed on to it, so that the run can still end in order.
    int status = 0;
    pid_t waited;
    bool passed_on = false;
    for (;;) {
      waited = waitpid(pid, &status, WNOHANG);
      if (waited == pid || (waited < 0 && errno != EINTR)) break;
      if (host_end_requested() && !passed_on) {
        kill(pid, SIGTERM);
        passed_on = true;
      }
      const timespec slice{0, 100 * 1000 * 1000};
      sigtimedwait(&block, nullptr, &slice);  // SIGCHLD (blocked here), or the next slice
    }
    if (n == static_cast<ssize_t>(sizeof err)) {
      result = exec_error_means_not_found(err) ? kLaunchNotFound : kLaunchNoResources;
    } else if (waited == pid && WIFEXITED(status)) {
      result = WEXITSTATUS(status);
    } else if (waited == pid && WIFSIGNALED(status)) {
      result = std::min(128 + WTERMSIG(status), 255);
    }
  } else {
    close(report[1]);
  }
  close(report[0]);
  if (null_input >= 0) close(null_input);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  host_resume();
  return result;
}

}  // namespace quire
