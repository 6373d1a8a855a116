// Matrix inversion and multiplication against exact rational results (references.inc, made by
// make_references.py), the numeric test, and the commands 3025 and 3026 driven by keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/matrix_invert.h"
#include "commands/matrix_fixture.h"
#include "files/resource.h"

namespace quire::matrix_test {
namespace {

#include "commands/references.inc"

double min_digits(const std::vector<double>& got, const std::vector<double>& want) {
  double d = 16;
  for (size_t i = 0; i < want.size(); ++i) d = std::min(d, digits(got[i], want[i]));
  return d;
}

// Digits every element of the inverse keeps, by case, measured once with this method (elements
// kept as doubles, sums in extended precision) and rounded down: the small integer matrices
// come out within an ulp or two; the Hilbert matrices lose about 1.5 digits per size, keep 8
// digits up to size 7, and size 10 is refused as singular.
double digits_expected(const std::string& name) {
  if (name.rfind("Hilbert ", 0) != 0) return 15;
  static const double hilbert[] = {0, 0, 15, 14.5, 13, 12, 10, 8.5, 7, 5.5};
  return hilbert[std::stoi(name.substr(8))];
}

TEST(MatrixInvert, ExactInversesToTheDigitsTheMethodKeeps) {
  int largest_hilbert_with_8_digits = 0;
  for (const MatrixReference& c : kMatrixReferences) {
    std::vector<double> a = c.a;
    if (std::string(c.name) == "Hilbert 10") {
      EXPECT_NE(invert_matrix_values(a, c.n), 0) << "the pivots fall below the singularity ratio";
      continue;
    }
    ASSERT_EQ(invert_matrix_values(a, c.n), 0) << c.name;
    const double d = min_digits(a, c.inverse);
    std::cout << "digits " << c.name << ": " << d << "\n";
    EXPECT_GE(d, digits_expected(c.name)) << c.name;
    if (std::string(c.name).rfind("Hilbert ", 0) == 0 && d >= 8) largest_hilbert_with_8_digits = c.n;
  }
  EXPECT_EQ(largest_hilbert_with_8_digits, 7);
}

// The committed tables are what the generator makes (where Python is at hand).
TEST(References, CommittedTablesMatchTheGenerator) {
  if (std::system("python3 -c 'import fractions' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
  const std::string dir = QUIRE_SOURCE_DIR "/tests/commands/";
  const std::string out = ::testing::TempDir() + "references.inc";
  ASSERT_EQ(std::system(("python3 " + dir + "make_references.py " + out).c_str()), 0);
  auto read = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  EXPECT_EQ(read(out), read(dir + "references.inc"));
}

TEST(MatrixInvert, SingularMatricesAreReported) {
  for (const MatrixReference& c : kSingularMatrices) {
    std::vector<double> a = c.a;
    EXPECT_NE(invert_matrix_values(a, c.n), 0) << c.name;
  }
}

TEST(MatrixProduct, SumsRoundedToDoublesAfterEachAddition) {
  EXPECT_EQ(product_sum(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}), 32);
  // 1e16 + 1 - 1e16: the sum is rounded after the second addition, so the 1 is lost.
  EXPECT_EQ(product_sum(std::vector<double>{1e16, 1, -1e16}, std::vector<double>{1, 1, 1}), 0);
}

using MatrixCells = MatrixCommandsTest;

TEST_F(MatrixCells, LongIntegersCountAndBecomeDoubles) {
  make(2, 2, general | kFlagLong);
  ASSERT_TRUE(cell_find(2, 2));
  cell_set_long(4);
  EXPECT_TRUE(cell_holds_number(2, 2));
  EXPECT_EQ(matrix_invert(2, 2, 1), 0);
  EXPECT_EQ(value_of(2, 2), 0.25);
  EXPECT_EQ(flags_of(2, 2) & kFlagLong, 0);
}

TEST_F(MatrixCells, NumericTestRefusesWhatIsNoNumber) {
  number(1, 1, 1);
  label(1, 2, "text");
  make(1, 3, general | kFlagEmpty);
  make(1, 4, general | kFlagErr);
  make(1, 5, general | kFlagNa);
  EXPECT_TRUE(cell_holds_number(1, 1));
  for (int row = 2; row <= 6; ++row) EXPECT_FALSE(cell_holds_number(1, row)) << row;  // row 6: no cell
  EXPECT_FALSE(range_holds_numbers(CellRange{1, 1, 1, 2}));
}

TEST_F(MatrixCells, InvertCommandWritesTheInverseAndRemembersItsRanges) {
  put_matrix(1, 1, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
  goto_cell(2, 10);
  EXPECT_EQ(run(3025, "A1..C3~E1~"), 0);
  const std::vector<double> want = {-2.0 / 3, -4.0 / 3, 1, -2.0 / 3, 11.0 / 3, -2, 1, -2, 1};
  EXPECT_GE(min_digits(get_matrix(5, 1, 3, 3), want), 15);
  EXPECT_EQ(pointer(), std::make_pair(2, 10));  // the pointer is back where it was
  EXPECT_EQ(current_mode(), kModeReady);
  const StateBlock& st = loaded_state_block();
  EXPECT_EQ(field_word(st, state_field::MatrixInvertSource, 2), 3);
  EXPECT_EQ(field_word(st, state_field::MatrixInvertOutput, 0), 5);
  // The questions offer the last answers: Enter twice inverts the same range again.
  EXPECT_EQ(run(3025, "~~"), 0);
  EXPECT_GE(min_digits(get_matrix(5, 1, 3, 3), want), 15);
}

TEST_F(MatrixCells, InvertInPlaceOverTheSource) {
  put_matrix(1, 1, 2, 2, {4, 7, 2, 6});
  EXPECT_EQ(run(3025, "A1..B2~A1~"), 0);
  EXPECT_GE(min_digits(get_matrix(1, 1, 2, 2), {0.6, -0.7, -0.2, 0.4}), 15);
}

TEST_F(MatrixCells, InvertCommandRefusals) {
  put_matrix(1, 1, 2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(run(3025, "{ESC}"), 2);
  EXPECT_EQ(run(3025, "A1..C2~~"), 0);  // a typed range replaces an offered one
  EXPECT_EQ(last_message(), "M307 ");
  // A text in the source: message 311, nothing written.
  put_matrix(1, 5, 2, 1, {1, 2});
  label(2, 6, "x");
  EXPECT_EQ(run(3025, "A5..B6~E5~~"), 0);
  EXPECT_EQ(last_message(), "M311 ");
  EXPECT_FALSE(cell_find(5, 5));
  // A singular matrix: message 308, the output keeps what was reached.
  put_matrix(10, 1, 2, 2, {1, 2, 2, 4});
  EXPECT_EQ(run(3025, "J1..K2~J5~~"), 0);
  EXPECT_EQ(last_message(), "M308 ");
  EXPECT_TRUE(cell_holds_number(10, 5));
  // A 1 x 1 zero is singular; a 1 x 1 x inverts to 1 / x.
  number(12, 1, 0);
  EXPECT_EQ(run(3025, "L1~L5~~"), 0);
  EXPECT_EQ(last_message(), "M308 ");
  number(13, 1, 8);
  start_message(0);
  EXPECT_EQ(run(3025, "M1~M5~"), 0);
  EXPECT_EQ(last_message(), "");
  EXPECT_EQ(value_of(13, 5), 0.125);
}

TEST_F(MatrixCells, EscAtTheOutputQuestionGoesBackToTheFirst) {
  put_matrix(1, 1, 1, 1, {5});
  // Esc at the output question; the first question then offers A1: Esc drops it, Esc cancels.
  EXPECT_EQ(run(3025, "A1~{ESC}{ESC}{ESC}"), 2);
  EXPECT_FALSE(cell_find(1, 2));
}

TEST_F(MatrixCells, MultiplyCommand) {
  put_matrix(1, 1, 2, 3, {1, 2, 3, 4, 5, 6});
  put_matrix(1, 5, 3, 2, {7, 8, 9, 10, 11, 12});
  EXPECT_EQ(run(3026, "A1..C2~A5..B7~E1~"), 0);
  EXPECT_EQ(get_matrix(5, 1, 2, 2), (std::vector<double>{58, 64, 139, 154}));
  EXPECT_FALSE(cell_find(5, 3));
  EXPECT_FALSE(cell_find(7, 1));
  // 2 x 3 by 2 x 3 do not fit; nothing is written.
  start_message(0);
  EXPECT_EQ(run(3026, "A1..C2~A1..C2~H1~~"), 0);
  EXPECT_EQ(last_message(), "M310 ");
  EXPECT_FALSE(cell_find(8, 1));
  // Esc at the second question goes back to the first; there and at the second question
  // the first Esc drops the offered range, the second cancels.
  EXPECT_EQ(run(3026, "A1..C2~{ESC}{ESC}{ESC}{ESC}"), 2);
  // A square factor times itself, written over itself.
  put_matrix(10, 1, 2, 2, {1, 1, 0, 1});
  EXPECT_EQ(run(3026, "J1..K2~J1..K2~J1~"), 0);
  EXPECT_EQ(get_matrix(10, 1, 2, 2), (std::vector<double>{1, 2, 0, 1}));
}

TEST_F(MatrixCells, ProtectedOutputEndsTheCommandWithItsMessage) {
  put_matrix(1, 1, 2, 2, {1, 2, 3, 4});
  set_protection(0x04);
  number(5, 1, 9, entry_test::kProtected);  // a protected cell in the output range
  EXPECT_EQ(run(3026, "A1..B2~A1..B2~E1~~"), 0);
  EXPECT_EQ(last_message(), "M19 ");
  EXPECT_EQ(value_of(5, 1), 9);
}

TEST_F(MatrixCells, AnOutputPastTheWorksheetEdgeIsRefused) {
  put_matrix(1, 1, 2, 2, {1, 2, 3, 4});
  EXPECT_EQ(run(3025, "A1..B2~IV1~~"), 0);
  EXPECT_EQ(last_message(), "M3  IW2");
  EXPECT_FALSE(cell_find(257, 1));
}

}  // namespace
}  // namespace quire::matrix_test
