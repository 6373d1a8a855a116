// Loading the formula chain into code records, binding and unbinding its references, and
// adjusting them for row insertion and deletion.
#include "formula/chain.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "formula/cell_access.h"
#include "formula/eval_internal.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

ChainState g_chain;

// Opcode pairs: by address → bound.
int bound_form(unsigned o) {
  switch (o) {
    case op::CELL: return op::CELL_B;
    case op::TRUTH_C: return op::TRUTH_B;
    case op::HEADER: return op::HEADER_B;
    case op::HEADER_I: return op::HEADER_BI;
    case op::NCELL: return op::NCELL_B;
    case op::RSUB_C: return op::RSUB_B;
    case op::RDIV_C: return op::RDIV_B;
    case op::RPOW_C: return op::RPOW_B;
    default: return (o >= 283 && o <= 299 && o != 298) ? static_cast<int>(o) + 204 : -1;
  }
}
int address_form(unsigned o) {
  switch (o) {
    case op::CELL_B: return op::CELL;
    case op::TRUTH_B: return op::TRUTH_C;
    case op::HEADER_B: return op::HEADER;
    case op::HEADER_BI: return op::HEADER_I;
    case op::NCELL_B: return op::NCELL;
    case op::RSUB_B: return op::RSUB_C;
    case op::RDIV_B: return op::RDIV_C;
    case op::RPOW_B: return op::RPOW_C;
    default: return (o >= 487 && o <= 503 && o != 502) ? static_cast<int>(o) - 204 : -1;
  }
}

// Rewrites a 3-byte cell operand as bound when its record exists and is not a run record.
bool bind_operand(uint8_t* a) {
  const int row = rdi16(a + 1);
  if (row < 1 || row > 32000) return false;
  CellLocation where;
  int distance = 0;
  uint16_t flags = 0;
  if (!ca_locate(a[0] + 1, row, &where, &distance, &flags) || distance != 0) return false;
  if ((flags & 0x0602) == 0x0602) return false;
  a[0] = static_cast<uint8_t>(where.page & 0xFF);
  wr16(a + 1, static_cast<uint16_t>(((where.page >> 8) & 0x0F) | (where.offset * 4)));
  return true;
}

void unbind_operand(uint8_t* a) {
  CellLocation where = bound_location(a[0], rd16(a + 1));
  int col = 0, row = 0;
  if (!ca_address_of(where, &col, &row)) {
    col = 1;
    row = 32001;  // the record is gone: an invalid reference
  }
  a[0] = static_cast<uint8_t>(col - 1);
  wr16(a + 1, static_cast<uint16_t>(row));
}

// Visits the instructions of [p, end) up to a terminator; fn(instruction) may rewrite it in
// place without changing its length. Stops at damaged code.
template <typename Fn>
void walk_instructions(uint8_t* p, const uint8_t* end, Fn fn) {
  while (p < end) {
    const size_t len = instruction_length(p, static_cast<size_t>(end - p));
    if (len == 0) return;
    const unsigned o = rd16(p);
    if (o == op::END || o == op::END_SCRATCH || o == op::PAGE) return;
    fn(p);
    p += len;
  }
}

// Locks a code page while a pass works in it, unless it is locked already (the evaluator's
// page, when a cell created during evaluation unbinds the chain): that lock is left alone.
struct PageLock {
  int page = -1;
  bool taken = false;
  void take(int p) {
    page = p;
    taken = !ca_page_locked(p);
    if (taken) ca_lock_page(p);
  }
  void drop() {
    if (taken) ca_unlock_page(page);
    taken = false;
  }
};

