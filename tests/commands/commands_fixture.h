// Fixture of the range command tests: an empty worksheet in the cell store, the modules the
// commands touch reset, acknowledged messages recorded instead of waited for, and small
// helpers that make and read cells by address.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/data_file.h"
#include "files/resource.h"
#include "formula/changed_cells.h"
#include "formula/recalc.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "storage/cell_store.h"
#include "support/worksheet_setup.h"

namespace quire::commands_test {

struct Terminated {};
[[noreturn]] inline void throw_on_exit(int) { throw Terminated{}; }

inline std::string& acknowledged() {
  static std::string text;
  return text;
}
inline bool record_acknowledge() {
  acknowledged() = message_being_built();
  return true;
}

// What a test sees of one cell.
struct Seen {
  bool exists = false;
  uint16_t flags = 0;
  AttributeTriple attr;  // non-label records
  std::string text;      // records holding a text
  double number = 0;
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all();
    set_exit_hook(throw_on_exit);
    set_acknowledge_hook(record_acknowledge);
    acknowledged().clear();
    test::empty_worksheet();
  }
  void TearDown() override {
    set_acknowledge_hook(nullptr);
    reset_all();
  }
  static void reset_all() {
    shutdown_reset();
    errors_reset();
    panel_reset();
    resource_reset();
    data_file_reset();
    changed_cells_reset();
    recalc_reset();
    worksheet_view_reset();
    cell_store_reset();
    vm_reset();
  }

  // A record with flags (low byte replaced by the triple's index unless it is a label).
  static void put(int col, int row, uint16_t flags, const AttributeTriple& attr = {}) {
    uint16_t f = flags;
    if ((flags & kFlagLabel) != kFlagLabel) f = static_cast<uint16_t>((flags & 0xFF00) | (attr_index(attr) & 0xFF));
    cells_create(col, row, col, row, f);
    ASSERT_TRUE(cell_find(col, row));
    cell_set_flags(f);
  }
  static void number(int col, int row, double v, const AttributeTriple& attr = {}, uint16_t extra = 0) {
    put(col, row, static_cast<uint16_t>(kFlagProtected | extra), attr);
    cell_find(col, row);
    cell_set_double(v);
  }
  static void label(int col, int row, const std::string& text, uint16_t label_flags = 0, int run = 0) {
    put(col, row, static_cast<uint16_t>(kFlagLabel | kFlagProtected | label_flags));
    cell_find(col, row);
    cell_set_text(text.data(), static_cast<int>(text.size()), run);
  }
  static void text_cell(int col, int row, const std::string& text, const AttributeTriple& attr = {}, uint16_t extra = 0) {
    put(col, row, static_cast<uint16_t>(kFlagText | extra), attr);
    cell_find(col, row);
    cell_set_text(text.data(), static_cast<int>(text.size()));
  }
  static Seen seen(int col, int row) {
    Seen s;
    if (!cell_find(col, row)) return s;
    s.exists = true;
    s.flags = current_cell().flags;
    if ((s.flags & kFlagLabel) != kFlagLabel) s.attr = current_cell().attr;
    if (s.flags & kFlagText) s.text = cell_text();
    else s.number = cell_value_as_double();
    return s;
  }
  static std::string text_at(int col, int row) { return seen(col, row).text; }
  static double number_at(int col, int row) { return seen(col, row).number; }
};

}  // namespace quire::commands_test
