// The cells of an exchange: the values the DIF, CSV and text formats carry, read from the
// worksheet for an export and stored into it for an import.
//
// Imports store through cell entry's store (store_entry_value) after its refusal test
// (protection, a formula that would compute over the value); the command redraws and
// recalculates once at the end (data_command_done). Values that would land beyond the
// application's last column or row are not stored (those columns hold the system's own
// tables); texts longer than kExchangeTextLimit are cut by the readers. Both are counted and
// reported when the import ends, never dropped without a word.
//
// Global state: none (an ExchangeStore holds the tallies of one import).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "entry/cell_entry.h"
#include "files/messages.h"

namespace quire {

// The longest text an import stores in one cell; a text import line holds as much.
constexpr int kExchangeTextLimit = 512;

// Messages of the exchange commands beyond the numbered ones of DIF and text import.
enum ExchangeMessage : int {
  kMsgCsvFileName = 450,      // "CSV file name:"
  kMsgCsvNotCp437 = 451,      // a character without a code page 437 byte: %s, row %d, column %d
  kMsgCsvNotUtf8 = 452,       // bytes that are not UTF-8: row %d, column %d
  kMsgCsvOpenQuote = 453,     // a quoted field does not end: line %d
  kMsgCsvAfterQuote = 454,    // text after a closing quote: line %d
  kMsgAtLine = 455,           // "at line %d", after message 160
  kMsgBeyondSheet = 456,      // %ld values beyond the last row or column were not imported
  kMsgTextsCut = 457,         // %ld texts were cut, the first at line %d
};

struct ExchangeValue {
  enum Kind : std::uint8_t { Empty, Number, Integer, Text, Na, Err } kind = Empty;
  double number = 0;
  std::int32_t integer = 0;
  std::string text;   // Text: code page 437 bytes, without a label prefix
  bool cut = false;   // Text: the reader cut it to kExchangeTextLimit
  int line = 0;       // where the reader found it (1-based line of the file), for reports

  static ExchangeValue of_text(std::string text) {
    ExchangeValue v;
    v.kind = Text;
    v.text = std::move(text);
    return v;
  }
  static ExchangeValue of_number(double number) {
    ExchangeValue v;
    v.kind = Number;
    v.number = number;
    return v;
  }
  static ExchangeValue of_integer(std::int32_t integer) {
    ExchangeValue v;
    v.kind = Integer;
    v.integer = integer;
    return v;
  }
};

// Shows message n formatted with the arguments and waits for it to be acknowledged.
void show_exchange_message(int number, std::initializer_list<MessageArg> args = {});

// The value of a worksheet cell as an export writes it: a missing or empty cell is Empty,
// a label or a text result Text, ERR and NA their kinds, a long integer Integer, any other
// number Number.
ExchangeValue exchange_cell_value(int col, int row);

// Where a writer takes the values of the range's cells (exchange_cell_value, or a test's).
using ExchangeCellReader = std::function<ExchangeValue(int col, int row)>;

// The entry value that stores an imported value: a text becomes a label with the default
// label prefix in front, so that its first character is kept whatever it is.
EntryValue entry_value_of(const ExchangeValue& value);

// What one import stored and left out.
struct ExchangeTally {
  int last_refusal = 0;     // the message of the last refused store, 0 when none
  long stored = 0;          // values stored
  long beyond = 0;          // values left out beyond the last column or row
  long cut = 0;             // texts (or text lines) cut to kExchangeTextLimit
  int first_cut_line = 0;   // the line of the first of them
};

// One import's stores.
class ExchangeStore {
 public:
  // Stores a value (Empty stores nothing): 0 when stored or left out beyond the worksheet,
  // else the refusal's message number (19, 21, 420), which is also remembered.
  int put(int col, int row, const ExchangeValue& value);
  // A text was cut at this line of the file.
  void note_cut(int line);
  const ExchangeTally& tally() const { return tally_; }

 private:
  ExchangeTally tally_;
};

// Shows what an import left out: the values beyond the worksheet and the cut texts.
void report_left_out(const ExchangeTally& tally);

}  // namespace quire
