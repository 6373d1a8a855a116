// Printing through the external print program: the range written into the program's data
// file (D\A.vxg: D the starting directory, A the resource file's base name), the command line
// built from the print settings, the program "VXG" run while a box says so, the data file
// deleted and the program's exit code reported.
//
// Data file (little-endian):
//   header   13 bytes  "VXGd", 0, first row, last row, first column, last column (16 bits each)
//   widths   1 byte per column of the range: its width, 0 for a hidden column
//   cells    per cell, column by column and row by row: row (16), column (16), kind (1:
//            L R C D B), text length (16), the text; no record for missing, empty (without
//            the placeholder look) or hidden cells, hidden columns and skipped rows
//   end      7 zero bytes
//
// Global state (owned here, reset with print_external_reset): the program runner hook.
#pragma once
#include <string>
#include <vector>

namespace quire {

// Runs a program with an argument text and waits for it: its exit code, 256 (not started)
// or 512 (not found). Start-up installs the program form of the DOS shell (macro/dos_shell.h),
// which also gives the current directory back; without a runner the result is 512.
using PrintProgramRunner = int (*)(const std::string& program, const std::string& args);
void set_print_program_runner(PrintProgramRunner runner);

std::string external_data_file_name();    // D\A.vxg
std::string external_format_file_name();  // D\A.FMT
// D\A, " ", " /P:", the destination's name, then the options of the print settings.
std::string external_command_line();
// The data file's bytes for the print range.
std::vector<char> external_data_file();
// The message an exit code shows (0: none); *with_name: followed by ": " and the format
// file's name (exit 512: the program's name).
int external_result_message(int result, std::string* name);

// The go command with the external program as the print mode.
void print_external_go();

void print_external_reset();

}  // namespace quire
