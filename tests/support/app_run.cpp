/*
 * Builds an application from source text in a scratch directory, runs it there headless with
 * scripted keys, and turns the screen file of the run into snapshots. A failed build returns early
 * and leaves the run's fields at their defaults, so the build status has to be looked at first.
 * The small readers at the end take the mode, beep count, cursor and cell attributes out of a
 * snapshot.
 */
#include "support/app_run.h"

#include <cstdlib>

namespace quire::test {
namespace {

std::string header_field(const Snapshot& s, const std::string& key) {
  const std::size_t at = s.header.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 1;
  // A value ends at the next blank or "-"; when neither follows, the count becomes huge and substr
  // stops at the end of the header.
  return s.header.substr(from, s.header.find_first_of(" -", from) - from);
}

}  // namespace

AppRunResult build_and_run(const std::string& name, const std::string& source, const std::string& keys,
                           const AppRunOptions& options) {
  AppRunResult out;
  ScratchDir dir;
  dir.write("app.toml", source);
#ifdef QUIRE_BUILD_TOOL
  ProcessResult built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file(name + ".OVR"), dir.file("app.toml")});
#else
  ProcessResult built;
#endif
  out.build_status = built.status;
  out.build_err = built.err;
  if (built.status != 0) return out;
  if (options.before_run) options.before_run(dir);
  std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--screen", dir.file("screen.txt"), "--keys", keys};
  if (options.attrs) argv.push_back("--attrs");
  argv.push_back(name);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env{"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="};
  for (std::string e : options.env) {
    for (std::size_t at; (at = e.find("{DIR}")) != std::string::npos;) e.replace(at, 5, dir.path());
    env.push_back(e);
  }
  ProcessResult r = run_process(argv, env, 20000, dir.path());
  // -2 keeps a timeout apart from -1, the default that stays when the build failed.
  out.status = r.timed_out ? -2 : r.status;
  out.err = r.err;
  out.shots = read_snapshots(dir.read("screen.txt"));
  return out;
}

std::string trimmed(std::string s) {
  // For an all-blank row npos + 1 wraps to 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string mode_of(const Snapshot& s) { return header_field(s, "mode"); }
int beeps_of(const Snapshot& s) { return std::atoi(header_field(s, "beeps").c_str()); }
std::string cursor_of(const Snapshot& s) { return header_field(s, "cursor"); }

int attr_at(const Snapshot& s, int row, int column) {
  if (row < 0 || row >= static_cast<int>(s.attrs.size())) return -1;
  const std::string& line = s.attrs[static_cast<std::size_t>(row)];
  const std::size_t at = static_cast<std::size_t>(column) * 2;
  // Two hex digits per cell: column 3 starts at 6 and needs a line of at least 8 characters.
  if (at + 2 > line.size()) return -1;
  return static_cast<int>(std::strtol(line.substr(at, 2).c_str(), nullptr, 16));
}

}  // namespace quire::test
