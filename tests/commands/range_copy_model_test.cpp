// Random sequences of copy, transpose and move checked against a model of the grid: a map
// from address to what the cell holds, changed by the rules of the cell copy written out
// here on their own.
#include <map>
#include <optional>
#include <random>

#include "commands/commands_fixture.h"
#include "commands/range_copy.h"

namespace quire::commands_test {
namespace {

// What the grid should hold at one address. A label keeps its marks in label_flags and leaves attr
// zero; the other kinds use attr and leave label_flags zero. An address missing from the Model map
// means no cell, which differs from a cell of kind Empty.
struct ModelCell {
  enum Kind { Number, Label, Text, Empty } kind = Number;
  double number = 0;
  std::string text;
  uint16_t label_flags = 0;   // labels: alignment, colour, tab-stop and hidden marks
  AttributeTriple attr;       // others
  uint16_t state = 0;         // numbers: 0, ERR or NA
  bool prot = false, tmpl = false, drill = false, formula = false;
};
using Model = std::map<std::pair<int, int>, ModelCell>;

constexpr int kSpan = 10;     // sources and targets start within 1..kSpan
// Writes reach column and row 13 at most (a target starts at 10 or less and extends by at most 3),
// so the margin up to 22 shows writes that land outside the target.
constexpr int kChecked = 22;  // the grid compared after each step

// Words for cells that are not labels. Several set bits within 0x0700 of word 0, the bits a target
// keeps for itself, so that a copy taking them from the source is noticed.
const AttributeTriple kTriples[] = {
    {{0x0000, 0x0200, 0x0000}}, {{0x0110, 0x0000, 0x0022}}, {{0x2020, 0x4200, 0x0000}},
    {{0x0700, 0x0100, 0x0100}}, {{0x0280, 0x0800, 0x8002}},
};

// Only a label gets low-byte marks here; expect_matches relies on this when it compares just the
// high byte for the other kinds.
uint16_t expected_flags(const ModelCell& m) {
  uint16_t f = static_cast<uint16_t>((m.prot ? kFlagProtected : 0) | (m.tmpl ? kFlagTemplate : 0) |
                                     (m.drill ? kFlagDrill : 0) | (m.formula ? kFlagFormula : 0));
  switch (m.kind) {
    case ModelCell::Number: return static_cast<uint16_t>(f | m.state);
    case ModelCell::Label: return static_cast<uint16_t>(f | kFlagLabel | m.label_flags);
    case ModelCell::Text: return static_cast<uint16_t>(f | kFlagText);
    case ModelCell::Empty: return static_cast<uint16_t>(f | kFlagEmpty);
  }
  return f;
}

// The target's own word-0 bits (a label record's marks stand for 0x0100 and 0x0200).
uint16_t own_word0(const ModelCell* old) {
  if (!old) return 0;
  if (old->kind == ModelCell::Label)
    return static_cast<uint16_t>(((old->label_flags & 0x04) ? 0x0100 : 0) | ((old->label_flags & 0x80) ? 0x0200 : 0));
  return static_cast<uint16_t>(old->attr.w[0] & 0x0700);
}

// One target cell given a source cell (or none) as the cell copy does it.
void give(Model& m, int col, int row, const std::optional<ModelCell>& src) {
  auto at = m.find({col, row});
  const ModelCell* old = at == m.end() ? nullptr : &at->second;
  // A missing source cell clears the target: a label disappears, while another kind stays as an
  // Empty cell with its attributes, protection and other marks.
  if (!src) {
    if (!old) return;
    if (old->kind == ModelCell::Label) {
      m.erase(at);
      return;
    }
    ModelCell e = *old;
    e.kind = ModelCell::Empty;
    e.text.clear();
    e.number = 0;
    e.state = 0;
    at->second = e;
    return;
  }
  // Content, kind and protection come from the source; the template, drill and formula marks come
  // from the target, and are off when there was no target cell.
  ModelCell n = *src;
  const uint16_t own = own_word0(old);
  n.tmpl = old && old->tmpl;
  n.drill = old && old->drill;
  n.formula = old && old->formula;
  if (n.kind == ModelCell::Label) {
    // Mask 0x71 drops the source's 0x04 and 0x80, which the target decides. Example: source marks
    // 0xA4 over a target with word 0 of 0x0280 give 0x20 | 0x80 = 0xA0.
    n.label_flags = static_cast<uint16_t>((src->label_flags & 0x71) | ((own & 0x0100) ? 0x04 : 0) | ((own & 0x0200) ? 0x80 : 0));
  } else {
    // Example: source word 0x0110 over a target with 0x0280 gives 0x0010 | 0x0200 = 0x0210.
    n.attr.w[0] = static_cast<uint16_t>((src->attr.w[0] & ~0x0700) | own);
  }
  m[{col, row}] = n;
}

// Copies the source before anything is written, so that overlapping ranges read old contents. Keys
// are offsets from the top left corner, starting at 0; missing cells get no entry.
std::map<std::pair<int, int>, ModelCell> snapshot(const Model& m, const CellRange& s) {
  std::map<std::pair<int, int>, ModelCell> out;
  for (const auto& [at, cell] : m)
    if (at.first >= s.col1 && at.first <= s.col2 && at.second >= s.row1 && at.second <= s.row2)
      out[{at.first - s.col1, at.second - s.row1}] = cell;
  return out;
}

std::optional<ModelCell> source_at(const std::map<std::pair<int, int>, ModelCell>& snap, int i, int j) {
  auto it = snap.find({i, j});
  if (it == snap.end()) return std::nullopt;
  return it->second;
}

// The source's shape decides where its top left corner is placed. A column is repeated over the
// target's columns and ignores its row2; a row is repeated over the target's rows and ignores its
// col2; a block is placed once. A column of 3 cells into a target 4 wide and 2 high thus fills 4 x
// 3 cells.
void model_copy(Model& m, const CellRange& s, const CellRange& t) {
  const auto snap = snapshot(m, s);
  const int w = s.col2 - s.col1 + 1, h = s.row2 - s.row1 + 1;
  std::vector<std::pair<int, int>> places;
  if (w == 1 && h == 1) {
    for (int c = t.col1; c <= t.col2; ++c)
      for (int r = t.row1; r <= t.row2; ++r) places.emplace_back(c, r);
  } else if (w == 1) {
    for (int c = t.col1; c <= t.col2; ++c) places.emplace_back(c, t.row1);
  } else if (h == 1) {
    for (int r = t.row1; r <= t.row2; ++r) places.emplace_back(t.col1, r);
  } else {
    places.emplace_back(t.col1, t.row1);
  }
  for (const auto& [pc, pr] : places)
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < h; ++j) give(m, pc + i, pr + j, source_at(snap, i, j));
}

bool model_transpose(Model& m, const CellRange& s, int tc, int tr) {
  const int w = s.col2 - s.col1 + 1, h = s.row2 - s.row1 + 1;
  // Width and height change places: a source 3 wide and 2 high sent to column 5, row 4 covers
  // columns 5..6 and rows 4..6. Sharing even one cell with the source refuses the transpose with
  // the model unchanged.
  const CellRange area{tc, tr, tc + h - 1, tr + w - 1};
  if (area.col1 <= s.col2 && s.col1 <= area.col2 && area.row1 <= s.row2 && s.row1 <= area.row2) return false;
  const auto snap = snapshot(m, s);
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) give(m, tc + j, tr + i, source_at(snap, i, j));
  return true;
}

