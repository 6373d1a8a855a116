// CSV (comma-separated values, RFC 4180): the text of a range as the CSV export writes it,
// and the reader of the CSV import. The file is UTF-8; the cells hold code page 437.
//
// As written: one record per row of the range, its cells as fields separated by commas, each
// record ended by CR LF. A number is written as the shortest decimal text that reads back as
// the same double (a decimal point, an exponent with "e"), a long integer in decimal; a label
// or a text in double quotes with every double quote doubled, converted to UTF-8; NA as #N/A
// and ERR as #VALUE!, the error texts other spreadsheet programs read; an empty or missing
// cell as an empty field.
//
// As read: records end at LF, CR LF or CR; a field in double quotes runs to the closing quote
// ("" inside it is one quote) and may hold commas and line ends, which become blanks, as a
// tab does (a cell holds one line); a byte-order mark at the start is skipped. A quoted field
// is a label whatever it holds; an unquoted one is a number when it reads as one (a sign,
// digits, a decimal point, an exponent with E or e; blanks around it allowed), NA for #N/A,
// ERR for the other error texts (#VALUE! #DIV/0! #REF! #NAME? #NUM! #NULL! #ERR!), nothing
// when it is empty, else a label. Every character must be valid UTF-8 and have a code page 437
// byte (U+0001-U+001F map to the control bytes of the same value): the first one that has not
// ends the reading with its row (record) and column (field). A quoted field that never ends,
// and text after a closing quote, are damage reported with the line. Texts longer than
// kExchangeTextLimit are cut and marked.
//
// Global state: none.
#pragma once
#include <functional>
#include <string>

#include "output/exchange_cells.h"
#include "output/exchange_stream.h"
#include "storage/cell_store.h"

namespace quire {

// The field of a number: the shortest round-trip text.
std::string csv_number_text(double value);
// Writes the whole file; false when the sink failed.
bool write_csv(TextSink& out, const CellRange& range, const ExchangeCellReader& cell);

struct CsvResult {
  enum Status { Ok, OpenQuote, AfterQuote, NotCp437, NotUtf8, ReadError } status = Ok;
  int line = 0;             // the line of the fault (OpenQuote: where the field began)
  int row = 0, column = 0;  // the record and the field of the fault, from 1
  char32_t code_point = 0;  // NotCp437: the character
  long records = 0;         // records read
};
// Each field with its record and field index, both counted from 0 (empty unquoted fields
// are given too, as Empty).
using CsvFieldSink = std::function<void(int row, int column, const ExchangeValue& value)>;
// Reads a CSV file to its end or to the first fault (nothing is given after that).
CsvResult read_csv(ByteStream& in, const CsvFieldSink& field);

}  // namespace quire