// Visits each formula of the chain: fn_header(header), then each instruction of its body; the
// header and body lie within their page when fn_header sees them (fn_header(header, end)
// also gets the formula's end).
// A page trailer to a page already passed ends the walk.
template <typename HeaderFn, typename Fn>
void walk_chain(HeaderFn fn_header, Fn fn) {
  if (g_chain.start_page == 0) return;
  int page = g_chain.start_page, offset = g_chain.start_offset;
  std::vector<bool> seen(kPageCount, false);
  if (page < 0 || page >= kPageCount || !ca_page(page)) return;
  seen[static_cast<size_t>(page)] = true;
  PageLock lock;
  lock.take(page);
  uint8_t* base = ca_page(page);
  while (base && offset >= 0 && offset < kPageSize) {
    uint8_t* p = base + offset;
    const uint8_t* end = base + kPageSize;
    const size_t len = instruction_length(p, static_cast<size_t>(end - p));
    if (len == 0) break;
    const unsigned o = rd16(p);
    if (o == op::PAGE) {
      const int next = rd16(p + 2);
      if (next <= 0 || next >= kPageCount || seen[static_cast<size_t>(next)] || !ca_page(next)) break;
      seen[static_cast<size_t>(next)] = true;
      lock.drop();
      page = next;
      lock.take(page);
      base = ca_page(page);
      offset = 0;
      continue;
    }
    if (!is_header_opcode(static_cast<int>(o))) break;
    const uint16_t w = rd16(p + 5);
    uint8_t* body = p + len;
    uint8_t* fend = body + (w & 0x3FFF);
    if (fend > end) break;
    if constexpr (std::is_invocable_v<HeaderFn, uint8_t*, uint8_t*>) fn_header(p, fend);
    else fn_header(p);
    walk_instructions(body, fend, fn);
    offset = static_cast<int>(fend - base);
  }
  lock.drop();
}

void bind_instruction(uint8_t* p) {
  const unsigned o = rd16(p);
  if (o == op::HEADER || o == op::HEADER_I) {
    if (bind_operand(p + 2)) wr16(p, static_cast<uint16_t>(bound_form(o)));
    uint16_t w = rd16(p + 5);
    if ((w & 0x8000) && !(w & 0x4000) && bind_operand(p + 7)) wr16(p + 5, static_cast<uint16_t>(w | 0x4000));
    return;
  }
  if (o == op::HEADER_B || o == op::HEADER_BI) {
    uint16_t w = rd16(p + 5);
    if ((w & 0x8000) && !(w & 0x4000) && bind_operand(p + 7)) wr16(p + 5, static_cast<uint16_t>(w | 0x4000));
    return;
  }
  const int b = bound_form(o);
  if (b >= 0 && bind_operand(p + 2)) wr16(p, static_cast<uint16_t>(b));
}

void unbind_instruction(uint8_t* p) {
  const unsigned o = rd16(p);
  if (o == op::HEADER_B || o == op::HEADER_BI || o == op::HEADER || o == op::HEADER_I) {
    if (o == op::HEADER_B || o == op::HEADER_BI) {
      unbind_operand(p + 2);
      wr16(p, static_cast<uint16_t>(address_form(o)));
    }
    uint16_t w = rd16(p + 5);
    if ((w & 0x8000) && (w & 0x4000)) {
      unbind_operand(p + 7);
      wr16(p + 5, static_cast<uint16_t>(w & ~0x4000));
    }
    return;
  }
  const int a = address_form(o);
  if (a >= 0) {
    unbind_operand(p + 2);
    wr16(p, static_cast<uint16_t>(a));
  }
}

// --- row adjustment ---

struct RowChange {
  bool insert;
  int first, last, n;
};

// A single row; false when it lies in deleted rows.
bool adjust_row(const RowChange& c, int16_t* row) {
  int r = *row;
  if (r > 32000 || r < 1) return true;
  if (c.insert) {
    // A reference pushed below the last row becomes invalid (ERR when run).
    if (r >= c.first) *row = static_cast<int16_t>(r + c.n > 32000 ? 32001 : r + c.n);
    return true;
  }
  if (r > c.last) {
    *row = static_cast<int16_t>(r - c.n);
    return true;
  }
  return r < c.first;
}

void adjust_cell_operand(const RowChange& c, uint8_t* a, uint8_t* opcode_word) {
  int16_t row = rdi16(a + 1);
  if (adjust_row(c, &row)) {
    wr16(a + 1, static_cast<uint16_t>(row));
  } else if (opcode_word) {
    wr16(opcode_word, op::DELETED);
  } else {
    wr16(a + 1, 32001);  // operand of an operator or accumulator: an invalid reference
  }
}

