// DIF, the Data Interchange Format: the text of a range as the export writes it, and the
// reader of the import.
//
// As written (one item a line, each line ended by a line feed; texts are code page 437 bytes
// as the cells hold them):
//   header   TABLE / 0,1 / ""   VECTORS / 0,v / ""   TUPLES / 0,t / ""   DATA / 0,0 / ""
//   group    -1,0 / BOT, then one value item per cell
//   end      -1,0 / EOD
//   items    missing or empty cell: 1,0 / ""      label or text: 1,0 / "text"
//            number (ERR and NA too): 0,<the value in the general format at most 25 wide,
//            no blanks, with a decimal point whatever the punctuation setting> / V
// Groups: DifGroups::Columns (the answer R) writes one group per column of the range, top
// to bottom, v = the columns and t = the rows; DifGroups::Rows (C) one group per row, left to
// right, v = the rows and t = the columns. The second form is the order of other programs,
// whose groups are rows.
//
// As read: the header is read as items of three lines (a topic, a line "n,m", a text) up to
// and including the DATA item, so a file with more or fewer header items reads too and the
// twelve lines written above are skipped as they are. Then items of two lines: "type,number"
// and a text. Type -1 with BOT starts a group; with EOD ends the data; anything else there is
// damage. Type 0 is a number read from the text after the comma (a decimal point, an exponent
// with E); its text line is V (NA, ERROR, TRUE and FALSE are read too, as other programs write
// them); a number text that is no number (ERR and NA as this export writes them) is kept as a
// label of that text. Any other type is a string: its text line without a leading and a
// trailing double quote. Lines end at a line feed, a carriage return before it is dropped.
//
// Global state: none.
#pragma once
#include <string>

#include "output/exchange_cells.h"
#include "output/exchange_stream.h"
#include "storage/cell_store.h"

namespace quire {

enum class DifGroups { Columns, Rows };

// The number item's text of a number, ERR or NA.
std::string dif_number_text(const ExchangeValue& value);
// Writes the whole file; false when the sink failed.
bool write_dif(TextSink& out, const CellRange& range, DifGroups groups, const ExchangeCellReader& cell);

struct DifResult {
  enum Status { Ok, Short, Damaged, ReadError } status = Ok;
  int line = 0;      // Damaged: the first line that is wrong
  long values = 0;   // value items read
};
// Each value item with its group and its place in the group, both counted from 0.
using DifValueSink = std::function<void(int group, int index, const ExchangeValue& value)>;
// Reads a DIF file to its end or to the first damage (nothing is given after that).
DifResult read_dif(ByteStream& in, const DifValueSink& value);

}  // namespace quire
