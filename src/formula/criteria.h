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
#include <cstdint>
#include <vector>

#include "formula/evaluator.h"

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

// Deepest nesting of criteria runs.
constexpr int kMaxCriteriaNesting = 4;

void criteria_reset();

}  // namespace quire
