// Criteria compilation into a scratch expression, criteria runs, and the criterion pattern
// match (opcode 476).
#include "formula/criteria.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formula/chain.h"
#include "formula/functions_library.h"
#include "storage/cell_text.h"
#include "formula/library_internal.h"
#include "formula/opcodes.h"
#include "formula/parser.h"

namespace quire {
namespace {

RangeRegister g_active[kMaxCriteriaNesting];
int g_nesting = 0;

bool same_range(const RangeRegister& a, const RangeRegister& b) {
  return a.col1 == b.col1 && a.row1 == b.row1 && a.col2 == b.col2 && a.row2 == b.row2;
}

void put16(std::vector<uint8_t>& c, int v) {
  c.push_back(static_cast<uint8_t>(v & 0xFF));
  c.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put_ref(std::vector<uint8_t>& c, int opcode, int col, int row) {
  put16(c, opcode);
  c.push_back(static_cast<uint8_t>(col - 1));
  put16(c, row);
}

// The text of a text cell (false for any other cell).
bool cell_text_at(int col, int row, std::string* text) {
  CellLocation where;
  if (!ca_find(col, row, &where)) return false;
  const uint8_t* rec = ca_record_read(where);
  if (!rec || !(rd16(rec) & kCellText) || (rd16(rec) & kCellStateMask) == kCellErr ||
      (rd16(rec) & kCellStateMask) == kCellNa)
    return false;
  char buf[kMaxString];
  text->assign(buf, static_cast<std::size_t>(ca_get_text(where, buf, kMaxString)));
  return true;
}

// The input range's first record row: references to its cells become record-relative.
struct RecordRow {
  int col1, col2, row;
};

// References to the record row in code (ended by 508 or its end) become record-relative.
void make_relative(std::vector<uint8_t>& code, const RecordRow& r) {
  std::size_t i = 0;
  while (i < code.size()) {
    uint8_t* p = code.data() + i;
    const std::size_t len = instruction_length(p, code.size() - i);
    if (len == 0) return;
    const unsigned o = rd16(p);
    if (o == op::END_SCRATCH) return;
    int to = -1;
    if (o == op::CELL || o == op::NCELL) to = op::REL_CELL;
    else if ((o >= 283 && o <= 297) || o == 299) to = static_cast<int>(o) + 150;
    else if (o == op::RSUB_C) to = op::RSUB_R;
    else if (o == op::RDIV_C) to = op::RDIV_R;
    else if (o == op::RPOW_C) to = op::RPOW_R;
    if (to >= 0 && len == 5 && rdi16(p + 3) == r.row && p[2] + 1 >= r.col1 && p[2] + 1 <= r.col2)
      wr16(p, static_cast<uint16_t>(to));
    i += len;
  }
}

// The code of a formula cell as a criterion body (no terminator): references by address,
// the first record row made relative. False when the cell has no readable code.
bool formula_condition(int col, int row, const RecordRow& record, std::vector<uint8_t>* out) {
  int page, offset;
  if (!formula_position(col, row, &page, &offset) || offset < 0 || offset > kPageSize - 7) return false;
  const uint8_t* base = ca_page_read(page);
  if (!base) return false;
  const uint8_t* hdr = base + offset;
  if (!is_header_opcode(rd16(hdr))) return false;
  const uint16_t w = rd16(hdr + 5);
  const std::size_t extra = (w & 0x8000) ? 3 : 0;
  const std::size_t body_length = w & 0x3FFF;
  if (static_cast<std::size_t>(offset) + 7 + extra + body_length > static_cast<std::size_t>(kPageSize)) return false;
  std::vector<uint8_t> code;
  if (extra) {
    put16(code, (w & 0x4000) ? op::CELL_B : op::CELL);
    code.insert(code.end(), hdr + 7, hdr + 10);
  }
  code.insert(code.end(), hdr + 7 + extra, hdr + 7 + extra + body_length);
  put16(code, op::END_SCRATCH);
  unbind_code(code.data(), code.size());
  make_relative(code, record);
  code.resize(code.size() - 2);
  out->insert(out->end(), code.begin(), code.end());
  return true;
}

// One condition of the criteria cell (col, row) on the input field column `field`; false
// when the cell adds none.
bool condition(int col, int row, int field, const RecordRow& record, std::vector<uint8_t>* out) {
  const int record_row = record.row;
  CellLocation where;
  if (!ca_find(col, row, &where)) return false;
  const uint8_t* rec = ca_record_read(where);
  if (!rec) return false;
  const uint16_t flags = rd16(rec);
  if ((flags & kCellFormula) && formula_condition(col, row, record, out)) return true;
  const uint16_t state = flags & kCellStateMask;
  if (state == kCellEmpty) return false;
  if (state == kCellNa || state == kCellErr) {
    put_ref(*out, op::REL_CELL, field, record_row);
    put16(*out, state == kCellNa ? op::F_NA : op::F_ERR);
    put16(*out, op::EQ);
    return true;
  }
  if (flags & kCellText) {
    std::string text;
    if (!cell_text_at(col, row, &text) || text.empty()) return false;
    std::string field_text;
    if (!cell_text_at(field, record_row, &field_text)) {
      std::vector<uint8_t> code;
      const std::string formula = "(" + format_address(field, record_row) + ")" + text;
      if (compile_formula_body(formula, current_parse_options(), &code, kScratchSize).error == 0) {
        make_relative(code, record);
        out->insert(out->end(), code.begin(), code.end());
        return true;
      }
    }
    put_ref(*out, op::REL_CELL, field, record_row);
    put16(*out, op::STRING);
    put16(*out, static_cast<int>(text.size()));
    out->insert(out->end(), text.begin(), text.end());
    put16(*out, op::CRIT_MATCH);
    return true;
  }
  put_ref(*out, op::REL_CELL, field, record_row);
  if (flags & kCellLong) {
    const int32_t v = rdi32(rec + 4);
    if (v >= -32768 && v <= 32767) {
      put16(*out, op::SHORT);
      put16(*out, v);
    } else {
      put16(*out, op::LONG);
      out->insert(out->end(), rec + 4, rec + 8);
    }
  } else {
    put16(*out, op::NUMBER);
    out->insert(out->end(), rec + 4, rec + 12);
  }
  put16(*out, op::EQ);
  return true;
}

// Patches the jump operand at `at` (its 2 bytes) to land on `target` (both code indexes).
void patch_jump(std::vector<uint8_t>& c, std::size_t at, std::size_t target) {
  wr16(c.data() + at, static_cast<uint16_t>(target - (at + 2)));
}

}  // namespace

bool criteria_compile(const RangeRegister& input, const RangeRegister& criteria, std::vector<uint8_t>* code) {
  code->clear();
  if (!input.valid() || !criteria.valid()) return false;
  const int in_col1 = std::min(input.col1, input.col2), in_col2 = std::max(input.col1, input.col2);
  const int in_row1 = std::min(input.row1, input.row2);
  const int cr_col1 = std::min(criteria.col1, criteria.col2), cr_col2 = std::max(criteria.col1, criteria.col2);
  const int cr_row1 = std::min(criteria.row1, criteria.row2), cr_row2 = std::max(criteria.row1, criteria.row2);
  const RecordRow record{in_col1, in_col2, in_row1 + 1};

  // Criteria columns with their input field column.
  std::vector<std::pair<int, int>> columns;
  for (int c = cr_col1; c <= cr_col2; ++c) {
    std::string name, field_name;
    if (!cell_text_at(c, cr_row1, &name)) continue;
    for (int f = in_col1; f <= in_col2; ++f) {
      if (cell_text_at(f, in_row1, &field_name) && lib::equal_folded(name, field_name)) {
        columns.emplace_back(c, f);
        break;
      }
    }
  }

  std::vector<std::size_t> or_jumps;
  for (int row = cr_row1 + 1; row <= cr_row2 || (row == cr_row1 + 1 && cr_row2 == cr_row1); ++row) {
    if (row > cr_row1 + 1) {
      put16(*code, op::CRIT_OR);
      or_jumps.push_back(code->size());
      put16(*code, 0);
    }
    std::vector<std::size_t> and_jumps;
    bool any = false;
    if (row <= cr_row2) {
      for (const auto& [c, f] : columns) {
        const std::size_t before = code->size();
        if (any) {
          put16(*code, op::CRIT_AND);
          and_jumps.push_back(code->size());
          put16(*code, 0);
        }
        if (condition(c, row, f, record, code)) {
          any = true;
        } else {
          code->resize(before);
          if (!and_jumps.empty() && and_jumps.back() >= before) and_jumps.pop_back();
        }
        if (code->size() > static_cast<std::size_t>(kScratchSize)) return false;
      }
    }
    if (!any) {
      put16(*code, op::SHORT);
      put16(*code, 1);
    }
    for (std::size_t at : and_jumps) patch_jump(*code, at, code->size());
    if (code->size() > static_cast<std::size_t>(kScratchSize)) return false;
  }
  for (std::size_t at : or_jumps) patch_jump(*code, at, code->size());
  put16(*code, op::CRIT_TRUTH);
  put16(*code, op::END_SCRATCH);
  return code->size() <= static_cast<std::size_t>(kScratchSize);
}

CriteriaRun::CriteriaRun(const std::vector<uint8_t>& code, const RangeRegister& criteria) {
  EvalState& s = eval_state();
  saved_offset_ = s.record_offset;
  saved_current_ = s.current;
  saved_input_ = s.db_input;
  saved_criteria_ = s.db_criteria;
  std::memcpy(saved_scratch_, s.scratch, sizeof saved_scratch_);
  // Each run takes one error-trap context per record; leave room for the code it runs.
  if (g_nesting >= kMaxCriteriaNesting || s.trap_depth > kMaxTrapDepth - 4 || code.size() > sizeof s.scratch) return;
  for (int i = 0; i < g_nesting; ++i)
    if (same_range(g_active[i], criteria)) return;
  g_active[g_nesting++] = criteria;
  ok_ = true;
  std::memset(s.scratch, 0, sizeof s.scratch);
  std::memcpy(s.scratch, code.data(), code.size());
}

CriteriaRun::~CriteriaRun() {
  EvalState& s = eval_state();
  if (ok_) --g_nesting;
  s.record_offset = saved_offset_;
  s.current = saved_current_;
  s.db_input = saved_input_;
  s.db_criteria = saved_criteria_;
  std::memcpy(s.scratch, saved_scratch_, sizeof saved_scratch_);
}

bool CriteriaRun::selects(int record) {
  if (!ok_) return false;
  EvalState& s = eval_state();
  s.record_offset = record;
  const int before = s.level;
  if (before >= kStackLevels) return false;
  evaluate_scratch();
  const StackValue v = s.stack[s.level];
  s.level = before;
  return v.type == kShort && v.i != 0;
}

// ---- plain criteria, straight from the records ----

FieldCursor::FieldCursor(int col, int first_row, int last_row) : last_row_(last_row) {
  // The range scan finds where the column's records from first_row on begin (a run covering
  // first_row included); the cursor then steps through the records slot by slot.
  CaRangeScan scan;
  ca_scan_first(&scan, col, first_row, col, last_row);
  if (scan.column == col) {
    index_ = scan.index;
    end_ = scan.end;
  }
  const CellPos pos = cell_index_pos(index_);
  next_ = CellLocation{pos.page, pos.offset};
}

bool FieldCursor::at(int row, CellLocation* where) {
  for (;;) {
    if (have_ && row < row_) return false;
    if (have_ && row < row_ + rows_) {
      *where = where_;
      return true;
    }
    const uint8_t* rec = index_ < end_ ? ca_record_read(next_) : nullptr;
    if (!rec || rdi16(rec + 2) > last_row_) {
      have_ = false;
      index_ = end_;
      row_ = INT32_MAX;
      return false;
    }
    have_ = true;
    row_ = rdi16(rec + 2);
    const uint16_t flags = rd16(rec);
    rows_ = (flags & kCellLabel) == kCellLabel && (flags & kLabelRun) ? std::max<int>(rdi16(rec + 6), 1) : 1;
    where_ = next_;
    ++index_;
    next_.offset += kRecordSize;
    if (next_.offset > kLastRecordOffset) {
      const CellPos pos = cell_index_pos(index_);
      next_ = CellLocation{pos.page, pos.offset};
    }
  }
}

bool CriteriaPlan::condition_of(int col, int row, int field_col, int record_row, std::vector<Condition>* out) {
  // The same cases as `condition`: an empty cell adds none; a formula, NA or ERR is not plain.
  CellLocation where;
  if (!ca_find(col, row, &where)) return true;
  const uint8_t* rec = ca_record_read(where);
  if (!rec) return true;
  const uint16_t flags = rd16(rec);
  if (flags & kCellFormula) return false;
  const uint16_t state = flags & kCellStateMask;
  if (state == kCellEmpty) return true;
  if (state == kCellNa || state == kCellErr) return false;
  int field = -1;
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].col == field_col) field = static_cast<int>(i);
  if (field < 0) {
    fields_.emplace_back(field_col, record_row);
    field = static_cast<int>(fields_.size()) - 1;
  }
  Condition c;
  c.field = field;
  if (flags & kCellText) {
    std::string text;
    if (!cell_text_at(col, row, &text) || text.empty()) return true;
    std::string field_text;
    if (!cell_text_at(field_col, record_row, &field_text)) {
      std::vector<uint8_t> code;
      const std::string formula = "(" + format_address(field_col, record_row) + ")" + text;
      if (compile_formula_body(formula, current_parse_options(), &code, kScratchSize).error == 0) {
        // Plain only as the field (by general reference) compared with a constant.
        const uint8_t* p = code.data();
        const uint8_t* end = p + code.size();
        auto next = [&](std::size_t* len) {
          *len = p < end ? instruction_length(p, static_cast<std::size_t>(end - p)) : 0;
          return *len ? rd16(p) : 0xFFFFu;
        };
        std::size_t len = 0;
        if (next(&len) != op::CELL || p[2] + 1 != field_col || rdi16(p + 3) != record_row) return false;
        p += len;
        unsigned o = next(&len);
        while (o == op::PAREN) {
          p += len;
          o = next(&len);
        }
        const uint8_t* a = p + 2;
        auto constant_of = [&](unsigned kind) {
          if (kind == op::SHORT) c.constant = make_short(rdi16(a));
          else if (kind == op::LONG) c.constant = make_long(rdi32(a));
          else c.constant = make_number(rdf64(a), kNumber);
        };
        if (o == op::SHORT || o == op::LONG || o == op::NUMBER) {
          constant_of(o);
          p += len;
          o = next(&len);
          if (o < op::EQ || o > op::GT) return false;
          c.compare = static_cast<int>(o);
        } else {
          // The fused forms with a short, long or number constant.
          static const struct { unsigned fused, plain, kind; } kFused[] = {
              {op::EQ_S, op::EQ, op::SHORT}, {op::EQ_L, op::EQ, op::LONG}, {op::EQ_N, op::EQ, op::NUMBER},
              {op::NE_S, op::NE, op::SHORT}, {op::NE_L, op::NE, op::LONG}, {op::NE_N, op::NE, op::NUMBER},
              {op::LE_S, op::LE, op::SHORT}, {op::LE_L, op::LE, op::LONG}, {op::LE_N, op::LE, op::NUMBER},
              {op::GE_S, op::GE, op::SHORT}, {op::GE_L, op::GE, op::LONG}, {op::GE_N, op::GE, op::NUMBER},
              {op::LT_S, op::LT, op::SHORT}, {op::LT_L, op::LT, op::LONG}, {op::LT_N, op::LT, op::NUMBER},
              {op::GT_S, op::GT, op::SHORT}, {op::GT_L, op::GT, op::LONG}, {op::GT_N, op::GT, op::NUMBER}};
          bool found = false;
          for (const auto& f : kFused)
            if (f.fused == o) {
              constant_of(f.kind);
              c.compare = static_cast<int>(f.plain);
              found = true;
            }
          if (!found) return false;
        }
        p += len;
        while (p < end && next(&len) == op::PAREN) p += len;
        if (p != end) return false;
        out->push_back(c);
        return true;
      }
    }
    c.pattern = true;
    c.text = text;
    out->push_back(c);
    return true;
  }
  c.compare = op::EQ;
  if (flags & kCellLong) {
    const int32_t v = rdi32(rec + 4);
    c.constant = v >= -32768 && v <= 32767 ? make_short(v) : make_long(v);
  } else {
    c.constant = make_number(rdf64(rec + 4), kNumber);
  }
  out->push_back(c);
  return true;
}

