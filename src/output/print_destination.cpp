// Opening and closing the print destination, and sending the printed bytes to it.
#include "output/print_destination.h"

#include <cstdio>

#include "core/errors.h"
#include "files/file_helpers.h"
#include "files/messages.h"
#include "files/replacing_write.h"
#include "output/print_settings.h"
#include "platform/pdf_document.h"
#include "platform/printer.h"
#include "view/panel.h"
#include "core/startup_state.h"

namespace quire {
namespace {

PrintRun g_run;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool ends_with_pdf(const std::string& name) {
  const std::string n = upper(name);
  return n.size() > 4 && n.compare(n.size() - 4, 4, ".PDF") == 0;
}

void show_printer_error() {
  error_text(kPrinterError);
  acknowledge();
}

// The first failure of a command is shown (for a print file the host's reason); printing
// stops. A print file whose job met a failure is not put in place.
bool fail_write() {
  if (!g_run.failed) {
    g_run.failed = true;
    if (g_run.path == PrintPath::File && !g_run.pdf) {
      g_run.job_failed = true;
      if (critical_error_seen())
        critical_error_seen() = false;
      else
        show_runtime_error(dos_last_error_text());
    } else {
      show_printer_error();
    }
  }
  return false;
}

// Closes the print file's temporary and puts it in place of the print file, unless the job
// failed (then the old file stays). report: show a failure (at the exit nothing is shown).
bool commit_print_file(const PrintRun& run, bool report) {
  if (run.job_failed) {
    temporary_discarded(report ? run.handle : 0, run.temp);
    return false;
  }
  bool ok = true;
  if (report) {
    ok = dos_flush(run.handle) == kDosOk && dos_close(run.handle) == kDosOk;
  } else {
    dos_close(run.handle);  // at the exit the shutdown has closed it: the bytes are with the host
  }
  if (ok && dos_replace(run.temp, run.name) == kDosOk) return true;
  const std::string reason = dos_last_error_text();
  temporary_discarded(run.handle, run.temp);  // the handle may be closed already: no harm
  if (!report) {
    std::fprintf(stderr, "quire: the print file %s was not written: %s\n", run.name.c_str(), reason.c_str());
  } else if (critical_error_seen()) {
    critical_error_seen() = false;
  } else {
    show_runtime_error(reason);
  }
  return false;
}

std::string job_title() {
  std::string name = startup_state().resource_file_name;
  size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool open_pdf(const std::string& host_path, const std::string& name, PrintPath path) {
  std::string error;
  if (!pdf_open(host_path, print_settings().page_length, &error)) {
    show_printer_error();
    return false;
  }
  g_run.path = path;
  g_run.pdf = true;
  g_run.name = name;
  return true;
}

// A closing that failed, as the message shows it.
std::string failure_text(const PrinterClose& c) {
  std::string reason = c.reason;
  for (const char* prefix : {"lp: ", "Error - "})
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, std::string(prefix).size());
  const std::string dos = host_to_dos(c.kept_file);
  return format_message(message_text(kPrintFailedMessage), {dos.empty() ? c.kept_file : dos, reason});
}

}  // namespace

PrintRun& print_run() { return g_run; }

bool print_destination_open() { return g_run.path != PrintPath::None; }

bool print_to_file() { return g_run.path == PrintPath::File || g_run.pdf; }

bool print_open(const std::string& name) {
  if (print_destination_open()) print_close();
  // A new job starts on a new sheet with page 1.
  g_run = PrintRun();
  panel_page_number() = 1;
  PrinterTarget target;
  if (!printer_target(name, &target)) {
    // A print file.
    if (ends_with_pdf(name)) return open_pdf(dos_to_host(name), name, PrintPath::File);
    // The job goes into a temporary beside the file; closing the job puts it in place.
    DosHandle handle = 0;
    std::string temp;
    if (!create_temporary_beside(name, &temp, &handle)) {
      show_file_error_with_reason(kErrCannotOpen, name, host_reason());
      return false;
    }
    dos_buffer_writes(handle);  // the close reports a failed write
    // The job owns it from here: closing the job (at the exit too) puts it in place.
    temporary_committed(temp);
    g_run.path = PrintPath::File;
    g_run.handle = handle;
    g_run.temp = temp;
    g_run.name = name;
    return true;
  }
  const PrintPath path = name.size() == 5 ? (target.serial ? PrintPath::Serial : PrintPath::Parallel) : PrintPath::Device;
  if (target.kind == PrinterTarget::Pdf) return open_pdf(target.path, name, path);
  const PrintSettings& s = print_settings();
  SerialLine line;
  line.speed = s.serial_speed;
  line.parity = s.serial_parity;
  line.data_bits = s.serial_data_bits;
  line.stop_bits = s.serial_stop_bits;
  set_printer_job_title(job_title());
  switch (printer_open(target, path == PrintPath::Serial ? &line : nullptr)) {
    case PrinterOpen::Ok: break;
    case PrinterOpen::NoPort:
      start_message(179);
      append_text(": " + std::to_string(target.port));
      acknowledge();
      return false;
    case PrinterOpen::BadSpeed:
      start_message(171);
      append_text(" " + std::to_string(line.speed));
      acknowledge();
      return false;
    case PrinterOpen::Failed:
      show_printer_error();
      return false;
  }
  g_run.path = path;
  g_run.name = name;
  return true;
}

bool print_open_destination(int index) {
  if (index < 0 || index > 7) index = 0;
  return print_open(kDestinationNames[index]);
}

bool print_close() {
  if (!print_destination_open()) return true;
  const PrintRun run = g_run;
  if (run.path == PrintPath::File && !run.pdf) {
    // A run that ends while the closing reports a failure (the report waits) leaves the old
    // file: the exit then deletes the temporary.
    g_run.job_failed = true;
    const bool ok = commit_print_file(run, true);
    g_run = PrintRun();
    return ok;
  }
  g_run = PrintRun();
  bool ok = true;
  if (run.pdf) {
    std::string error;
    ok = pdf_close(&error);
    if (!ok) show_printer_error();
  } else {
    PrinterClose c = printer_close();
    ok = c.ok;
    if (!ok && c.handed_to_cups) {
      start_message(0);
      append_text(failure_text(c));
      acknowledge();
    } else if (!ok) {
      show_printer_error();
    }
  }
  return ok;
}

void print_close_at_exit() {
  if (!print_destination_open()) return;
  const PrintRun run = g_run;
  g_run = PrintRun();
  if (run.pdf) {
    std::string error;
    if (!pdf_close(&error)) std::fprintf(stderr, "quire: the PDF document %s is not complete: %s\n", run.name.c_str(), error.c_str());
  } else if (run.path == PrintPath::File) {
    commit_print_file(run, false);
  } else {
    PrinterClose c = printer_close();
    if (!c.ok && c.handed_to_cups)
      std::fprintf(stderr, "quire: the print job was not printed (%s); it is kept in %s\n", c.reason.c_str(), c.kept_file.c_str());
    else if (!c.ok)
      std::fprintf(stderr, "quire: printing failed: %s\n", c.reason.c_str());
  }
}

bool print_send(std::string_view bytes) {
  if (g_run.failed) return false;
  if (bytes.empty() || g_run.pdf) return true;  // a PDF document takes no printer codes
  if (g_run.path == PrintPath::File) {
    uint32_t written = 0;
    if (dos_write(g_run.handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != kDosOk ||
        written != bytes.size())
      return fail_write();
    return true;
  }
  if (!printer_write(bytes.data(), bytes.size())) return fail_write();
  return true;
}

bool print_line_text(const std::string& text, const std::vector<bool>& marked) {
  if (g_run.failed) return false;
  auto is_marked = [&](size_t i) { return i < marked.size() && marked[i]; };
  if (g_run.pdf) {
    size_t i = 0;
    while (i < text.size()) {
      size_t j = i;
      while (j < text.size() && is_marked(j) == is_marked(i)) ++j;
      pdf_text(std::string_view(text).substr(i, j - i), is_marked(i));
      i = j;
    }
    return true;
  }
  if (print_to_file()) return print_send(text);
  const PrintSettings& s = print_settings();
  std::string out;
  bool on = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_marked(i) != on) {
      on = !on;
      out += on ? expand_printer_codes(s.emphasis_on) : expand_printer_codes(s.emphasis_off);
    }
    out.push_back(text[i]);
  }
  if (on) out += expand_printer_codes(s.emphasis_off);
  return print_send(out);
}

bool print_line_end(bool extra_feed) {
  if (g_run.failed) return false;
  if (g_run.pdf) {
    pdf_line_end();
    if (extra_feed) pdf_line_end();
    return true;
  }
  std::string end = "\r";
  if (print_settings().line_feed) end += '\n';
  if (extra_feed) end += '\n';
  return print_send(end);
}

void print_page_end(int page_length) {
  if (!g_run.pdf && g_run.path != PrintPath::File && g_run.path != PrintPath::None) printer_page_end(page_length);
}

void print_destination_reset() {
  g_run = PrintRun();
  printer_reset();
  pdf_document_reset();
}

}  // namespace quire
