#include "core/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/startup_hooks.h"
#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/host.h"

namespace quire {
namespace {
std::vector<std::function<void()>> g_exit_actions;  // run last-registered first
ExitHook g_exit_hook = nullptr;                      // tests: replaces the process exit
bool g_terminating = false;                          // terminate is running (no re-entry)
int g_status = kExitOk;                              // the exit status terminate ends with
std::string g_report;                                // a failed start-up's line for stderr
std::string g_program_name = "quire";                // what stderr lines begin with
int g_actions_generation = 0;                        // counts the times the actions were cleared

// Each action is taken off the list before it runs, so one that ends the run again is not
// run twice.
void run_exit_actions() {
  while (!g_exit_actions.empty()) {
    auto action = std::move(g_exit_actions.back());
    g_exit_actions.pop_back();
    if (action) action();
  }
}

}  // namespace

bool terminating_now() { return g_terminating; }

void set_program_name(const std::string& name) { g_program_name = name.empty() ? "quire" : name; }

void set_exit_failure(int status, const std::string& report) {
  if (g_terminating) return;
  g_status = status;
  g_report = report;
}

void clear_exit_failure() { set_exit_failure(kExitOk, ""); }

int exit_failure_status() { return g_status; }

void terminate_failed(int status, const std::string& report) {
  set_exit_failure(status, report);
  terminate();
}

void add_exit_action(std::function<void()> action) { g_exit_actions.push_back(std::move(action)); }

int exit_actions_generation() { return g_actions_generation; }

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void terminate() { terminate(0); }

void terminate(int status) {
  // A failure recorded before (a start-up report) keeps its own status.
  if (!g_terminating && status != kExitOk && g_status == kExitOk) g_status = status;
  if (!g_terminating) {
    g_terminating = true;
    // The screen as the user last saw it is the final snapshot; then the terminal is given
    // back before anything else can fail.
    host_stop();
    StartupHooks& hooks = startup_hooks();
    if (hooks.close_all_windows) hooks.close_all_windows();
    if (hooks.resource_free) hooks.resource_free();
    if (hooks.restore_screen) hooks.restore_screen();
    dos_close_all();
    run_exit_actions();
    if (!g_report.empty()) std::fprintf(stderr, "%s: %s\n", g_program_name.c_str(), cp437_to_utf8(g_report).c_str());
    // Snapshots that could not be written make a run that otherwise ended well a failure.
    if (g_status == kExitOk && host_snapshot_failed()) g_status = kExitCantCreate;
  } else {
    // An exit action ended the run again (out of memory in it): the others still run.
    run_exit_actions();
  }
  // A run that --timeout ended and that no failure ended first has the host's own status.
  if (g_status == kExitOk) g_status = host_exit_status();
  if (g_exit_hook) g_exit_hook(g_status);
  std::exit(g_status);
}

void shutdown_reset() {
  g_exit_actions.clear();
  ++g_actions_generation;
  g_exit_hook = nullptr;
  g_terminating = false;
  g_status = kExitOk;
  g_report.clear();
  g_program_name = "quire";
}

}  // namespace quire