bool CriteriaPlan::build(const RangeRegister& input, const RangeRegister& criteria) {
  rows_.clear();
  fields_.clear();
  if (!input.valid() || !criteria.valid()) return false;
  // A run the compiled criteria would refuse stays with them.
  if (g_nesting >= kMaxCriteriaNesting || eval_state().trap_depth > kMaxTrapDepth - 4) return false;
  for (int i = 0; i < g_nesting; ++i)
    if (same_range(g_active[i], criteria)) return false;
  const int in_col1 = std::min(input.col1, input.col2), in_col2 = std::max(input.col1, input.col2);
  const int in_row1 = std::min(input.row1, input.row2);
  const int cr_col1 = std::min(criteria.col1, criteria.col2), cr_col2 = std::max(criteria.col1, criteria.col2);
  const int cr_row1 = std::min(criteria.row1, criteria.row2), cr_row2 = std::max(criteria.row1, criteria.row2);
  record_row_ = in_row1 + 1;
  std::vector<std::pair<int, int>> columns;
  for (int c = cr_col1; c <= cr_col2; ++c) {
    std::string name, field_name;
    if (!cell_text_at(c, cr_row1, &name)) continue;
    for (int f = in_col1; f <= in_col2; ++f) {
      if (cell_text_at(f, in_row1, &field_name) && lib::equal_folded(name, field_name)) {
        columns.emplace_back(c, f);
        break;
      }
    }
  }
  fields_.reserve(columns.size());
  for (int row = cr_row1 + 1; row <= cr_row2 || (row == cr_row1 + 1 && cr_row2 == cr_row1); ++row) {
    std::vector<Condition> conditions;
    if (row <= cr_row2)
      for (const auto& [c, f] : columns)
        if (!condition_of(c, row, f, record_row_, &conditions)) return false;
    rows_.push_back(std::move(conditions));
  }
  return true;
}

