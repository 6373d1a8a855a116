// The DIF, CSV and text import and export commands (see exchange_commands.h).
#include "output/exchange_commands.h"

#include <functional>
#include <string>

#include "commands/data_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/errors.h"
#include "core/key_source.h"
#include "files/file_helpers.h"
#include "files/replacing_write.h"
#include "files/messages.h"
#include "formula/read_number.h"
#include "output/csv_format.h"
#include "output/dif_format.h"
#include "output/exchange_cells.h"
#include "output/exchange_stream.h"
#include "output/exchange_text.h"
#include "platform/dos_file.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "ui/file_prompt.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Runs the DIF, CSV and text exports and imports behind one dispatcher. An export gathers its
// answers and hands write_export a callback that formats the cells into a sink, so opening,
// replacing and failure reports are handled in one place. The DIF and CSV imports read their
// stream twice, first without a receiver and then, after a rewind, with one that stores each value
// relative to the cell pointer; the text import stores in a single pass. After reading, an import
// closes its handle and calls data_command_done before it shows messages.
constexpr int kMsgCannotImport = 144;
constexpr int kMsgDifFile = 154;
constexpr int kMsgExportRange = 155;
constexpr int kMsgWriteGroups = 156;
constexpr int kMsgReadGroups = 158;
constexpr int kMsgDamagedDif = 160;
constexpr int kMsgTextFile = 200;
constexpr int kMsgNotWritten = 22;
// kStay follows a refused question or a failed file. A text import that got as far as reading ends
// in kDone even if it stopped early, as does a DIF or CSV import whose only trouble was refused
// stores.
constexpr int kDone = 0;
constexpr int kStay = 2;

// Message n with R, C or Enter (R) for an answer; false for Esc or a break.
bool ask_groups(int message, DifGroups* groups) {
  const std::string prompt = message_text(message);
  const PromptArea area = open_prompt_area(static_cast<int>(prompt.size()) + 2);
  const std::string shown = place_prompt(area, prompt, 2);
  // The cursor is placed after the text place_prompt returned, not after the text that was asked
  // for.
  place_cursor(area.row + 1, area.column + static_cast<int>(shown.size()) + 2);
  show_cursor();
  bool answered = false;
  for (;;) {
    const KeyCode key = next_key();
    // R gives Columns because the letter says how a group's values are laid out on the sheet: in
    // dif_import the group number is then the column offset, so value 3 of group 2 goes to at.col
    // + 2, at.row + 3.
    if (key == 'R' || key == 'r' || key == kKeyEnter) {
      *groups = DifGroups::Columns;
      answered = true;
      break;
    }
    if (key == 'C' || key == 'c') {
      *groups = DifGroups::Rows;
      answered = true;
      break;
    }
    // kKeyNone has to end the loop as well, since beeping and asking again would go on for as long
    // as next_key has no key to give.
    if (key == kKeyEsc || key == kKeyBreak || key == kKeyNone) break;
    beep();
  }
  hide_cursor();
  close_prompt_area(area);
  return answered;
}

void report_open_failure(const std::string& name) {
  // With the critical error flag set, no further message is shown. The flag is cleared here so
  // that it does not silence the report of a later failure.
  if (critical_error_seen())
    critical_error_seen() = false;
  else
    show_file_error_with_reason(kErrCannotOpen, name, host_reason());
}

// The name and the answer to the overwrite question; nothing is written yet.
bool ask_export_file(int message, const char* extension, std::string* name, OverwriteChoice* choice) {
  *name = file_name_prompt(message, extension, "", false);
  if (name->empty()) return false;
  *choice = ask_overwrite(*name);
  return *choice != OverwriteChoice::Cancel;
}

// Writes the file with the cell pointer hidden, into a temporary that replaces it (after the
// overwrite answer is carried out) only when everything was written; a failure shows the
// host's reason and message 22, and the old file stays.
int write_export(const std::string& name, OverwriteChoice choice, const std::function<bool(TextSink&)>& write) {
  ReplacingWrite file;
  if (!file.begin(name, choice)) {
    report_open_failure(name);
    return kStay;
  }
  bool ok;
  std::string reason;
  {
    // The block ends the wait indicator and the sink before a message is shown or the file is
    // committed; ok and reason are declared outside it because they are needed afterwards.
    WaitIndicator wait;
    const bool drawn = panel_settings().worksheet_drawn;
    if (drawn) remove_cell_pointer();
    DosSink sink(file.handle());
    // finish writes what the sink still buffers. Without it a short export could report success
    // with nothing written, as write alone flushes only from 16384 bytes on.
    ok = write(sink) && sink.finish();
    reason = sink.error_text();
    if (drawn) draw_cell_pointer();
  }
  if (!ok) {
    if (critical_error_seen())
      critical_error_seen() = false;
    else
      show_runtime_error(reason);
  }
  // A commit that fails also ends at message 22, but without a reason before it, as the write
  // itself went well.
  if (ok && file.commit()) return kDone;
  show_message_and_wait(kMsgNotWritten);
  return kStay;
}

