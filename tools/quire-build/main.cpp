// quire-build: compiles an application source into a resource file, a bound executable or a
// resource file with a linked interface file, and dumps what such files hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app_source.h"
#include "data_writer.h"
#include "dump.h"
#include "elf_strip.h"
#include "formula_values.h"
#include "resource_writer.h"
#include "core/stamp.h"
#include "platform/callers_files.h"

namespace fs = std::filesystem;
using namespace quire::build;

namespace {

constexpr const char* kUsage =
    "usage: quire-build [OPTIONS] SOURCE.toml\n"
    "       quire-build --dump FILE\n"
    "options:\n"
    "  -o FILE           the file to write (default NAME.OVR beside the source; with --bind NAME)\n"
    "  --bind            write a bound executable: a copy of the run-time named after the\n"
    "                    application, with the resource block appended\n"
    "  --runtime FILE    the run-time to copy for --bind (default: quire beside quire-build, then PATH)\n"
    "  --interface FILE  put settings, menus, messages and menu states into the linked file FILE\n"
    "  --no-data         do not write the initial data file NAME.EXT beside the output (an existing\n"
    "                    data file is never replaced)\n"
    "  --shared          mark the application shared (as [application] shared = true): the run-time\n"
    "                    never writes its resource file back (installed applications)\n"
    "  --dump FILE       print what a resource file or bound executable holds\n"
    "  --help, --version\n";

struct Options {
  std::string source;
  std::string output;
  bool bind = false;
  std::string runtime;
  std::string interface_file;
  bool no_data = false;
  bool shared = false;  // --shared: the source's shared setting, forced on
  std::string dump;
};

// Writes text (whole lines) with one write, after what standard output still holds, and
// flushes it: the tool's lines then reach a pipe or log whole and in the order they were
// made, where its two streams meet and beside other programs' output.
void put_text(std::FILE* stream, const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// A line of the tool on standard error.
void report(const std::string& line) { put_text(stderr, line + "\n"); }

int usage_error(const std::string& message) {
  put_text(stderr, "quire-build: " + message + "\n" + kUsage);
  return 2;
}


// Writes the bytes to a new file beside `path` (a name that did not exist before, so nothing
// else is ever overwritten) and gives its name; false with nothing left behind on failure,
// *reason saying why ("No space left on device").
bool write_temporary(const std::string& path, const std::vector<std::uint8_t>& data, bool executable,
                     std::string* temp, std::string* reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + ".qb-tmp" + std::to_string(::getpid()) + (attempt ? "-" + std::to_string(attempt) : "");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *reason = std::strerror(errno);
      return false;
    }
    std::size_t done = 0;
    int failure = 0;  // the first errno
    while (failure == 0 && done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failure = n < 0 ? errno : ENOSPC;
      else done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 && failure == 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    // Whatever the umask took away.
    if (failure == 0 && executable && ::chmod(name.c_str(), 0755) != 0) failure = errno;
    if (failure != 0) {
      ::unlink(name.c_str());
      *reason = std::strerror(failure);
      return false;
    }
    *temp = name;
    return true;
  }
  *reason = "no free temporary name beside it";
  return false;
}

void note_kept_data_file(const std::string& path) {
  report("quire-build: note: kept the existing data file " + path + " (remove it to start from the source's values)");
}

// The run-time for --bind: the option, else quire beside this program, else along PATH.
std::string find_runtime(const std::string& given) {
  if (!given.empty()) return given;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "quire";
    if (fs::exists(beside, ec)) return beside.string();
  }
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    std::size_t start = 0;
    while (start <= p.size()) {
      std::size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      fs::path candidate = fs::path(p.substr(start, end - start)) / "quire";
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
  }
  return "";
}

// A report about the source: FILE:LINE: for a line, FILE: for the whole file.
void source_report(const std::string& source, int line, const std::string& message) {
  report(source + ":" + (line > 0 ? std::to_string(line) + ":" : std::string()) + " " + message);
}