void adjust_range_operand(const RowChange& c, uint8_t* a) {
  int r1 = rdi16(a + 2), r2 = rdi16(a + 4);
  if (r1 > 32000 || r2 > 32000 || r1 < 1) return;
  const int n = c.n;
  if (c.insert) {
    if (r2 <= 0) {
      if (r1 >= c.first) r1 += n;
    } else if (r1 >= c.first) {
      r1 += n;
      r2 += n;
    } else if (c.first <= r2 + 1) {
      r2 += n;
    }
    // Rows pushed below the last row: the range keeps what is left, or becomes invalid.
    if (r1 > 32000) r1 = 0;
    if (r2 > 32000) r2 = 32000;
  } else {
    const int a1 = c.first, b1 = c.last;
    if (r2 <= 0) {
      if (r1 > b1) r1 -= n;
      else if (r1 >= a1) r1 = a1;
    } else if (r1 > b1) {
      r1 -= n;
      r2 -= n;
    } else if (r2 > b1) {
      r2 -= n;
      if (r1 >= a1) r1 = a1;
    } else if (r1 >= a1) {
      r1 = 0;  // wholly deleted: invalid
    } else if (r2 >= a1) {
      r2 = a1 - 1;
    }
  }
  wr16(a + 2, static_cast<uint16_t>(r1));
  wr16(a + 4, static_cast<uint16_t>(r2));
}

void adjust_instruction(const RowChange& c, uint8_t* p) {
  const unsigned o = rd16(p);
  switch (o) {
    case op::HEADER: case op::HEADER_I: {
      int16_t row = rdi16(p + 3);
      if (adjust_row(c, &row)) wr16(p + 3, static_cast<uint16_t>(row));
      else wr16(p + 3, 32001);  // the formula's cell is gone: the formula is skipped
      if (rd16(p + 5) & 0x8000) adjust_cell_operand(c, p + 7, nullptr);
      return;
    }
    case op::CELL: case op::TRUTH_C: case op::REL_CELL: case op::NCELL:
      adjust_cell_operand(c, p + 2, p);
      return;
    case op::RSUB_C: case op::RDIV_C: case op::RPOW_C:
    case op::ACC_SUM_C: case op::ACC_CNT_C: case op::ACC_MAX_C: case op::ACC_MIN_C: case op::ACC_VAR_C:
      adjust_cell_operand(c, p + 2, nullptr);
      return;
    case op::RANGE: case op::DBIN: case op::DBCRIT: case op::RANGE_VAL:
      adjust_range_operand(c, p + 2);
      return;
    default:
      if (o >= 283 && o <= 299 && o != 298) adjust_cell_operand(c, p + 2, nullptr);
      return;
  }
}

