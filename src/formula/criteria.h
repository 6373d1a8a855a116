// Database criteria: a criteria range compiled into one scratch expression that says, for
// the record the current record offset names, whether it is selected. Used by the @D
// functions and by the data query commands.
//
// Input range: field names in its first row, records in the rows below. Criteria range:
// field names in its first row, one set of conditions in each later row. A criteria column
// whose name matches an input field (letters compared without regard to case) adds, for each
// condition row, the condition of its cell:
//   empty cell            none
//   formula cell          its code; references to cells of the first record row follow
//                         the record
//   text cell             "<field><text>" as a formula (">100"), or a pattern match of the
//                         field's text against the text when that does not compile or the
//                         field of the first record holds text
//   value cell            the field equal to the value
// The conditions of a row are joined by "and", the rows by "or"; a row without conditions
// selects every record. Record k (0 for the first record) is tested with record offset k.
//
// Global state (owned here, reset with criteria_reset): the criteria ranges of the runs in
// progress (a criterion formula may call a database function that runs criteria of its own).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/cell_access.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"

namespace quire {

// Compiles the criteria into `code` (ended by 508). False when the ranges are invalid or the
// code does not fit in the scratch buffer.
bool criteria_compile(const RangeRegister& input, const RangeRegister& criteria, std::vector<uint8_t>* code);

// Runs compiled criteria as scratch expressions. While it lives the scratch buffer holds the
// criteria; the buffer, the record offset and the range registers are restored when it ends,
// so a run may take place in the middle of another scratch expression.
class CriteriaRun {
 public:
  // `criteria` names the run: a run of criteria that are being run already is refused (a
  // criterion formula that calls a database function on its own criteria).
  CriteriaRun(const std::vector<uint8_t>& code, const RangeRegister& criteria);
  ~CriteriaRun();
  CriteriaRun(const CriteriaRun&) = delete;
  CriteriaRun& operator=(const CriteriaRun&) = delete;

  // False when the run is refused (the same criteria running, runs nested too deeply, or no
  // room left in the error trap): it selects nothing.
  bool ok() const { return ok_; }
  // Is record k selected? (0: the row below the field names.)
  bool selects(int record);

 private:
  bool ok_ = false;
  int saved_offset_ = 0;
  RangeRegister saved_current_, saved_input_, saved_criteria_;
  uint8_t saved_scratch_[kScratchSize];
};

// A column read downwards row by row: for each row, the record a lookup of its address finds
// (the cell's own record, or the run record covering it), taken from one walk of the column
// instead of a lookup per row. Rows must be asked in ascending order.
class FieldCursor {
 public:
  FieldCursor(int col, int first_row, int last_row);
  // The record for `row`; false when the row has none.
  bool at(int row, CellLocation* where);

 private:
  long index_ = 0, end_ = 0;   // the column's next record and its end (cell store indexes)
  int last_row_ = 0;
  CellLocation next_;          // where the next record lies
  bool have_ = false;          // a record is held
  int row_ = 0, rows_ = 0;     // its row and the rows it stands for
  CellLocation where_;
};

// The records of one column whose rows meet [first_row, last_row] (a run record that begins
// above first_row but covers it too), in order: for each, the rows it stands for clipped to
// the range, its place and its 12 bytes (valid during the call; the visit may request pages).
template <class Visit>
void walk_column(int col, int first_row, int last_row, Visit&& visit) {
  if (first_row > last_row) return;
  CaRangeScan scan;
  ca_scan_first(&scan, col, first_row, col, last_row);
  if (scan.column != col) return;
  for (long index = scan.index; index < scan.end;) {
    const CellPos pos = cell_index_pos(index);
    const long in_page = std::min<long>(scan.end - index, (kLastRecordOffset - pos.offset) / kRecordSize + 1);
    for (long i = 0; i < in_page; ++i) {
      const uint8_t* page = vm_page_read(pos.page);  // each time: a visit may request pages
      if (!page) return;
      const int offset = pos.offset + static_cast<int>(i) * kRecordSize;
      const uint8_t* rec = page + offset;
      const int row = rdi16(rec + 2);
      if (row > last_row) return;
      const uint16_t flags = rd16(rec);
      if ((flags & kCellLabel) == kCellLabel && (flags & kLabelRun)) {
        // A run: the rows it covers within the range (the first record may begin above it).
        const int first = std::max(row, first_row), last = std::min(row + std::max<int>(rdi16(rec + 6), 1) - 1, last_row);
        if (first <= last) visit(first, last, CellLocation{pos.page, offset}, rec);
      } else {
        visit(row, row, CellLocation{pos.page, offset}, rec);
      }
    }
    index += in_page;
  }
}

// Criteria whose conditions are all plain (the pattern match of a text, a field compared with
// a number written as ">500", a field equal to a value), tested straight from the records
// with a cursor per field column, with the results the compiled criteria give. Other criteria
// (formula conditions, ...) are not planned: CriteriaRun runs them.
class CriteriaPlan {
 public:
  // False when the criteria are not plain (or the runs' limits would refuse them). Criteria
  // that criteria_compile refuses are refused by the callers before.
  bool build(const RangeRegister& input, const RangeRegister& criteria);
  // Is record k selected? Records must be asked in ascending order.
  bool selects(int record);
  // For each of the first `records` records whether it is selected, with one walk of the
  // field column per condition (the cursors are not used).
  void select_all(int records, std::vector<uint8_t>* selected);
  // The cursor of a field column the conditions read (nullptr when none does): the caller
  // may read the same column with it, at the record last asked or later ones.
  FieldCursor* cursor_of(int col);

 private:
  struct Condition {
    int field = 0;          // index into fields_
    bool pattern = false;   // pattern match of the field's text, else a comparison
    std::string text;       // the pattern
    int compare = 0;        // the comparison's opcode (EQ .. GT)
    StackValue constant{};  // what the field is compared with
  };
  struct Value {
    int kind = 3;           // 0 number, 1 integer, 2 text, 3 other (0 in comparisons), 4 NA, 5 ERR
    double number = 0;
    int32_t integer = 0;
    int length = 0;         // the text: text[0 .. length)
    char text[kMaxString];
  };
  struct Field : Value {
    Field(int column, int record_row) : col(column), cursor(column, record_row, 32000) {}
    int col = 0;
    FieldCursor cursor;
    int asked = -1;         // the record whose value is held
  };
  bool condition_of(int col, int row, int field_col, int record_row, std::vector<Condition>* out);
  const Value& field_value(int index, int record);
  static void decode(const uint8_t* rec, Value* value);   // the value a record holds
  static bool truth(const Condition& c, const Value& f);
  [[gnu::noinline]] static bool decoded_truth(const Condition& c, const uint8_t* rec, Value* value);
  int record_row_ = 0;
  std::vector<std::vector<Condition>> rows_;  // each row's conditions, joined by "and"
  std::vector<Field> fields_;
};

// Deepest nesting of criteria runs.
constexpr int kMaxCriteriaNesting = 4;

void criteria_reset();

}  // namespace quire
