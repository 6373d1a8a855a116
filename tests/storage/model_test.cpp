// The cell store against a plain std::map model over thousands of random operations, with
// memory pools so small that the pages live in conventional memory, EMS and the swap file.
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "storage/cell_text.h"
#include "storage_fixture.h"

namespace quire::storage_test {
namespace {

struct ModelCell {
  uint16_t flags = 0;
  double value = 0;
  std::string text;
  int run = 0;   // rows a run record covers, 0 for ordinary records
  int end(int row) const { return row + (run >= 2 ? run : 1); }
};
using Key = std::pair<int, int>;   // column, row
using Model = std::map<Key, ModelCell>;

bool is_text(uint16_t flags) { return (flags & kFlagText) != 0; }
bool is_long(const ModelCell& m) { return (m.flags & kFlagLabel) == kFlagLabel && (m.flags & kLabelFlagLongText); }

// The record for an address: its own or the run covering it.
const ModelCell* model_find(const Model& model, int c, int r, int* first_row) {
  auto it = model.upper_bound({c, r});
  if (it == model.begin()) return nullptr;
  --it;
  if (it->first.first != c) return nullptr;
  if (it->first.second == r || (it->second.run >= 2 && it->second.end(it->first.second) > r)) {
    *first_row = it->first.second;
    return &it->second;
  }
  return nullptr;
}

void set_model_run(ModelCell* m, int count) {
  m->run = count >= 2 ? count : 0;
  m->flags = static_cast<uint16_t>((m->flags & ~kLabelFlagRun) | (count >= 2 ? kLabelFlagRun : 0));
}

void model_create(Model& model, int c1, int r1, int c2, int r2, uint16_t flags) {
  for (int c = c1; c <= c2; ++c)
    for (int r = r1; r <= r2; ++r) {
      int first = 0;
      if (!model_find(model, c, r, &first)) model[{c, r}] = ModelCell{flags, 0, "", 0};
    }
}

void model_delete(Model& model, int c1, int r1, int c2, int r2) {
  for (int c = c1; c <= c2; ++c) {
    // A run from above keeps its rows above the block; its rows below get their own record.
    auto it = model.lower_bound({c, r1});
    if (it != model.begin()) {
      auto prev = std::prev(it);
      if (prev->first.first == c && prev->second.run >= 2 && prev->second.end(prev->first.second) > r1) {
        const int end = prev->second.end(prev->first.second);
        ModelCell tail = prev->second;
        set_model_run(&prev->second, r1 - prev->first.second);
        if (end > r2 + 1) {
          set_model_run(&tail, end - r2 - 1);
          model[{c, r2 + 1}] = tail;
        }
      }
    }
    for (it = model.lower_bound({c, r1}); it != model.end() && it->first.first == c && it->first.second <= r2;) {
      const int end = it->second.end(it->first.second);
      if (it->second.run >= 2 && end > r2 + 1) {
        ModelCell rest = it->second;
        set_model_run(&rest, end - r2 - 1);
        it = model.erase(it);
        model[{c, r2 + 1}] = rest;
        break;
      }
      it = model.erase(it);
    }
  }
}

// Rows of one column: rows after `after` move by shift; runs reaching the seam grow.
void model_insert_rows(Model& model, int c, int r, int n) {
  Model moved;
  for (auto it = model.lower_bound({c, 0}); it != model.end() && it->first.first == c;) {
    if (it->first.second >= r) {
      moved[{c, it->first.second + n}] = it->second;
      it = model.erase(it);
      continue;
    }
    if (it->second.run >= 2 && it->second.end(it->first.second) >= r) set_model_run(&it->second, it->second.run + n);
    ++it;
  }
  model.insert(moved.begin(), moved.end());
}

void model_delete_rows(Model& model, int c, int r, int s) {
  model_delete(model, c, r, c, s);
  Model moved;
  const int n = s - r + 1;
  for (auto it = model.lower_bound({c, s + 1}); it != model.end() && it->first.first == c;) {
    moved[{c, it->first.second - n}] = it->second;
    it = model.erase(it);
  }
  model.insert(moved.begin(), moved.end());
}

std::string random_text(std::mt19937& rng, int max_length) {
  std::uniform_int_distribution<int> len(0, max_length), ch(32, 126);
  std::string t(static_cast<size_t>(len(rng)), ' ');
  for (char& x : t) x = static_cast<char>(ch(rng));
  return t;
}

class CellStoreModel : public StorageTest {
 protected:
  static constexpr int kColumns = 6;
  static constexpr int kRows = 3000;

  void check_record(const ModelCell& m, int c, int r, int step) {
    const uint16_t flags = current_cell().flags;
    ASSERT_EQ(flags, m.flags) << "step " << step << " at " << c << "," << r;
    if (is_text(m.flags)) {
      ASSERT_EQ(cell_text(), m.text) << "step " << step << " at " << c << "," << r;
    } else {
      ASSERT_EQ(cell_value_as_double(), (m.flags & kFlagStateMask) == kFlagEmpty ? 0.0 : m.value)
          << "step " << step << " at " << c << "," << r;
    }
  }

