// The program launcher: finding programs (suffixes, PATH, DOS and host names), the shell's
// "/c" form, arguments taken literally, the child's environment, and the result codes.
#include "core/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include "dos_fixture.h"
#include "platform/host.h"

namespace quire::dos_test {
namespace {

class Launcher : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    set_env("COMSPEC", nullptr);
    set_env("SHELL", "/bin/sh");
  }
  // An executable shell script at relative.
  void script(const std::string& relative, const std::string& body) {
    write(relative, "#!/bin/sh\n" + body + "\n");
    chmod(host(relative).c_str(), 0755);
  }
};

TEST_F(Launcher, ExitCodesOfChildren) {
  script("bin/three", "exit 3");
  set_env("PATH", (host("bin") + ":/usr/bin:/bin").c_str());
  struct Case {
    const char* program;
    const char* args;
    int result;
  } cases[] = {
      {"true", "", 0},
      {"false", "", 1},
      {"/bin/sh", "/c exit 3", 3},
      {"", "/c exit 3", 3},  // the shell
      {"", "/C exit 4", 4},
      {"", "  /c   exit 5", 5},
      {"sh", "/c exit 255", 255},
      {"", "/c kill -9 $$", 128 + 9},
      {"THREE", "", 3},   // through PATH, case-insensitively
      {"no-such-program", "", kLaunchNotFound},
      {"C:\\NOWHERE\\X.EXE", "", kLaunchNotFound},
  };
  EXPECT_EQ(launch_program(std::string("/bin/true\0x", 11), "", nullptr, 0, 0), kLaunchNotFound);
  for (const Case& c : cases)
    EXPECT_EQ(launch_program(c.program, c.args, nullptr, 0, 0), c.result) << c.program << " " << c.args;
}

TEST_F(Launcher, ShellChoice) {
  set_env("COMSPEC", "/bin/false");
  EXPECT_EQ(launch_program("", "/c exit 3", nullptr, 0, 0), 1);  // COMSPEC first
  set_env("COMSPEC", nullptr);
  set_env("SHELL", nullptr);
  EXPECT_EQ(launch_program("", "/c exit 6", nullptr, 0, 0), 6);  // then /bin/sh
  EXPECT_EQ(launch_program("COMMAND.COM", "/c exit 7", nullptr, 0, 0), 7);
  EXPECT_EQ(launch_program("C:\\DOS\\command.com", "/c exit 8", nullptr, 0, 0), 8);
  set_env("COMSPEC", "C:\\NOSHELL.EXE");
  EXPECT_EQ(launch_program("", "/c exit 3", nullptr, 0, 0), kLaunchNotFound);
}

TEST_F(Launcher, SuffixTrialsAndPathSearch) {
  script("X.EXE", "exit 5");
  script("tools/Hello.com", "exit 7");
  script("tools/vxg", "exit 9");
  write("tools/plain", "exit 1\n");  // not executable
  script("tools/exit.cmd", "exit 11");
  set_env("PATH", "C:\\NOPE;C:\\TOOLS");
  struct Case {
    const char* program;
    const char* host;  // relative to the root; nullptr: not found
  } cases[] = {
      {"X", "X.EXE"},
      {"x", "X.EXE"},
      {"X.EXE", "X.EXE"},
      {"C:\\X", "X.EXE"},
      {"X.COM", nullptr},          // an extension must exist as given
      {"HELLO", "tools/Hello.com"},  // .COM, found along PATH
      {"VXG.EXE", "tools/vxg"},    // host programs have no extension
      {"VXG", "tools/vxg"},
      {"EXIT.CMD", "tools/exit.cmd"},
      {"EXIT", nullptr},
      {"PLAIN", nullptr},
      {"\\TOOLS\\PLAIN", nullptr},
      {"\\NOPE\\HELLO", nullptr},  // a directory part: no PATH search
  };
  for (const Case& c : cases)
    EXPECT_EQ(launcher_find_program(c.program), c.host ? host(c.host) : "") << c.program;
  EXPECT_EQ(launch_program("X", "", nullptr, 0, 0), 5);
  EXPECT_EQ(launch_program("HELLO", "", nullptr, 1, 60000), 7);  // swap modes change nothing
  EXPECT_EQ(launch_program("PLAIN", "", nullptr, -1, 0), kLaunchNotFound);
  // Host directories in PATH, ":" separated.
  set_env("PATH", (host("nope") + ":" + host("tools")).c_str());
  EXPECT_EQ(launcher_find_program("vxg"), host("tools/vxg"));
}

