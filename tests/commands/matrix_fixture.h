// Set-up of the matrix, regression and screen settings tests: the cell-entry fixture (screen, keyboard, cell store,
// loaded blocks, a drawn worksheet) with the matrix, regression and screen settings commands
// registered, and helpers for matrices in cells and for digits of accuracy.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/matrix_commands.h"
#include "commands/regression.h"
#include "commands/screen_settings.h"
#include "core/dispatch.h"
#include "entry/entry_fixture.h"

namespace quire::matrix_test {

// Digits of accuracy of a value against its reference: the log relative error, capped at
// 16; against a reference of 0 the absolute error counts.
inline double digits(double got, double want) {
  const double err = std::fabs(got - want);
  if (err == 0) return 16;
  const double rel = want == 0 ? err : err / std::fabs(want);
  return std::clamp(-std::log10(rel), 0.0, 16.0);
}

class MatrixCommandsTest : public entry_test::EntryTest {
 public:
  void SetUp() override {
    EntryTest::SetUp();
    screen_settings_reset();
    register_matrix_commands();
    register_regression_commands();
    register_commands(3040, 3087, screen_settings_command);  // without the start-up hook
  }
  void TearDown() override {
    screen_settings_reset();
    EntryTest::TearDown();
  }
  // A matrix given row by row into the cells from (col, row).
  void put_matrix(int col, int row, int n_rows, int n_cols, const std::vector<double>& values) {
    for (int i = 0; i < n_rows; ++i)
      for (int j = 0; j < n_cols; ++j) number(col + j, row + i, values[static_cast<size_t>(i * n_cols + j)]);
  }
  static std::vector<double> get_matrix(int col, int row, int n_rows, int n_cols) {
    std::vector<double> v;
    for (int i = 0; i < n_rows; ++i)
      for (int j = 0; j < n_cols; ++j) v.push_back(value_of(col + j, row + i));
    return v;
  }
  // Queues a key script of any length (the keyboard's queue is short: its keys move on into
  // the type-ahead ring).
  static void feed(const std::string& script) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(script, &items, &error)) << error;
    for (const ScriptItem& item : items) {
      if (!kbd_bios_push(item.word)) {
        peek_typed_key();
        ASSERT_TRUE(kbd_bios_push(item.word)) << "type-ahead full";
      }
    }
  }
  // Runs a command with a key script. Three breaks follow the script as a guard, so that a
  // command that asks more than the script answers is cancelled instead of waiting; the
  // command must use every key of its own.
  static int run(int number, const std::string& script) {
    feed(script + "{KEY 3}{KEY 3}{KEY 3}");
    const int result = dispatch_command(number);
    EXPECT_EQ(kbd_bios_count() + type_ahead_count(), 3) << "the command did not take the keys it was given: " << script;
    type_ahead_flush();
    drain_keyboard();
    return result;
  }
  // The message shown last ("" when none), as the test's message source gives it ("M307 ").
  static std::string last_message() { return message_being_built(); }
};

}  // namespace quire::matrix_test
