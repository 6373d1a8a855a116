// Formula texts and their results over the standard worksheet: string, date and time text,
// lookup, database and cell functions, with the edge cases that matter.
#include <gtest/gtest.h>

#include "formula/criteria.h"
#include "format/format_state.h"
#include "formula/functions.h"
#include "formula/functions_library.h"
#include "platform/clock.h"
#include "view/worksheet_view.h"
#include "core/startup_state.h"
#include "textfuncs/textfuncs_fixture.h"

namespace quire::test {
namespace {

// Pairs a formula text with the description its result must have. The tables in the tests below
// are lists of these, and check() runs each entry through eval() against the worksheet that SetUp
// builds, so a row depends on the cells there and on whatever the test set before the call.
struct Case {
  const char* text;
  // The leading letter is the kind of the value: S a short integer, L a long one, N a floating
  // number, T a text in quotes. ERR and NA stand alone. A right number of the wrong kind therefore
  // fails: "L 2" does not equal "S 2".
  std::string expected;
};

class TextFunctions : public ::testing::Test {
 protected:
  // The cells must exist before the chain runs, since I11 refers to B2. I11 is the formula
  // criterion under I10 that the database tests use as I10..I11.
  void SetUp() override {
    reset_sheet();
    standard_sheet();
    run_chain({{"I11", "+B2>50"}});
  }
  // Each case runs twice, once per interpreter dispatch, so both must give the same answers.
  // EXPECT_EQ records a mismatch and goes on, so one bad case hides none of the others.
  void check(const std::vector<Case>& cases) {
    for (Dispatch d : {Dispatch::ComputedGoto, Dispatch::Switch}) {
      set_dispatch(d);
      for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
    }
    // The dispatch is a setting outside the fixture, so it is put back for code evaluated later in
    // the same test.
    set_dispatch(Dispatch::ComputedGoto);
  }
};

// Positions count from 0 and fractions are dropped: @MID("abcde",3.9,99) starts at 3 and gives
// "de". A start just past the end gives an empty text, but 40000 is ERR. Results are cut at 240
// characters without an error: A20 holds 100, so three copies give 240, not 300. @FIND and @EXACT
// mind the case of letters, unlike the criteria patterns further down.
TEST_F(TextFunctions, Strings) {
  check({
      {"@LENGTH(\"abcde\")", "S 5"},
      {"@LENGTH(A20)", "S 100"},
      {"@LENGTH(5)", "ERR"},
      {"@LENGTH(@NA)", "NA"},
      {"@MID(\"abcde\",5,1)", "T \"\""},
      {"@MID(\"abcde\",-1,1)", "ERR"},
      {"@MID(\"abcde\",1,-1)", "ERR"},
      {"@MID(\"abcde\",1,2)", "T \"bc\""},
      {"@MID(\"abcde\",3.9,99)", "T \"de\""},
      {"@MID(\"abcde\",0,0)", "T \"\""},
      {"@MID(@NA,@ERR,1)", "ERR"},
      {"@MID(\"abc\",40000,1)", "ERR"},
      {"@LEFT(\"abc\",2)", "T \"ab\""},
      {"@LEFT(\"abc\",5)", "T \"abc\""},
      {"@LEFT(\"abc\",-1)", "ERR"},
      {"@RIGHT(\"abc\",2)", "T \"bc\""},
      {"@RIGHT(\"abc\",0)", "T \"\""},
      {"@REPLACE(\"abcdef\",2,3,\"XY\")", "T \"abXYf\""},
      {"@REPLACE(\"abc\",10,1,\"Z\")", "T \"abcZ\""},
      {"@REPLACE(\"abc\",0,0,\"<\")", "T \"<abc\""},
      {"@REPLACE(\"abc\",-1,1,\"\")", "ERR"},
      {"@REPLACE(\"abc\",0,1,5)", "ERR"},
      {"@LENGTH(@REPLACE(A20,50,0,A20&A20))", "S 240"},
      {"@FIND(\"a\",\"abc\",1)", "ERR"},
      {"@FIND(\"b\",\"abcb\",2)", "S 3"},
      {"@FIND(\"b\",\"abc\",0)", "S 1"},
      {"@FIND(\"B\",\"abc\",0)", "ERR"},
      {"@FIND(\"x\",\"\",0)", "ERR"},
      {"@FIND(\"abcd\",\"abc\",0)", "ERR"},
      {"@FIND(\"c\",\"abc\",2)", "S 2"},
      {"@FIND(\"c\",\"abc\",-1)", "ERR"},
      {"@EXACT(\"abc\",\"ABC\")", "S 0"},
      {"@EXACT(\"abc\",\"abc\")", "S 1"},
      {"@EXACT(\"abc\",\"abcd\")", "S 0"},
      {"@EXACT(\"abc\",1)", "ERR"},
      {"@REPEAT(\"ab\",3)", "T \"ababab\""},
      {"@LENGTH(@REPEAT(A20,3))", "S 240"},
      {"@REPEAT(\"ab\",0)", "T \"\""},
      {"@REPEAT(\"ab\",-1)", "ERR"},
      {"@LENGTH(@REPEAT(\"ab\",32767))", "S 240"},
      {"@UPPER(\"abc-xYz1\")", "T \"ABC-XYZ1\""},
      {"@LOWER(\"ABC-xYz1\")", "T \"abc-xyz1\""},
      {"@PROPER(\"hello wORLD o'neil 3rd\")", "T \"Hello World O'Neil 3Rd\""},
      {"@TRIM(A21)", "T \"padded text\""},
      {"@TRIM(\"   \")", "T \"\""},
      {"@CLEAN(@CHAR(7)&\"a\"&@CHAR(31)&\"b \"&@CHAR(1))", "T \"ab \""},
      {"@CHAR(65)", "T \"A\""},
      {"@CHAR(255)=@CHAR(255)", "S 1"},
      {"@CHAR(0)", "ERR"},
      {"@CHAR(256)", "ERR"},
      {"@CHAR(\"A\")", "ERR"},
      {"@CODE(\"Abc\")", "S 65"},
      {"@CODE(@CHAR(200))", "S 200"},
      {"@CODE(\"\")", "ERR"},
      {"@VALUE(\"12.5\")", "N 12.5"},
      {"@VALUE(\" 1,234 \")", "S 1234"},
      {"@VALUE(\"100000\")", "L 100000"},
      {"@VALUE(\"abc\")", "ERR"},
      {"@VALUE(7)", "S 7"},
      {"@VALUE(A24)", "N 2.5"},
      {"@VALUE(@NA)", "NA"},
      {"@STRING(3.14159,2)", "T \"3.14\""},
      {"@STRING(-2,0)", "T \"-2\""},
      {"@STRING(1234567,1)", "T \"1234567.0\""},
      {"@STRING(0.5,0)", "T \"1\""},
      {"@STRING(1,16)", "ERR"},
      {"@STRING(1,-1)", "ERR"},
      {"@STRING(\"x\",1)", "T \"0.0\""},
      {"@STRING(@NA,1)", "NA"},
      {"@S(I2)", "T \"ten\""},
      {"@S(H2..J5)", "T \"\""},
      {"@S(Z99)", "T \"\""},
      {"@S(A22)", "NA"},
      {"@N(H3)", "N 20"},
      {"@N(J3)", "L 2"},
      {"@N(I2)", "S 0"},
      {"@N(Z99)", "S 0"},
      {"@N(A23)", "ERR"},
      {"@N(@@(\"A24\"))", "N 2.5"},
  });
}

// A text without a year takes the year of the clock, so those expected serials are computed at run
// time. A two-digit year belongs to the 1900s: 00 gives serial 61, whereas the four-digit 2000
// gives 36586. Times are fractions of a day, so 6:00:36 is 21636 / 86400 = 0.250416666666667.
TEST_F(TextFunctions, DatesAndTimes) {
  // date_serial counts years from 1900, so 2099 is passed as 199 in the table below.
  const int year = clock_now().year - 1900;
  const std::string march_first = "L " + std::to_string(*date_serial(year, 3, 1));
  const std::string jan_15 = "L " + std::to_string(*date_serial(year, 1, 15));
  check({
      {"@DATEVALUE(\"3/1\")", march_first},
      {"@DATEVALUE(\"01-MAR-00\")", "L 61"},
      {"@DATEVALUE(\"01-Mar-2000\")", "L 36586"},
      {"@DATEVALUE(\"01-Mar-1999\")", "ERR"},
      {"@DATEVALUE(\"1-mar-99\")", "L " + std::to_string(*date_serial(99, 3, 1))},
      {"@DATEVALUE(\"15-jan\")", jan_15},
      {"@DATEVALUE(\"Mar-99\")", "L " + std::to_string(*date_serial(99, 3, 1))},
      {"@DATEVALUE(\"3/1/2099\")", "L " + std::to_string(*date_serial(199, 3, 1))},
      {"@DATEVALUE(\"12/31/99\")", "L " + std::to_string(*date_serial(99, 12, 31))},
      {"@DATEVALUE(\"2/30/96\")", "ERR"},
      {"@DATEVALUE(\"30-Feb-96\")", "ERR"},
      {"@DATEVALUE(\"1-Mxx-96\")", "ERR"},
      {"@DATEVALUE(\"1.3.96\")", "ERR"},
      {"@DATEVALUE(\"3/1/\")", "ERR"},
      {"@DATEVALUE(\"\")", "ERR"},
      {"@DATEVALUE(31)", "ERR"},
      {"@TIMEVALUE(\"12:00\")", "N 0.5"},
      {"@TIMEVALUE(\"6:00:36\")", "N 0.250416666666667"},
      {"@TIMEVALUE(\"12:00 AM\")", "N 0"},
      {"@TIMEVALUE(\"12:30pm\")", "N " + std::string("0.520833333333333")},
      {"@TIMEVALUE(\"1:30 PM\")", "N 0.5625"},
      {"@TIMEVALUE(\"00006:00\")", "N 0.25"},
      {"@TIMEVALUE(\"000006:00\")", "ERR"},
      {"@TIMEVALUE(\"25:00\")", "ERR"},
      {"@TIMEVALUE(\"13:00 PM\")", "ERR"},
      {"@TIMEVALUE(\"12\")", "ERR"},
      {"@TIMEVALUE(\"12.30\")", "ERR"},
      {"@TIMEVALUE(\"12:60\")", "ERR"},
  });
}

// The numeric date and time forms of each international setting.
TEST_F(TextFunctions, DateAndTimeSettings) {
  // On 1 March the day and the month differ, so a setting that reads them in the wrong order gives
  // 3 January and fails.
  const int32_t d = *date_serial(96, 3, 1);
  struct Setting { int number; const char* date; const char* time; };
  for (const Setting& s : {Setting{1, "3/1/96", "6:30:00"}, Setting{2, "1/3/96", "6.30.00"},
                           Setting{3, "1.3.96", "6,30,00"}, Setting{4, "96-3-1", "6H30M0S"}}) {
    EXPECT_EQ(datevalue_of(s.date, s.number, 2026), d) << s.number;
    // The comparison is exact, with no tolerance, so the parser must arrive at the very same
    // double as 6.5 / 24.
    EXPECT_EQ(timevalue_of(s.time, s.number), 6.5 / 24) << s.number;
  }
  // The last argument is the year used when the text has none: "3-1" with 1996 is the same day as
  // d. The calls above pass 2026, which must not matter because their texts carry a year.
  EXPECT_EQ(datevalue_of("3-1", 4, 1996), d);
  EXPECT_EQ(datevalue_of("3/1/96", 4, 2026), std::nullopt);
  EXPECT_EQ(timevalue_of("6:30", 2), std::nullopt);
  EXPECT_EQ(timevalue_of("6:30 PM", 2), 18.5 / 24);  // AM and PM force ":"
  EXPECT_EQ(timevalue_of("6H30M", 4), 6.5 / 24);
  EXPECT_EQ(timevalue_of("6H", 4), std::nullopt);
  // The calls above were given the setting as an argument; the formula function takes it from the
  // format settings. With 2 the day comes first, so 1/3/96 is 1 March.
  format_settings().date_setting = 2;
  EXPECT_EQ(eval("@DATEVALUE(\"1/3/96\")"), "L " + std::to_string(d));
}

// A number key takes the last entry not above it: 25 falls between 20 and 30 and gives "twenty",
// and 5, below the first entry, is ERR. A text key needs an exact match, case included, and with
// offset 0 it returns the position counted from 0, so "thirty" gives 2. @INDEX takes the column
// before the row, both from 0: 2,1 in H2..J5 is J3.
TEST_F(TextFunctions, Lookups) {
  check({
      {"@VLOOKUP(5,H2..J5,1)", "ERR"},
      {"@VLOOKUP(10,H2..J5,1)", "T \"ten\""},
      {"@VLOOKUP(25,H2..J5,1)", "T \"twenty\""},
      {"@VLOOKUP(30,H2..J5,2)", "L 3"},
      {"@VLOOKUP(99,H2..J5,2)", "L 4"},
      {"@VLOOKUP(99,H2..J5,0)", "N 40"},
      {"@VLOOKUP(30,H2..J5,3)", "ERR"},
      {"@VLOOKUP(30,H2..J5,-1)", "ERR"},
      {"@VLOOKUP(30,H2..J5,@NA)", "NA"},
      {"@VLOOKUP(@ERR,H2..J5,@NA)", "ERR"},
      {"@VLOOKUP(\"thirty\",I2..J5,0)", "S 2"},
      {"@VLOOKUP(\"thirty\",I2..J5,1)", "L 3"},
      {"@VLOOKUP(\"THIRTY\",I2..J5,1)", "ERR"},
      {"@VLOOKUP(\"ten\",H2..J5,1)", "ERR"},
      {"@VLOOKUP(30,H1..J5,1)", "T \"thirty\""},  // the empty first row counts as 0
      {"@VLOOKUP(5,P2..Q4,0)", "NA"},             // an NA entry is reached
      {"@VLOOKUP(5,H2..J9,1)", "ERR"},
      {"@VLOOKUP(45,H2..J9,2)", "S 0"},            // missing rows below count as 0: stops there
      {"@HLOOKUP(3.5,L1..O2,1)", "T \"c\""},
      {"@HLOOKUP(0,L1..O2,1)", "ERR"},
      {"@HLOOKUP(9,L1..O2,1)", "T \"d\""},
      {"@HLOOKUP(\"c\",L2..O2,0)", "S 2"},
      {"@HLOOKUP(2,L1..O2,2)", "ERR"},
      {"@HLOOKUP(2,@@(\"L1..O2\"),1)", "T \"b\""},
      {"@INDEX(H2..J5,2,1)", "L 2"},
      {"@INDEX(H2..J5,1,3)", "T \"forty\""},
      {"@INDEX(H2..J5,3,0)", "ERR"},
      {"@INDEX(H2..J5,0,4)", "ERR"},
      {"@INDEX(H2..J5,0,-1)", "ERR"},
      {"@INDEX(H2..J9,0,7)", "S 0"},
      {"@COLS(H2..J5)", "S 3"},
      {"@ROWS(H2..J5)", "S 4"},
      {"@ROWS(A1)", "S 1"},
      {"@COLS(@@(\"nothing\"))", "ERR"},
      {"@@(\"H3\")", "N 20"},
      {"@@(\"h3..j5\")", "N 20"},
      {"@@(\"I2\")", "T \"ten\""},
      {"@@(\"not a cell\")", "ERR"},
      {"@@(5)", "ERR"},
  });
}

// The field is an offset from 0, so 1 is AGE and 3 lies outside the three columns. Variance
// divides by the number of records, not by one less: F10..F12 selects ages 30 and 61, mean 45.5,
// each 15.5 away, which gives 240.25.
TEST_F(TextFunctions, Database) {
  check({
      {"@DCOUNT(A1..C7,0,A10..A11)", "L 2"},      // A*, any case
      {"@DCOUNT(A1..C7,0,B10..B11)", "L 4"},      // ~A*
      {"@DCOUNT(A1..C7,0,C10..C11)", "L 6"},      // empty criteria row
      {"@DCOUNT(A1..C7,0,C10)", "L 6"},           // field names only
      {"@DCOUNT(A1..C7,0,D10..D11)", "L 1"},      // value 38
      {"@DCOUNT(A1..C7,0,E10..E11)", "L 3"},      // text >40 on a numeric field
      {"@DSUM(A1..C7,1,E10..E11)", "L 158"},
      {"@DCOUNT(A1..C7,2,F10..F12)", "L 2"},      // two rows: or; field name in lower case
      {"@DCOUNT(A1..C7,0,G10..H11)", "L 1"},      // two columns: and
      {"@DCOUNT(A1..C7,0,I10..I11)", "L 2"},      // formula +B2>50 follows the record
      {"@DCOUNT(A1..C7,0,J10..J11)", "L 2"},      // ?ustin
      {"@DCOUNT(A1..C7,0,K10..K11)", "L 6"},      // no matching field name
      {"@DCOUNT(A1..C7,0,L10..L11)", "L 2"},      // AUSTIN matches austin
      {"@DCOUNT(A1..C7,0,M10..M12)", "L 3"},      // <=30 or >60
      {"@DCOUNT(A1..C7,0,N10..N11)", "L 0"},      // <C on a text field is a pattern
      {"@DAVG(A1..C7,1,M10..M12)", "N 38.6666666666667"},
      {"@DMIN(A1..C7,1,B10..B11)", "N 25"},
      {"@DMAX(A1..C7,1,B10..B11)", "L 61"},
      {"@DMAX(A1..C7,1,N10..N11)", "ERR"},        // nothing selected
      {"@DVAR(A1..C7,1,F10..F12)", "N 240.25"},
      {"@DSTD(A1..C7,1,F10..F12)", "N 15.5"},
      {"@DCOUNT(A1..C7,3,A10..A11)", "ERR"},
      {"@DCOUNT(A1..C7,-1,A10..A11)", "ERR"},
      {"@DCOUNT(A1..C7,@NA,A10..A11)", "NA"},
      {"@DCOUNT(@@(\"A1..C7\"),0,@@(\"A10..A11\"))", "L 2"},
      {"@DCOUNT(@@(\"nowhere\"),0,A10..A11)", "ERR"},
      {"@DCOUNT(A1..C7,0,C10..C500)", "L 6"},
      {"@DCOUNT(A1..C7,0,C10..C1000)", "ERR"},   // criteria code beyond the scratch buffer
      // two database functions in one scratch expression: the criteria runs leave it intact
      {"@DCOUNT(A1..C7,0,A10..A11)+@DSUM(A1..C7,1,E10..E11)*10", "L 1582"},
      {"@IF(@DCOUNT(A1..C7,0,I10..I11)=2,\"yes\",\"no\")", "T \"yes\""},
  });
}

TEST_F(TextFunctions, DatabaseInChainFormulas) {
  set_label("O10", "AGE", 0);
  set_number("X2", 50);  // in the first record row, outside the input range: stays absolute
  // O11 mixes both kinds of reference: B2 and C2 move down with the record being tested, while X2
  // keeps pointing at the 50. The formulas in Z then use these criteria from within the chain
  // instead of through eval().
  run_chain({{"I11", "+B2>50"}, {"O11", "+B2>X2#AND#C2<>\"Berlin\""}, {"Z1", "@DSUM(A1..C7,1,I10..I11)"},
             {"Z2", "@DCOUNT(A1..C7,0,A10..A11)&\"\""}, {"Z3", "@DCOUNT(A1..C7,0,M10..M12)+1"},
             {"Z4", "@DCOUNT(A1..C7,0,O10..O11)"}});
  EXPECT_EQ(read_cell("Z1"), "L 113");
  // Two records are over 50, as the count for I10..I11 shows, and the Berlin condition removes one
  // of them.
  EXPECT_EQ(read_cell("Z4"), "L 1");
  // The count is a number, and joining a number to a text with & is an error.
  EXPECT_EQ(read_cell("Z2"), "ERR");
  // Three records are at most 30 or over 60, plus 1.
  EXPECT_EQ(read_cell("Z3"), "L 4");
}

// A criterion formula that calls a database function on itself cannot nest without end.
TEST_F(TextFunctions, SelfReferringCriterion) {
  run_chain({{"I11", "@DCOUNT(A1..C7,0,I10..I11)>0"}});
  EXPECT_EQ(eval("@DCOUNT(A1..C7,0,I10..I11)"), "L 0");
  // An ordinary count straight afterwards shows that the stopped nesting does not block later
  // database functions.
  EXPECT_EQ(eval("@DCOUNT(A1..C7,0,A10..A11)"), "L 2");
}

TEST_F(TextFunctions, PatternMatch) {
  struct P { const char* pattern; const char* text; bool match; };
  // Case is ignored and ? takes exactly one character. Whatever follows * is not compared, so
  // "a*z" matches "abc". A leading ~ reverses the result, and a bare ~ matches "x" because the
  // empty pattern does not. An empty text fails even for "*" and "~x".
  for (const P& p : {P{"A*", "abc", true}, P{"A*", "bac", false}, P{"~A*", "bac", true}, P{"~A*", "Abc", false},
                     P{"a?c", "ABC", true}, P{"a?c", "AC", false}, P{"abc", "abcd", false}, P{"abc", "ab", false},
                     P{"*", "x", true}, P{"", "x", false}, P{"~", "x", true}, P{"*", "", false},
                     P{"~x", "", false}, P{"a*z", "abc", true}})
    EXPECT_EQ(criterion_pattern_match(p.pattern, p.text), p.match) << p.pattern << " / " << p.text;
}

TEST_F(TextFunctions, CellAttributes) {
  set_label("A30", "right", 0x10);
  set_text("A31", "typed");  // a text cell without a label record: alignment from its attribute
  set_text("A32", "template");
  // With this flag the text cell reports type "v" and an empty prefix, as a number cell does;
  // compare A31, which has no such flag.
  set_flags("A32", 0x8000);
  set_state("A33", kCellEmpty);
  set_number("A34", 1);
  // This flag makes the number cell report protect 1, where the plain number in H2 reports 0.
  set_flags("A34", 0x0800);
  // Widths are indexed from 0, so entry 1 is column B, but the pointer column below counts from 1,
  // so 3 is column C. Mixing the two up shifts the results by one column.
  view().widths[1] = 14;
  view().pointer_col = 3;
  view().pointer_row = 5;
  startup_state().data_file_name = "C:\\DATA\\SALES.WKQ";
  check({
      {"@CELL(\"type\",A1)", "T \"l\""},
      {"@CELL(\"TYPE\",H2)", "T \"v\""},
      {"@CELL(\"Type\",Z99)", "T \"b\""},
      {"@CELL(\"type\",A33)", "T \"b\""},
      {"@CELL(\"type\",A32)", "T \"v\""},
      {"@CELL(\"type\",A1..C7)", "T \"l\""},
      {"@CELL(\"contents\",B2)", "N 30"},
      {"@CELL(\"contents\",A1)", "T \"NAME\""},
      {"@CELL(\"contents\",Z99)", "S 0"},
      {"@CELL(\"protect\",Z99)", "S 1"},
      {"@CELL(\"protect\",H2)", "S 0"},
      {"@CELL(\"protect\",A1)", "S 1"},
      {"@CELL(\"protect\",A34)", "S 1"},
      {"@CELL(\"width\",A1)", "S 9"},
      {"@CELL(\"width\",B1)", "S 14"},
      {"@CELL(\"prefix\",A1)", "T \"'\""},
      {"@CELL(\"prefix\",B1)", "T \"\"\""},
      {"@CELL(\"prefix\",C1)", "T \"^\""},
      {"@CELL(\"prefix\",A30)", "T \"\"\""},
      {"@CELL(\"prefix\",A31)", "T \"'\""},
      {"@CELL(\"prefix\",A32)", "T \"\""},
      {"@CELL(\"prefix\",H2)", "T \"\""},
      {"@CELL(\"address\",B3)", "T \"$B$3\""},
      {"@CELL(\"address\",AB300)", "T \"$AB$300\""},
      {"@CELL(\"row\",B3)", "S 3"},
      {"@CELL(\"col\",AB3)", "S 28"},
      {"@CELL(\"filename\",A1)", "T \"C:\\DATA\\SALES.WKQ\""},
      {"@CELL(\"bogus\",A1)", "ERR"},
      {"@CELL(@NA,A1)", "ERR"},
      {"@CELL(5,A1)", "ERR"},
      {"@CELL(\"row\",@@(\"nowhere\"))", "ERR"},
      {"@CELLPOINTER(\"address\")", "T \"$C$5\""},
      {"@CELLPOINTER(\"contents\")", "T \"Denver\""},
      {"@CELLPOINTER(\"width\")", "S 9"},
  });
}

// @APP through the macro interpreter's hooks: one value left above the arguments, or ERR.
int g_app_calls = 0;
TEST_F(TextFunctions, ApplicationFunctions) {
  // The result is described while it is still on top of the stack; the level then goes back to
  // where it was, so neither leftover arguments nor results pile up between runs.
  auto run = [](std::vector<uint8_t> code) {
    EvalState& s = eval_state();
    const int before = s.level;
    evaluate_code(code.data(), code.size());
    std::string d = describe(s.stack[s.level]);
    s.level = before;
    return d;
  };
  // Appends the call to code that has already pushed the arguments: the operation 114 as a 16-bit
  // word, low byte first, then one byte for the argument count and one for the function number,
  // then the closing word.
  auto app = [](int number, std::vector<uint8_t> args, int argc) {
    args.insert(args.end(), {114, 0, static_cast<uint8_t>(argc), static_cast<uint8_t>(number), 252, 1});
    return args;
  };
  // Pushes the shorts 7 and 3, each as the word 5 followed by its value, low byte first.
  const std::vector<uint8_t> two_shorts = {5, 0, 7, 0, 5, 0, 3, 0};
  EXPECT_EQ(run(app(7, two_shorts, 2)), "ERR");  // no hook
  // The hook finds its arguments on top of the stack, the last one at s.level, and leaves them
  // there. Its result must go in a new slot above them; returning without one, as number 9 does,
  // makes the call ERR.
  set_app_function_hook([](int number, int argc) {
    ++g_app_calls;
    EvalState& s = eval_state();
    if (number == 9) return;  // leaves nothing
    const int sum = s.stack[s.level].i + s.stack[s.level - 1].i;
    push_string(number == 8 ? "text" : "", number == 8 ? 4 : 0);
    // push_string has just opened the new slot, so for number 7 it is overwritten with a short: (3
    // + 7) * 10 + 2 = 102.
    if (number == 7) s.stack[s.level] = StackValue{kShort, 0, {sum * 10 + argc}};
  });
  EXPECT_EQ(run(app(7, two_shorts, 2)), "S 102");
  EXPECT_EQ(run(app(8, two_shorts, 2)), "T \"text\"");
  EXPECT_EQ(run(app(9, two_shorts, 2)), "ERR");
  // A nine-letter name, "longnames", followed by the short 4.
  const std::vector<uint8_t> name_arg = {6, 0, 9, 0, 'l', 'o', 'n', 'g', 'n', 'a', 'm', 'e', 's', 5, 0, 4, 0};
  EXPECT_EQ(run(app(114, name_arg, 2)), "ERR");  // no subroutine hook
  // The name arrives in upper case and cut to eight characters, so "longnames" is seen as
  // LONGNAME. The count no longer includes the name, so two arguments on the call become 1 here.
  set_app_subroutine_hook([](std::string_view name, int argc) {
    if (name != "LONGNAME") return false;
    push_short(argc);
    return true;
  });
  EXPECT_EQ(run(app(114, name_arg, 2)), "S 1");
  EXPECT_EQ(run(app(114, two_shorts, 2)), "ERR");  // a numeric first argument
  // Counts the runs with 7, 8 and 9 after the hook was set. The first run had no hook, and number
  // 114 goes to the subroutine hook instead.
  EXPECT_EQ(g_app_calls, 3);
}

// Volatile functions make their formulas run in a selective recalculation.
TEST_F(TextFunctions, VolatileInScanMode) {
  set_number("A40", 1);
  run_chain({{"Z1", "@STRING(A40,0)"}, {"Z2", "+A40"}, {"Z3", "@CELL(\"contents\",A40)"}});
  set_number("A40", 2);  // changed without being noted
  // The final true asks for the selective recalculation. Z2 is the control: it keeps the old 1,
  // which proves that Z1 and Z3 ran again because they are volatile and not because the whole
  // chain did.
  run_chain({{"Z1", "@STRING(A40,0)"}, {"Z2", "+A40"}, {"Z3", "@CELL(\"contents\",A40)"}}, true);
  EXPECT_EQ(read_cell("Z1"), "T \"2\"");
  EXPECT_EQ(read_cell("Z2"), "N 1");
  EXPECT_EQ(read_cell("Z3"), "N 2");
}

}  // namespace
}  // namespace quire::test

