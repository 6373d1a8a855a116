// The macro engine in process: keys from macro text and from the keyboard through next_key,
// compiled keywords, BEEP tones, the function-key table, Alt-letter starts, the evaluation
// state that next_key keeps, and @APP subroutines inside formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/resource.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "support/macro_setup.h"
#include "ui/menu_store.h"

namespace quire {
namespace {

class MacroEngine : public ::testing::Test {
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
  static void name(const std::string& n, int col, int row) { name_define(n, CellRange{col, row, col, row}); }
  static double number(int col, int row) { return cell_find(col, row) ? cell_value_as_double() : -1; }
  static void type(int key) {
    uint16_t word = 0;
    ASSERT_TRUE(keystroke_for_key(key, &word)) << key;
    ASSERT_TRUE(kbd_bios_push(word));
  }
  // Every key next_key gives until it has none (no host session: 0 when nothing is left).
  static std::vector<int> keys(int at_most = 100) {
    std::vector<int> out;
    for (int i = 0; i < at_most; ++i) {
      const KeyCode k = next_key();
      if (k == kKeyNone) break;
      out.push_back(k);
    }
    return out;
  }
};

TEST_F(MacroEngine, KeysComeFromTheTextThenFromTheKeyboard) {
  label(1, 1, "ab~{DOWN 2}{EDIT 3}");
  const char compiled[] = "{\x02\xE0\x01 2}{\x01\xCE\x01}c";  // {DOWN 2} and {ABS} in compiled form
  label(1, 2, std::string(compiled, sizeof compiled - 1));
  type('z');
  ASSERT_TRUE(macro_start_named("A1"));
  EXPECT_EQ(keys(), (std::vector<int>{'a', 'b', kKeyEnter, kKeyDown, kKeyDown, kKeyF2, kKeyDown, kKeyDown, kKeyF4,
                                      'c', 'z'}));
  EXPECT_EQ(macro_level(), 0);
  EXPECT_TRUE(key_from_keyboard());
}

TEST_F(MacroEngine, BeepTones) {
  const char* beeps[] = {"{BEEP}", "{BEEP 6}", "{BEEP -1}", "{BEEP x}", "{BEEP 8}"};
  const int expected[] = {1040, 3350, 3600, 520, 520};
  for (int col = 1; col <= 5; ++col) {
    label(col, 1, beeps[col - 1]);
    speaker_reset();
    macro_call(col, 1, true);
    keys();
    EXPECT_EQ(speaker_tone_count(), 1) << beeps[col - 1];
    EXPECT_EQ(speaker_last_frequency(), expected[col - 1]) << beeps[col - 1];
  }
  // Nothing sounds while the application's sound is off.
  set_beep_enabled(false);
  speaker_reset();
  macro_call(1, 1, true);
  keys();
  EXPECT_EQ(speaker_tone_count(), 0);
}

TEST_F(MacroEngine, FunctionKeyTable) {
  label(2, 1, "m");
  MacroEngineState& m = macro_state();
  m.function_keys[5].state = 1;  // F5 runs the macro at B1
  m.function_keys[5].target = "B1";
  m.function_keys[6].state = -1;  // F6 is disabled
  type(kKeyF5);
  type(kKeyF6);
  type(kKeyF7);
  EXPECT_EQ(keys(), (std::vector<int>{'m', kKeyF7}));
  EXPECT_EQ(speaker_tone_count(), 1);  // the disabled F6
  // From the macro text the table is not consulted.
  label(1, 1, "{GOTO}{WINDOW}");
  macro_start_named("A1");
  EXPECT_EQ(keys(), (std::vector<int>{kKeyF5, kKeyF6}));
}

TEST_F(MacroEngine, AltLettersStartTheirMacrosOnlyWhenNoneRuns) {
  label(1, 1, "s");
  name("\\S", 1, 1);
  label(2, 1, "{?}x");
  type(kKeyAltZ + 6);  // Alt-M: no macro \M, a beep
  type(kKeyAltA + 1);  // Alt-S
  EXPECT_EQ(keys(), (std::vector<int>{'s'}));
  EXPECT_EQ(speaker_tone_count(), 1);
  // While a macro waits for the keyboard, Alt-S is a key like any other.
  macro_start_named("B1");
  type(kKeyAltA + 1);
  type(kKeyEnter);
  EXPECT_EQ(keys(), (std::vector<int>{kKeyAltA + 1, 'x'}));
}

TEST_F(MacroEngine, NextKeyGivesBackTheEvaluationStateCommandsDisturbed) {
  label(1, 1, "{LET C1,@CELL(\"row\",E5..F9)}k");
  eval_state().current = RangeRegister{3, 4, 3, 4};
  ASSERT_TRUE(cell_find(1, 1));
  macro_start_named("A1");
  EXPECT_EQ(next_key(), 'k');
  EXPECT_EQ(eval_state().current.col1, 3);
  EXPECT_EQ(eval_state().current.row1, 4);
  EXPECT_EQ(current_cell().column, 1);
  EXPECT_EQ(current_cell().row, 1);
  EXPECT_EQ(number(3, 1), 5);
}

TEST_F(MacroEngine, TypedKeysWaitWhileTheMacroRuns) {
  label(1, 1, "{LET C1,1}a{LET C1,C1+1}b");
  type('x');
  type('y');
  macro_start_named("A1");
  EXPECT_EQ(keys(), (std::vector<int>{'a', 'b', 'x', 'y'}));
  EXPECT_EQ(number(3, 1), 2);
}

TEST_F(MacroEngine, AStepBudgetEndsAnEndlessMacro) {
  label(1, 1, "{BRANCH A1}");
  set_macro_step_budget(1000);
  macro_start_named("A1");
  EXPECT_TRUE(keys().empty());
  EXPECT_EQ(macro_level(), 0);
}

// @APP in formulas: the subroutine receives the arguments through DEFINE and gives its
// result to RETURN.
class AppSubroutines : public MacroEngine {
 protected:
  // Evaluates a formula text as an entry would; the value as text ("N 3", "T ab", "ERR").
  static std::string value_of(const std::string& formula) {
    EXPECT_EQ(compile_expression(formula).error, 0) << formula;
    evaluate_scratch();
    EvalState& s = eval_state();
    const StackValue v = s.stack[s.level];
    pop_value();
    EXPECT_EQ(s.level, 0);
    switch (v.type) {
      case kShort: case kLongInt: return "N " + std::to_string(v.i);
      case kNumber: case kWorking: {
        char b[40];
        std::snprintf(b, sizeof b, "N %g", v.d);
        return b;
      }
      case kString: return "T " + std::string(string_of(v));
      case kNa: return "NA";
      default: return "ERR";
    }
  }
  void SetUp() override {
    MacroEngine::SetUp();
    // Parameter cells exist beforehand: a subroutine of a formula cannot create cells.
    for (int r = 1; r <= 3; ++r) {
      cells_create(24, r, 24, r, kFlagProtected);
    }
    label(26, 1, "{DEFINE X1:VALUE,X2}{RETURN X1*2}");
    name("TWICE", 26, 1);
    label(26, 3, "{LET X3,X3+1}{IF X3<9}{RETURN @APP(\"DEEP\")+1}");
    name("DEEP", 26, 3);
    label(26, 5, "{RETURN X2}");
    name("TEXT", 26, 5);
    label(26, 7, "{LET Y9,1}{RETURN 1}");
    name("NEWCELL", 26, 7);
    label(26, 9, "x{RETURN 1}");
    name("TYPES", 26, 9);
  }
};

TEST_F(AppSubroutines, ArgumentsAndResults) {
  EXPECT_EQ(value_of("@APP(\"TWICE\",1.25,\"a\"\"b\")"), "N 2.5");
  ASSERT_TRUE(cell_find(24, 2));
  EXPECT_EQ(cell_text(), "a\"b");
  EXPECT_EQ(value_of("@APP(\"text\")"), "T a\"b");  // names in any case
  EXPECT_EQ(value_of("@APP(\"TWICE\",3,\"q\")"), "N 6");
  EXPECT_EQ(value_of("@APP(\"TEXT\",\"ignored\")"), "T q");
  EXPECT_EQ(value_of("@APP(\"NOSUCH\",1)"), "ERR");
  EXPECT_EQ(value_of("@APP(1,2)"), "ERR");
  EXPECT_EQ(macro_level(), 0);
}

TEST_F(AppSubroutines, NestingIsBoundedAndCellsAreNotCreated) {
  // Each level calls the next through @APP: beyond the nesting limit the result is ERR.
  EXPECT_EQ(value_of("@APP(\"DEEP\")"), "ERR");
  EXPECT_EQ(number(24, 3), kMaxAppDepth);
  EXPECT_EQ(value_of("@APP(\"NEWCELL\")"), "ERR");
  EXPECT_FALSE(cell_find(25, 9));
  EXPECT_EQ(value_of("@APP(\"TYPES\")"), "ERR");  // a key typed by a formula's subroutine
  EXPECT_EQ(macro_level(), 0);
  EXPECT_EQ(eval_state().trap_depth, 0);
}

}  // namespace
}  // namespace quire
