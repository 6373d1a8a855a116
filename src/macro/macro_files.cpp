// The macro file commands (see macro_files.h).
#include "macro/macro_files.h"

#include <algorithm>
#include <string>

#include "formula/evaluator.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/dos_file.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kClose = 290, kFileSize = 291, kGetPos = 292, kOpen = 293, kRead = 294, kReadLn = 295;
constexpr int kSetPos = 296, kWrite = 297, kWriteLn = 298;
constexpr int kMaxBytes = kMaxString;  // a value-stack string

struct MacroFileState {
  DosHandle handle = 0;  // the open macro file, 0 none
  bool append = false;   // mode A: every write goes to the end
};
MacroFileState g_file;

void close_file() {
  if (g_file.handle != 0) dos_close(g_file.handle);
  g_file = MacroFileState{};
}

// The next-cell convention: success skips the rest of the cell, failure goes on in it.
R succeeded() {
  continue_next_cell();
  return R::Done;
}
R failed() { return R::Done; }

bool position(int64_t* at) { return dos_seek(g_file.handle, 0, 1, at) == kDosOk; }

bool size_of_file(int64_t* size) {
  int64_t at = 0;
  if (!position(&at) || dos_seek(g_file.handle, 0, 2, size) != kDosOk) return false;
  return dos_seek(g_file.handle, at, 0, nullptr) == kDosOk;
}

// A file is open and its position is before its end.
bool readable() {
  int64_t at = 0, size = 0;
  return g_file.handle != 0 && position(&at) && size_of_file(&size) && at < size;
}

R open_command(const MacroCommand& c) {
  if (c.argc != 2) return R::Failed;
  close_file();
  const std::string mode = arg_string(c.args[1]);
  const char letter = mode.empty() ? '\0' : static_cast<char>(mode[0] >= 'a' && mode[0] <= 'z' ? mode[0] - 32 : mode[0]);
  if (letter != 'R' && letter != 'W' && letter != 'M' && letter != 'A') return R::Failed;
  const std::string name = arg_string(c.args[0]);
  if (name.empty()) return failed();
  DosHandle h = 0;
  int result = kDosOk;
  switch (letter) {
    case 'R': result = dos_open(name, DosOpen::ReadDenyNone, &h); break;
    case 'W': result = dos_create_deny_all(name, &h); break;
    default: result = dos_open(name, DosOpen::UpdateDenyWrite, &h); break;
  }
  if (result != kDosOk || h == 0) return failed();
  g_file.handle = h;
  g_file.append = letter == 'A';
  return succeeded();
}

R close_command(const MacroCommand&) {
  close_file();
  return succeeded();
}

// READ count, loc: up to count bytes (0 to 240; others count as 240) as a label, exactly as
// they are in the file.
R read_command(const MacroCommand& c) {
  if (!readable()) return failed();
  if (c.argc != 2) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[1], &r)) return R::NotFound;
  int32_t count = 0;
  if (!arg_number(c.args[0], &count)) return R::Failed;
  if (count < 0 || count > kMaxBytes) count = kMaxBytes;
  char buffer[kMaxBytes];
  uint32_t got = 0;
  if (dos_read(g_file.handle, buffer, static_cast<uint32_t>(count), &got) != kDosOk) return failed();
  return store_label(r.col1, r.row1, default_label(std::string_view(buffer, got))) ? succeeded() : R::Failed;
}

// READLN loc: the bytes up to a line feed, the end of the file or 240 bytes read, without the
// carriage returns and line feeds. A line that ends right after its 240th byte takes its line
// end with it, so a line of exactly 240 characters gives no empty line after it.
R readln_command(const MacroCommand& c) {
  if (!readable()) return failed();
  if (c.argc != 1) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[0], &r)) return R::NotFound;
  int64_t start = 0;
  if (!position(&start)) return failed();
  char buffer[kMaxBytes + 2];
  uint32_t got = 0;
  if (dos_read(g_file.handle, buffer, sizeof buffer, &got) != kDosOk) return failed();
  std::string line;
  uint32_t used = 0;
  bool ended = false;
  while (used < got && used < static_cast<uint32_t>(kMaxBytes)) {
    const char ch = buffer[used++];
    if (ch == '\n') {
      ended = true;
      break;
    }
    if (ch != '\r') line.push_back(ch);
  }
  if (!ended && used == static_cast<uint32_t>(kMaxBytes)) {
    if (used < got && buffer[used] == '\n') ++used;
    else if (used + 1 < got && buffer[used] == '\r' && buffer[used + 1] == '\n') used += 2;
  }
  if (dos_seek(g_file.handle, start + used, 0, nullptr) != kDosOk) return failed();
  return store_label(r.col1, r.row1, default_label(line)) ? succeeded() : R::Failed;
}

// WRITE s and WRITELN s: the whole argument text evaluated; a string result is written,
// otherwise the text itself; WRITELN adds CR LF.
R write_command(const MacroCommand& c) {
  if (g_file.handle == 0) return failed();
  std::string text(c.arg_text);
  if (macro_evaluate(c.arg_text)) {
    EvalState& s = eval_state();
    if (s.stack[s.level].type == kString) text = std::string(string_of(s.stack[s.level]));
    pop_value();
  }
  if (text.size() > static_cast<std::size_t>(kMaxBytes)) text.resize(kMaxBytes);
  if (c.code == kWriteLn) text += "\r\n";
  if (g_file.append && dos_seek(g_file.handle, 0, 2, nullptr) != kDosOk) return failed();
  uint32_t written = 0;
  const int result = dos_write(g_file.handle, text.data(), static_cast<uint32_t>(text.size()), &written);
  return result == kDosOk && written == text.size() ? succeeded() : failed();
}

// SETPOS n: the position n bytes from the start (a negative n is 0; past the end is allowed).
R setpos_command(const MacroCommand& c) {
  if (g_file.handle == 0) return failed();
  int32_t n = 0;
  if (c.argc != 1 || !arg_number(c.args[0], &n)) return R::Failed;
  return dos_seek(g_file.handle, std::max<int32_t>(n, 0), 0, nullptr) == kDosOk ? succeeded() : failed();
}

// GETPOS loc and FILESIZE loc: the position, or the size in bytes, as a number.
R tell_command(const MacroCommand& c) {
  if (g_file.handle == 0) return failed();
  if (c.argc != 1) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[0], &r)) return R::NotFound;
  int64_t value = 0;
  if (!(c.code == kGetPos ? position(&value) : size_of_file(&value))) return failed();
  return store_number(r.col1, r.row1, static_cast<double>(value)) ? succeeded() : R::Failed;
}

}  // namespace

bool macro_file_open() { return g_file.handle != 0; }

void register_macro_file_commands() {
  register_macro_command(kOpen, open_command);
  register_macro_command(kClose, close_command);
  register_macro_command(kRead, read_command);
  register_macro_command(kReadLn, readln_command);
  register_macro_command(kWrite, write_command, kMacroUnsplit);
  register_macro_command(kWriteLn, write_command, kMacroUnsplit);
  register_macro_command(kSetPos, setpos_command);
  register_macro_command(kGetPos, tell_command);
  register_macro_command(kFileSize, tell_command);
}

void macro_files_reset() { close_file(); }

}  // namespace quire