namespace quire::test {
namespace {

// A string result that does not fit in what is left of the string area is ERR.
TEST_F(TextFunctions, StringAreaFull) {
  EvalState& s = eval_state();
  const std::string block(240, 'q');
  // The strings stay on the stack while the formulas below are evaluated, so they keep their room:
  // 33 * 240 + 100 = 8020 bytes, which leaves 176.
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(push_string(block.data(), 240));
  ASSERT_TRUE(push_string(block.data(), 100));  // 8020 of 8196 bytes taken
  EXPECT_EQ(eval("@LENGTH(@REPEAT(\"ab\",50))"), "S 100");
  // Needs 200 bytes where 176 are left; the case above needed 100 and fitted.
  EXPECT_EQ(eval("@REPEAT(\"ab\",100)"), "ERR");
  // The inner text has to fit before @LEFT can shorten it, so a three-character result does not
  // help.
  EXPECT_EQ(eval("@LEFT(@REPEAT(\"ab\",100),3)"), "ERR");
  // Dropping the stack level gives the string room back, and a text of the full 240 characters
  // fits again.
  s.level = 0;
  EXPECT_EQ(eval("@LENGTH(@REPEAT(\"ab\",120))"), "S 240");
}

}  // namespace
}  // namespace quire::test

namespace quire::test {
namespace {

// The interface the data query commands use: compile once, then test each record.
TEST_F(TextFunctions, CriteriaInterface) {
  // The order is first column, first row, last column, last row, all from 1: A1..C7 as input, then
  // F10..F12 and G10..H11 as criteria.
  const RangeRegister input{1, 1, 3, 7}, criteria{6, 10, 6, 12}, both{7, 10, 8, 11};
  std::vector<uint8_t> code;
  // Gives one digit per record, where record 0 is row 2, just below the field names. The compiled
  // code goes into the shared vector, so each call replaces what the one before left.
  auto selected = [&](const RangeRegister& c) {
    std::string got;
    EXPECT_TRUE(criteria_compile(input, c, &code));
    CriteriaRun run(code, c);
    EXPECT_TRUE(run.ok());
    for (int k = 0; k < 6; ++k) got += run.selects(k) ? '1' : '0';
    return got;
  };
  // Rows 2 and 7, the same two records that @DCOUNT finds with F10..F12.
  EXPECT_EQ(selected(criteria), "100001");
  EXPECT_EQ(selected(both), "010000");
  // A range register that was never set is refused as input, so callers must look at the result
  // before using the code.
  EXPECT_FALSE(criteria_compile(RangeRegister{}, criteria, &code));
  ASSERT_TRUE(criteria_compile(input, both, &code));
  // The scratch buffer and the record offset are back after the run.
  eval_state().scratch[0] = 0x42;
  // The 0x42 and the 3 are markers that a run would disturb if it did not put them back. The run
  // has a block of its own so that it is destroyed before the two checks.
  eval_state().record_offset = 3;
  { CriteriaRun run(code, both); EXPECT_TRUE(run.selects(1)); }
  EXPECT_EQ(eval_state().scratch[0], 0x42);
  EXPECT_EQ(eval_state().record_offset, 3);
}

}  // namespace
}  // namespace quire::test

