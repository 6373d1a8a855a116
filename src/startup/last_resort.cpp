// The out-of-memory path for failed allocations, the report of an escaped exception and the
// std::terminate handler.
#include "startup/last_resort.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/allocation.h"
#include "platform/terminal_presenter.h"
#include "view/panel.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

constexpr int kLastResortStatus = 70;  // the orderly shutdown itself failed (EX_SOFTWARE)

bool g_reporting = false;  // an escaped exception is being reported

void out_of_memory() { vm_fatal(kErrOutOfMemory); }

// Writes without allocating: the heap may be what failed.
void say(const char* text) {
  [[maybe_unused]] ssize_t n = ::write(2, text, std::strlen(text));
}

[[noreturn]] void on_terminate() {
  static bool once = false;
  presenter_emergency_restore();
  say("quire: an internal error ended the run\n");
  if (!once) {
    once = true;
    terminate();  // the orderly shutdown: the swap file goes, the directory is restored
  }
  std::_Exit(kLastResortStatus);
}

}  // namespace

void install_last_resort() {
  install_allocation_failure_handler(out_of_memory);
  std::set_terminate(on_terminate);
}

void end_after_escaped_exception(std::exception_ptr exception) {
  if (g_reporting) std::terminate();
  g_reporting = true;
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  say("quire: internal error: ");
  say(what.c_str());
  say("\n");
  start_message(error_message_number(kErrInternal));
  append_text(" " + what);
  show_message_any_key();
  terminate();
}

void last_resort_reset() {
  g_reporting = false;
  allocation_reset();
  std::set_terminate(nullptr);
}

}  // namespace quire
