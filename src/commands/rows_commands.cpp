// Inserting and deleting rows (see rows_commands.h).
#include "commands/rows_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/rows_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/settings_layout.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/recalc.h"
#include "storage/cell_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

namespace {

constexpr int kMsgInsertRows = 281;
constexpr int kMsgDeleteRows = 282;
constexpr int kMsgProtectedRows = 283;
constexpr int kMsgTooManyRows = 289;
constexpr int kMaxRows = 32000;
constexpr int kUserColumns = 256;
constexpr int kCancelled = 2;

// The three column groups that move together, as column blocks.
struct ColumnBlock {
  int first, last;
};
constexpr ColumnBlock kGroups[] = {
    {1, kUserColumns},
    {1 + kFirstCompanionOffset, kUserColumns + kFirstCompanionOffset},
    {1 + kSecondCompanionOffset, kUserColumns + kSecondCompanionOffset},
};

int row_limit() { return cell_store_state().row_limit; }

void set_row_limit(int rows) {
  rows = std::clamp(rows, 1, kMaxRows);
  cell_store_state().row_limit = static_cast<int16_t>(rows);
  field_set(loaded_state_block(), state_field::RowLimit, rows);
  set_view_row_limit(rows);
}

void shift_groups(int to_row, int after_row) {
  for (const ColumnBlock& g : kGroups)
    for (int c = g.first; c <= g.last; ++c) cells_shift_rows(c, to_row, after_row);
}

// New cells of an inserted band: each user column whose neighbour (the cell above the band,
// else — when that has no record or is a label — the cell below it) is not a label gets
// empty records for the band with the neighbour's attribute index, marked as text when the
// neighbour holds text. Neighbouring columns with the same flag word are one block.
void create_band_cells(int first, int last, std::vector<CellInsertions>* moves) {
  auto neighbour_flags = [&](int col, uint16_t* flags) {
    auto usable = [](int c, int r) {
      return r >= 1 && cell_find(c, r) && (current_cell().flags & kFlagLabel) != kFlagLabel;
    };
    if (!usable(col, first - 1) && !usable(col, last + 1)) return false;
    const uint16_t f = current_cell().flags;
    *flags = static_cast<uint16_t>(kFlagEmpty | (f & 0xFF) | (f & kFlagText));
    return true;
  };
  int block_start = 0;
  uint16_t block_flags = 0;
  for (int col = 1; col <= kUserColumns + 1; ++col) {
    uint16_t flags = 0;
    const bool has = col <= kUserColumns && neighbour_flags(col, &flags);
    if (block_start != 0 && (!has || flags != block_flags)) {
      if (moves != nullptr) {
        moves->emplace_back();
        cells_create(block_start, first, col - 1, last, block_flags, nullptr, &moves->back());
      } else {
        cells_create(block_start, first, col - 1, last, block_flags);
      }
      block_start = 0;
    }
    if (has && block_start == 0) {
      block_start = col;
      block_flags = flags;
    }
  }
}

// Redraw with the pointer where it was, and the automatic recalculation. The changed-cell
// list named cells by their old rows, so the next recalculation is a full one.
void after_shift() {
  changed_cells_overflow();
  note_worksheet_changed();
  if (panel_settings().worksheet_drawn) {
    recompute_layout();
    request_view_redraw();
    redraw_worksheet();
    update_cell_line();
  }
  recalculate_if_automatic();
}

void show_with_count(int message, int count) {
  start_message(message);
  append_text(" " + std::to_string(count));
  acknowledge();
}

}  // namespace

int protected_top_rows() { return std::max(0, static_cast<int>(field_get(loaded_state_block(), state_field::ProtectedTopRows))); }

int row_insertion_refusal(int first, int count) {
  if (first <= protected_top_rows()) return kMsgProtectedRows;
  if (row_limit() + count > kMaxRows) return kMsgTooManyRows;
  return 0;
}

int row_deletion_refusal(int first, int /*last*/) { return first <= protected_top_rows() ? kMsgProtectedRows : 0; }

// Whether a user column has a record that the insertion would push past row 32000.
bool records_pushed_off(int count) {
  RangeScan scan;
  range_scan_first(&scan, CellRange{1, kMaxRows - count + 1, kUserColumns, kMaxStoreRow});
  int col = 0, row = 0;
  return range_scan_next(&scan, &col, &row) != nullptr;
}

void insert_rows(int first, int count) {
  if (first < 1 || count < 1) return;
  const int last = first + count - 1;
  // A bound chain stays bound: its records keep their identity while their rows are
  // renumbered, and the band's new records are followed by place. Otherwise (or when a
  // reference would be pushed past the last row and must become invalid) the chain is
  // unbound and its references shifted before any record moves.
  const bool keep_bound = chain_state().bound && !records_pushed_off(count);
  if (!keep_bound) adjust_chain_rows(true, first, last);
  set_row_limit(row_limit() + count);
  // Records pushed past the last row the store can number are dropped first (in the user
  // columns only when the chain was unbound above).
  for (const ColumnBlock& g : kGroups)
    if (!keep_bound || g.first > kUserColumns) cells_delete(g.first, kMaxStoreRow - count + 1, g.last, kMaxStoreRow);
  shift_groups(last + 1, first - 1);
  std::vector<CellInsertions> moves;
  create_band_cells(first, last, keep_bound ? &moves : nullptr);
  if (keep_bound) adjust_bound_chain_rows(first, last, moves);
  adjust_remembered_ranges(RowShift{true, first, last});
  after_shift();
}

void delete_rows(int first, int last) {
  if (first < 1) return;
  last = std::min(last, row_limit());
  if (last < first) return;
  const int count = last - first + 1;
  unbind_chain();   // bound references name record places, which are about to move
  // The band's records go in the companion columns too, so that the rows below can take
  // their numbers; formula code of deleted formulas stays in the chain, skipped by its header.
  for (const ColumnBlock& g : kGroups) cells_delete(g.first, first, g.last, last);
  adjust_chain_rows(false, first, last);
  shift_groups(first, last);
  adjust_remembered_ranges(RowShift{false, first, last});
  set_row_limit(row_limit() - count);
  after_shift();
}

int rows_command(int number) {
  const bool insert = number == cmd::rows_insert;
  ViewRange band;
  if (!prompt_range(insert ? kMsgInsertRows : kMsgDeleteRows, &band)) return kCancelled;
  const int first = std::min(band.row1, band.row2), last = std::max(band.row1, band.row2);
  const int refusal = insert ? row_insertion_refusal(first, last - first + 1) : row_deletion_refusal(first, last);
  if (refusal == kMsgProtectedRows) {
    show_with_count(kMsgProtectedRows, protected_top_rows());
    return 0;
  }
  if (refusal != 0) {
    show_message_and_wait(refusal);
    return 0;
  }
  if (insert) insert_rows(first, last - first + 1);
  else delete_rows(first, last);
  return 0;
}

void register_row_commands() { register_commands(cmd::rows_insert, cmd::rows_delete, rows_command); }

}  // namespace quire
