// Text import: the lines of a plain text file, and the numbers and quoted strings of a line.
//
// Lines are read byte by byte without any end-of-line translation: a line ends at a line
// feed or at the end of the file; a tab becomes blanks up to the next multiple of 8 columns;
// control characters (bytes below 32, carriage returns among them) are dropped; code page
// 437 bytes are kept as they are. A line holds at most kExchangeTextLimit characters: the rest
// is left out and the line is marked as cut, so that the import can say so.
//
// A line read for numbers is scanned from the left: a number is the longest stretch that has
// the form of one (a sign, digits, the decimal character, an exponent with E or e and a sign,
// a trailing percent sign); a double quote starts a string that runs to the next double quote
// (a string without its closing quote ends the line); every other character is skipped.
//
// Global state: none.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "output/exchange_stream.h"

namespace quire {

class TextLineReader {
 public:
  explicit TextLineReader(ByteStream& in) : in_(in) {}
  // The next line; false at the end of the file. *cut: characters were left out.
  bool next(std::string* line, bool* cut);
  // The number of the line next() gave last, from 1.
  int line_number() const { return line_; }

 private:
  ByteStream& in_;
  int line_ = 0;
};

struct TextItem {
  bool number = false;  // a number's text (to be read by the number reader), else a string
  std::string text;
};
// The numbers and strings of a line, left to right.
std::vector<TextItem> scan_numbers_and_strings(std::string_view line, char decimal);

}  // namespace quire