TEST_F(Launcher, SigtermWhileAChildRunsIsPassedOn) {
  // A headless session (its SIGTERM handler asks the run to end) runs a long child; SIGTERM
  // to it ends the child, so the launcher returns and the run can end in order.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t session = fork();
  if (session == 0) {
    HostOptions options;
    options.headless = true;
    std::string error;
    if (!host_start(options, &error)) _exit(100);
    const char go = 1;
    if (::write(ready[1], &go, 1) != 1) _exit(101);
    const int result = launch_program("sleep", "30", nullptr, 0, 0);
    _exit(result == 128 + SIGTERM ? 0 : 102);
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  usleep(200 * 1000);  // the child is running
  ASSERT_EQ(kill(session, SIGTERM), 0);
  int status = -1;
  for (int waited = 0; waited < 10000 && waitpid(session, &status, WNOHANG) == 0; waited += 20) usleep(20 * 1000);
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) kill(session, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status)) << "the launcher kept waiting for its child";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(LauncherArguments, SplittingAndTheShellForm) {
  struct Case {
    bool shell;
    const char* args;
    std::vector<std::string> argv;  // after argv[0]
  } cases[] = {
      {true, "/c echo a  b", {"-c", "echo a  b"}},
      {true, "/C", {"-c", ""}},
      {true, "", {}},
      {true, "/cx", {"/cx"}},
      {true, "-c 'x'", {"-c", "'x'"}},
      {false, "/c echo", {"/c", "echo"}},
      {false, "  a  b\tc ", {"a", "b", "c"}},
      {false, "\"two words\"", {"\"two", "words\""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected{"/prog"};
    expected.insert(expected.end(), c.argv.begin(), c.argv.end());
    EXPECT_EQ(launcher_arguments("/prog", c.shell, c.args), expected) << c.args;
  }
  EXPECT_TRUE(launcher_is_shell("/usr/bin/bash"));
  EXPECT_TRUE(launcher_is_shell("/bin/sh"));
  EXPECT_FALSE(launcher_is_shell("/usr/bin/flash"));
}

TEST_F(Launcher, ArgumentsReachTheChildLiterally) {
  script("args", "printf '%s|' \"$#\" \"$@\" > \"$OUT\"");
  set_env("OUT", host("out.txt").c_str());
  EXPECT_EQ(launch_program("C:\\ARGS", "a*  $HOME 'q'", nullptr, 0, 0), 0);
  EXPECT_EQ(read("out.txt"), "3|a*|$HOME|'q'|");
}

TEST_F(Launcher, GivenEnvironmentIsTheWholeEnvironment) {
  set_env("QUIRE_TEST_PARENT_ONLY", "leaked");
  std::vector<std::string> env{"FOO=bar baz", "OUT=" + host("env.txt")};
  EXPECT_EQ(launch_program("", "/c echo \"$FOO|$QUIRE_TEST_PARENT_ONLY\" > \"$OUT\"", &env, 0, 0), 0);
  EXPECT_EQ(read("env.txt"), "bar baz|\n");
  set_env("OUT", host("env2.txt").c_str());
  EXPECT_EQ(launch_program("", "/c echo \"$QUIRE_TEST_PARENT_ONLY\" > \"$OUT\"", nullptr, 0, 0), 0);
  EXPECT_EQ(read("env2.txt"), "leaked\n");
}

TEST_F(Launcher, ChildInheritsNoFilesOrLocks) {
  write("sheet.wkq", "x");
  // A descriptor someone opened without close-on-exec.
  int fd = open(host("sheet.wkq").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 57), 57);
  close(fd);
  DosHandle h = 0;
  ASSERT_EQ(dos_open("\\SHEET.WKQ", DosOpen::UpdateDenyWrite, &h), kDosOk);
  EXPECT_EQ(launch_program("", "/c [ ! -e /proc/$$/fd/57 ]", nullptr, 0, 0), 0);
  close(57);
  // The reservation goes with our close even though a child ran while it was held.
  EXPECT_EQ(launch_program("", "/c sleep 0", nullptr, 0, 0), 0);
  EXPECT_EQ(dos_close(h), kDosOk);
  HeldOpen other("C:\\SHEET.WKQ", DosOpen::UpdateDenyWrite);
  EXPECT_EQ(other.result, kDosOk);
}

TEST_F(Launcher, ChildDirectoryChangesStayInTheChild) {
  make_dir("elsewhere");
  EXPECT_EQ(launch_program("", "/c cd elsewhere", nullptr, 0, 0), 0);
  EXPECT_EQ(dos_current_directory(), "C:\\");
}

}  // namespace
}  // namespace quire::dos_test
