// The import and export commands on an in-memory worksheet with files in a scratch drive:
// their prompts, round trips through DIF and CSV, refused stores, values beyond the
// worksheet, texts cut, damaged files, and what a cancelled export leaves.
#include "exchange_fixture.h"

namespace quire::exchange_test {
namespace {

class ExchangeCommands : public ExchangeTest {
 protected:
  // A1..C3 (and D3): labels, numbers, an empty cell (B2), ERR and NA.
  static void fill_range() {
    label(1, 1, "Name");
    label(2, 1, "it's \"x\"");
    plain_number(3, 1, 1.5);
    label(1, 2, "Widgets");
    plain_number(3, 2, -42);
    label(1, 3, "\x82t\x82");  // code page 437 é
    plain_number(2, 3, 0);
    plain_number(3, 3, 0, kFlagErr);
    plain_number(4, 3, 0, kFlagNa);
  }
};

TEST_F(ExchangeCommands, DifExportWritesTheRangeAndItReadsBackAtThePointer) {
  fill_range();
  EXPECT_EQ(run(cmd::dif_export, "OUT~A1..C3~R"), 0);
  const std::string file = read_file("OUT.DIF");
  EXPECT_EQ(file.substr(0, 39), "TABLE\n0,1\n\"\"\nVECTORS\n0,3\n\"\"\nTUPLES\n0,3\n");
  EXPECT_NE(file.find("-1,0\nBOT\n1,0\n\"Name\"\n1,0\n\"Widgets\"\n1,0\n\"\x82t\x82\"\n"), std::string::npos);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  // Back by columns at F10, then by rows at F20 from a file written by rows.
  goto_cell(6, 10);
  EXPECT_EQ(run(cmd::dif_import, "OUT~R"), 0);
  goto_cell(1, 1);
  EXPECT_EQ(run(cmd::dif_export, "ROWS~A1..C3~C"), 0);
  goto_cell(6, 20);
  EXPECT_EQ(run(cmd::dif_import, "ROWS~C"), 0);
  for (int base : {10, 20}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(cell(6, base), "T 'Name");
    EXPECT_EQ(cell(7, base), "T 'it's \"x\"");
    EXPECT_EQ(cell(8, base), "N 1.5");
    EXPECT_EQ(cell(7, base + 1), "T '");  // the empty cell comes back as an empty label
    EXPECT_EQ(cell(8, base + 1), "N -42");
    EXPECT_EQ(cell(6, base + 2), "T '\x82t\x82");
    EXPECT_EQ(cell(7, base + 2), "N 0");
    EXPECT_EQ(cell(8, base + 2), "T 'ERR");  // ERR and NA come back as their texts
    EXPECT_EQ(cell(9, base + 2), "none");    // D3 lay outside the exported range
  }
  EXPECT_TRUE(shown().empty()) << shown()[0];
}

TEST_F(ExchangeCommands, CsvExportAndImportKeepNumbersLabelsAndErrors) {
  fill_range();
  EXPECT_EQ(run(cmd::csv_export, "DATA~A1..D3~"), 0);
  EXPECT_EQ(read_file("DATA.CSV"),
            "\"Name\",\"it's \"\"x\"\"\",1.5,\r\n"
            "\"Widgets\",,-42,\r\n"
            "\"\xC3\xA9t\xC3\xA9\",0,#VALUE!,#N/A\r\n");
  goto_cell(10, 5);
  EXPECT_EQ(run(cmd::csv_import, "DATA~"), 0);
  EXPECT_EQ(cell(10, 5), "T 'Name");
  EXPECT_EQ(cell(11, 5), "T 'it's \"x\"");
  EXPECT_EQ(cell(12, 5), "N 1.5");
  EXPECT_EQ(cell(13, 5), "none");
  EXPECT_EQ(cell(11, 6), "none");  // an empty field stores nothing
  EXPECT_EQ(cell(10, 7), "T '\x82t\x82");
  EXPECT_EQ(cell(12, 7), "ERR");
  EXPECT_EQ(cell(13, 7), "NA");
  EXPECT_TRUE(shown().empty()) << shown()[0];
}

TEST_F(ExchangeCommands, CsvWithACharacterOutsideCodePage437ChangesNothingAndSaysWhere) {
  write_file("EURO.CSV", "a,b\r\n1,2,\xE2\x82\xAC" "5\r\n");
  EXPECT_EQ(run(cmd::csv_import, "EURO~"), 2);
  EXPECT_EQ(shown(), std::vector<std::string>{"U+20AC row 2 column 3"});
  EXPECT_EQ(cell(1, 1), "none");
  write_file("OPEN.CSV", "a\r\n\"b\r\n");
  EXPECT_EQ(run(cmd::csv_import, "OPEN~"), 2);
  EXPECT_EQ(shown().back(), "open quote line 2");
}

TEST_F(ExchangeCommands, DamagedDifShowsTheLineAndStoresNothing) {
  const std::string header = "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n\"\"\n";
  write_file("BAD.DIF", header + "-1,0\nBOT\n0,1\nV\n0,2\nX\n-1,0\nEOD\n");
  EXPECT_EQ(run(cmd::dif_import, "BAD~R"), 2);
  EXPECT_EQ(shown(), std::vector<std::string>{"M160 at line 18"});
  EXPECT_EQ(cell(1, 1), "none");
  write_file("SHORT.DIF", "TABLE\n0,1\n");
  EXPECT_EQ(run(cmd::dif_import, "SHORT~R"), 2);
  EXPECT_EQ(shown().back(), "M144");
  // Esc at the question of the groups imports nothing.
  EXPECT_EQ(run(cmd::dif_import, "BAD~{ESC}"), 2);
  EXPECT_EQ(shown().size(), 2u);
}

TEST_F(ExchangeCommands, RefusedStoresGoOnAndValuesBeyondTheWorksheetAreCounted) {
  // B2 refuses (a protected cell with protected cells refused); the last column is 256.
  set_protection(0x04);
  label(2, 2, "keep");
  write_file("IN.CSV", "1,2\r\n3,4\r\n");
  goto_cell(1, 1);
  EXPECT_EQ(run(cmd::csv_import, "IN~"), 0);
  EXPECT_EQ(cell(1, 1), "N 1");
  EXPECT_EQ(cell(2, 2), "T 'keep");
  EXPECT_EQ(cell(1, 2), "N 3");
  EXPECT_EQ(shown(), std::vector<std::string>{"M19"});
  set_protection(0);
  shown().clear();
  goto_cell(255, 1);
  EXPECT_EQ(run(cmd::csv_import, "IN~"), 0);
  EXPECT_EQ(cell(255, 2), "N 3");
  EXPECT_EQ(cell(256, 2), "N 4");
  EXPECT_EQ(cell(257, 2), "none");
  write_file("WIDE.CSV", "1,2,3\r\n4,5,6\r\n");
  EXPECT_EQ(run(cmd::csv_import, "WIDE~"), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"2 beyond"});
  EXPECT_EQ(cell(257, 1), "none");
}

TEST_F(ExchangeCommands, TextImportAsLabelsKeepsLinesAndSkipsBlankOnes) {
  label(1, 2, "stays");
  write_file("NOTES.PRN", "first\tline\r\n\n'quoted' \"and\" ^odd\r\n" + std::string(530, 'w') + "\nlast");
  goto_cell(1, 1);
  EXPECT_EQ(run(cmd::import_text, "NOTES~"), 0);
  EXPECT_EQ(cell(1, 1), "T 'first   line");
  EXPECT_EQ(cell(1, 2), "T 'stays");  // a blank line leaves its row as it is
  EXPECT_EQ(cell(1, 3), "T ''quoted' \"and\" ^odd");
  EXPECT_EQ(cell(1, 4), "T '" + std::string(512, 'w'));
  EXPECT_EQ(cell(1, 5), "T 'last");
  EXPECT_EQ(shown(), std::vector<std::string>{"1 cut from line 4"});
}

TEST_F(ExchangeCommands, TextImportAsNumbersFillsRowsAndStopsAtANumberThatIsErr) {
  write_file("NUMS.PRN", "12, 3.5e2, \"word\", x\r\n\r\n-1.5%  \"two\"\"three\"\n7 1e999 8\n9\n");
  goto_cell(2, 1);
  EXPECT_EQ(run(cmd::import_numbers, "NUMS~"), 0);
  EXPECT_EQ(cell(2, 1), "N 12");
  EXPECT_EQ(cell(3, 1), "N 350");
  EXPECT_EQ(cell(4, 1), "T 'word");
  EXPECT_EQ(cell(5, 1), "none");
  EXPECT_EQ(cell(2, 2), "none");  // the blank line takes its row
  EXPECT_EQ(cell(2, 3), "N -0.015");
  EXPECT_EQ(cell(3, 3), "T 'two");
  EXPECT_EQ(cell(4, 3), "T 'three");
  EXPECT_EQ(cell(2, 4), "N 7");   // stored before the number that converts to ERR
  EXPECT_EQ(cell(3, 4), "none");
  EXPECT_EQ(cell(2, 5), "none");  // the import stopped
  EXPECT_EQ(shown(), std::vector<std::string>{"M144"});
}

TEST_F(ExchangeCommands, AnExportCancelledAfterTheOverwriteQuestionLeavesTheFile) {
  fill_range();
  write_file("OLD.DIF", "old contents");
  // "FER" Replace, then Esc at the range: the file is still the old one.
  menu_answers = {1045};
  EXPECT_EQ(run(cmd::dif_export, "OLD~{ESC}"), 2);
  EXPECT_EQ(menus_asked, std::vector<std::string>{"FER"});
  EXPECT_EQ(read_file("OLD.DIF"), "old contents");
  // Backup, then the whole export: the old file becomes OLD.BAK.
  menu_answers = {1046};
  EXPECT_EQ(run(cmd::dif_export, "OLD~A1..A1~~"), 0);
  EXPECT_EQ(read_file("OLD.BAK"), "old contents");
  EXPECT_NE(read_file("OLD.DIF").find("\"Name\""), std::string::npos);
  // Cancel at the question: nothing more is asked.
  menu_answers = {1044};
  EXPECT_EQ(run(cmd::csv_export, "OLD.DIF~"), 2);
}

TEST_F(ExchangeCommands, AMissingFileIsReportedAndImportsNothing) {
  EXPECT_EQ(run(cmd::import_text, "NOWHERE~"), 2);
  EXPECT_EQ(message_being_built(), "M384 C:\\WORK\\NOWHERE.PRN");
  EXPECT_EQ(cell(1, 1), "none");
}

}  // namespace
}  // namespace quire::exchange_test
