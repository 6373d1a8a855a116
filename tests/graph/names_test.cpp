// Named graphs in column 797 and the graph data read from cells: save, find, replace,
// delete, the count in the state block, damaged cells, backslash references.
#include <gtest/gtest.h>

#include "files/resource.h"
#include "output/graph_data.h"
#include "output/graph_names.h"
#include "storage/cell_store.h"
#include "support/worksheet_setup.h"

namespace quire {
namespace {

class NamedGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    test::empty_worksheet();
    loaded_state_block() = state_initial_block();
  }
  static GraphRecord record_of(int type, const char* title) {
    GraphRecord r = graph_reset_record();
    field_set(r, graph_field::Type, type);
    field_set_text(r, graph_field::Title1, title);
    return r;
  }
  static void put_number(int col, int row, double v) {
    cells_create(col, row, col, row, 0);
    ASSERT_TRUE(cell_find(col, row));
    cell_set_double(v);
  }
  static void put_text(int col, int row, const std::string& t) {
    cells_create(col, row, col, row, kFlagLabel);
    ASSERT_TRUE(cell_find(col, row));
    cell_set_text(t.data(), static_cast<int>(t.size()));
  }
};

TEST_F(NamedGraphs, SavedInNameOrderFoundReplacedAndDeleted) {
  EXPECT_TRUE(save_named_graph("sales", record_of(kGraphBar, "S")));
  EXPECT_TRUE(save_named_graph("ALPHA", record_of(kGraphLine, "A")));
  EXPECT_TRUE(save_named_graph("Mid", record_of(kGraphPie, "M")));
  EXPECT_EQ(named_graph_names(), (std::vector<std::string>{"ALPHA", "MID", "SALES"}));
  EXPECT_EQ(field_get(loaded_state_block(), state_field::NamedGraphCount), 3);
  ASSERT_TRUE(named_graph("mid"));
  EXPECT_EQ(field_get(*named_graph("mid"), graph_field::Type), kGraphPie);

  // The same name replaces the record; names of 16 characters and more are refused.
  EXPECT_TRUE(save_named_graph("MID", record_of(kGraphXY, "M2")));
  EXPECT_EQ(named_graph_count(), 3);
  EXPECT_EQ(field_text(*named_graph("MID"), graph_field::Title1), "M2");
  EXPECT_FALSE(save_named_graph("SIXTEEN_LETTERS_", record_of(kGraphBar, "")));
  EXPECT_FALSE(save_named_graph("", record_of(kGraphBar, "")));

  // Using one makes it current.
  EXPECT_TRUE(use_named_graph("alpha"));
  EXPECT_EQ(field_text(current_graph_copy(), graph_field::Title1), "A");
  EXPECT_FALSE(use_named_graph("NONE"));

  EXPECT_TRUE(delete_named_graph("ALPHA"));
  EXPECT_FALSE(delete_named_graph("ALPHA"));
  EXPECT_EQ(named_graph_names(), (std::vector<std::string>{"MID", "SALES"}));
  ASSERT_TRUE(named_graph("SALES"));
  EXPECT_EQ(field_text(*named_graph("SALES"), graph_field::Title1), "S");
  delete_all_named_graphs();
  EXPECT_EQ(named_graph_count(), 0);
  EXPECT_FALSE(cell_find(kNamedGraphColumn, 1));
}

TEST_F(NamedGraphs, DamagedCellsAndCountsDoNotBreakTheSearch) {
  save_named_graph("B", record_of(kGraphBar, ""));
  // A cell whose text is not a named graph, and a count beyond the cells there are.
  ASSERT_TRUE(cell_find(kNamedGraphColumn, 1));
  cell_set_text("junk", 4);
  field_set(loaded_state_block(), state_field::NamedGraphCount, 40);
  EXPECT_FALSE(named_graph("B"));
  EXPECT_TRUE(named_graph_names().empty());
  field_set(loaded_state_block(), state_field::NamedGraphCount, -7);
  EXPECT_EQ(named_graph_count(), 0);
  EXPECT_FALSE(decode_named_graph_cell(std::string("NAME\0short", 10)));
}

TEST_F(NamedGraphs, GraphDataFromCells) {
  // A2..A4 labels "Q1" "Q2" and a number; B2..B4 numbers with a text cell between.
  put_text(1, 2, "Q1");
  put_text(1, 3, "Q2");
  put_number(1, 4, 3);
  put_number(2, 2, 10);
  put_text(2, 3, "n/a");
  put_number(2, 4, 30);
  put_text(3, 1, "Revenue");
  GraphRecord r = graph_reset_record();
  set_graph_range(r, 0, {1, 2, 1, 4});
  set_graph_range(r, 1, {2, 2, 2, 4});
  set_graph_legend(r, 0, "\\C1");
  field_set_text(r, graph_field::Title1, "\\nowhere");
  const GraphInput in = graph_input(r);
  EXPECT_EQ(in.x_labels, (std::vector<std::string>{"Q1", "Q2", "3"}));
  ASSERT_EQ(in.series[0].values.size(), 3u);
  EXPECT_EQ(in.series[0].values[0], 10.0);
  EXPECT_FALSE(in.series[0].values[1].has_value());
  EXPECT_EQ(in.series[0].values[2], 30.0);
  EXPECT_EQ(in.legends[0], "Revenue");   // the cell's contents
  EXPECT_EQ(in.titles[0], "\\nowhere");  // no such cell or name: the text as written
  EXPECT_FALSE(in.series[1].has_range);
}

}  // namespace
}  // namespace quire
