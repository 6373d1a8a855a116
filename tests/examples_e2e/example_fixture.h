// The example applications built from examples/ into a scratch directory that lives as long
// as the fixture, so that runs one after another share the data file (save, then start again).
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_run.h"
#include "support/process.h"

namespace quire::test {

class ExampleApp {
 public:
  // source: the path under examples/ ("invoice/invoice.toml"); app: its NAME.
  ExampleApp(const std::string& source, const std::string& app) : app_(app) {
    std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/examples/" + source, std::ios::binary);
    dir_.write("app.toml", std::string(std::istreambuf_iterator<char>(in), {}));
    built_ = run_process({QUIRE_BUILD_TOOL, "-o", dir_.file(app + ".OVR"), dir_.file("app.toml")}, {}, 20000, dir_.path());
  }
  const ProcessResult& built() const { return built_; }
  const ScratchDir& dir() const { return dir_; }

  // Runs the application headless with the keys; the snapshots of the run.
  std::vector<Snapshot> run(const std::string& keys, bool attrs = false) {
    std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--timeout", "30", "--screen", dir_.file("screen.txt"),
                                  "--keys", keys};
    if (attrs) argv.push_back("--attrs");
    argv.push_back(app_);
    last_ = run_process(argv, {"TMP=" + dir_.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 40000,
                        dir_.path());
    EXPECT_EQ(last_.status, 0) << last_.err;
    return read_snapshots(dir_.read("screen.txt"));
  }
  const ProcessResult& last() const { return last_; }

 private:
  std::string app_;
  ScratchDir dir_;
  ProcessResult built_, last_;
};

// A snapshot as text, for failure messages.
inline std::string dump(const Snapshot& s) {
  std::string out = s.header + "\n";
  for (const auto& row : s.rows) out += row + "\n";
  return out;
}

// Row r of the snapshot (0 is the panel's first row) without its trailing blanks.
inline std::string row_of(const Snapshot& s, int r) {
  return r >= 0 && r < static_cast<int>(s.rows.size()) ? trimmed(s.rows[static_cast<std::size_t>(r)]) : std::string();
}

// The worksheet rows of a snapshot (screen rows 4..23) that hold text.
inline bool shows(const Snapshot& s, const std::string& text) {
  for (const auto& row : s.rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace quire::test