CellRange range_of(const ViewRange& r) { return CellRange{r.col1, r.row1, r.col2, r.row2}; }

int dif_export() {
  std::string name;
  OverwriteChoice choice;
  if (!ask_export_file(kMsgDifFile, "DIF", &name, &choice)) return kStay;
  ViewRange range;
  if (!prompt_range(kMsgExportRange, &range)) return kStay;
  DifGroups groups;
  if (!ask_groups(kMsgWriteGroups, &groups)) return kStay;
  // The callback may capture the local variables by reference because write_export runs it before
  // returning.
  return write_export(name, choice, [&](TextSink& out) {
    return write_dif(out, range_of(range), groups, exchange_cell_value);
  });
}

int csv_export() {
  std::string name;
  OverwriteChoice choice;
  if (!ask_export_file(kMsgCsvFileName, "CSV", &name, &choice)) return kStay;
  ViewRange range;
  if (!prompt_range(kMsgExportRange, &range)) return kStay;
  return write_export(name, choice, [&](TextSink& out) { return write_csv(out, range_of(range), exchange_cell_value); });
}

// What an import ends with: the last refused store's message, then what was left out.
void report_import(const ExchangeTally& tally) {
  // A last_refusal of 0 means that no store was refused.
  if (tally.last_refusal != 0) show_message_and_wait(tally.last_refusal);
  report_left_out(tally);
}

void report_dif_fault(const DifResult& r) {
  // Only a damaged file has a line worth naming; the other failures, a read error among them, get
  // the general message.
  if (r.status != DifResult::Damaged) return show_message_and_wait(kMsgCannotImport);
  start_message(kMsgDamagedDif);
  append_text(" " + format_message(message_text(kMsgAtLine), {static_cast<long long>(r.line)}));
  acknowledge();
}

void report_csv_fault(const CsvResult& r) {
  // Quote faults are placed by line of the file, character faults by row and column of the data.
  const long long line = r.line, row = r.row, column = r.column;
  switch (r.status) {
    case CsvResult::OpenQuote: return show_exchange_message(kMsgCsvOpenQuote, {line});
    case CsvResult::AfterQuote: return show_exchange_message(kMsgCsvAfterQuote, {line});
    case CsvResult::NotCp437:
      return show_exchange_message(kMsgCsvNotCp437, {static_cast<long long>(r.code_point), row, column});
    case CsvResult::NotUtf8: return show_exchange_message(kMsgCsvNotUtf8, {row, column});
    default: return show_message_and_wait(kMsgCannotImport);
  }
}

struct Pointer {
  int col, row;
};
Pointer pointer() { return {view().pointer_col, view().pointer_row}; }

int dif_import() {
  DosHandle handle = 0;
  std::string name;
  if (!prompt_open_text(kMsgDifFile, "DIF", &handle, &name)) return kStay;
  DifGroups groups;
  if (!ask_groups(kMsgReadGroups, &groups)) {
    // Once prompt_open_text has succeeded the handle must be closed here on every way out, as
    // DosStream leaves it open.
    dos_close(handle);
    return kStay;
  }
  // Taken once before anything is stored, so that all offsets count from the same cell.
  const Pointer at = pointer();
  DosStream in(handle);
  DifResult check;
  ExchangeTally tally;
  {
    WaitIndicator wait;
    check = read_dif(in, nullptr);
    // The checking pass has used up the stream, so the second pass would find no data without the
    // rewind. A failed rewind becomes a read error and nothing is stored.
    if (check.status == DifResult::Ok && !in.rewind()) check.status = DifResult::ReadError;
    if (check.status == DifResult::Ok) {
      ExchangeStore store;
      const DifResult r = read_dif(in, [&](int group, int index, const ExchangeValue& v) {
        if (groups == DifGroups::Columns) store.put(at.col + group, at.row + index, v);
        else store.put(at.col + index, at.row + group, v);
      });
      // A failure in the second pass replaces the good result of the check, but the cells stored
      // up to then stay. The tally is taken all the same, so both reports can follow.
      if (r.status != DifResult::Ok) check = r;
      tally = store.tally();
    }
  }
  dos_close(handle);
  data_command_done();
  if (check.status != DifResult::Ok) report_dif_fault(check);
  report_import(tally);
  return check.status == DifResult::Ok ? kDone : kStay;
}