  // Every record of every column against the model, and the chunk slots in use.
  void check_all(const Model& model, int step) {
    auto it = model.begin();
    long chunks = 0;
    for (int c = 0; c <= kMaxStoreColumn; ++c) {
      ColumnCursor cur;
      cell_seek(&cur, c, 1);
      while (cell_next(&cur)) {
        ASSERT_TRUE(it != model.end()) << "step " << step << ": extra record in column " << c;
        ASSERT_EQ(it->first, (Key{c, current_cell().row})) << "step " << step;
        ASSERT_NO_FATAL_FAILURE(check_record(it->second, c, it->first.second, step));
        ++it;
      }
    }
    ASSERT_TRUE(it == model.end()) << "step " << step << ": missing record " << it->first.first << "," << it->first.second;
    for (const auto& [key, m] : model)
      if (is_text(m.flags) && !is_long(m))
        chunks += chunk_count(static_cast<int>(m.text.size()) + (m.run >= 2 ? 2 : 0));
    ASSERT_EQ(chunk_page_count() * static_cast<long>(kChunkPageSlots) - chunk_free_slots(), chunks) << "step " << step;
  }
};

TEST_F(CellStoreModel, RandomOperationsMatchTheModel) {
  // 64 KB of conventional memory (four pages, no spare block), six EMS pages, then swap.
  cell_store_init(config(64, 6));
  std::mt19937 rng(20261222);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Model model;
  const uint16_t kinds[] = {0, kFlagEmpty, kFlagLabel, static_cast<uint16_t>(kFlagLabel | 0x20),
                            static_cast<uint16_t>(kFlagLabel | kLabelFlagLongText), static_cast<uint16_t>(kFlagText | 3)};
  // A random existing record of a kind the predicate accepts.
  auto random_record = [&](auto accept) -> Model::iterator {
    if (model.empty()) return model.end();
    auto it = model.lower_bound({pick(1, kColumns), pick(1, kRows)});
    for (int tries = 0; tries < 64; ++tries, ++it) {
      if (it == model.end()) it = model.begin();
      if (accept(it->second)) return it;
    }
    return model.end();
  };

  constexpr int kSteps = 6000;
  for (int step = 1; step <= kSteps; ++step) {
    const int op = pick(0, 99);
    const int c1 = pick(1, kColumns), r1 = pick(1, kRows);
    if (op < 15) {   // create a block
      const int c2 = std::min(kColumns, c1 + pick(0, 2)), r2 = std::min(kRows, r1 + pick(0, 60));
      const uint16_t flags = kinds[pick(0, 5)];
      cells_create(c1, r1, c2, r2, flags);
      model_create(model, c1, r1, c2, r2, flags);
    } else if (op < 27) {   // delete a block
      const int c2 = std::min(kColumns, c1 + pick(0, 1)), r2 = std::min(kRows, r1 + pick(0, 40));
      cells_delete(c2, r2, c1, r1);   // corners in either order
      model_delete(model, c1, r1, c2, r2);
    } else if (op < 55) {   // a new text
      auto it = random_record([](const ModelCell& m) { return is_text(m.flags); });
      if (it == model.end()) continue;
      const std::string t = random_text(rng, is_long(it->second) ? 400 : 160);
      ASSERT_TRUE(cell_find(it->first.first, it->first.second));
      cell_set_text(t.data(), static_cast<int>(t.size()), it->second.run);
      it->second.text = t;
    } else if (op < 63) {   // a new number
      auto it = random_record([](const ModelCell& m) { return m.flags == 0; });
      if (it == model.end()) continue;
      const double v = pick(-100000, 100000) / 8.0;
      ASSERT_TRUE(cell_find(it->first.first, it->first.second));
      cell_set_double(v);
      it->second.value = v;
    } else if (op < 75) {   // an ordinary label becomes a run (the rows below it cleared)
      auto it = random_record([](const ModelCell& m) {
        return (m.flags & kFlagLabel) == kFlagLabel && m.run == 0 && !is_long(m);
      });
      if (it == model.end()) continue;
      const auto [c, r] = it->first;
      const int n = std::min(kRows + 1 - r, pick(2, 12));
      if (n < 2) continue;
      cells_delete(c, r + 1, c, r + n - 1);
      model_delete(model, c, r + 1, c, r + n - 1);
      ModelCell& m = model[{c, r}];
      ASSERT_TRUE(cell_find(c, r));
      cell_set_text(m.text.data(), static_cast<int>(m.text.size()), n);
      set_model_run(&m, n);
    } else if (op < 80) {   // rows inserted in one column
      const int n = pick(1, 5);
      auto last = model.lower_bound({c1 + 1, 0});
      if (last != model.begin() && std::prev(last)->first.first == c1 &&
          std::prev(last)->second.end(std::prev(last)->first.second) + n > kMaxStoreRow)
        continue;
      cells_shift_rows(c1, r1 + n, r1 - 1);
      model_insert_rows(model, c1, r1, n);
    } else if (op < 85) {   // rows deleted in one column
      const int s = std::min(kRows, r1 + pick(0, 5));
      cells_delete(c1, r1, c1, s);
      cells_shift_rows(c1, r1, s);
      model_delete_rows(model, c1, r1, s);
    } else {   // lookups, also of rows inside runs and of empty places
      const int c = pick(0, kColumns + 1);
      for (int k = 0; k < 5; ++k) {
        const int r = pick(1, kRows);
        int first = 0;
        const ModelCell* m = model_find(model, c, r, &first);
        ASSERT_EQ(cell_find(c, r), m != nullptr) << "step " << step << " at " << c << "," << r;
        if (m) {
          ASSERT_EQ(current_cell().run_distance, r - first) << "step " << step;
          ASSERT_NO_FATAL_FAILURE(check_record(*m, c, r, step));
        }
      }
    }
    if (step % 250 == 0 || step == kSteps) {
      ASSERT_NO_FATAL_FAILURE(check_all(model, step));
    }
  }
  // The pools were small enough that every kind of memory held pages.
  EXPECT_GT(vm_state().ems_maps, 0u);
  EXPECT_NE(vm_state().swap_handle, 0);
  EXPECT_GT(vm_state().swap_reads, 0u);
  EXPECT_GT(vm_state().swap_writes, 0u);
  EXPECT_GT(cell_area_pages(), 4);
}

}  // namespace
}  // namespace quire::storage_test
