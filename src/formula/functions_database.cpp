// The database @functions @DSUM, @DAVG, @DCOUNT, @DMIN, @DMAX, @DVAR and @DSTD: the field
// of every record the criteria select, accumulated as the matching statistical function
// does. The input and criteria ranges arrive in the two database range registers.
#include <algorithm>
#include <vector>

#include "formula/criteria.h"
#include "formula/library_internal.h"
#include "formula/opcodes.h"

namespace quire::lib {

void database_function(int opcode) {
  EvalState& s = eval_state();
  const RangeRegister input = s.db_input, criteria = s.db_criteria;
  s.db_input = RangeRegister{};
  if (const int32_t e = error_among(1)) return finish(1, make_type(e));
  int offset;
  if (!to_short(*arg(1, 0), &offset) || !input.valid() || !criteria.valid()) return finish(1, make_type(kErr));
  const int col1 = std::min(input.col1, input.col2), col2 = std::max(input.col1, input.col2);
  const int row1 = std::min(input.row1, input.row2), row2 = std::max(input.row1, input.row2);
  if (offset < 0 || offset > col2 - col1) return finish(1, make_type(kErr));

  struct Kind { int start, kind, finish; };
  Kind k{};
  switch (opcode) {
    case op::F_DSUM: k = {op::ACC_START, 0, op::F_SUM}; break;
    case op::F_DAVG: k = {op::ACC_START, 0, op::F_AVG}; break;
    case op::F_DCOUNT: k = {op::ACC_START, 1, op::F_COUNT}; break;
    case op::F_DMAX: k = {op::ACC_MAXSTART, 2, op::F_MAX}; break;
    case op::F_DMIN: k = {op::ACC_MINSTART, 3, op::F_MIN}; break;
    case op::F_DVAR: k = {op::ACC_START, 4, op::F_VAR}; break;
    default: k = {op::ACC_START, 4, op::F_STD}; break;
  }
  const int field = col1 + offset;
  std::vector<uint8_t> code;
  if (!criteria_compile(input, criteria, &code)) return finish(1, make_type(kErr));
  // Plain criteria: the records in order, the field read by a cursor down its column.
  CriteriaPlan plan;
  if (plan.build(input, criteria)) {
    s.level -= 1;
    acc_start(k.start);
    std::vector<uint8_t> selected;
    plan.select_all(row2 - row1, &selected);
    // The selected records' places gathered first, without a branch per record (which
    // records are selected is seldom predictable), then accumulated.
    std::vector<CellLocation> places(selected.size() + 1);
    std::size_t n = 0;
    walk_column(field, row1 + 1, row2, [&](int first, int last, CellLocation where, const uint8_t*) __attribute__((always_inline)) {
      for (int row = first; row <= last; ++row) {
        places[n] = where;
        n += selected[static_cast<std::size_t>(row - row1 - 1)];
      }
    });
    for (std::size_t i = 0; i < n; ++i) acc_cell(k.kind, places[i], false);
    acc_finish(k.finish);
    s.db_input = RangeRegister{};
    return;
  }
  s.level -= 1;  // the offset goes; the accumulator takes its place
  acc_start(k.start);
  {
    CriteriaRun run(code, criteria);
    if (!run.ok()) {
      s.stack[s.level] = make_type(kErr);
      return;
    }
    for (int row = row1 + 1; row <= row2; ++row) {
      if (!run.selects(row - row1 - 1)) continue;
      CellLocation where;
      if (!ca_find(field, row, &where)) continue;  // a missing cell is skipped
      acc_cell(k.kind, where, false);
    }
  }
  acc_finish(k.finish);
  s.db_input = RangeRegister{};
}

}  // namespace quire::lib
