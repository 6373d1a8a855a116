// The data and input commands in process, where a headless run cannot reach: GETPASSWORD
// against a password in the settings block (sources cannot carry one), and the stored ranges
// that APPENDBELOW and APPENDRIGHT grow besides the range names (the graph settings, named
// graphs, the data commands' ranges).
#include <gtest/gtest.h>

#include <string>

#include "commands/data_ranges.h"
#include "files/data_file_format.h"
#include "files/graph_record.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "output/graph_names.h"
#include "platform/keyboard_bios.h"
#include "support/macro_setup.h"

namespace quire {
namespace {

class MacroDataCommands : public ::testing::Test {
 protected:
  void SetUp() override { test::macro_sandbox(); }
  void TearDown() override {
    macro_engine_reset();
    key_source_reset();
  }
  static void label(int col, int row, const std::string& text) {
    cells_create(col, row, col, row, kFlagLabel);
    ASSERT_TRUE(cell_find(col, row));
    const std::string t = "'" + text;
    cell_set_label(t.data(), static_cast<int>(t.size()));
  }
  static double number(int col, int row) { return cell_find(col, row) ? cell_value_as_double() : -1; }
  static void type(const std::string& text) {
    for (char c : text) {
      uint16_t word = 0;
      const int key = c == '\n' ? static_cast<int>(kKeyEnter) : static_cast<unsigned char>(c);
      ASSERT_TRUE(keystroke_for_key(key, &word));
      ASSERT_TRUE(kbd_bios_push(word));
    }
  }
  // Runs the macro at A1 until it ends and no key is left.
  static void run() {
    ASSERT_TRUE(macro_start_named("A1"));
    for (int i = 0; i < 100 && next_key() != kKeyNone; ++i) {
    }
    EXPECT_EQ(macro_level(), 0);
  }
};

TEST_F(MacroDataCommands, GetpasswordComparesTheUpperCasedEntryWithTheStoredPassword) {
  const auto stored = scramble_password("SECRET");
  auto field = std::span<uint8_t>(loaded_settings_block()).subspan(settings_field::AppPassword.offset, 20);
  std::copy(stored.begin(), stored.end(), field.begin());
  struct Case {
    const char* typed;
    bool goes_on;
  } cases[] = {{"secret\n", true}, {"SECRET\n", true}, {"secre\n", false}, {"secrets\n", false}, {"\x1b", false}};
  for (const Case& c : cases) {
    cells_delete(3, 1, 3, 1);
    label(1, 1, "{GETPASSWORD}{LET C1,1}");
    label(1, 2, "{LET C2,1}");
    type(c.typed);
    run();
    EXPECT_EQ(number(3, 1) == 1, c.goes_on) << c.typed;
    EXPECT_EQ(number(3, 2), 1) << c.typed;  // a mismatch goes on in the next cell
  }
  // The stored field stays scrambled as it was.
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), field.begin()));
}

TEST_F(MacroDataCommands, AppendBelowGrowsTheStoredRangesThatEndAboveTheNewRows) {
  // A table in A1..B3 and a row to append in D1..E1.
  for (int row = 1; row <= 3; ++row) label(1, row, "r" + std::to_string(row));
  label(4, 1, "new");
  label(5, 1, "5");
  GraphRecord g = graph_reset_record();
  set_graph_range(g, 0, GraphRange{1, 1, 1, 3});   // X range over the table's first column
  set_graph_range(g, 1, GraphRange{2, 2, 2, 3});   // data range A
  set_graph_range(g, 2, GraphRange{6, 1, 6, 3});   // data range B: another column, stays
  set_graph_range(g, 7, GraphRange{1, 1, 2, 2});   // a label range that ends above, stays
  set_current_graph(g);
  ASSERT_TRUE(save_named_graph("NAMED", g));
  const CellRange sort{1, 1, 2, 3};
  set_data_range(state_field::SortRange, &sort);
  name_define("TABLE", CellRange{1, 1, 2, 3});
  label(7, 1, "{APPENDBELOW TABLE,D1..E1}");
  ASSERT_TRUE(macro_call(7, 1, true));
  for (int i = 0; i < 10 && next_key() != kKeyNone; ++i) {
  }
  ASSERT_TRUE(cell_find(1, 4));
  EXPECT_EQ(cell_text(), "new");
  for (const GraphRecord& record : {current_graph_copy(), *named_graph("NAMED")}) {
    EXPECT_EQ(graph_range(record, 0), (GraphRange{1, 1, 1, 4}));
    EXPECT_EQ(graph_range(record, 1), (GraphRange{2, 2, 2, 4}));
    EXPECT_EQ(graph_range(record, 2), (GraphRange{6, 1, 6, 3}));
    EXPECT_EQ(graph_range(record, 7), (GraphRange{1, 1, 2, 2}));
  }
  CellRange r;
  ASSERT_TRUE(data_range(state_field::SortRange, &r));
  EXPECT_EQ(r, (CellRange{1, 1, 2, 4}));
  ASSERT_TRUE(name_range("TABLE", &r));
  EXPECT_EQ(r, (CellRange{1, 1, 2, 4}));
}

}  // namespace
}  // namespace quire