int build(const Options& o) {
  std::string source_text, read_failure;
  if (!quire::read_callers_file(o.source, kMaxSourceBytes, &source_text, &read_failure)) {
    report("quire-build: cannot read the source " + o.source + ": " + read_failure);
    return 1;
  }
  std::vector<SourceError> errors;
  AppSource src = read_source(o.source, source_text, &errors);
  if (o.shared) src.shared = true;
  // Warnings first: they may explain an error that follows from the same slip.
  for (const auto& w : src.warnings) source_report(o.source, w.line, "warning: " + w.message);
  if (!errors.empty()) {
    for (const auto& e : errors) source_report(o.source, e.line, e.message);
    return 1;
  }
  WriteOptions wo;
  if (!o.interface_file.empty()) {
    std::string base = fs::path(o.interface_file).filename().string();
    for (auto& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    wo.interface_name = base;
  }
  std::string error;
  auto built = write_resource(src, wo, &error);
  if (!built) {
    source_report(o.source, 0, error);
    return 1;
  }
  for (const auto& w : built->warnings) source_report(o.source, w.line, "warning: " + w.message);
  const fs::path dir = fs::path(o.source).parent_path();
  std::string out = o.output;
  std::vector<std::uint8_t> image = built->block;
  if (o.bind) {
    std::string runtime = find_runtime(o.runtime);
    if (runtime.empty()) {
      report("quire-build: no run-time found for --bind (give --runtime FILE)");
      return 1;
    }
    std::string rt_bytes;
    if (!quire::read_callers_file(runtime, kMaxInputFileBytes, &rt_bytes, &read_failure)) {
      report("quire-build: cannot read the run-time " + runtime + ": " + read_failure);
      return 1;
    }
    const std::vector<std::uint8_t> rt(rt_bytes.begin(), rt_bytes.end());
    // The bound program is for users: what only a debugger reads stays behind.
    bool stripped = false;
    const std::vector<std::uint8_t> program = strip_unloaded_sections(rt, &stripped);
    std::string text(program.begin(), program.end());
    if (!quire::patch_stamp(&text, src.name, '0')) {
      report("quire-build: " + runtime + " has no program stamp to patch (or more than one)");
      return 1;
    }
    image.assign(text.begin(), text.end());
    image.insert(image.end(), built->block.begin(), built->block.end());
    if (out.empty()) out = (dir / src.name).string();
  } else if (out.empty()) {
    out = (dir / (src.name + ".OVR")).string();
  }
  // Never write over the source (or the run-time being copied).
  for (const std::string& target : {out, o.interface_file}) {
    std::error_code ec;
    if (!target.empty() && (fs::equivalent(target, o.source, ec) ||
                            (o.bind && fs::equivalent(target, find_runtime(o.runtime), ec)))) {
      report("quire-build: " + target + " is an input of this build; choose another output");
      return 1;
    }
  }
  // Every output is written to a temporary file beside it first and moved into place only
  // when all of them were written, the data file last, so a failed build leaves no new data
  // file behind.
  struct Output {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool executable;
    bool data_file = false;  // the user's data: never put over an existing file
  };
  std::vector<Output> outputs;
  if (!o.interface_file.empty()) outputs.push_back({o.interface_file, built->interface_file, false});
  outputs.push_back({out, std::move(image), o.bind});
  if (src.has_help) {
    // The help file beside the resource file, where the run-time looks first.
    std::string help_name = src.help_file;
    std::replace(help_name.begin(), help_name.end(), '\\', '/');
    const fs::path help = fs::path(out).parent_path() / fs::path(help_name).filename();
    outputs.push_back({help.string(), built->help_file, false});
  }
  if (!o.no_data) {
    // The data file the run-time opens first: beside the resource file with its name (a
    // bound program looks for its base name in the starting directory).
    const fs::path out_path(out);
    const std::string stem = o.bind ? src.name : out_path.stem().string();
    const fs::path data = out_path.parent_path() / (stem + "." + src.data_extension);
    std::error_code ec;
    if (fs::exists(data, ec) || fs::is_symlink(data, ec)) {
      note_kept_data_file(data.string());
    } else {
      // The formulas' values as the run-time computes them after loading, so that the
      // application starts with them.
      auto values = evaluate_formulas(src, *built, &error);
      if (!values) {
        source_report(o.source, 0, error);
        return 1;
      }
      outputs.push_back({data.string(), write_data_file(src, *values), false, true});
    }
  }
  // Outputs replace files, never a device, FIFO or socket (-o /dev/null would put a file in
  // place of the device); a directory fails when it is moved into place, as before.
  for (const auto& out_file : outputs) {
    const std::string kind = quire::callers_file_kind(out_file.path);
    if (!kind.empty() && kind != "a directory" && !out_file.data_file) {
      report("quire-build: cannot write " + out_file.path + ": it is " + kind);
      return 1;
    }
  }
  std::vector<std::string> temps;
  auto discard = [&] {
    for (const auto& t : temps) ::unlink(t.c_str());
  };
  for (const auto& out_file : outputs) {
    std::string temp, reason;
    if (!write_temporary(out_file.path, out_file.bytes, out_file.executable, &temp, &reason)) {
      discard();
      report("quire-build: cannot write " + out_file.path + ": " + reason);
      return 1;
    }
    temps.push_back(temp);
  }
  // Moving into place. A file an output replaces is kept under a second name (a hard link)
  // until every output is in place, so that a failure part way puts the old files back and
  // removes the new ones: the build changes everything or nothing.
  struct Placed {
    std::string path;
    std::string backup;     // the old file's second name; "" when there was none
    bool restorable = true;  // false: an old file that could not be kept (no hard links)
  };
  std::vector<Placed> placed;
  auto roll_back = [&] {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (!it->backup.empty()) ::rename(it->backup.c_str(), it->path.c_str());
      else if (it->restorable) ::unlink(it->path.c_str());
    }
    discard();
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& target = outputs[i];
    if (target.data_file) {
      // A hard link never replaces a file: one that appeared since the check is the user's.
      if (::link(temps[i].c_str(), target.path.c_str()) == 0) {
        placed.push_back({target.path});
        continue;
      }
      const int e = errno;
      std::error_code ec;
      if (e == EEXIST || fs::exists(target.path, ec) || fs::is_symlink(target.path, ec)) {
        note_kept_data_file(target.path);
        continue;
      }
      // A file system without hard links: the name is still free, so a rename takes it.
    }
    Placed p{target.path};
    struct stat st;
    if (::lstat(target.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      const std::string backup = target.path + ".qb-old" + std::to_string(::getpid());
      ::unlink(backup.c_str());
      if (::link(target.path.c_str(), backup.c_str()) == 0) p.backup = backup;
      else p.restorable = false;
    }
    std::error_code ec;
    fs::rename(temps[i], target.path, ec);
    if (ec) {
      if (!p.backup.empty()) ::unlink(p.backup.c_str());  // the old file is still in place
      report("quire-build: cannot write " + target.path + ": " + ec.message());
      roll_back();
      return 1;
    }
    placed.push_back(p);
  }
  for (const Placed& p : placed)
    if (!p.backup.empty()) ::unlink(p.backup.c_str());
  discard();  // what is left: the data file's temporary name beside its link
  // One line for the build: what was written and what it holds.
  std::size_t formulas = 0;
  for (const auto& [at, cell] : src.cells) formulas += cell.has_formula ? 1 : 0;
  std::string files;
  for (const Placed& p : placed) files += (files.empty() ? "" : ", ") + p.path;
  put_text(stdout, "quire-build: wrote " + files + ": " + std::to_string(src.cells.size()) + " cells, " +
                       std::to_string(formulas) + " formulas, " + std::to_string(src.messages.size()) + " messages\n");
  return 0;
}

}  // namespace

