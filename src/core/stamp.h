// The program stamp: a patchable constant area in the executable that names the program
// (8 characters padded with "+") and its mode digit ("1" generic, "0" bound). It follows a
// 16-byte marker so that `quire-build --bind` can find and patch it in a copy of the binary.
//
//   offset  size  field
//   0       16    marker (stamp_marker())
//   16      8     program name field, padded on the right with "+"
//   24      1     run-time mode digit
#pragma once
#include <string>
#include <string_view>

namespace quire {

constexpr int kStampMarkerLength = 16;
constexpr int kStampNameLength = 8;

struct ProgramStamp {
  std::string base_name;  // the name field up to its first "+", at most 8 characters
  int mode = 1;           // 1 generic, 0 bound
};

// The marker bytes, built at run time so that the binary holds them only once, in the stamp.
std::string stamp_marker();
// Decodes a 9-byte name field plus mode digit.
ProgramStamp decode_stamp(std::string_view name_and_mode);
// The stamp of this executable.
ProgramStamp read_program_stamp();
// Replaces the stamp that follows the marker in an executable image; false when the marker
// is not found exactly once or the name is not 1–8 characters.
bool patch_stamp(std::string* image, const std::string& base_name, char mode_digit);

}  // namespace quire
