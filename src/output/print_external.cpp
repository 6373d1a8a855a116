// The external print program: data file, command line, the run and its exit code.
#include "output/print_external.h"

#include <algorithm>
#include <cstdint>

#include "files/messages.h"
#include "format/format_state.h"
#include "output/print_job.h"
#include "output/print_settings.h"
#include "platform/dos_file.h"
#include "platform/host.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "core/startup_state.h"
#include "storage/cell_store.h"
#include "screen/window.h"

namespace quire {
namespace {

// Hands the print range to a separate program. print_external_go writes the bytes of
// external_data_file to disk, closes the file, and passes external_command_line to the hook kept
// here. Only then does it delete the file and turn the result into a message, so the program finds
// a complete file for as long as it runs. The data file and the command line share one base path,
// from which the program can find the file. The hook is the only state held here; while it is
// null, a run yields 512.
PrintProgramRunner g_runner = nullptr;

constexpr int kPrinterError = 29;
constexpr int kRunningMessage = 406;
constexpr int kBackMessage = 401;

// Low byte first; bits above the sixteenth are dropped. 300 (0x012C) is written as 2C 01.
void put_u16(std::vector<char>& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// D\A: the starting directory and the resource file's base name.
std::string base_path() {
  std::string dir = startup_state().starting_directory;
  // An empty directory gets no backslash, so the result stays a relative name instead of pointing
  // at the root.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string name = startup_state().resource_file_name;
  // The path is cut off before the dot is looked for, so a dot in a directory name is not taken
  // for the extension. "C:\A.B\MAIN" gives "MAIN".
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return dir + name;
}

// One cell's record, or false when it has none.
bool cell_record(int column, int row, int width, char* kind, std::string* text) {
  // The calls below take no address: they read the cell found here, so no other lookup may come
  // between.
  if (!cell_find(column, row)) return false;
  const CurrentCell& cur = current_cell();
  const uint16_t flags = cur.flags;
  CellFormatDescriptor d = prepare_cell_format(true, flags, view().win[0].default_format);
  const bool empty = (flags & kFlagStateMask) == kFlagEmpty;
  if ((empty && !(d.word0 & 0x4000)) || d.hidden) return false;
  CellValue v;
  std::string stored;
  if (flags & kFlagText) {
    stored = cell_text();
    v.text = stored;
  } else if (flags & kFlagLong) {
    v.long_value = static_cast<int32_t>(cell_value_as_double());
  } else {
    v.number = cell_value_as_double();
  }
  // Text that is not empty takes its kind from the alignment. The rest is 'R', or 'L' for an empty
  // placeholder, and is formatted at twice the column width, kept within 1 to 240: width 9 gives
  // 18, width 130 gives 240.
  if ((flags & kFlagText) && !empty) {
    const int align = (flags & kFlagLabel) == kFlagLabel ? flags & kLabelAlignMask : d.word0 & 0x0070;
    *kind = align == 0x10 ? 'R' : align == 0x20 ? 'C' : align == 0x30 ? 'D' : 'L';
    // Except for alignment 0x30, the width follows the text and not the column: 12 characters in a
    // column of 9 are formatted at 14.
    const int w = align == 0x30 ? width : static_cast<int>(stored.size()) + 2;
    *text = trim(format_cell_for_display(d, v, std::max(1, w), format_settings()));
    // The bar is looked for after formatting and trimming; it replaces the alignment kind and is
    // not written to the file.
    if (!text->empty() && (*text)[0] == '|') {
      *kind = 'B';
      text->erase(0, 1);
    }
  } else {
    *kind = empty ? 'L' : 'R';
    *text = trim(format_cell_for_display(d, v, std::min(240, std::max(1, 2 * width)), format_settings()));
  }
  // The record stores the length in 16 bits, so a longer text would no longer match its length
  // field.
  if (text->size() > 0xFFFF) text->resize(0xFFFF);
  return true;
}

void report(int result) {
  std::string name;
  const int message = external_result_message(result, &name);
  if (message == 0) return;
  start_message(message);
  if (!name.empty()) append_text(": " + name);
  acknowledge();
}

}  // namespace

void set_print_program_runner(PrintProgramRunner runner) { g_runner = runner; }

std::string external_data_file_name() { return base_path() + ".vxg"; }
std::string external_format_file_name() { return base_path() + ".FMT"; }

std::string external_command_line() {
  const PrintSettings& s = print_settings();
  std::string line = base_path() + " " + " /P:" + kDestinationNames[std::clamp(s.destination, 0, 7)];
  const uint16_t o = s.external_options;
  if (o & kExternalPortrait) line += " /PORT";
  if (o & kExternalLandscape) line += " /LAND";
  if (o & kExternalNoFormFeed) line += " /NFD";
  // Both bits together become one switch, /FIT, in place of /HORZ and /VERT.
  if ((o & kExternalHorizontal) && (o & kExternalVertical)) {
    line += " /FIT";
  } else {
    if (o & kExternalHorizontal) line += " /HORZ";
    if (o & kExternalVertical) line += " /VERT";
  }
  return line;
}

std::vector<char> external_data_file() {
  const ViewRange r = print_settings().range;
  std::vector<char> out{'V', 'X', 'G', 'd', 0};
  put_u16(out, r.row1);
  put_u16(out, r.row2);
  put_u16(out, r.col1);
  put_u16(out, r.col2);
  // A hidden column keeps its byte, so the width of column c stays at index c - col1.
  for (int c = r.col1; c <= r.col2; ++c) out.push_back(static_cast<char>(is_column_hidden(c) ? 0 : column_width(0, c)));
  std::vector<bool> skipped;
  // The kind of a row depends only on the first column of the range, so it is worked out once here
  // and not again for each column.
  for (int row = r.row1; row <= r.row2; ++row) skipped.push_back(print_row_kind(r.col1, row, nullptr) != RowKind::Print);
  for (int c = r.col1; c <= r.col2; ++c) {
    if (is_column_hidden(c)) continue;
    const int width = column_width(0, c);
    for (int row = r.row1; row <= r.row2; ++row) {
      if (skipped[static_cast<size_t>(row - r.row1)]) continue;
      char kind = 'L';
      std::string text;
      if (!cell_record(c, row, width, &kind, &text)) continue;
      put_u16(out, row);
      put_u16(out, c);
      out.push_back(kind);
      put_u16(out, static_cast<int>(text.size()));
      out.insert(out.end(), text.begin(), text.end());
    }
  }
  // As long as a record without text (2 + 2 + 1 + 2 bytes), so it reads as a record with row 0.
  out.insert(out.end(), 7, 0);
  return out;
}

// Codes that break out of the switch name the format file; 256 and unknown codes leave *name
// empty. name must not be null.
int external_result_message(int result, std::string* name) {
  name->clear();
  int message = 0;
  switch (result) {
    case 10: case 53: case 76: message = 364; break;
    case 11: case 12: message = 340; break;
    case 57: case 68: message = 378; break;
    case 75: message = 373; break;
    case 256: return 371;
    case 512: *name = "vxg.EXE"; return 364;
    default: return 0;
  }
  *name = external_format_file_name();
  return message;
}

void print_external_go() {
  if (!has_print_range(print_settings())) {
    show_message_and_wait(220);
    return;
  }
  const int mode = current_mode();
  set_mode(kModeWait);
  const std::string data_name = external_data_file_name();
  DosHandle handle = 0;
  if (dos_create(data_name, &handle) != kDosOk) {
    error_text(kPrinterError);
    acknowledge();
    set_mode(mode);
    return;
  }
  const std::vector<char> data = external_data_file();
  uint32_t written = 0;
  // A short write counts as a failure even when the call itself reports success.
  const bool wrote = dos_write(handle, data.data(), static_cast<uint32_t>(data.size()), &written) == kDosOk &&
                     written == data.size();
  // Closed even after a failed write, so the handle is released before the file is deleted.
  const bool closed = dos_close(handle) == kDosOk;
  if (!wrote || !closed) {
    error_text(kPrinterError);
    acknowledge();
    draw_cell_pointer();
    set_break_flag(1);
    dos_delete(data_name);
    set_mode(mode);
    return;
  }

  // The box while the program runs.
  const std::string running = message_text(kRunningMessage), back = message_text(kBackMessage);
  const int width = static_cast<int>(std::max(running.size(), back.size())) + 4;
  const int left = std::max(0, (80 - width) / 2);
  const int slot = window_open(left, kMessageBoxRow, width, colour(24), colour(22), colour(24), 4);
  // Without a window slot the program still runs, just without the box.
  if (slot) {
    write_text(kMessageBoxRow + 2, left + 3, running, colour(24));
    write_text(kMessageBoxRow + 3, left + 3, back, colour(28));
  }
  host_flush();
  // The runner is the program form of the DOS shell: it gives the current directory back.
  const int result = g_runner ? g_runner("VXG", external_command_line()) : 512;
  if (slot) window_close(slot);
  dos_delete(data_name);
  request_full_redraw();
  report(result);
  set_mode(mode);
}

void print_external_reset() { g_runner = nullptr; }

}  // namespace quire