bool read_u16(const ChainRead& read, uint16_t* v) {
  uint8_t b[2];
  if (!read(b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace


std::string_view opcode_name(int opcode) {
  if (opcode < 0 || opcode >= kOpcodeCount) return {};
  return kOpcodes[opcode].name;
}

ChainState& chain_state() { return g_chain; }
static uint32_t g_generation = 0;  // see chain_generation

void chain_reset() {
  g_chain = ChainState{};
  ++g_generation;
}
uint32_t chain_generation() { return g_generation; }

void bind_chain() {
  if (g_chain.bound) return;
  ++g_generation;
  walk_chain(bind_instruction, bind_instruction);
  g_chain.bound = true;
}

void unbind_chain() {
  if (!g_chain.bound) return;
  ++g_generation;
  walk_chain(unbind_instruction, unbind_instruction);
  g_chain.bound = false;
}

void bind_code(uint8_t* code, std::size_t length) { walk_instructions(code, code + length, bind_instruction); }
void unbind_code(uint8_t* code, std::size_t length) { walk_instructions(code, code + length, unbind_instruction); }

void adjust_chain_rows(bool insert, int first, int last) {
  if (last < first) return;
  ++g_generation;
  RowChange c{insert, first, last, last - first + 1};
  // A bound chain is unbound in the same walk, each instruction just before it is adjusted.
  const bool bound = g_chain.bound;
  g_chain.bound = false;
  auto fn = [&](uint8_t* p) {
    if (bound) unbind_instruction(p);
    adjust_instruction(c, p);
  };
  walk_chain(fn, fn);
}

void adjust_bound_chain_rows(int first, int last, const std::vector<CellInsertions>& moves) {
  if (last < first) return;
  if (!g_chain.bound) {
    adjust_chain_rows(true, first, last);
    return;
  }
  ++g_generation;
  RowChange c{true, first, last, last - first + 1};
  // A bound operand names a record, which kept its identity (its row renumbered in place);
  // only its place moved by the insertions.
  auto remap = [&](uint8_t* a) {
    const CellLocation where = bound_location(a[0], rd16(a + 1));
    if (!ca_is_slot(where)) return;
    const long index = cell_moved_index(moves, cell_pos_index(CellPos{where.page, where.offset}));
    const CellPos pos = cell_index_pos(index);
    a[0] = static_cast<uint8_t>(pos.page & 0xFF);
    wr16(a + 1, static_cast<uint16_t>(((pos.page >> 8) & 0x0F) | (pos.offset * 4)));
  };
  auto fn = [&](uint8_t* p) {
    const unsigned o = rd16(p);
    if (is_header_opcode(static_cast<int>(o))) {
      if (o == op::HEADER_B || o == op::HEADER_BI) {
        remap(p + 2);
      } else {
        int16_t row = rdi16(p + 3);
        if (adjust_row(c, &row)) wr16(p + 3, static_cast<uint16_t>(row));
      }
      const uint16_t w = rd16(p + 5);
      if (w & 0x8000) {
        if (w & 0x4000) remap(p + 7);
        else adjust_cell_operand(c, p + 7, nullptr);
      }
      return;
    }
    if (address_form(o) >= 0) {
      remap(p + 2);
      return;
    }
    adjust_instruction(c, p);
  };
  walk_chain(fn, fn);
}

void adjust_code_rows(uint8_t* code, std::size_t length, bool insert, int first, int last) {
  if (last < first) return;
  RowChange c{insert, first, last, last - first + 1};
  walk_instructions(code, code + length, [&](uint8_t* p) { adjust_instruction(c, p); });
}

void visit_chain_formulas(const ChainFormulaFn& fn) {
  const bool bound = g_chain.bound;
  std::vector<uint8_t> code;
  walk_chain(
      [&](uint8_t* p, uint8_t* end) {
        code.assign(p, end);
        if (bound) walk_instructions(code.data(), code.data() + code.size(), unbind_instruction);
        const int col = code[2] + 1;
        const int row = rdi16(code.data() + 3);
        if (row >= 1 && row <= 32000) fn(col, row, code);
      },
      [](uint8_t*) {});
}

bool formula_position(int col, int row, int* page, int* offset) {
  CellLocation where;
  if (!ca_find(col + kCodeColumnOffset, row, &where)) return false;
  const uint8_t* rec = ca_record_read(where);
  if (!rec || (rd16(rec) & kCellLabel) != kCellLabel || !(rd16(rec) & kLabelLongText)) return false;
  *offset = rd16(rec + 8);
  *page = rd16(rec + 10);
  return true;
}

ChainLoad chain_load(const ChainRead& read, uint32_t formula_count, int mark_col, int mark_row) {
  ++g_generation;
  chain_reset();
  g_chain.formula_count = formula_count;
  if (formula_count == 0) return ChainLoad::Ok;
  // 1. The chain starts at the write position; 4 bytes are held free there.
  int page, fill;
  ca_data_fill(&page, &fill);
  if (page < 0 || !ca_page(page) || fill + 4 > kPageUsable) {
    page = ca_new_data_page();
    if (page < 0) return ChainLoad::NoSpace;
    fill = 0;
  }
  g_chain.start_page = page;
  g_chain.start_offset = fill;
  fill += 4;
  int trailer_page = -1, trailer_offset = -1;  // the last trailer written
  uint32_t loaded = 0;
  std::vector<uint8_t> code;
  ChainLoad result = ChainLoad::Ok;
  while (loaded < formula_count) {
    uint16_t column, length;
    uint16_t row_word;
    if (!read_u16(read, &column) || !read_u16(read, &row_word)) { result = ChainLoad::Damaged; break; }
    const int row = static_cast<int16_t>(row_word);
    if (row < 0) break;
    if (!read_u16(read, &length)) { result = ChainLoad::Damaged; break; }
    if (length + 4 > kPageUsable || length < 7) { result = ChainLoad::Damaged; break; }
    code.resize(length);
    if (!read(code.data(), length)) { result = ChainLoad::Damaged; break; }
    const unsigned first = rd16(code.data());
    if (first != op::HEADER && first != op::HEADER_I) { result = ChainLoad::Damaged; break; }
    // 2. Translate in place: opcode numbers are the handler indexes; bind the references.
    {
      uint8_t* p = code.data();
      const uint8_t* end = p + length;
      while (p < end) {
        const size_t len = instruction_length(p, static_cast<size_t>(end - p));
        if (len == 0) break;  // damaged code stays as it is: the evaluator guards it
        bind_instruction(p);
        p += len;
      }
    }
    ++loaded;
    const bool last = loaded == formula_count;
    // 3./4. Back over the held space or the previous trailer; a new page when it does not fit.
    int pos = fill - 4;
    bool new_page = false;
    if (pos + length + 4 > kPageUsable) {
      const int predicted = ca_peek_next_top_page();
      const int next = ca_new_data_page();
      if (next < 0) { result = ChainLoad::NoSpace; break; }
      if (trailer_page >= 0 && next != predicted) wr16(ca_page(trailer_page) + trailer_offset + 2, static_cast<uint16_t>(next));
      page = next;
      pos = 0;
      new_page = true;
    }
    uint8_t* base = ca_page(page);
    std::memcpy(base + pos, code.data(), length);
    wr16(base + pos + length, last ? op::END : op::PAGE);
    wr16(base + pos + length + 2, last ? 0 : static_cast<uint16_t>(ca_peek_next_top_page()));
    trailer_page = page;
    trailer_offset = pos + length;
    fill = pos + length + 4;
    ca_set_data_fill(page, fill);
    // 5. The chain start follows the first formula to its page.
    if (loaded == 1 && new_page) {
      g_chain.start_page = page;
      g_chain.start_offset = 0;
    }
    // The code record at column + 536 holds the code as its long text.
    CellLocation where;
    int distance = 0;
    if (!ca_find(column, row, &where, &distance) || distance != 0) ca_create(column, row, &where);
    if (uint8_t* rec = ca_record(where)) {
      wr16(rec, static_cast<uint16_t>((rd16(rec) & 0xFF00) | kCellLabel | kLabelLongText));
      wr16(rec + 4, length);
      wr16(rec + 8, static_cast<uint16_t>(pos));
      wr16(rec + 10, static_cast<uint16_t>(page));
    }
    if (mark_row != 0 && column == mark_col + kCodeColumnOffset && row == mark_row) {
      g_chain.mark_page = page;
      g_chain.mark_offset = pos;
    }
  }
  if (loaded == 0) {
    g_chain.start_page = 0;
    g_chain.start_offset = 0;
    return result;
  }
  // Fewer formulas than counted: the last trailer ends the chain instead of pointing to a
  // page that will hold nothing.
  uint8_t* tp = ca_page(trailer_page) + trailer_offset;
  wr16(tp, op::END);
  wr16(tp + 2, 0);
  g_chain.end_page = trailer_page;
  g_chain.end_offset = trailer_offset;
  if (mark_row == 0 || g_chain.mark_page < 0) {
    g_chain.mark_page = trailer_page;
    g_chain.mark_offset = trailer_offset;
  }
  // 6. The full-evaluation mark is set and the chain counts as bound.
  g_chain.bound = true;
  return result;
}

ChainLoad chain_load(std::span<const uint8_t> section, uint32_t formula_count, int mark_col, int mark_row) {
  std::size_t pos = 0;
  return chain_load(
      [&](void* dst, std::size_t n) {
        if (section.size() - pos < n) return false;
        std::memcpy(dst, section.data() + pos, n);
        pos += n;
        return true;
      },
      formula_count, mark_col, mark_row);
}

}  // namespace quire
