/*
 * Turns error codes into message numbers and passes them to the presenter, which first composes
 * the text and then shows it. Most reports go through report_message; internal_error composes its
 * text itself because it also needs it for the exit failure. The reports neither read nor set the
 * global error code.
 */
#include "core/errors.h"

#include "core/shutdown.h"

namespace quire {
namespace {
int g_error_code = 0;               // the last storage or file error code
bool g_critical_error_seen = false; // a critical-error report was shown
ReportPresenter g_presenter;        // shows reports (the control panel)

void show_report(const std::string& text, ReportWait wait) {
  if (g_presenter.show) g_presenter.show(text, wait);
}
}  // namespace

int& error_code() { return g_error_code; }

void set_report_presenter(const ReportPresenter& presenter) { g_presenter = presenter; }

std::string report_text(int number, const std::string& text) {
  // Without a compose function the text is empty, whatever was passed in.
  return g_presenter.compose ? g_presenter.compose(number, text) : std::string();
}

void report_message(int number, const std::string& text, ReportWait wait) {
  show_report(report_text(number, text), wait);
}

void show_error(int code) { report_message(error_message_number(code), "", ReportWait::AnyKey); }

void show_file_error(int code, const std::string& name) {
  report_message(error_message_number(code), " " + name, ReportWait::AnyKey);
}

// The exit failure is recorded before the report is shown, as terminate does not come back.
void internal_error(const char* module, int line) {
  const std::string text =
      report_text(error_message_number(kErrInternal), " " + std::string(module) + " " + std::to_string(line));
  set_exit_failure(kExitSoftware, text);
  show_report(text, ReportWait::AnyKey);
  terminate();
}

void show_runtime_error(const std::string& text) { report_message(0, text, ReportWait::AnyKey); }

bool& critical_error_seen() { return g_critical_error_seen; }

// The extended error is tested first, so a sharing violation gives 386 whatever the device error,
// even 0.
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
  report_message(critical_error_message(device_error, extended_error), name.empty() ? "" : " " + name,
                 ReportWait::AnyKey);
  // Set even when no presenter showed the report.
  g_critical_error_seen = true;
}

// This also removes the presenter, so it must be installed again before reports can appear.
void errors_reset() {
  g_error_code = 0;
  g_critical_error_seen = false;
  g_presenter = ReportPresenter{};
}

}  // namespace quire