const CriteriaPlan::Value& CriteriaPlan::field_value(int index, int record) {
  Field& f = fields_[static_cast<std::size_t>(index)];
  if (f.asked == record) return f;
  f.asked = record;
  f.kind = 3;
  CellLocation where;
  const int row = record_row_ + record;
  if (row > 32000 || !f.cursor.at(row, &where)) return f;
  if (const uint8_t* rec = ca_record_read(where)) decode(rec, &f);
  return f;
}

void CriteriaPlan::decode(const uint8_t* rec, Value* value) {
  Value& f = *value;
  f.kind = 3;
  const uint16_t flags = rd16(rec);
  // As a general reference pushes the cell: NA, ERR, a text ("" for an empty text cell),
  // an integer, a number; anything else counts as 0.
  switch (flags & kCellStateMask) {
    case kCellNa: f.kind = 4; return;
    case kCellErr: f.kind = 5; return;
    case kCellEmpty:
      if (flags & kCellText) {
        f.kind = 2;
        f.length = 0;
      }
      return;
    default: break;
  }
  if (flags & kCellText) {
    f.kind = 2;
    // A text of up to 6 bytes kept in the record itself (not a run, not a long label text).
    const int stored = rd16(rec + 4);
    const bool label = (flags & kCellLabel) == kCellLabel;
    if (stored <= 6 && !(label && (flags & (kLabelRun | kLabelLongText)))) {
      std::memcpy(f.text, rec + 6, 6);
      f.length = stored;
      return;
    }
    // The record's 12 bytes first: reading its chunks may request pages.
    uint8_t copy[kRecordSize];
    std::memcpy(copy, rec, sizeof copy);
    f.length = std::min(record_get_text(copy, f.text, kMaxString), kMaxString);
  } else if (flags & kCellLong) {
    f.kind = 1;
    f.integer = rdi32(rec + 4);
  } else {
    f.kind = 0;
    f.number = rdf64(rec + 4);
  }
}

