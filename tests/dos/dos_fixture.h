// Fixture of the DOS layer tests: drive C: mapped to a scratch directory that is also the
// current directory, the environment variables the layer reads saved and restored, and
// helpers that run checks in other processes.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "support/child_checks.h"
#include "support/process.h"

namespace quire::dos_test {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    ASSERT_FALSE(scratch_.path().empty());
    root_ = std::filesystem::canonical(scratch_.path()).string();
    vars_.emplace_back(std::make_unique<EnvVar>("QUIRE_DRIVE_C", root_.c_str()));
    for (const char* name : {"QUIRE_DRIVE_D", "QUIRE_DRIVE_E", "TMP"})
      vars_.emplace_back(std::make_unique<EnvVar>(name, nullptr));
    ASSERT_EQ(chdir(root_.c_str()), 0);
    dos_reset();
  }
  void TearDown() override {
    dos_reset();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    chmod(root_.c_str(), 0700);
    while (!vars_.empty()) vars_.pop_back();  // the last change is undone first
  }

  std::string host(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }
  void make_dir(const std::string& relative) const { std::filesystem::create_directories(host(relative)); }
  void write(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = host(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void set_env(const char* name, const char* value) { vars_.emplace_back(std::make_unique<EnvVar>(name, value)); }

  test::ScratchDir scratch_;
  std::string root_;  // real path of the scratch directory (drive C:)

 private:
  std::string old_cwd_;
  std::vector<std::unique_ptr<EnvVar>> vars_;
};

using test::in_child;

// Another process holding an open of a file (mode, or a create when mode is empty) until
// release() or the end of the object.
class HeldOpen {
 public:
  HeldOpen(const std::string& dos_name, std::optional<DosOpen> mode) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go_[1]);
      DosHandle h = 0;
      int e = mode ? dos_open(dos_name, *mode, &h) : dos_create(dos_name, &h);
      if (::write(ready[1], &e, sizeof e) != static_cast<ssize_t>(sizeof e)) _exit(1);
      char c;
      while (::read(go_[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go_[0]);
    if (::read(ready[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = -1;
    close(ready[0]);
  }
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  // Ends the holding process (its descriptors, and so its locks, go with it).
  void release() {
    if (pid_ <= 0) return;
    close(go_[1]);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int result = -1;  // the holder's open result

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
};

}  // namespace quire::dos_test
