// The tables of dialog variables and callbacks: the documented numbers are the table's, and
// the run-time bindings refuse what does not fit an entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "files/dialog_tables.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "ui/dialog_variables.h"

namespace quire {
namespace {

std::string doc() {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/docs/dialogs.md", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Applications store the numbers: docs/dialogs.md must list each entry as the table has it.
TEST(DialogTables, DocumentedWithTheirNumbers) {
  const std::string text = doc();
  ASSERT_FALSE(text.empty());
  for (const DialogVariableInfo& v : kDialogVariables) {
    const bool listed = text.find("| " + std::to_string(v.number) + " | " + std::string(v.name) + " |") != std::string::npos;
    const bool in_cell_range = v.number > dialog_variable::Cell1 && v.number <= dialog_variable::Cell8 &&
                               text.find("| 901–907 | Cell2 … Cell8 |") != std::string::npos;
    EXPECT_TRUE(listed || in_cell_range) << v.number << " " << v.name;
  }
  for (const DialogCallbackInfo& c : kDialogCallbacks)
    EXPECT_NE(text.find("| " + std::to_string(c.number) + " | " + std::string(c.name) + " |"), std::string::npos) << c.name;
}

TEST(DialogTables, LookUpsByNumberAndName) {
  EXPECT_EQ(find_dialog_variable("currencysymbol")->number, dialog_variable::CurrencySymbol);
  EXPECT_EQ(find_dialog_variable(dialog_variable::BeepOff)->kind, DialogVariableKind::Word);
  EXPECT_EQ(find_dialog_variable(9), nullptr);
  EXPECT_EQ(find_dialog_callback("NOTEMPTY")->use, DialogCallbackUse::Field);
  EXPECT_EQ(find_dialog_callback(0), nullptr);  // entry 0 is the menu-escape hook
  EXPECT_EQ(dialog_character_set(3), " 0123456789");
  EXPECT_EQ(dialog_character_set(9), "");
}

int16_t g_word = 0;
std::string g_text;

TEST(DialogVariables, BindingsFitTheirEntry) {
  dialog_variables_reset();
  // Unbound: reads 0 and "", writes change nothing.
  EXPECT_EQ(dialog_word(dialog_variable::Recalculation), 0);
  set_dialog_word(dialog_variable::Recalculation, 1);
  EXPECT_FALSE(dialog_variable_bound(dialog_variable::Recalculation));
  const DialogVariableBinding word{[] { return g_word; }, [](int16_t v) { g_word = v; }};
  const DialogVariableBinding text{nullptr, nullptr, [] { return g_text; }, [](std::string_view t) { g_text = t; }};
  EXPECT_FALSE(register_dialog_variable(9, word));                             // not in the table
  EXPECT_FALSE(register_dialog_variable(dialog_variable::ZeroText, word));     // a text variable
  EXPECT_FALSE(register_dialog_variable(dialog_variable::Cell3, word));        // cells bind apart
  ASSERT_TRUE(register_dialog_variable(dialog_variable::Recalculation, word));
  ASSERT_TRUE(register_dialog_variable(dialog_variable::ZeroText, text));
  set_dialog_word(dialog_variable::Recalculation, 1);
  EXPECT_EQ(g_word, 1);
  EXPECT_EQ(dialog_text(dialog_variable::Recalculation), "1");
  // A text never holds more than its buffer without the zero byte.
  set_dialog_text(dialog_variable::ZeroText, std::string(300, 'z'));
  EXPECT_EQ(g_text.size(), 242u);
  dialog_variables_reset();
}

// State-block ranges and cells as texts: an empty text clears, a range, a cell or a range name
// sets, anything else leaves the setting; numbers as their texts.
TEST(DialogVariables, StateFieldsAsTexts) {
  cell_store_reset();
  cell_store_init(VmConfig{});
  loaded_state_block() = state_initial_block();
  name_define("DATA", CellRange{2, 3, 4, 9});
  const LayoutField& range = state_field::SortRange;
  const LayoutField& cell = state_field::ParseOutput;
  EXPECT_EQ(state_range_text(range, false), "");
  struct Case {
    const char* typed;
    const char* range_after;
    const char* cell_after;
  };
  const Case cases[] = {
      {"A1..B4", "A1..B4", "A1"}, {"c7", "C7..C7", "C7"},    {"DATA", "B3..D9", "B3"},
      {"A1..", "B3..D9", "B3"},   {"NOSUCH", "B3..D9", "B3"}, {" ", "", ""},
  };
  for (const Case& c : cases) {
    set_state_range_text(range, false, c.typed);
    set_state_range_text(cell, true, c.typed);
    EXPECT_EQ(state_range_text(range, false), c.range_after) << c.typed;
    EXPECT_EQ(state_range_text(cell, true), c.cell_after) << c.typed;
  }
  set_state_number_text(state_field::FillStep, "2.5");
  EXPECT_EQ(state_number_text(state_field::FillStep), "2.5");
  set_state_number_text(state_field::FillStep, "2.5x");
  set_state_number_text(state_field::FillStep, "");
  EXPECT_EQ(field_number(loaded_state_block(), state_field::FillStep), 2.5);
  cell_store_reset();
}

}  // namespace
}  // namespace quire