namespace quire::test {
namespace {

// Code that gives the library functions fewer values than they take is ERR, not a crash.
TEST_F(TextFunctions, TooFewValues) {
  // Sets the level to 0 rather than to its earlier value, so whatever a failed call leaves on the
  // stack cannot serve as a missing argument in the next one.
  auto run = [](std::vector<uint8_t> code) {
    EvalState& s = eval_state();
    evaluate_code(code.data(), code.size());
    std::string d = describe(s.stack[s.level]);
    s.level = 0;
    return d;
  };
  // The word 6 pushes a text: a 16-bit length, here 1, and then its characters. The bytes 0xDC
  // 0x01 are 0x01DC = 476, low byte first.
  EXPECT_EQ(run({6, 0, 1, 0, 'a', 0xDC, 0x01, 0xFC, 0x01}), "ERR");        // 476 with one value
  EXPECT_EQ(run({5, 0, 1, 0, 114, 0, 3, 7, 0xFC, 0x01}), "ERR");           // @APP of 3 with one
  EXPECT_EQ(run({5, 0, 0, 0, 91, 0, 0xFC, 0x01}), "ERR");                  // @DSUM, no ranges set
  // The counterpart of the first case: with two values on the stack the same operation succeeds,
  // so the ERR there came from the missing value.
  EXPECT_EQ(run({6, 0, 1, 0, 'x', 6, 0, 1, 0, 'x', 0xDC, 0x01, 0xFC, 0x01}), "S 1");
}

}  // namespace
}  // namespace quire::test
