// The macro file: one ordinary file that macros open, read, write and position (OPEN, CLOSE,
// READ, READLN, WRITE, WRITELN, SETPOS, GETPOS, FILESIZE). The commands report through the
// next-cell convention: success skips the rest of the macro cell, failure goes on with the
// next command in the same cell; they show nothing of their own. Bytes pass as they are.
//
// Open modes (the first character of the mode argument, either case) and their sharing on
// the host's locks (platform/dos_file.h):
//   R  read only, the file must exist; others may read and write      DosOpen::ReadDenyNone
//   W  read and write, created or truncated; others neither read nor write   dos_create_deny_all
//   M  read and write, the file must exist; others may read, not write   DosOpen::UpdateDenyWrite
//   A  as M, every write at the end of the file
// File names are DOS names from the macro (a cell's text, a string formula): they reach the
// host through the DOS-name layer and nothing else.
//
// Global state (owned here, reset with macro_files_reset): the handle of the open macro
// file (0 none) and whether it was opened in mode A. The file stays open across the ends and
// starts of macros; CLOSE, the next OPEN, the program's end and the reset close it.
#pragma once

namespace quire {

// Whether a macro file is open (tests and diagnostics).
bool macro_file_open();

void register_macro_file_commands();

void macro_files_reset();

}  // namespace quire
