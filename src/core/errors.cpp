#include "core/errors.h"

#include "view/panel.h"
#include "core/shutdown.h"

namespace quire {
namespace {
int g_error_code = 0;               // the last storage or file error code
bool g_critical_error_seen = false; // a critical-error report was shown
}

int& error_code() { return g_error_code; }

void show_error(int code) {
  error_text(code);
  show_message_any_key();
}

void show_file_error(int code, const std::string& name) {
  error_text(code);
  append_text(" " + name);
  show_message_any_key();
}

void internal_error(const char* module, int line) {
  start_message(error_message_number(kErrInternal));
  append_text(" " + std::string(module) + " " + std::to_string(line));
  set_exit_failure(kExitSoftware, message_being_built());
  show_message_any_key();
  terminate();
}

void show_runtime_error(const std::string& text) {
  start_message(0);
  append_text(text);
  show_message_any_key();
}

bool& critical_error_seen() { return g_critical_error_seen; }

int critical_error_message(int device_error, int extended_error) {
  if (extended_error == 32) return 386;
  switch (device_error) {
    case 0: return 380;
    case 2: return 374;
    case 9: return 378;
    default: return 379;
  }
}

void critical_error_report(int device_error, int extended_error, const std::string& name) {
  start_message(critical_error_message(device_error, extended_error));
  if (!name.empty()) append_text(" " + name);
  show_message_any_key();
  g_critical_error_seen = true;
}

void errors_reset() {
  g_error_code = 0;
  g_critical_error_seen = false;
}

}  // namespace quire
