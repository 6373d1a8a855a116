// The current graph in the state block and the named graphs of column 797.
#include "output/graph_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "files/resource.h"
#include "storage/cell_store.h"

namespace quire {

namespace {

// Names pass through here before they are searched or saved, so stored names and search keys agree
// in case and in the order find_row relies on. The cast to unsigned char is needed because toupper
// is undefined for a negative char.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void set_count(int n) { field_set(loaded_state_block(), state_field::NamedGraphCount, n); }

// cell_text() takes no position: it reads the cell that cell_find has just located, so no other
// cell lookup may come between the two calls.
std::optional<NamedGraphCell> cell_at(int row) {
  if (!cell_find(kNamedGraphColumn, row)) return std::nullopt;
  return decode_named_graph_cell(cell_text());
}

// Row of the name, or −(the row where it would go). Rows whose text is damaged compare as
// empty names, so the search still ends.
int find_row(const std::string& name) {
  // A binary search, which needs the rows in ascending name order. With A, C, E stored, D probes
  // row 2, then row 3, and ends with lo = 3, giving -3. As lo starts at 1 a miss is negative and
  // never 0; an empty list gives -1.
  int lo = 1, hi = named_graph_count();
  while (lo <= hi) {
    const int probe = (lo + hi) / 2;
    const auto cell = cell_at(probe);
    const std::string probed = cell ? cell->name : std::string();
    const int cmp = name.compare(probed);
    if (cmp == 0) return probe;
    if (cmp < 0) hi = probe - 1;
    else lo = probe + 1;
  }
  return -lo;
}

}  // namespace

std::span<std::uint8_t, kGraphRecordSize> current_graph() {
  return std::span<std::uint8_t, kGraphRecordSize>(loaded_state_block().data() + kGraphStateOffset, kGraphRecordSize);
}

GraphRecord current_graph_copy() {
  GraphRecord r;
  std::memcpy(r.data(), current_graph().data(), kGraphRecordSize);
  return r;
}

void set_current_graph(const GraphRecord& record) { std::memcpy(current_graph().data(), record.data(), kGraphRecordSize); }

int named_graph_count() {
  const int n = field_get(loaded_state_block(), state_field::NamedGraphCount);
  // Keeps an out-of-range count in the state block from driving the loops and the search outside
  // the column.
  return std::clamp(n, 0, kMaxStoreRow);
}

std::vector<std::string> named_graph_names() {
  std::vector<std::string> out;
  // Rows that cannot be decoded are left out, so a position in the result need not be the row
  // number less one.
  for (int row = 1; row <= named_graph_count(); ++row)
    if (const auto cell = cell_at(row)) out.push_back(cell->name);
  return out;
}

std::optional<GraphRecord> named_graph(std::string_view name) {
  const std::string key = upper(name);
  if (key.empty()) return std::nullopt;
  const int row = find_row(key);
  if (row <= 0) return std::nullopt;
  const auto cell = cell_at(row);
  if (!cell) return std::nullopt;
  return cell->record;
}

bool save_named_graph(std::string_view name, const GraphRecord& record) {
  const std::string key = upper(name);
  if (key.empty() || key.size() > static_cast<std::size_t>(kGraphNameMax) || key.find('\0') != std::string::npos)
    return false;
  int row = find_row(key);
  if (row < 0) {
    row = -row;
    // Opens a gap at the insertion row, creates the cell there and only then raises the count,
    // which keeps the names sorted and the rows contiguous.
    cells_shift_rows(kNamedGraphColumn, row + 1, row - 1);
    cells_create(kNamedGraphColumn, row, kNamedGraphColumn, row, kFlagLabel);
    set_count(named_graph_count() + 1);
  }
  // A new and an existing name meet here: the cell must be located again, as cell_set_text writes
  // to the located cell.
  if (!cell_find(kNamedGraphColumn, row)) return false;
  const std::string text = named_graph_cell_text(key, record);
  cell_set_text(text.data(), static_cast<int>(text.size()));
  return true;
}

bool delete_named_graph(std::string_view name) {
  const std::string key = upper(name);
  const int row = key.empty() ? -1 : find_row(key);
  if (row <= 0) return false;
  const int count = named_graph_count();
  cells_delete(kNamedGraphColumn, row, kNamedGraphColumn, row);
  // Closes the gap the deleted row left; the last row leaves none.
  if (row < count) cells_shift_rows(kNamedGraphColumn, row, row);
  set_count(count - 1);
  return true;
}

void delete_all_named_graphs() {
  const int count = named_graph_count();
  if (count > 0) cells_delete(kNamedGraphColumn, 1, kNamedGraphColumn, count);
  set_count(0);
}

bool use_named_graph(std::string_view name) {
  const auto record = named_graph(name);
  if (!record) return false;
  set_current_graph(*record);
  return true;
}

}  // namespace quire
