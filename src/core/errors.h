// Error codes and the common reports: one global error code, shown as message 349 + code;
// the internal-error report; the critical-error report for disk and device errors. A report
// is recorded here and shown by the presenter a higher layer installs (the control panel,
// view/panel.h); without one nothing is shown and nothing waits.
//
// Global state (owned here, reset with errors_reset): the error code, critical_error_seen,
// the report presenter.
#pragma once
#include <string>

namespace quire {

// Error codes used by start-up, page memory and the file layers.
enum ErrorCode : int {
  kErrNone = 0,
  kErrVmBuffersLocked = 1,       // 350
  kErrEmsBuffersLocked = 2,      // 351
  kErrEmm = 4,                   // 353
  kErrOutOfMemory = 5,           // 354
  kErrFileNotFound = 15,         // 364
  kErrNotProgram = 16,           // 365
  kErrConventionalMemory = 21,   // 370
  kErrInvalidInput = 26,         // 375
  kErrInternal = 32,             // 381
  kErrCannotOpen = 33,           // 382
  kErrSeek = 34,                 // 383
  kErrDiskSpace = 61,            // 410
};

int& error_code();
inline int error_message_number(int code) { return 349 + code; }

// How a report waits once it is shown: for Enter, Esc or a break after the refusal beep
// (Acknowledge), or for any key (AnyKey, the start-up reports).
enum class ReportWait { Acknowledge, AnyKey };
// What shows reports, installed from above: compose gives the text of message `number` (0:
// none) followed by `text`; show shows such a text and waits.
struct ReportPresenter {
  std::string (*compose)(int number, const std::string& text) = nullptr;
  void (*show)(const std::string& text, ReportWait wait) = nullptr;
};
void set_report_presenter(const ReportPresenter& presenter);
// The text a report of message `number` followed by `text` shows ("" without a presenter).
std::string report_text(int number, const std::string& text = "");
// Shows the text of message `number` (0: none) followed by `text`, and waits.
void report_message(int number, const std::string& text = "", ReportWait wait = ReportWait::Acknowledge);

// Shows error e (message 349 + e) and waits for a key.
void show_error(int code);
// Shows error e, a blank and the file name, and waits for a key.
void show_file_error(int code, const std::string& name);
// Shows message 381, the module name and the line, waits for a key and terminates.
[[noreturn]] void internal_error(const char* module, int line);
// The run-time library's error text ("No such file or directory") shown until a key.
void show_runtime_error(const std::string& text);

// Set by the critical-error report; the file helpers test and clear it to avoid a second message.
bool& critical_error_seen();
// The DOS critical-error handler: report for a device error (0 write protected → 380,
// 2 not ready → 374, 9 out of paper → 378, extended 32 sharing violation → 386, else 379).
void critical_error_report(int device_error, int extended_error, const std::string& name);
int critical_error_message(int device_error, int extended_error);

void errors_reset();

}  // namespace quire