// Text for standard output that must arrive (--help, --version, --dump): exit status 0, or 1
// with the reason when it could not be written.
int put_required(const std::string& text, int closed) {
  std::string reason;
  if (quire::write_standard_output(text, closed, &reason)) return 0;
  report("quire-build: cannot write to standard output: " + reason);
  return 1;
}

int main(int argc, char** argv) {
  // Closed standard descriptors are taken by /dev/null, never by an output being written.
  const int closed = quire::open_closed_standard_descriptors();
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    if (a == "--help") {
      return put_required(kUsage, closed);
    } else if (a == "--version") {
      return put_required(std::string("quire-build ") + QUIRE_VERSION + "\n", closed);
    } else if (a == "-o") {
      if (!value(&o.output)) return usage_error("-o needs a file name");
    } else if (a == "--bind") {
      o.bind = true;
    } else if (a == "--runtime") {
      if (!value(&o.runtime)) return usage_error("--runtime needs a file name");
    } else if (a == "--interface") {
      if (!value(&o.interface_file)) return usage_error("--interface needs a file name");
    } else if (a == "--no-data") {
      o.no_data = true;
    } else if (a == "--shared") {
      o.shared = true;
    } else if (a == "--dump") {
      if (!value(&o.dump)) return usage_error("--dump needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else if (o.source.empty()) {
      o.source = a;
    } else {
      return usage_error("more than one source file");
    }
  }
  if (!o.dump.empty()) {
    if (!o.source.empty()) return usage_error("--dump takes no source file");
    std::ostringstream listing;
    const int status = dump_file(o.dump, listing, std::cerr);
    const int written = put_required(listing.str(), closed);
    return status != 0 ? status : written;
  }
  if (o.source.empty()) return usage_error("no source file");
  return build(o);
}