void model_move(Model& m, const CellRange& s, int tc, int tr) {
  if (tc == s.col1 && tr == s.row1) return;
  const int w = s.col2 - s.col1 + 1, h = s.row2 - s.row1 + 1;
  const auto snap = snapshot(m, s);
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) give(m, tc + i, tr + j, source_at(snap, i, j));
  // Erasing comes after the writes and skips source cells inside the target, which already hold
  // moved contents. Moving A1..B2 to B1 erases column A only.
  for (int c = s.col1; c <= s.col2; ++c)
    for (int r = s.row1; r <= s.row2; ++r)
      if (c < tc || c >= tc + w || r < tr || r >= tr + h) give(m, c, r, std::nullopt);
}

class RangeCopyModelTest : public CommandsTest {
 protected:
  void store_cell(int col, int row, const ModelCell& c) {
    const uint16_t marks = static_cast<uint16_t>((c.tmpl ? kFlagTemplate : 0) | (c.drill ? kFlagDrill : 0) | (c.formula ? kFlagFormula : 0));
    switch (c.kind) {
      case ModelCell::Number:
        number(col, row, c.number, c.attr, static_cast<uint16_t>(marks | c.state));
        break;
      case ModelCell::Label: label(col, row, c.text, static_cast<uint16_t>(c.label_flags | marks)); break;
      case ModelCell::Text: text_cell(col, row, c.text, c.attr, marks); break;
      case ModelCell::Empty: put(col, row, static_cast<uint16_t>(kFlagEmpty | marks), c.attr); break;
    }
    // The protection mark is set or cleared explicitly, so it follows the model whatever the
    // helpers above stored. cell_find makes the cell current for cell_set_flags.
    if (cell_find(col, row)) {
      const uint16_t f = current_cell().flags;
      cell_set_flags(static_cast<uint16_t>(c.prot ? (f | kFlagProtected) : (f & ~kFlagProtected)));
    }
  }

  void expect_matches(const Model& m, const std::string& step) {
    for (int c = 1; c <= kChecked; ++c) {
      for (int r = 1; r <= kChecked; ++r) {
        const Seen s = seen(c, r);
        auto it = m.find({c, r});
        ASSERT_EQ(s.exists, it != m.end()) << step << " at " << format_address(c, r);
        if (!s.exists) continue;
        const ModelCell& e = it->second;
        // The run and long-text marks of a label record concern how it is stored; the model has no
        // such notion, so they are masked out before comparing.
        const uint16_t got = static_cast<uint16_t>(s.flags & ~((s.flags & kFlagLabel) == kFlagLabel ? (kLabelFlagRun | kLabelFlagLongText) : 0));
        if (e.kind == ModelCell::Label) {
          ASSERT_EQ(got, expected_flags(e)) << step << " at " << format_address(c, r);
        } else {
          ASSERT_EQ(got & 0xFF00, expected_flags(e)) << step << " at " << format_address(c, r);
          ASSERT_EQ(s.attr, e.attr) << step << " at " << format_address(c, r);
        }
        if (e.kind == ModelCell::Label || e.kind == ModelCell::Text) {
          ASSERT_EQ(s.text, e.text) << step << " at " << format_address(c, r);
        } else if (e.kind == ModelCell::Number && e.state == 0) {
          // The number under an ERR state is not compared, only the state itself through the
          // flags.
          ASSERT_EQ(s.number, e.number) << step << " at " << format_address(c, r);
        }
      }
    }
  }
};

