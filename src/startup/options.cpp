/*
 * Makes one left-to-right pass over the arguments, storing switches and values straight into
 * RunOptions and passing everything else on, in order, as names. Key text from the command line
 * and from files collects in one string and is parsed only after the pass. Rules that join several
 * options are also checked there, so their order on the command line does not matter. The first
 * failure ends the work with a message.
 */
#include "startup/options.h"

#include <cstdlib>
#include <filesystem>

#include "core/key_script.h"
#include "platform/callers_files.h"

namespace quire {
namespace {

// A key script longer than this is refused (each key takes memory for the whole run).
constexpr std::size_t kMaxKeyScriptBytes = 8u << 20;

// Host paths on the command line are the caller's: made absolute now, before start-up
// changes to the data file's directory.
std::string callers_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // An empty path stays empty, because the export checks below read empty as not given. If no
  // absolute form can be made, the text is kept as typed.
  return ec || path.empty() ? path : p.string();
}

}  // namespace

std::string run_usage_text() {
  return "usage: quire [OPTIONS] APPLICATION [DATAFILE]\n"
         "       PROGRAM [OPTIONS] [DATAFILE]   (a bound application)\n"
         "options:\n"
         "  --headless        no terminal; keys come only from the key script\n"
         "  --keys TEXT       a key script typed before any terminal input\n"
         "  --keys-file FILE  the same, read from a file (line ends ignored)\n"
         "  --screen FILE     write a snapshot at every {SNAP} and at the end of the run\n"
         "                    (each run starts the file afresh)\n"
         "  --attrs           snapshots carry the attribute bytes too\n"
         "  --rows N          headless screen height: 25, 43 or 50\n"
         "  --graph-png DIR   headless: write each graph shown as DIR/graph-N.png\n"
         "  --export-graph NAME --png FILE | --svg FILE\n"
         "                    write a named graph (\"*\": the current one) and end\n"
         "  --timeout SECONDS end the run after that much real time (exit status 124)\n"
         "  --help, --version print and exit\n"
         "  --                the arguments after it are names, even those beginning with --\n";
}

// On failure *out keeps whatever was stored before the bad argument, so the caller must not use
// it. A repeated value option keeps its last value, while repeated key options add up. An error
// also wins over --help: "--help --bogus" returns false.
bool parse_run_options(const std::vector<std::string>& argv, RunOptions* out, std::string* error) {
  std::string script;
  bool options_ended = false;  // after "--" every argument is a name ("--odd.ovr" too)
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (!options_ended && a == "--") {
      options_ended = true;
      continue;
    }
    // A single dash does not make an option: "-x", "-" and an empty argument are all names.
    if (options_ended || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      out->args.push_back(a);
      continue;
    }
    // Takes the next argument whatever it looks like, so "--keys --attrs" gives the script text
    // "--attrs". Moving i past it keeps the loop from reading it again as an option or name.
    auto value = [&](std::string* v) {
      if (i + 1 >= argv.size()) {
        *error = "option " + a + " needs a value";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    // A host path on the command line, made absolute now (callers_path).
    auto path_value = [&](std::string* v) {
      if (!value(v)) return false;
      *v = callers_path(*v);
      return true;
    };
    if (a == "--headless") {
      out->host.headless = true;
    } else if (a == "--attrs") {
      out->host.attrs = true;
    } else if (a == "--help") {
      out->help = true;
    } else if (a == "--version") {
      out->version = true;
    } else if (a == "--keys") {
      std::string text;
      if (!value(&text)) return false;
      // Pieces join in command-line order with nothing between them, so "--keys AB --keys C" gives
      // "ABC".
      script += text;
      out->host.has_script = true;
    } else if (a == "--keys-file") {
      std::string name;
      if (!path_value(&name)) return false;
      // A FIFO nobody writes to, /dev/zero or a huge file end in a refusal, not a wait.
      std::string text, reason;
      if (!read_callers_file(name, kMaxKeyScriptBytes, &text, &reason)) {
        *error = "cannot read key script " + name + ": " + reason;
        return false;
      }
      script += text;
      out->host.has_script = true;
    } else if (a == "--screen") {
      if (!path_value(&out->host.screen_file)) return false;
    } else if (a == "--graph-png") {
      if (!path_value(&out->host.graph_png_dir)) return false;
    } else if (a == "--export-graph") {
      if (!value(&out->export_name)) return false;
      out->export_graph = true;
    } else if (a == "--png") {
      if (!path_value(&out->export_png)) return false;
    } else if (a == "--svg") {
      if (!path_value(&out->export_svg)) return false;
    } else if (a == "--rows") {
      std::string rows;
      if (!value(&rows)) return false;
      // Only these exact spellings pass ("025" is refused), so stoi below cannot throw.
      if (rows != "25" && rows != "43" && rows != "50") {
        *error = "--rows takes 25, 43 or 50";
        return false;
      }
      out->host.rows = std::stoi(rows);
    } else if (a == "--timeout") {
      std::string seconds;
      if (!value(&seconds)) return false;
      char* end = nullptr;
      const double s = std::strtod(seconds.c_str(), &end);
      // The end pointer must reach the end of the text, which refuses "5s". Writing !(s > 0)
      // refuses NaN as well as zero and negatives, and the upper bound refuses infinity and keeps
      // the conversion to milliseconds in range.
      if (seconds.empty() || end != seconds.c_str() + seconds.size() || !(s > 0) || s > 1e6) {
        *error = "--timeout takes a number of seconds above 0 (at most 1000000)";
        return false;
      }
      out->host.timeout_ms = static_cast<int64_t>(s * 1000 + 0.5);
      // A tiny time such as 0.0001 rounds to 0 ms and is raised to 1, so an accepted timeout is
      // never stored as zero.
      if (out->host.timeout_ms < 1) out->host.timeout_ms = 1;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  // The test is on has_script, not on the text, so an empty script is still parsed.
  if (out->host.has_script && !parse_key_script(script, &out->host.script, error)) return false;
  if (out->export_graph && out->export_png.empty() && out->export_svg.empty()) {
    *error = "--export-graph needs --png FILE or --svg FILE";
    return false;
  }
  if (!out->export_graph && (!out->export_png.empty() || !out->export_svg.empty())) {
    *error = "--png and --svg go with --export-graph NAME";
    return false;
  }
  // An export runs without a terminal even when --headless was not given.
  if (out->export_graph) out->host.headless = true;
  return true;
}

}  // namespace quire
