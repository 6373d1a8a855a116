// Test support for headless runs of built applications: write a source, build it with
// quire-build, run quire headless with a key script, and read the snapshots back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire::test {

struct AppRunOptions {
  bool attrs = false;                    // snapshots carry the attribute bytes
  std::vector<std::string> env;          // more environment variables, "NAME=value"; "{DIR}" stands for the run's directory
  std::vector<std::string> args;         // arguments after the application's name (a data file)
  // Called with the scratch directory after the build and before the run (change or remove
  // built files, add others).
  std::function<void(const ScratchDir& dir)> before_run;
};

struct AppRunResult {
  int build_status = -1;
  std::string build_err;
  int status = -1;                       // the run's exit status, -2 when it timed out
  std::string err;
  std::vector<Snapshot> shots;
};

// Builds `source` (whose [application] name is `name`) as NAME.OVR in a scratch directory and
// runs it there with the keys.
AppRunResult build_and_run(const std::string& name, const std::string& source, const std::string& keys,
                           const AppRunOptions& options = {});

// Snapshot helpers: a row without its trailing blanks, and the header's fields.
std::string trimmed(std::string s);
std::string mode_of(const Snapshot& s);
int beeps_of(const Snapshot& s);
std::string cursor_of(const Snapshot& s);  // "row,column" or "hidden"
// The attribute byte of a cell (0-based row and column) of a snapshot taken with --attrs.
int attr_at(const Snapshot& s, int row, int column);

}  // namespace quire::test