TEST_F(RangeCopyModelTest, RandomSequencesMatchTheModel) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each seed starts from a fresh fixture. The framework has already called SetUp once and calls
    // TearDown after the last seed, so the calls stay paired.
    TearDown();
    SetUp();
    std::mt19937 rng(seed);
    // The standard leaves the distribution's algorithm to the library, so a seed repeats its
    // sequence with the same library but may differ with another.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Model m;
    int serial = 0;
    for (int c = 1; c <= kSpan; ++c) {
      for (int r = 1; r <= kSpan; ++r) {
        if (pick(0, 1) == 0) continue;
        ModelCell cell;
        // The bounds follow the order and number of the Kind values; a new kind needs a higher
        // upper bound.
        cell.kind = static_cast<ModelCell::Kind>(pick(0, 3));
        cell.prot = pick(0, 1) == 1;
        cell.tmpl = pick(0, 4) == 0;
        cell.drill = pick(0, 5) == 0;
        cell.formula = cell.kind != ModelCell::Label && pick(0, 5) == 0;
        cell.attr = kTriples[pick(0, 4)];
        // Multiples of 1.5 are exact doubles and differ from cell to cell, so the comparison can
        // be exact and a value from the wrong cell shows.
        cell.number = ++serial * 1.5;
        cell.text = "t" + std::to_string(serial) + std::string(static_cast<std::size_t>(pick(0, 20)), 'x');
        if (cell.kind == ModelCell::Number) cell.state = pick(0, 5) == 0 ? kFlagErr : 0;
        if (cell.kind == ModelCell::Label) {
          cell.attr = {};
          cell.label_flags = static_cast<uint16_t>(pick(0, 2) * 0x10 | (pick(0, 3) == 0 ? 0x04 : 0) | (pick(0, 4) == 0 ? 0x80 : 0));
        }
        if (cell.kind == ModelCell::Number || cell.kind == ModelCell::Empty) cell.text.clear();
        m[{c, r}] = cell;
        store_cell(c, r, cell);
      }
    }
    // A run of repeated labels: one record covering three rows of column kSpan + 2.
    label(kSpan + 2, 4, "run", 0x20, 3);
    // The model knows no runs: the single record stands as three separate label cells, so an
    // operation that touches one row must leave the other two as they were.
    for (int r = 4; r <= 6; ++r) {
      ModelCell cell;
      cell.kind = ModelCell::Label;
      cell.text = "run";
      cell.label_flags = 0x20;
      cell.prot = true;
      m[{kSpan + 2, r}] = cell;
    }
    expect_matches(m, "set-up");
    for (int step = 0; step < 120; ++step) {
      // Source columns go up to kSpan + 2 to take in the run of labels.
      const int c1 = pick(1, kSpan + 2), r1 = pick(1, kSpan);
      const int shape = pick(0, 3);  // one cell, one column, one row, a block
      const int w = shape == 0 || shape == 1 ? 1 : pick(2, 4);
      const int h = shape == 0 || shape == 2 ? 1 : pick(2, 4);
      const CellRange src{c1, r1, c1 + w - 1, r1 + h - 1};
      const int tc = pick(1, kSpan), tr = pick(1, kSpan);
      const int op = pick(0, 2);
      std::string what;
      if (op == 0) {
        const CellRange t{tc, tr, tc + pick(0, 3), tr + pick(0, 3)};
        what = "copy " + format_range(src) + " to " + format_range(t);
        ASSERT_EQ(copy_range(src, t), 0) << what;
        model_copy(m, src, t);
      } else if (op == 1) {
        what = "transpose " + format_range(src) + " to " + format_address(tc, tr);
        // The model decides first whether the transpose is allowed. After a refusal it is
        // unchanged, so the comparison below also proves that the refused call wrote nothing.
        const bool allowed = model_transpose(m, src, tc, tr);
        ASSERT_EQ(transpose_range(src, tc, tr), allowed ? 0 : kMsgTargetOverlaps) << what;
      } else {
        what = "move " + format_range(src) + " to " + format_address(tc, tr);
        ASSERT_EQ(move_range(src, tc, tr), 0) << what;
        model_move(m, src, tc, tr);
      }
      expect_matches(m, "step " + std::to_string(step) + ": " + what);
      // A failed ASSERT inside expect_matches leaves only that function; without this return the
      // later steps would go on from a grid that already differs.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace quire::commands_test