FieldCursor* CriteriaPlan::cursor_of(int col) {
  for (Field& f : fields_)
    if (f.col == col) return &f.cursor;
  return nullptr;
}

bool CriteriaPlan::truth(const Condition& c, const Value& f) {
  // Every value taken as a criterion truth value (NA counts as true, ERR as false).
  if (c.pattern) return f.kind == 2 && criterion_pattern_match(c.text, std::string_view(f.text, static_cast<std::size_t>(f.length)));
  if (f.kind == 4 || f.kind == 5) return f.kind == 4;
  // A text compared with a number counts as 0. A number against an integer compares by
  // value; the rest (two memory-form numbers keep their tolerance) as compare_values.
  int r;
  if (f.kind == 0 && c.constant.type != kNumber) {
    const double y = c.constant.i;
    r = f.number == y ? 0 : f.number < y ? -1 : 1;
  } else {
    const StackValue v = f.kind == 0 ? make_number(f.number, kNumber) : f.kind == 1 ? make_long(f.integer) : make_short(0);
    r = compare_values(v, c.constant);
  }
  switch (c.compare) {
    case op::EQ: return r == 0;
    case op::NE: return r != 0;
    case op::LE: return r <= 0;
    case op::GE: return r >= 0;
    case op::LT: return r < 0;
    default: return r > 0;
  }
}