int csv_import() {
  DosHandle handle = 0;
  std::string name;
  if (!prompt_open_text(kMsgCsvFileName, "CSV", &handle, &name)) return kStay;
  const Pointer at = pointer();
  DosStream in(handle);
  CsvResult check;
  ExchangeTally tally;
  {
    WaitIndicator wait;
    check = read_csv(in, nullptr);
    if (check.status == CsvResult::Ok && !in.rewind()) check.status = CsvResult::ReadError;
    if (check.status == CsvResult::Ok) {
      ExchangeStore store;
      // Row and column are offsets from the pointer: with the pointer at column 4, row 10, a value
      // reported for row 2, column 1 is stored at column 5, row 12.
      const CsvResult r =
          read_csv(in, [&](int row, int column, const ExchangeValue& v) { store.put(at.col + column, at.row + row, v); });
      if (r.status != CsvResult::Ok) check = r;
      tally = store.tally();
    }
  }
  dos_close(handle);
  data_command_done();
  if (check.status != CsvResult::Ok) report_csv_fault(check);
  report_import(tally);
  return check.status == CsvResult::Ok ? kDone : kStay;
}

// 5078 and 5079: the lines of a text file as labels, or their numbers and strings.
int text_import(bool numbers) {
  DosHandle handle = 0;
  std::string name;
  if (!prompt_open_text(kMsgTextFile, "PRN", &handle, &name)) return kStay;
  const Pointer at = pointer();
  NumberSyntax syntax = current_number_syntax();
  // A private copy of the syntax loses currency and thousands signs, to agree with the scanner,
  // which does not include them in a number: with a point as decimal character, 1,234 is two
  // items, 1 and 234.
  syntax.currency.clear();
  syntax.thousands = '\0';
  DosStream in(handle);
  bool number_err = false;
  ExchangeTally tally;
  {
    WaitIndicator wait;
    ExchangeStore store;
    TextLineReader lines(in);
    std::string line;
    bool cut = false;
    // row advances for empty lines too, so line n of the file belongs n - 1 rows below the
    // pointer. The test of number_err is needed because the break at a bad number leaves only the
    // inner loop.
    for (int row = at.row; lines.next(&line, &cut) && !number_err; ++row) {
      if (cut) store.note_cut(lines.line_number());
      if (!numbers) {
        if (!line.empty() && store.put(at.col, row, ExchangeValue::of_text(line)) != 0) break;
        continue;
      }
      int col = at.col;
      bool refused = false;
      for (const TextItem& item : scan_numbers_and_strings(line, syntax.decimal)) {
        ExchangeValue v = ExchangeValue::of_text(item.text);
        if (item.number) {
          const NumberRead n = read_number(item.text, syntax);
          // Items to the left of the bad number on this line, and all earlier lines, are already
          // stored and stay.
          if (n.kind == NumberRead::Err) {
            number_err = true;
            break;
          }
          v = n.kind == NumberRead::Number ? ExchangeValue::of_number(n.value)
                                           : ExchangeValue::of_integer(static_cast<std::int32_t>(n.value));
        }
        // Items go into adjacent columns however far apart they stand in the line: 1 "ab" 2 fills
        // three neighbouring cells.
        if (store.put(col++, row, v) != 0) {
          refused = true;
          break;
        }
      }
      if (refused) break;
    }
    tally = store.tally();
  }
  // The line reader returns false both at the end of the file and after a read error; the stream's
  // flag tells the two apart.
  const bool read_failed = in.failed();
  dos_close(handle);
  data_command_done();
  if (number_err || read_failed) show_message_and_wait(kMsgCannotImport);
  report_import(tally);
  return kDone;
}

}  // namespace

int exchange_command(int number) {
  switch (number) {
    case cmd::dif_export: return dif_export();
    case cmd::dif_import: return dif_import();
    case cmd::csv_export: return csv_export();
    case cmd::csv_import: return csv_import();
    case cmd::import_text: return text_import(false);
    case cmd::import_numbers: return text_import(true);
    default: return kDone;
  }
}

void register_exchange_commands() {
  // All six numbers share one handler, which picks the command by the number it is given.
  for (int number : {cmd::dif_export, cmd::dif_import, cmd::csv_export, cmd::csv_import, cmd::import_text, cmd::import_numbers})
    register_command(number, exchange_command);
}

}  // namespace quire
