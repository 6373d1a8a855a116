#include "core/stamp.h"

#include <cctype>

namespace quire {

// The stamp area. volatile keeps the compiler from folding the shipped value into the code,
// so a patched copy of the binary is read as patched. The marker's two halves are written
// here once; stamp_marker() joins them at run time.
extern "C" {
__attribute__((used)) volatile const char quire_program_stamp[kStampMarkerLength + kStampNameLength + 2] =
    "\x01QUIRE\x02STAMP\x03=>\x04"
    "QUIRE+++"
    "1";
}

std::string stamp_marker() {
  std::string marker;
  for (int i = 0; i < kStampMarkerLength; ++i) marker.push_back(quire_program_stamp[i]);
  return marker;
}

ProgramStamp decode_stamp(std::string_view field) {
  ProgramStamp stamp;
  std::string_view name = field.substr(0, kStampNameLength);
  size_t plus = name.find('+');
  stamp.base_name = std::string(plus == std::string_view::npos ? name : name.substr(0, plus));
  char digit = field.size() > kStampNameLength ? field[kStampNameLength] : '1';
  stamp.mode = digit - '0';
  return stamp;
}

ProgramStamp read_program_stamp() {
  std::string field;
  for (int i = 0; i < kStampNameLength + 1; ++i) field.push_back(quire_program_stamp[kStampMarkerLength + i]);
  return decode_stamp(field);
}

bool patch_stamp(std::string* image, const std::string& base_name, char mode_digit) {
  if (base_name.empty() || base_name.size() > static_cast<size_t>(kStampNameLength)) return false;
  std::string marker = stamp_marker();
  size_t at = image->find(marker);
  if (at == std::string::npos || image->find(marker, at + 1) != std::string::npos) return false;
  size_t field = at + marker.size();
  if (field + kStampNameLength + 1 > image->size()) return false;
  std::string name = base_name;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name.resize(kStampNameLength, '+');
  image->replace(field, kStampNameLength, name);
  (*image)[field + kStampNameLength] = mode_digit;
  return true;
}

}  // namespace quire
