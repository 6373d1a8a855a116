// Test support: run a program with extra environment variables and a time limit, and
// collect its exit status and output; make and remove scratch directories.
#pragma once
#include <string>
#include <vector>

namespace quire::test {

struct ProcessResult {
  int status = -1;        // exit status, or −1 when it did not exit normally
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out, err;
};

// env entries are "NAME=value" added to (or replacing in) the current environment. A limit
// above 0 caps the child's address space (RLIMIT_AS) at that many KiB.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          int timeout_ms = 20000, const std::string& cwd = "", long address_space_kib = 0);

// A fresh directory under the system temp directory, removed with everything in it when the
// object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Builds the demo application (examples/demo/loan.toml) with quire-build into the directory
// dir/sub (created when missing; sub "" is dir itself): LOAN.OVR and, unless with_data is
// false, its initial data file LOAN.WKQ. quire-build's status and messages.
ProcessResult build_demo_application(const ScratchDir& dir, const std::string& sub = "", bool with_data = true);

// The snapshots of a screen file, each as its header line and its rows (and with --attrs the
// attribute lines, 160 hexadecimal digits per row).
struct Snapshot {
  std::string header;
  std::vector<std::string> rows;
  std::vector<std::string> attrs;
};
std::vector<Snapshot> read_snapshots(const std::string& text);

}  // namespace quire::test