bool CriteriaPlan::selects(int record) {
  // The rows joined by "or", each row's conditions by "and"; a row without conditions selects.
  for (const std::vector<Condition>& row : rows_) {
    bool all = true;
    for (const Condition& c : row) {
      if (!truth(c, field_value(c.field, record))) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

namespace {

// A condition tested on a record's bytes where that is plain: a pattern without "~" and "?"
// whose only "*" ends it (a case-folded prefix, or the whole text without "*") on a text
// kept in the record, or a number compared with an integer constant. Other records (and
// other conditions) go through the decoded value.
struct QuickTest {
  enum Kind { None, Prefix, Number } kind = None;
  std::string prefix;  // upper case
  bool whole = false;  // no "*": the text must end with the prefix
  double y = 0;
  int compare = 0;
  // 1 or 0 when the record could be tested here, -1 when it takes the decoded value.
  int test(const uint8_t* rec) const {
    const uint16_t flags = rd16(rec);
    if (kind == Prefix) {
      if ((flags & (kCellStateMask | kCellText)) != kCellText) return -1;
      const int stored = rd16(rec + 4);
      if (stored > 6 || ((flags & kCellLabel) == kCellLabel && (flags & (kLabelRun | kLabelLongText)))) return -1;
      const std::size_t n = prefix.size();
      if (stored == 0 || static_cast<std::size_t>(stored) < n || (whole && static_cast<std::size_t>(stored) != n)) return 0;
      int same = 1;  // without an early exit: which records match is seldom predictable
      for (std::size_t i = 0; i < n; ++i) same &= lib::upper(static_cast<char>(rec[6 + i])) == prefix[i];
      return same;
    }
    if (kind == Number) {
      if (flags & (kCellStateMask | kCellText | kCellLong)) return -1;
      const double x = rdf64(rec + 4);
      switch (compare) {
        case op::EQ: return x == y;
        case op::NE: return x != y;
        case op::LE: return x <= y;
        case op::GE: return x >= y;
        case op::LT: return x < y;
        default: return x > y;
      }
    }
    return -1;
  }
};

}  // namespace

bool CriteriaPlan::decoded_truth(const Condition& c, const uint8_t* rec, Value* value) {
  decode(rec, value);
  return truth(c, *value);
}

void CriteriaPlan::select_all(int records, std::vector<uint8_t>* selected) {
  selected->assign(static_cast<std::size_t>(std::max(records, 0)), 0);
  if (records <= 0) return;
  const int last_row = std::min(record_row_ + records - 1, 32000);
  std::vector<uint8_t> row_truth(static_cast<std::size_t>(records));
  Value value;
  for (const std::vector<Condition>& row : rows_) {
    std::fill(row_truth.begin(), row_truth.end(), uint8_t{1});
    for (const Condition& c : row) {
      QuickTest quick;
      if (c.pattern) {
        const std::size_t star = c.text.find('*');
        if (!c.text.empty() && c.text[0] != '~' && c.text.find('?') == std::string::npos &&
            (star == std::string::npos || star + 1 == c.text.size())) {
          quick.kind = QuickTest::Prefix;
          quick.whole = star == std::string::npos;
          for (std::size_t i = 0; i < std::min(star, c.text.size()); ++i) quick.prefix.push_back(lib::upper(c.text[i]));
        }
      } else if (c.constant.type != kNumber) {
        quick.kind = QuickTest::Number;
        quick.y = c.constant.i;
        quick.compare = c.compare;
      }
      // Records without a cell (and rows past the last) hold no value: they count as 0.
      value.kind = 3;
      const bool missing = truth(c, value);
      int next = 0;  // records before this one that the walk has passed
      uint8_t* t = row_truth.data();
      walk_column(fields_[static_cast<std::size_t>(c.field)].col, record_row_, last_row,
                  [&](int first, int last, CellLocation, const uint8_t* rec) __attribute__((always_inline)) {
                    const int a = first - record_row_, b = last - record_row_;
                    if (!missing)
                      for (int k = next; k < a; ++k) t[k] = 0;
                    int holds = quick.test(rec);
                    if (holds < 0) holds = decoded_truth(c, rec, &value);
                    for (int k = a; k <= b; ++k) t[k] &= static_cast<uint8_t>(holds);
                    next = b + 1;
                  });
      if (!missing)
        for (int k = next; k < records; ++k) t[k] = 0;
    }
    for (std::size_t k = 0; k < row_truth.size(); ++k) (*selected)[k] |= row_truth[k];
  }
}

void criteria_reset() { g_nesting = 0; }

bool criterion_pattern_match(std::string_view pattern, std::string_view text) {
  if (text.empty()) return false;
  bool negate = false;
  if (!pattern.empty() && pattern[0] == '~') {
    negate = true;
    pattern.remove_prefix(1);
  }
  std::size_t i = 0, j = 0;
  bool match = false;
  for (;; ++i, ++j) {
    if (i == pattern.size()) {
      match = j == text.size();
      break;
    }
    if (pattern[i] == '*') {
      match = true;
      break;
    }
    if (j == text.size()) break;
    if (pattern[i] != '?' && lib::upper(pattern[i]) != lib::upper(text[j])) break;
  }
  return match != negate;
}

namespace lib {

void criterion_match() {
  EvalState& s = eval_state();
  if (s.level < 2) {
    finish(s.level, make_type(kErr));
    return;
  }
  const StackValue& pattern = *arg(2, 1);
  const StackValue& field = *arg(2, 0);
  if (pattern.type != kString) return finish(2, make_type(kErr));
  const bool m = field.type == kString && criterion_pattern_match(string_of(pattern), string_of(field));
  finish(2, make_short(m));
}

}  // namespace lib
}  // namespace quire
