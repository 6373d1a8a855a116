// The run-time's own options (all begin with "--"), removed before the command-line rules of
// start-up see the arguments: --headless, --keys, --keys-file, --screen, --attrs, --rows,
// --graph-png, --export-graph, --png, --svg, --timeout, --help, --version.
#pragma once
#include <string>
#include <vector>

#include "platform/host.h"

namespace quire {

struct RunOptions {
  HostOptions host;
  std::vector<std::string> args;  // the remaining arguments, in order
  bool help = false;
  bool version = false;
  // --export-graph NAME with --png FILE and/or --svg FILE: write the graph (a named graph, or
  // "*" for the current one) after start-up and end, without a terminal.
  bool export_graph = false;
  std::string export_name;
  std::string export_png, export_svg;
};

// false with a one-line message in *error for an unknown option, a missing or bad value,
// or a key script that does not parse.
bool parse_run_options(const std::vector<std::string>& argv, RunOptions* out, std::string* error);
std::string run_usage_text();

}  // namespace quire
