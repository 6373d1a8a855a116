// The adjustment rules and the table of remembered ranges (see rows_ranges.h).
#include "commands/rows_ranges.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "commands/data_table.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "files/data_file.h"
#include "files/dialog_tables.h"
#include "files/graph_record.h"
#include "files/resource.h"
#include "macro/macro_engine.h"
#include "output/graph_names.h"
#include "output/print_settings.h"
#include "storage/cell_store.h"
#include "ui/help.h"
#include "view/worksheet_view.h"

namespace quire {

namespace {

constexpr int kLastRow = 32000;
constexpr int kToEnd = -1;

struct Registered {
  std::string name;
  RememberedHook hook;
};
std::vector<Registered> g_registered;

int16_t get_word(std::span<const uint8_t> at, std::size_t i) { return static_cast<int16_t>(le_u16(at, 2 * i)); }
void put_word(std::span<uint8_t> at, std::size_t i, int v) { le_put_u16(at, 2 * i, static_cast<uint16_t>(v)); }

// A range of 4 words in place; unset while its first column or first row is 0.
void adjust_range_words(const RowShift& shift, std::span<uint8_t> at) {
  int r1 = get_word(at, 1), r2 = get_word(at, 3);
  if (get_word(at, 0) == 0 || r1 == 0) return;
  if (shift_range_rows(shift, &r1, &r2) == RangeFate::Gone) {
    for (std::size_t i = 0; i < 4; ++i) put_word(at, i, 0);
    return;
  }
  put_word(at, 1, r1);
  put_word(at, 3, r2);
}

// A cell of 2 words in place; unset while either word is 0.
void adjust_cell_words(const RowShift& shift, std::span<uint8_t> at) {
  int row = get_word(at, 1);
  if (get_word(at, 0) == 0 || row == 0) return;
  if (shift_cell_row(shift, &row) == RangeFate::Gone) {
    put_word(at, 0, 0);
    put_word(at, 1, 0);
    return;
  }
  put_word(at, 1, row);
}

// A ViewRange; false when it is gone (the caller clears it).
bool adjust_view_range(const RowShift& shift, ViewRange* r) {
  return shift_range_rows(shift, &r->row1, &r->row2) != RangeFate::Gone;
}

// Range names: the 6 bytes after each name in column 798 (last row -1: to the last row). A
// name whose range is gone is deleted, and the next one then stands at the same row.
void adjust_range_names(const RowShift& shift) {
  constexpr std::size_t kTail = 6;
  for (int row = 1; row <= cell_store_state().name_count;) {
    if (!cell_find(kNameColumn, row)) {
      ++row;
      continue;
    }
    const std::string text = cell_text();
    if (text.size() < kTail) {
      ++row;
      continue;
    }
    const std::string name = text.substr(0, text.size() - kTail);
    const auto* t = reinterpret_cast<const uint8_t*>(text.data() + name.size());
    CellRange range{t[0] + 1, static_cast<int16_t>(t[2] | t[3] << 8), t[1] + 1, static_cast<int16_t>(t[4] | t[5] << 8)};
    const RangeFate fate = shift_range_rows(shift, &range.row1, &range.row2);
    if (fate == RangeFate::Gone) {
      name_delete(name);
      continue;
    }
    if (fate == RangeFate::Moved) name_define(name, range);
    ++row;
  }
}

// The ranges of a graph settings record: the X range, the six data ranges and the six
// data-label ranges, 4 words each from offset 0.
constexpr std::size_t kGraphRanges = 13;
void adjust_graph_record(const RowShift& shift, std::span<uint8_t> record) {
  for (std::size_t i = 0; i < kGraphRanges; ++i) adjust_range_words(shift, record.subspan(8 * i, 8));
}

void adjust_named_graphs(const RowShift& shift) {
  for (const std::string& name : named_graph_names()) {
    auto record = named_graph(name);
    if (!record) continue;
    const GraphRecord before = *record;
    adjust_graph_record(shift, *record);
    if (*record != before) save_named_graph(name, *record);
  }
}

// The print range and the border rows. The border columns are columns only: the printed
// rows decide which of their rows are shown, so their rows are left alone.
void adjust_print_settings(const RowShift& shift) {
  PrintSettings& s = print_settings();
  if (has_print_range(s) && !adjust_view_range(shift, &s.range)) s.range = ViewRange();
  if (has_border_rows(s) && !adjust_view_range(shift, &s.border_rows)) s.border_rows = ViewRange();
}

// The titles of both windows, the restricted input range, the allowed areas and the
// automatic titles row.
void adjust_view(const RowShift& shift) {
  ViewState& v = view();
  for (WindowRecord& w : v.win) {
    if (w.title_row_last > 0) {
      int r1 = w.title_row_first, r2 = w.title_row_last;
      if (shift_range_rows(shift, &r1, &r2) == RangeFate::Gone) {
        w.title_row_first = w.title_row_last = 0;
      } else {
        w.title_row_first = static_cast<int16_t>(r1);
        w.title_row_last = static_cast<int16_t>(r2);
      }
    }
    // The whole worksheet follows the row limit (the row commands set it); a smaller area
    // moves like any range and becomes the whole worksheet when its rows go.
    if (!(w.min_row == 1 && w.max_row >= v.row_limit)) {
      int r1 = w.min_row, r2 = w.max_row;
      if (shift_range_rows(shift, &r1, &r2) == RangeFate::Gone) {
        r1 = 1;
        r2 = v.row_limit;
      }
      w.min_row = static_cast<int16_t>(r1);
      w.max_row = static_cast<int16_t>(r2);
    }
  }
  if (v.restricted.row1 != 0 && !adjust_view_range(shift, &v.restricted)) v.restricted = ViewRange();
  if (v.auto_title_row > 0 && shift_cell_row(shift, &v.auto_title_row) == RangeFate::Gone) {
    v.auto_title_row = 0;
    v.auto_title_col = 0;
  }
}

// The entry-template table (TEMPLATETABLE).
void adjust_entry_templates(const RowShift& shift) {
  CellRange t;
  if (!entry_templates(&t)) return;
  if (shift_range_rows(shift, &t.row1, &t.row2) == RangeFate::Gone) set_entry_templates(nullptr);
  else set_entry_templates(&t);
}

// The worksheet links of column 536: the target row (bytes 6-7 of each link text). A link
// whose target row was deleted gets target row 0 and so loads nothing.
void adjust_links(const RowShift& shift) {
  const int count = data_file_state().link_count;
  for (int i = 0; i < count; ++i) {
    const int row = kFirstLinkRow + i;
    if (!cell_find(kLinkColumn, row) || !(current_cell().flags & kFlagText)) continue;
    std::string t = cell_text();
    if (t.size() < 10) continue;
    int target = static_cast<int16_t>(static_cast<uint8_t>(t[6]) | static_cast<uint8_t>(t[7]) << 8);
    if (target < 1) continue;
    if (shift_cell_row(shift, &target) == RangeFate::Gone) target = 0;
    t[6] = static_cast<char>(target & 0xFF);
    t[7] = static_cast<char>((target >> 8) & 0xFF);
    if (!cell_find(kLinkColumn, row)) continue;
    cell_set_text(t.data(), static_cast<int>(t.size()));
  }
}

// The cells the macro engine remembers: the cell each running level reads (and the text
// buffer's cell), the cached menus' cells, the FOR loops' counters and bodies, the ONERROR
// cells and the function keys' macro addresses. A running macro whose cell was deleted goes
// on at the row that took its place; an ONERROR whose cell went is cleared, a function key
// whose macro went works normally again.
void adjust_macro_cells(const RowShift& shift) {
  MacroEngineState& m = macro_state();
  auto follow = [&](int16_t* row) {
    int r = *row;
    if (r < 1) return true;
    const bool kept = shift_cell_row(shift, &r) != RangeFate::Gone;
    *row = static_cast<int16_t>(kept ? r : std::min(shift.first, static_cast<int>(kMaxStoreRow)));
    return kept;
  };
  for (int level = 1; level <= std::min<int>(macro_level(), kMacroLevels); ++level) {
    follow(&m.stack[static_cast<std::size_t>(level)].row);
    follow(&m.stack[static_cast<std::size_t>(level)].menu_row);
  }
  if (m.text_level > 0) follow(&m.text_row);
  for (int i = 0; i < std::min(m.for_count, kMaxForLoops); ++i) {
    follow(&m.for_stack[static_cast<std::size_t>(i)].counter_row);
    follow(&m.for_stack[static_cast<std::size_t>(i)].body_row);
  }
  if (m.onerror_col != 0 && !follow(&m.onerror_row)) m.onerror_col = m.onerror_row = 0;
  if (m.onerror_message_col != 0 && !follow(&m.onerror_message_row)) m.onerror_message_col = m.onerror_message_row = 0;
  for (FunctionKeyEntry& key : m.function_keys) {
    int col = 0, row = 0;
    if (key.state != 1 || parse_address(key.target, &col, &row, kParseSilent | kParseAnyAddress) !=
                              static_cast<int>(key.target.size()))
      continue;
    if (shift_cell_row(shift, &row) == RangeFate::Gone) {
      key.state = 0;
      key.target.clear();
    } else {
      key.target = format_address(col, row);
    }
  }
}

// The help table as HELPTABLE or the application set it (the state block's copy from the
// load is a table entry of its own), and the ranges its second column names by address, so
// that F1 still finds the topic of the cells that moved. Texts naming a range name follow
// with the name; a text whose cells were all deleted is left as it is.
void adjust_help_table(const RowShift& shift) {
  HelpSettings& h = help_settings();
  if (!h.table_set) return;
  int r1 = h.table.row1, r2 = h.table.row2;
  if (shift_range_rows(shift, &r1, &r2) == RangeFate::Gone) {
    h.table_set = false;
    return;
  }
  h.table.row1 = r1;
  h.table.row2 = r2;
  const int texts = std::min(h.table.col1, h.table.col2) + 1;
  for (int row = std::min(r1, r2); row <= std::max(r1, r2) && row <= kLastRow; ++row) {
    if (!cell_find(texts, row) || !(current_cell().flags & kFlagText)) continue;
    const std::string text = cell_text();
    CellRange named, range;
    if (text.empty() || name_range(text, &named) || !parse_range(text, &range, kParseSilent | kParseAnyAddress)) continue;
    if (shift_range_rows(shift, &range.row1, &range.row2) != RangeFate::Moved) continue;
    const std::string moved = format_range(range);
    if (cell_find(texts, row)) cell_set_text(moved.data(), static_cast<int>(moved.size()));
  }
}

namespace sf = state_field;

const RememberedRange kBuiltIn[] = {
    {"range names", RememberedPlace::Hook, 0, 1, adjust_range_names},
    {"named graphs", RememberedPlace::Hook, 0, 1, adjust_named_graphs},
    {"current graph", RememberedPlace::StateRanges, static_cast<uint16_t>(kGraphStateOffset), kGraphRanges, nullptr},
    {"print settings", RememberedPlace::Hook, 0, 1, adjust_print_settings},
    {"data tables", RememberedPlace::Hook, 0, 1, data_tables_shift_rows},
    {"titles, restricted range, allowed areas", RememberedPlace::Hook, 0, 1, adjust_view},
    {"matrix inversion source", RememberedPlace::StateRanges, sf::MatrixInvertSource.offset, 1, nullptr},
    {"matrix inversion output", RememberedPlace::StateCell, sf::MatrixInvertOutput.offset, 1, nullptr},
    {"matrix factors", RememberedPlace::StateRanges, sf::MatrixFactor1.offset, 2, nullptr},
    {"matrix product output", RememberedPlace::StateCell, sf::MatrixProduct.offset, 1, nullptr},
    {"regression X and Y ranges", RememberedPlace::StateRanges, sf::RegressionX.offset, 2, nullptr},
    {"regression output", RememberedPlace::StateCell, sf::RegressionOutput.offset, 1, nullptr},
    {"data parse input", RememberedPlace::StateRanges, sf::ParseInput.offset, 1, nullptr},
    {"data parse output", RememberedPlace::StateCell, sf::ParseOutput.offset, 1, nullptr},
    {"full-evaluation mark cell", RememberedPlace::StateCell, sf::MarkCellColumn.offset, 1, nullptr},
    {"entry-template table", RememberedPlace::Hook, 0, 1, adjust_entry_templates},
    {"worksheet link targets", RememberedPlace::Hook, 0, 1, adjust_links},
    {"sort range", RememberedPlace::StateRanges, sf::SortRange.offset, 1, nullptr},
    {"fill range", RememberedPlace::StateRanges, sf::FillRange.offset, 1, nullptr},
    {"distribution values and bins", RememberedPlace::StateRanges, sf::DistributionValues.offset, 2, nullptr},
    {"query input, criteria and output", RememberedPlace::StateRanges, sf::QueryInput.offset, 3, nullptr},
    {"macro cells (run stack, FOR, ONERROR, function keys)", RememberedPlace::Hook, 0, 1, adjust_macro_cells},
    {"help table as loaded", RememberedPlace::StateRanges, sf::HelpTable.offset, 1, nullptr},
    {"help table and the ranges it names", RememberedPlace::Hook, 0, 1, adjust_help_table},
    {"dialog cell table", RememberedPlace::StateCell, sf::DialogCells.offset, kDialogCellEntries, nullptr},
};

static_assert(sf::MatrixFactor2.offset == sf::MatrixFactor1.offset + 8);
static_assert(sf::RegressionY.offset == sf::RegressionX.offset + 8);
static_assert(sf::MarkCellRow.offset == sf::MarkCellColumn.offset + 2);
static_assert(sf::DistributionBins.offset == sf::DistributionValues.offset + 8);
static_assert(sf::QueryCriteria.offset == sf::QueryInput.offset + 8 && sf::QueryOutput.offset == sf::QueryInput.offset + 16);

}  // namespace

RangeFate shift_range_rows(const RowShift& shift, int* row1, int* row2) {
  int r1 = *row1, r2 = *row2;
  const bool to_end = r2 == kToEnd;
  if (!to_end && r2 < r1) std::swap(r1, r2);
  const int a = shift.first, b = shift.last, n = shift.count();
  RangeFate fate = RangeFate::Kept;
  if (shift.insert) {
    if (to_end) {
      if (r1 >= a) r1 += n;
    } else if (r1 >= a) {
      r1 += n;
      r2 += n;
    } else if (r2 >= a - 1) {
      r2 += n;   // rows inserted right below a range join it
    }
    if (r1 > kLastRow) return RangeFate::Gone;
    if (!to_end && r2 > kLastRow) r2 = kLastRow;
  } else if (to_end) {
    if (r1 > b) r1 -= n;
    else if (r1 >= a) r1 = a;
  } else if (r2 < a) {
    // above the band
  } else if (r1 > b) {
    r1 -= n;
    r2 -= n;
  } else if (r1 >= a && r2 <= b) {
    return RangeFate::Gone;
  } else if (r1 >= a) {
    r1 = a;
    r2 -= n;
  } else if (r2 <= b) {
    r2 = a - 1;
  } else {
    r2 -= n;
  }
  if (r1 != *row1 || r2 != *row2) fate = RangeFate::Moved;
  *row1 = r1;
  *row2 = r2;
  return fate;
}

RangeFate shift_cell_row(const RowShift& shift, int* row) {
  const int r = *row;
  if (shift.insert) {
    if (r < shift.first) return RangeFate::Kept;
    if (r + shift.count() > kLastRow) return RangeFate::Gone;
    *row = r + shift.count();
    return RangeFate::Moved;
  }
  if (r < shift.first) return RangeFate::Kept;
  if (r <= shift.last) return RangeFate::Gone;
  *row = r - shift.count();
  return RangeFate::Moved;
}

std::vector<RememberedRange> remembered_ranges() {
  std::vector<RememberedRange> all(std::begin(kBuiltIn), std::end(kBuiltIn));
  for (const Registered& r : g_registered) all.push_back({r.name.c_str(), RememberedPlace::Hook, 0, 1, r.hook});
  return all;
}

void register_remembered_ranges(const char* name, RememberedHook hook) {
  for (const Registered& r : g_registered)
    if (r.name == name) return;
  g_registered.push_back({name, hook});
}

void adjust_remembered_ranges(const RowShift& shift) {
  StateBlock& st = loaded_state_block();
  for (const RememberedRange& r : remembered_ranges()) {
    switch (r.place) {
      case RememberedPlace::StateRanges:
        for (std::size_t i = 0; i < r.count; ++i)
          adjust_range_words(shift, std::span<uint8_t>(st).subspan(r.offset + 8 * i, 8));
        break;
      case RememberedPlace::StateCell:
        for (std::size_t i = 0; i < r.count; ++i) adjust_cell_words(shift, std::span<uint8_t>(st).subspan(r.offset + 4 * i, 4));
        break;
      case RememberedPlace::Hook:
        if (r.hook) r.hook(shift);
        break;
    }
  }
}

void remembered_ranges_reset() { g_registered.clear(); }

}  // namespace quire
