// Worksheet data file: records written for every kind of cell, round trips through every file
// variant, refusals of damaged files, combining, named ranges, the save-contents modes, the
// "FER" choices, failed saves, the reservation between two processes, and links.
#include <cmath>

#include "datafile_fixture.h"
#include "entry/cell_entry.h"
#include "formula/changed_cells.h"

namespace quire::datafile_test {
namespace {

// Corners in the order first column, first row, last column, last row, 1-based and inclusive. A
// file holds them 0-based, so saving this area gives a dimensions record of 0,0 to 255,31999;
// 31999 is 7CFFh, the bytes FF 7C expected in the layout test.
const CellRange kWhole{1, 1, 256, 32000};

class DataFile : public DataFileTest {
 protected:
  // Passes on to worksheet_save_as with mode and area swapped, so that a test can give an area and
  // leave out the mode. When the file already exists the save asks "FER", so a test must put its
  // answer in menu_answers before calling this.
  bool save(const std::string& name, const CellRange& area = kWhole, SaveMode mode = SaveMode::Save) {
    return worksheet_save_as(name, mode, area);
  }
  // Reduces the records to their type numbers in file order, so that one comparison checks which
  // records were written, how many, and in what sequence.
  static std::vector<int> types(const std::vector<DataRecord>& recs) {
    std::vector<int> t;
    for (auto& r : recs) t.push_back(r.type);
    return t;
  }
  // The cell records (not begin, dimensions, names, end).
  static std::vector<DataRecord> cells(const std::vector<DataRecord>& recs) {
    // Filters by type number: begin (0), end (1), dimensions (6) and range names (11) lie below
    // kRecBlank (12). kRecRangeNameAlt lies above it and has to be left out by name. Formula
    // markers stay in, so a formula cell contributes two records here.
    std::vector<DataRecord> out;
    for (auto& r : recs)
      if (r.type >= kRecBlank && r.type != kRecRangeNameAlt) out.push_back(r);
    return out;
  }
};

// ---- What a save writes ---------------------------------------------------------------------

TEST_F(DataFile, NumbersChooseIntegerOrNumberRecordsAtTheBoundaries) {
  // The integer record covers -32767 to 32767. The value -32768 would fit in 16 bits too, yet it
  // is expected as a number record, as is any value with a fraction.
  struct Case {
    double value;
    int type;
  } cases[] = {{-32767, kRecInteger}, {32767, kRecInteger}, {0, kRecInteger}, {-32768, kRecNumber},
               {32768, kRecNumber},   {2.5, kRecNumber},     {-0.5, kRecNumber}, {1e300, kRecNumber}};
  int row = 1;
  for (auto& c : cases) put_number(1, row++, c.value);
  ASSERT_TRUE(save("C:\\N.WKQ"));
  auto recs = cells(records_of("N.WKQ"));
  ASSERT_EQ(recs.size(), std::size(cases));
  // A cell record starts with one format byte, the column in bytes 1-2 and the row in bytes 3-4;
  // the value begins at byte 5. An integer body is therefore 5 + 2 = 7 bytes long and a number
  // body 5 + 8 = 13.
  for (std::size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(cases[i].value);
    EXPECT_EQ(recs[i].type, cases[i].type);
    EXPECT_EQ(record_i16(recs[i], 3), static_cast<int>(i));  // 0-based row
    if (cases[i].type == kRecInteger) {
      EXPECT_EQ(recs[i].body.size(), 7u);
      EXPECT_EQ(record_i16(recs[i], 5), cases[i].value);
    } else {
      EXPECT_EQ(recs[i].body.size(), 13u);
      EXPECT_EQ(record_f64(recs[i], 5), cases[i].value);
    }
    EXPECT_EQ(recs[i].body[0], kRecordFormatByte);
  }
}

TEST_F(DataFile, FileLayoutStartsWithBeginDimensionsAndEndsWithEnd) {
  put_number(2, 3, 7);
  ASSERT_TRUE(save("C:\\L.WKQ"));
  std::string bytes = read("L.WKQ");
  // begin of file 0404h, dimensions 0,0..255,31999, integer at B3, end.
  std::string expect = raw_records({{0, bof()},
                                    {6, {0, 0, 0, 0, 255, 0, 0xFF, 0x7C}},
                                    {13, int_body(1, 2, 7)},
                                    {1, {}}});
  // Compares the whole file and not just its records, so a stray byte after the end record or an
  // additional record between the others also fails.
  EXPECT_EQ(bytes, expect);
}

TEST_F(DataFile, StatesTextsAndFormulaMarkers) {
  // Five cells give six records. NA and ERR have no record type of their own and travel as number
  // records with a fixed eight-byte pattern, an empty state becomes a blank record, and the
  // formula cell writes a marker followed by its value.
  put_state(1, 1, kFlagNa);
  put_state(1, 2, kFlagErr);
  put_state(1, 3, kFlagEmpty);
  put_text(1, 4, "^centred");
  put_number(1, 5, 12, kFlagFormula);
  ASSERT_TRUE(save("C:\\S.WKQ"));
  auto recs = cells(records_of("S.WKQ"));
  ASSERT_EQ(types(recs), (std::vector<int>{kRecNumber, kRecNumber, kRecBlank, kRecLabel, kRecFormulaMarker, kRecInteger}));
  EXPECT_EQ(std::vector<uint8_t>(recs[0].body.begin() + 5, recs[0].body.end()),
            std::vector<uint8_t>(kNaPattern.begin(), kNaPattern.end()));
  EXPECT_EQ(std::vector<uint8_t>(recs[1].body.begin() + 5, recs[1].body.end()),
            std::vector<uint8_t>(kErrPattern.begin(), kErrPattern.end()));
  EXPECT_EQ(recs[0].body[12], 0xFF);
  // The text goes into the file with its alignment prefix and a closing zero byte. The explicit
  // length 9 (eight characters and the zero) is needed, since a string built from the literal
  // alone would end before the zero.
  EXPECT_EQ(std::string(recs[3].body.begin() + 5, recs[3].body.end()), std::string("^centred\0", 9));
  EXPECT_EQ(recs[4].body.size(), 5u);
}

TEST_F(DataFile, SaveContentsModesChooseTemplatesAndLabels) {
  // Mode 0 writes ordinary cells and template cells with a formula: A2 and C1. Mode 1 adds
  // template cells without a formula, here A1. Mode -1 adds the label records as well. Cells are
  // written column by column, so the labels of column B stand between A2 and C1.
  put_number(1, 1, 1, kFlagTemplate);                  // template without formula
  put_number(1, 2, 2, kFlagTemplate | kFlagFormula);   // template with formula
  put_label(2, 1, "\"title");                          // a label record
  put_label(2, 3, "-", 4);                             // a run of rows 3..6
  put_number(3, 1, 3);
  struct Case {
    int mode;
    std::vector<int> types;
  } cases[] = {
      {0, {kRecFormulaMarker, kRecInteger, kRecInteger}},
      {1, {kRecInteger, kRecFormulaMarker, kRecInteger, kRecInteger}},
      {-1, {kRecInteger, kRecFormulaMarker, kRecInteger, kRecLabel, kRecLabel, kRecLabel, kRecLabel, kRecLabel, kRecInteger}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    data_file_state().save_contents = c.mode;
    // The rounds write the same file name, so from the second one on the save asks "FER"; 1045
    // replaces the file without a backup.
    menu_answers = {1045};
    ASSERT_TRUE(save("C:\\M.WKQ"));
    auto recs = cells(records_of("M.WKQ"));
    EXPECT_EQ(types(recs), c.types);
    if (c.mode == -1) {
      // The closing zero byte is cut off before comparing. Records 0 to 2 are A1, the marker of A2
      // and A2 itself, which makes record 3 the label in B1 and records 4 to 7 the run in B3..B6.
      EXPECT_EQ(std::string(recs[3].body.begin() + 5, recs[3].body.end() - 1), "\"title");
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record_i16(recs[4 + i], 3), 2 + i);  // one record per row of the run
        // The label was given without a prefix and is written with the left-alignment apostrophe,
        // while the label above keeps the quote it came with.
        EXPECT_EQ(std::string(recs[4 + i].body.begin() + 5, recs[4 + i].body.end() - 1), "'-");
      }
    }
  }
}

TEST_F(DataFile, ExtractWritesTheAreaRelativeAndOnlyNamesInside) {
  put_number(2, 2, 5);
  put_number(3, 3, 6);
  put_number(4, 4, 7);  // outside
  put_label(3, 2, "x", 3);  // run rows 2..4: only rows 2 and 3 are inside
  name_define("INSIDE", CellRange{2, 2, 3, 3});
  name_define("OUTSIDE", CellRange{2, 2, 4, 4});
  data_file_state().save_contents = -1;
  // The corners are given in reverse; the dimensions record checked below shows that the save puts
  // them in order, B2..C3 becoming 1,1 to 2,2 when 0-based.
  ASSERT_TRUE(save("C:\\X.WKQ", CellRange{3, 3, 2, 2}, SaveMode::Extract));
  auto recs = records_of("X.WKQ");
  ASSERT_GE(recs.size(), 3u);
  EXPECT_EQ(recs[1].type, kRecDimensions);
  EXPECT_EQ((std::vector<int>{record_i16(recs[1], 0), record_i16(recs[1], 2), record_i16(recs[1], 4), record_i16(recs[1], 6)}),
            (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(recs[2].type, kRecRangeName);
  EXPECT_EQ(std::string(recs[2].body.begin(), recs[2].body.begin() + 6), "INSIDE");
  EXPECT_EQ(recs[2].body[6], 0);
  // The name fills a field of 16 bytes, with zeros after its text, and four 16-bit corners follow:
  // first column at 16, first row at 18, last column at 20, last row at 22. They are worksheet
  // positions, so INSIDE (B2..C3) gives 1 at 16 and 2 at 22.
  EXPECT_EQ(record_i16(recs[2], 16), 1);  // corners 0-based
  EXPECT_EQ(record_i16(recs[2], 22), 2);
  auto c = cells(recs);
  // B2, then the label run cut to rows 2 and 3, then the number in C3. The whole run is written
  // where it begins, so its record for row 3 comes before the number of row 3.
  ASSERT_EQ(types(c), (std::vector<int>{kRecInteger, kRecLabel, kRecLabel, kRecInteger}));
  // Unlike the dimensions and the names, cell records count from the corner of the saved area: B2
  // is written as 0,0 and C3 as 1,1. A reader has to add the dimensions record's corner to get
  // back the worksheet position.
  EXPECT_EQ(record_i16(c[0], 1), 0);
  EXPECT_EQ(record_i16(c[0], 3), 0);
  EXPECT_EQ(record_i16(c[3], 1), 1);
  EXPECT_EQ(record_i16(c[3], 3), 1);
  // An extract is not the data file: no name change, no reservation.
  EXPECT_EQ(startup_state().data_file_name, "");
  EXPECT_FALSE(data_file_state().reserved);
}

// ---- Round trips ----------------------------------------------------------------------------

struct Variant {
  // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  uint16_t options;
  // Matters only together with kDataEncipher. The key byte is the sum of the characters except the
  // last, so "Zq" enciphers with 'Z' alone, and the empty password gives key 0, which marks the
  // file but leaves the later bytes as they are.
  const char* password;
};

// DataFile already brings the GoogleTest base class, so only the parameter interface is added;
// deriving from TestWithParam as well would bring in that base a second time.
class DataFileVariants : public DataFile, public ::testing::WithParamInterface<Variant> {};

TEST_P(DataFileVariants, EveryCellKindRoundTrips) {
  // Set once for both halves of the test. The option and the password have to outlast
  // fresh_worksheet, because a file with the enciphered header is refused when the option is off.
  set_options(GetParam().options, GetParam().password);
  put_number(1, 1, -32767);
  put_number(1, 2, -32768);
  put_number(1, 3, 32768);
  put_number(1, 4, 2.5);
  put_long(1, 5, 123456);
  put_state(1, 6, kFlagNa);
  put_state(1, 7, kFlagErr);
  put_text(2, 1, "\"right");
  put_text(2, 2, std::string(300, 'L'));
  put_number(3, 3, 1, kFlagTemplate | kFlagFormula);
  name_define("ALL", CellRange{1, 1, 3, 7});
  for (int r = 1; r <= 400; ++r) put_number(4, r, r * 1.25);  // enough for the compressor to work
  ASSERT_TRUE(save("C:\\RT.WKQ"));
  fresh_worksheet();
  // A template formula cell in the fresh worksheet, as the resource file would have it.
  put_state(3, 3, kFlagEmpty, kFlagTemplate);
  ASSERT_TRUE(worksheet_load("RT.WKQ", LoadPurpose::Retrieve)) << message();
  EXPECT_EQ(cell_at(1, 1).value, -32767);
  // An integer record comes back as a cell with kFlagLong, whereas -32768 in the next row
  // travelled as a number record. Only the values are compared there.
  EXPECT_TRUE(cell_at(1, 1).flags & kFlagLong);
  EXPECT_EQ(cell_at(1, 2).value, -32768);
  EXPECT_EQ(cell_at(1, 3).value, 32768);
  EXPECT_EQ(cell_at(1, 4).value, 2.5);
  EXPECT_EQ(cell_at(1, 5).value, 123456);
  EXPECT_EQ(state_of(1, 6), kFlagNa);
  EXPECT_EQ(state_of(1, 7), kFlagErr);
  EXPECT_EQ(cell_at(2, 1).text, "right");
  // current_cell() is the cell that the lookup just above arrived at. Another cell_at between the
  // two lines would make this check look at the wrong cell.
  EXPECT_EQ(current_cell().attr.w[0] & kLabelAlignMask, 0x10);
  EXPECT_EQ(cell_at(2, 2).text, std::string(300, 'L'));
  Cell t = cell_at(3, 3);
  EXPECT_TRUE(t.flags & kFlagTemplate);
  EXPECT_TRUE(t.flags & kFlagFormula);  // the marker set it
  EXPECT_EQ(t.value, 1);
  // Samples every 57th row: 1, 58, 115 and so on up to 400 (1 + 7 * 57), so the last record of the
  // long column is among those checked.
  for (int r = 1; r <= 400; r += 57) EXPECT_EQ(cell_at(4, r).value, r * 1.25);
  CellRange r;
  EXPECT_FALSE(name_range("ALL", &r));  // retrieving ignores range names
  EXPECT_EQ(startup_state().data_file_name, "C:\\RT.WKQ");
}

INSTANTIATE_TEST_SUITE_P(, DataFileVariants,
                         ::testing::Values(Variant{"plain", 0, ""}, Variant{"compressed", kDataCompress, ""},
                                           Variant{"enciphered", kDataEncipher, "secret word"},
                                           Variant{"both", kDataCompress | kDataEncipher, "Zq"},
                                           Variant{"empty_password", kDataEncipher, ""}),
                         [](const ::testing::TestParamInfo<Variant>& p) { return std::string(p.param.name); });

TEST_F(DataFile, VariantBytesOnDisk) {
  put_number(1, 1, 9);
  ASSERT_TRUE(save("C:\\P.WKQ"));
  // Kept as the reference for the variants below: the cells do not change between the saves, so
  // any difference in bytes comes from the options alone.
  const std::string plain = read("P.WKQ");
  // Compressed: the signature, then an LZW stream of exactly the plain records.
  set_options(kDataCompress);
  ASSERT_TRUE(save("C:\\C.WKQ"));
  std::string comp = read("C.WKQ");
  ASSERT_GE(comp.size(), 4u);
  EXPECT_EQ(comp.substr(0, 4), "\x73\x73\x49\x50");
  std::vector<uint8_t> stream(comp.begin() + 4, comp.end());
  LzwDecoded d = lzw_decompress(stream, 1 << 20);
  EXPECT_EQ(d.status, LzwStatus::End);
  EXPECT_EQ(std::string(d.data.begin(), d.data.end()), plain);
  // Enciphered with an empty password: the marked first record, then the plain bytes.
  set_options(kDataEncipher, "");
  EXPECT_EQ(data_file_key_byte(field_bytes(loaded_settings_block(), settings_field::DataPassword)), 0);
  ASSERT_TRUE(save("C:\\E.WKQ"));
  std::string enc = read("E.WKQ");
  // This marked record takes the place of the plain begin record. Both are six bytes long (type,
  // length and a two-byte body), so the rest of the file keeps its offsets and can be compared
  // from byte 6 on.
  EXPECT_EQ(enc.substr(0, 6), std::string("\xCC\x00\x73\x00\x6B\x02", 6));
  EXPECT_EQ(enc.substr(6), plain.substr(6));
  // With a password every later byte is combined with the key byte.
  set_options(kDataEncipher, "abc");
  // For "abc" the key is 97 + 98 = 195, or C3h; the 'c' does not count. The cast keeps the low
  // byte of longer sums.
  const uint8_t key = static_cast<uint8_t>('a' + 'b');
  EXPECT_EQ(data_file_key_byte(field_bytes(loaded_settings_block(), settings_field::DataPassword)), key);
  ASSERT_TRUE(save("C:\\K.WKQ"));
  std::string k = read("K.WKQ");
  ASSERT_EQ(k.size(), enc.size());
  // The combination is an exclusive or with the same byte at each position. It keeps the length,
  // and applying it a second time gives the plain bytes back. The first six bytes are left out,
  // since the header has to be recognised before anything is deciphered.
  for (std::size_t i = 6; i < k.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(k[i]), static_cast<uint8_t>(enc[i]) ^ key);
}

TEST_F(DataFile, PasswordsScrambleAndTheKeyIgnoresTrailingBlanksAndTheLastCharacter) {
  EXPECT_EQ(unscramble_password(scramble_password("pass  ")), "pass");
  auto s = scramble_password("pass");
  EXPECT_NE(std::string(s.begin(), s.begin() + 4), "pass");
  // The sum is 112 + 97 + 115 = 324, of which the low byte, 68, is the key. The final 's' is not
  // counted.
  EXPECT_EQ(data_file_key_byte(scramble_password("pass")), static_cast<uint8_t>('p' + 'a' + 's'));
  EXPECT_EQ(data_file_key_byte(scramble_password("x")), 0);  // one character: nothing summed
  std::array<uint8_t, 20> zeros{};
  EXPECT_EQ(unscramble_password(zeros), "");  // a field nobody wrote
}

TEST_F(DataFile, CompressedFileIsRecognisedByItsSignatureWhateverItsName) {
  set_options(kDataCompress);
  put_number(5, 5, 55);
  ASSERT_TRUE(save("C:\\PLAIN.TXT"));
  // The compress option is off before the load, so neither the setting nor the .TXT extension can
  // tell the loader what the file is; the four signature bytes have to do it.
  set_options(0);
  fresh_worksheet();
  ASSERT_TRUE(worksheet_load("C:\\PLAIN.TXT", LoadPurpose::Retrieve)) << message();
  EXPECT_EQ(cell_at(5, 5).value, 55);
}

// ---- Refusals -------------------------------------------------------------------------------

TEST_F(DataFile, DamagedFilesAreRefusedWithMessage375AndTheName) {
  // In order: an integer record with a length of 0865h (2149), a record type of 256, a file
  // without a begin record, a begin record of three bytes instead of two, an enciphered header
  // while the option is off, no bytes at all, and a compression signature with no stream. Literals
  // that contain zero bytes carry an explicit length, without which they would be cut short.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"LEN.WKQ", raw_records({{0, bof()}, {13, int_body(0, 0, 1)}}) + std::string("\x0D\x00\x65\x08", 4)},
      {"TYPE.WKQ", raw_records({{0, bof()}}) + std::string("\x00\x01\x00\x00", 4)},
      {"FIRST.WKQ", raw_records({{13, int_body(0, 0, 1)}})},
      {"BOFLEN.WKQ", raw_records({{0, {4, 4, 0}}})},
      {"CIPHER.WKQ", std::string("\xCC\x00\x73\x00\x6B\x02", 6) + raw_records({{13, int_body(0, 0, 1)}})},
      {"EMPTY.WKQ", ""},
      {"SIGONLY.WKQ", "\x73\x73\x49\x50"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.bytes);
    EXPECT_FALSE(worksheet_load(c.name, LoadPurpose::Retrieve));
    // The load is given the bare name and the message shows it with drive and directory, so the
    // name is completed before it is reported.
    EXPECT_EQ(message(), message_text(375) + " C:\\" + c.name);
    EXPECT_FALSE(data_file_state().reserved);
  }
  // A 2149 length stops the load after the values read so far.
  EXPECT_EQ(cell_at(1, 1).value, 1);
}

TEST_F(DataFile, EncipheredHeaderIsValidWithTheOptionOn) {
  // The header is the one refused in the damaged files, and only the option differs. The records
  // after it are plain bytes, which is what key 0 leaves.
  set_options(kDataEncipher);
  write("CIPHER.WKQ", std::string("\xCC\x00\x73\x00\x6B\x02", 6) + raw_records({{13, int_body(0, 0, 4)}, {1, {}}}));
  ASSERT_TRUE(worksheet_load("CIPHER.WKQ", LoadPurpose::Retrieve)) << message();
  EXPECT_EQ(cell_at(1, 1).value, 4);
}

TEST_F(DataFile, MissingFileIsError35) {
  EXPECT_FALSE(worksheet_load("NOPE.WKQ", LoadPurpose::Retrieve));
  EXPECT_EQ(message(), "M384 C:\\NOPE.WKQ");
}

TEST_F(DataFile, UnknownRecordsBlanksAndOutOfLimitCellsAreSkipped) {
  // With 10 columns and 20 rows, 0-based column 9 and row 19 are the last accepted, and column 10
  // or row 20 the first to be left out. The load still returns true: skipping a record is not an
  // error, unlike the bad type and length refused in the damaged files.
  cell_store_state().column_limit = 10;
  cell_store_state().row_limit = 20;
  write("SKIP.WKQ", raw_records({{0, bof()},
                                 {99, {1, 2, 3}},
                                 {12, cell_record_body(0, 0)},
                                 {13, int_body(10, 0, 1)},   // column 11: outside
                                 {13, int_body(0, 20, 1)},   // row 21: outside
                                 {13, int_body(9, 19, 8)},   // J20
                                 {14, {0x7F, 1}},            // too short: skipped
                                 {1, {}}}));
  ASSERT_TRUE(worksheet_load("SKIP.WKQ", LoadPurpose::Retrieve));
  EXPECT_FALSE(cell_find(1, 1));
  EXPECT_FALSE(cell_find(11, 1));
  EXPECT_FALSE(cell_find(1, 21));
  EXPECT_EQ(cell_at(10, 20).value, 8);
}

TEST_F(DataFile, FormulaRecordsWithTheErrPatternAndOtherNaNs) {
  std::vector<uint8_t> err(kErrPattern.begin(), kErrPattern.end());
  std::vector<uint8_t> nan_low = err;
  // One changed low byte gives a NaN that is no longer the ERR pattern. The outcome then depends
  // on the record type: a formula record (16) with it leaves no cell, while a number record (14)
  // stores ERR.
  nan_low[0] = 1;
  write("F.WKQ", raw_records({{0, bof()},
                              {16, cell_record_body(0, 0, err)},
                              {16, cell_record_body(0, 1, nan_low)},
                              {14, cell_record_body(0, 2, nan_low)},
                              {1, {}}}));
  ASSERT_TRUE(worksheet_load("F.WKQ", LoadPurpose::Retrieve));
  EXPECT_EQ(state_of(1, 1), kFlagErr);
  EXPECT_FALSE(cell_find(1, 2));          // a formula record with a stray NaN is skipped
  EXPECT_EQ(state_of(1, 3), kFlagErr);    // a number NaN never reaches a cell as a number
  // Combining skips formula records with the ERR pattern.
  fresh_worksheet();
  // The same file as above under the other purpose: retrieving turned the ERR formula record into
  // an ERR cell, and combining leaves its cell alone.
  ASSERT_TRUE(worksheet_load("F.WKQ", LoadPurpose::Combine));
  EXPECT_FALSE(cell_find(1, 1));
}

// ---- Combining ------------------------------------------------------------------------------

TEST_F(DataFile, CombineCopyAddSubtractAtThePointer) {
  write("ADD.WKQ", raw_records({{0, bof()},
                                {13, int_body(0, 0, 5)},
                                {14, num_body(1, 0, 0.5)},
                                {15, text_body(2, 0, "'label")},
                                {51, text_body(3, 0, "string")},
                                {1, {}}}));
  // Puts the pointer on B3. The file's cell 0,0 lands there and the others keep their distance
  // from it, so the four records of its first row go to B3, C3, D3 and E3.
  data_file_hooks().pointer = [](int* c, int* r) {
    *c = 2;
    *r = 3;
  };
  struct Case {
    int mode;
    // The expected results: copying gives the file's 5 and 0.5; adding gives 10 + 5 = 15 and 20 +
    // 0.5 = 20.5; subtracting takes the file from the worksheet, 10 - 5 = 5 and 20 - 0.5 = 19.5.
    double b3, c3;
    bool texts;
  } cases[] = {{0, 5, 0.5, true}, {1, 15, 20.5, false}, {-1, 5, 19.5, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fresh_worksheet();
    if (c.mode != 0) {
      put_number(2, 3, 10);
      put_number(3, 3, 20);
    }
    data_file_state().combine_mode = c.mode;
    ASSERT_TRUE(worksheet_load("ADD.WKQ", LoadPurpose::Combine)) << message();
    EXPECT_EQ(cell_at(2, 3).value, c.b3);
    EXPECT_EQ(cell_at(3, 3).value, c.c3);
    EXPECT_EQ(cell_find(4, 3), c.texts);  // add and subtract ignore label and string records
    EXPECT_EQ(cell_find(5, 3), c.texts);
    if (c.texts) {
      EXPECT_EQ(cell_at(5, 3).text, "string");
    }
  }
  EXPECT_FALSE(data_file_state().reserved);  // combining never reserves
}

TEST_F(DataFile, AddModeArithmeticKeepsErrAndNaAndIntegers) {
  write("A.WKQ", raw_records({{0, bof()},
                              {13, int_body(0, 0, 1)},
                              {13, int_body(0, 1, 1)},
                              {14, cell_record_body(0, 2, std::vector<uint8_t>(kNaPattern.begin(), kNaPattern.end()))},
                              {13, int_body(0, 3, 2)},
                              {1, {}}}));
  // What the worksheet holds against what the file adds: ERR + 1 stays ERR, 2147483647 + 1 no
  // longer fits a 32-bit integer, 4 + NA becomes NA, and NA + 2 stays NA. A special state on
  // either side therefore wins over a number.
  put_state(1, 1, kFlagErr);
  put_long(1, 2, 2147483647);
  put_number(1, 3, 4);
  put_state(1, 4, kFlagNa);
  data_file_state().combine_mode = 1;
  ASSERT_TRUE(worksheet_load("A.WKQ", LoadPurpose::Combine));
  EXPECT_EQ(state_of(1, 1), kFlagErr);
  EXPECT_EQ(cell_at(1, 2).value, 2147483648.0);  // overflow becomes a number
  EXPECT_FALSE(cell_at(1, 2).flags & kFlagLong);
  EXPECT_EQ(state_of(1, 3), kFlagNa);
  EXPECT_EQ(state_of(1, 4), kFlagNa);
}

TEST_F(DataFile, CombineNamedRangeFromTheFileOrTheWorksheet) {
  // File: names TOTAL (B2..C2) saved with a dimensions record starting at column 1, row 1.
  write("N.WKQ", raw_records({{0, bof()},
                              {6, {1, 0, 1, 0, 9, 0, 9, 0}},
                              {11, range_name_body("TOTAL", 2, 2, 3, 2)},
                              {13, int_body(0, 0, 1)},  // worksheet B2 of the saving area: outside TOTAL
                              {13, int_body(1, 1, 2)},  // C3: inside
                              {13, int_body(2, 1, 3)},  // D3: inside
                              {13, int_body(2, 2, 4)},  // D4: outside
                              {1, {}}}));
  data_file_hooks().pointer = [](int* c, int* r) {
    *c = 5;
    *r = 10;
  };
  // The name matches whatever its case. Cell records count from the dimensions corner 1,1, so file
  // cell 1,1 is worksheet position 2,2, the first corner of TOTAL (2,2 to 3,2, 0-based), and lands
  // on the pointer at E10. File cell 2,1 goes to F10.
  ASSERT_TRUE(worksheet_load("N.WKQ", LoadPurpose::Combine, "total")) << message();
  EXPECT_EQ(cell_at(5, 10).value, 2);  // the area's corner lands on the pointer
  EXPECT_EQ(cell_at(6, 10).value, 3);
  // Where the two records outside TOTAL would land if the range did not hold them back: file cell
  // 0,0 one column left of and one row above the pointer, and file cell 2,2 one column right and
  // one row down.
  EXPECT_FALSE(cell_find(4, 9));
  EXPECT_FALSE(cell_find(6, 11));

  // A name the file lacks is taken from the worksheet's names.
  fresh_worksheet();
  name_define("HERE", CellRange{3, 3, 3, 4});  // C3..C4 → file cells (1,1)..(1,2)
  ASSERT_TRUE(worksheet_load("N.WKQ", LoadPurpose::Combine, "HERE")) << message();
  EXPECT_EQ(cell_at(5, 10).value, 2);
  // HERE is only one column wide, so the record at file cell 2,1, which TOTAL let through to F10,
  // now falls outside.
  EXPECT_FALSE(cell_find(6, 10));

  // Neither: message 245 and the name, nothing loaded.
  fresh_worksheet();
  // A name found in neither place fails the load before any cell is stored. The message goes
  // through the acknowledged list, and its last entry is compared.
  EXPECT_FALSE(worksheet_load("N.WKQ", LoadPurpose::Combine, "NONE"));
  ASSERT_FALSE(acknowledged().empty());
  EXPECT_EQ(acknowledged().back(), "M245 NONE");
  EXPECT_FALSE(cell_find(5, 10));
}

TEST_F(DataFile, RetrieveStoresIntoTemplateCellsAndKeepsFormulas) {
  write("T.WKQ", raw_records({{0, bof()},
                              {211, cell_record_body(0, 0)},
                              {13, int_body(0, 0, 6)},
                              {13, int_body(1, 0, 7)},
                              {15, text_body(2, 0, "^new")},
                              {13, int_body(3, 0, 8)},
                              {15, text_body(4, 0, "'a text long enough for chunks")},
                              {13, int_body(5, 0, 9)},
                              {1, {}}}));
  put_state(1, 1, kFlagEmpty, static_cast<uint16_t>(kFlagTemplate | kFlagProtected | 5));
  put_number(5, 1, -1.2345e-300);             // a number whose bytes are no text reference
  put_text(6, 1, "'a long text that lives in chunks");
  put_number(2, 1, 99, kFlagFormula);
  put_label(3, 1, "old");
  put_label(4, 1, "old");
  // A1 is protected and must still receive its value, so the load has to work with protection off
  // and put the setting back when it ends, as the last check of this test confirms.
  panel_settings().protection = true;
  ASSERT_TRUE(worksheet_load("T.WKQ", LoadPurpose::Retrieve));
  Cell a = cell_at(1, 1);
  EXPECT_EQ(a.value, 6);
  // The low byte of the flags is the number of the cell's attribute entry. Entry 5 belongs to the
  // worksheet's template and must not be replaced by anything from the file.
  EXPECT_EQ(a.flags & 0xFF, 5);  // flags and attributes kept
  EXPECT_TRUE(a.flags & kFlagFormula);
  EXPECT_TRUE(a.flags & kFlagProtected);
  EXPECT_EQ(cell_at(2, 1).value, 7);
  EXPECT_TRUE(cell_at(2, 1).flags & kFlagFormula);
  Cell c = cell_at(3, 1);
  EXPECT_EQ(c.text, "new");
  // Compared with the whole mask and not with zero, so the check also passes when the cell still
  // has some, but not all, of the label bits.
  EXPECT_NE(c.flags & kFlagLabel, kFlagLabel);  // became an ordinary text cell
  EXPECT_EQ(current_cell().attr.w[0] & kLabelAlignMask, 0x20);
  Cell d = cell_at(4, 1);
  EXPECT_EQ(d.value, 8);
  EXPECT_FALSE(d.flags & kFlagText);
  EXPECT_EQ(cell_at(5, 1).text, "a text long enough for chunks");
  EXPECT_EQ(cell_at(6, 1).value, 9);
  EXPECT_FALSE(cell_at(6, 1).flags & kFlagText);
  EXPECT_TRUE(panel_settings().protection);  // switched back on after loading
}

TEST_F(DataFile, ClearingForARetrieveKeepsTheInputCellsFormatAndProtection) {
  // Input cells of the application: unprotected (no 0x0800), with attribute entries 7 and 9.
  put_number(1, 1, 10000, 7);
  put_text(1, 2, "'typed", 9);
  put_number(1, 3, 5, static_cast<uint16_t>(kFlagProtected | kFlagFormula | 7));
  put_label(1, 4, "Principal");
  // Read back instead of taking the 9 given above, because the alignment from the apostrophe
  // prefix may have moved the cell to another entry.
  const uint16_t text_attr = cell_at(1, 2).flags & 0xFF;  // the text's alignment entry
  clear_worksheet_values();
  Cell number = cell_at(1, 1), text = cell_at(1, 2);
  ASSERT_TRUE(number.found && text.found);
  // The input cells are emptied, not deleted: they remain as empty cells with their attribute
  // entry and without the protected bit. The protected formula cell and the label keep their
  // contents.
  EXPECT_EQ(number.flags, kFlagEmpty | 7);
  EXPECT_EQ(text.flags, kFlagEmpty | text_attr);
  EXPECT_EQ(cell_at(1, 3).value, 5);
  EXPECT_EQ(cell_at(1, 4).text, "Principal");

  write("R.WKQ", raw_records({{0, bof()}, {13, int_body(0, 0, 777)}, {15, text_body(0, 1, "'back")}, {1, {}}}));
  ASSERT_TRUE(worksheet_load("R.WKQ", LoadPurpose::Retrieve));
  number = cell_at(1, 1);
  text = cell_at(1, 2);
  EXPECT_EQ(number.value, 777);
  // The mask picks out the protected bit and the attribute number together. A result of 7 means
  // that the entry is still 7 and that the load did not turn the input cell into a protected one.
  EXPECT_EQ(number.flags & (kFlagProtected | 0xFF), 7);
  EXPECT_EQ(text.text, "back");
  EXPECT_EQ(text.flags & (kFlagProtected | 0xFF), text_attr);
}

// ---- Overwriting and failures ---------------------------------------------------------------

TEST_F(DataFile, FerChoicesCancelReplaceOrKeepABackup) {
  write("F.WKQ", "old contents");
  write("F.BAK", "older backup");
  put_number(1, 1, 1);
  // Both 0 and 1047 give up the save and leave the file as it was. Of the other answers, 1046
  // moves the old contents to F.BAK and 1045 replaces the file without touching the backup.
  menu_answers = {0};
  EXPECT_FALSE(save("C:\\F.WKQ"));
  EXPECT_EQ(read("F.WKQ"), "old contents");
  EXPECT_EQ(menus_asked, std::vector<std::string>{"FER"});
  menu_answers = {1047};
  EXPECT_FALSE(save("C:\\F.WKQ"));
  EXPECT_EQ(read("F.WKQ"), "old contents");

  menu_answers = {1046};
  ASSERT_TRUE(save("C:\\F.WKQ"));
  // The backup that was there before is overwritten: only one generation is kept.
  EXPECT_EQ(read("F.BAK"), "old contents");
  EXPECT_EQ(cells(records_of("F.WKQ")).size(), 1u);

  menu_answers = {1045};
  put_number(1, 2, 2);
  ASSERT_TRUE(save("C:\\F.WKQ"));
  EXPECT_EQ(cells(records_of("F.WKQ")).size(), 2u);
  // Still the contents from the earlier backup, because replacing with 1045 does not write the
  // .BAK file.
  EXPECT_EQ(read("F.BAK"), "old contents");
  for (const auto& e : entries()) EXPECT_EQ(e.find("QSV"), std::string::npos) << e;
}

// A save over the file retrieved or saved here says when it was changed since (replaced by a
// rename, rewritten, touched), before the "FER" question; the program's own saves renew it.
TEST_F(DataFile, ASaveOverAFileChangedElsewhereSaysSoBeforeFer) {
  const std::string changed = "M422 C:\\L.WKQ";
  auto warned = [&] {
    // Reports whether the message came since the last call and empties the list, so that each
    // check covers only the saves made after the previous one.
    bool w = std::find(acknowledged().begin(), acknowledged().end(), changed) != acknowledged().end();
    acknowledged().clear();
    return w;
  };
  // What happens to the file behind the program's back, after it was saved here.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool warns;
  };
  const std::string other_records = raw_records({{kRecBeginFile, bof()}, {kRecInteger, int_body(0, 0, 77)}, {kRecEndFile, {}}});
  const std::vector<Case> cases = {
      {"nothing", [] {}, false},
      {"rewritten in place", [&] { std::ofstream(host("L.WKQ"), std::ios::binary | std::ios::trunc) << other_records; }, true},
      {"replaced by a rename, same time and size", [&] {
         const std::string same = read("L.WKQ");
         const auto time = std::filesystem::last_write_time(host("L.WKQ"));
         write("NEW.TMP", same);
         // Time and size now equal those of the saved file, and so do the bytes. Only the identity
         // of the file differs after the rename, so a comparison of time and size alone would not
         // notice this case.
         std::filesystem::last_write_time(host("NEW.TMP"), time);
         std::filesystem::rename(host("NEW.TMP"), host("L.WKQ"));
       }, true},
      {"touched", [&] {
         // The time goes backwards by five seconds. Any difference has to count as a change, not
         // only a later time.
         std::filesystem::last_write_time(host("L.WKQ"), std::filesystem::last_write_time(host("L.WKQ")) - std::chrono::seconds(5));
       }, true},
  };
  put_number(1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_answers = {1045};
    ASSERT_TRUE(save("C:\\L.WKQ"));
    acknowledged().clear();
    data_file_release_quietly();  // another program may write it now
    c.change();
    const std::string theirs = read("L.WKQ");
    // The message, then "FER"; cancelling keeps their version.
    menus_asked.clear();
    menu_answers = {0};
    EXPECT_FALSE(save("C:\\L.WKQ"));
    EXPECT_EQ(warned(), c.warns);
    EXPECT_EQ(menus_asked, std::vector<std::string>{"FER"});
    EXPECT_EQ(read("L.WKQ"), theirs);
    // Replacing it renews the stamp: the next save says nothing.
    menu_answers = {1045};
    ASSERT_TRUE(save("C:\\L.WKQ"));
    // The message comes a second time, because the cancelled save above did not renew the stamp.
    // Only a save that really writes the file does.
    EXPECT_EQ(warned(), c.warns);
    menu_answers = {1045};
    ASSERT_TRUE(save("C:\\L.WKQ"));
    EXPECT_FALSE(warned());
  }
  // A retrieve remembers the file too; an extract over it renews the stamp.
  data_file_release_quietly();
  write("L.WKQ", other_records);
  ASSERT_TRUE(worksheet_retrieve("C:\\L.WKQ"));
  menu_answers = {1045};
  ASSERT_TRUE(save("C:\\L.WKQ", CellRange{1, 1, 1, 1}, SaveMode::Extract));
  menu_answers = {1045};
  ASSERT_TRUE(save("C:\\L.WKQ"));
  // Nothing has emptied the list since the loop, so this covers both the extract after the
  // retrieve and the full save after the extract.
  EXPECT_FALSE(warned());
  // Files not retrieved or saved here are not compared.
  write("OTHER.WKQ", other_records);
  menu_answers = {1045};
  ASSERT_TRUE(save("C:\\OTHER.WKQ"));
  EXPECT_FALSE(warned());
}

// The lost update of the reservation: this user opened the file read-only while the owner
// (a child process) held it; the owner saved a change and ended; this user's save then says
// the file changed, and "FER" can keep the owner's version as the backup.
TEST_F(DataFile, AReadOnlyUserSavingAfterTheOwnerIsWarned) {
  put_number(1, 1, 1);
  ASSERT_TRUE(save("C:\\TEAM.WKQ"));
  // Without this the parent would still hold the file and the child could not become its owner.
  data_file_release_quietly();
  // One pipe for each direction, to fix the order: the owner reserves, the reader opens read-only,
  // the owner saves and ends, the reader saves.
  int to_reader[2], to_owner[2];
  ASSERT_EQ(pipe(to_reader), 0);
  ASSERT_EQ(pipe(to_owner), 0);
  const pid_t owner = fork();
  if (owner == 0) {
    char b = 'o';
    // The chain runs from left to right: retrieve, check the reservation, tell the reader, then
    // wait in the read until the reader has the file open. The owner's change therefore comes
    // after the reader's copy was loaded.
    bool ok = worksheet_retrieve("C:\\TEAM.WKQ") && data_file_state().reserved &&
              ::write(to_reader[1], &b, 1) == 1 && ::read(to_owner[0], &b, 1) == 1;
    put_number(1, 3, 3);
    menu_answers = {1045};
    ok = ok && save("C:\\TEAM.WKQ");
    // Leaves without running the test framework's exit code or destructors, which belong to the
    // parent; the exit status is all that the child reports.
    _exit(ok ? 0 : 1);
  }
  char b = 0;
  ASSERT_EQ(::read(to_reader[0], &b, 1), 1);
  fresh_worksheet();
  menu_answers = {1046};  // "RO": open it read-only
  ASSERT_TRUE(worksheet_retrieve("C:\\TEAM.WKQ"));
  EXPECT_FALSE(data_file_state().reserved);
  ASSERT_EQ(::write(to_owner[1], &b, 1), 1);
  int status = 0;
  // Waiting for the end of the child makes sure that its save is complete and its reservation gone
  // before this user saves.
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {to_reader[0], to_reader[1], to_owner[0], to_owner[1]}) close(fd);

  put_number(1, 2, 2);
  acknowledged().clear();
  menus_asked.clear();
  menu_answers = {1046};  // "FER": keep theirs as the backup
  ASSERT_TRUE(save("C:\\TEAM.WKQ"));
  EXPECT_EQ(acknowledged(), std::vector<std::string>{"M422 C:\\TEAM.WKQ"});
  EXPECT_EQ(menus_asked, std::vector<std::string>{"FER"});
  // Looks for an integer record in the given 1-based worksheet row; the file counts rows from 0,
  // hence the minus one.
  auto has_row = [&](const char* file, int row) {
    for (const DataRecord& r : records_of(file))
      if (r.type == kRecInteger && record_i16(r, 3) == row - 1) return true;
    return false;
  };
  // Row 3 exists only in the owner's version and row 2 only in this user's, so the two checks show
  // which version went to which file.
  EXPECT_TRUE(has_row("TEAM.BAK", 3));
  EXPECT_TRUE(has_row("TEAM.WKQ", 2));
}

// The quit question asks when the worksheet differs from its data file.
TEST_F(DataFile, UnsavedChangesFollowEntriesSavesAndLoads) {
  EXPECT_FALSE(data_file_state().unsaved_changes);
  EntryValue v;
  v.kind = EntryValue::Number;
  v.number = 12;
  ASSERT_EQ(store_entry(2, 2, v), 0);
  EXPECT_TRUE(data_file_state().unsaved_changes);
  ASSERT_TRUE(save("C:\\U.WKQ"));
  EXPECT_FALSE(data_file_state().unsaved_changes);

  ASSERT_TRUE(erase_range(2, 2, 2, 2));
  EXPECT_TRUE(data_file_state().unsaved_changes);
  ASSERT_TRUE(save("C:\\PART.WKQ", CellRange{2, 2, 2, 2}, SaveMode::Extract));
  EXPECT_TRUE(data_file_state().unsaved_changes);  // an extract saves only a part
  ASSERT_TRUE(worksheet_load("U.WKQ", LoadPurpose::Retrieve));
  EXPECT_FALSE(data_file_state().unsaved_changes);
  // Combining changes the worksheet without making it a copy of the file, so the mark is set even
  // though the file read is the one just retrieved.
  ASSERT_TRUE(worksheet_load("U.WKQ", LoadPurpose::Combine));
  EXPECT_TRUE(data_file_state().unsaved_changes);
}

TEST_F(DataFile, AFailedSaveKeepsThePreviousFileIntact) {
  put_number(1, 1, 1);
  ASSERT_TRUE(save("C:\\KEEP.WKQ"));
  const std::string before = read("KEEP.WKQ");
  ASSERT_TRUE(data_file_state().reserved);
  // The halves force number records of 4 + 13 = 17 bytes, which makes a file of about 51,000
  // bytes. Read as a byte position, even the last fault, 30000, thus strikes before the end of the
  // file.
  for (int r = 2; r <= 3000; ++r) put_number(1, r, r + 0.5);
  for (long fault : {0L, 5L, 30L, 9000L, 30000L}) {
    SCOPED_TRACE(fault);
    data_file_inject_write_fault(fault);
    menu_answers = {1045};
    EXPECT_FALSE(save("C:\\KEEP.WKQ"));
    EXPECT_EQ(message(), "No space left on device");
    EXPECT_EQ(read("KEEP.WKQ"), before);
    for (const auto& e : entries()) EXPECT_EQ(e.find("QSV"), std::string::npos) << e;
    // The reservation on the old file is still held.
    EXPECT_TRUE(data_file_state().reserved);
    // Asks from a second process, as another user would: opening the old file for update must
    // still be denied after the failed save.
    EXPECT_EQ(in_child([] {
                DosHandle h = 0;
                return std::vector<int>{dos_open("C:\\KEEP.WKQ", DosOpen::UpdateDenyWrite, &h)};
              }),
              std::vector<int>{kDosAccessDenied});
  }
  // Switches the fault off again, as the successful save below shows. The backup then equals the
  // first version, so none of the five failed attempts had changed the file.
  data_file_inject_write_fault(-1);
  menu_answers = {1046};
  ASSERT_TRUE(save("C:\\KEEP.WKQ"));
  EXPECT_EQ(read("KEEP.BAK"), before);
  fresh_worksheet();
  ASSERT_TRUE(worksheet_load("KEEP.WKQ", LoadPurpose::Retrieve));
  EXPECT_EQ(cell_at(1, 3000).value, 3000.5);
}

TEST_F(DataFile, ASaveIntoAReadOnlyDirectoryFailsAndKeepsTheOldFile) {
  std::filesystem::create_directories(host("RO"));
  write("RO/D.WKQ", "previous");
  chmod(root_.c_str(), 0777);
  chmod(host("QSC00001.TMP").c_str(), 0666);
  chmod(host("RO/D.WKQ").c_str(), 0666);
  // The directory allows no new entries, although D.WKQ itself is writable for anyone. The save
  // has to fail because it cannot create a file beside the old one.
  chmod(host("RO").c_str(), 0555);
  // Unprivileged, so that the directory's permissions apply.
  auto result = in_child([this] {
    // Root is not bound by directory permissions, so the child gives them up, the group first
    // because after setuid it may no longer change it. If that fails, the -1 makes the comparison
    // below fail.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::vector<int>{-1};
    menu_answers = {1045};
    put_number(1, 1, 1);
    bool saved = save("C:\\RO\\D.WKQ");
    // The host's reason comes with the name.
    return std::vector<int>{saved ? 1 : 0, message() == message_text(382) + " C:\\RO\\D.WKQ: Permission denied" ? 1 : 0};
  });
  // Restores the permissions before the results are checked, so that a failed check does not leave
  // a directory whose contents cannot be removed.
  chmod(host("RO").c_str(), 0777);
  EXPECT_EQ(result, (std::vector<int>{0, 1}));
  EXPECT_EQ(read("RO/D.WKQ"), "previous");
}

// ---- The reservation ------------------------------------------------------------------------

TEST_F(DataFile, RetrieveReservesAndASecondProcessGetsTheRoQuestion) {
  put_number(1, 1, 1);
  ASSERT_TRUE(save("C:\\SHARED.WKQ"));
  fresh_worksheet();
  ASSERT_TRUE(worksheet_load("SHARED.WKQ", LoadPurpose::Retrieve));
  EXPECT_TRUE(data_file_state().reserved);
  EXPECT_FALSE(panel_indicators().read_only);
  const std::string before = read("SHARED.WKQ");

  // The second user: "RO" is asked; 1045 cancels.
  auto cancelled = in_child([this] {
    // Drops the state taken over from the parent, which holds the reservation, so that this
    // process acts as a second user.
    data_file_reset();
    menu_answers = {1045};
    bool ok = worksheet_load("SHARED.WKQ", LoadPurpose::Retrieve);
    return std::vector<int>{ok ? 1 : 0, static_cast<int>(menus_asked.size()), menus_asked.back() == "RO"};
  });
  EXPECT_EQ(cancelled, (std::vector<int>{0, 1, 1}));

  // Another answer opens it read-only; saving over it is then refused.
  auto second = in_child([this] {
    data_file_reset();
    fresh_worksheet();
    // Used in turn: 1046 answers "RO" and opens the file read-only, 1045 is there for "FER". The
    // save is refused although replacing is the answer on offer.
    menu_answers = {1046, 1045};
    bool ok = worksheet_load("SHARED.WKQ", LoadPurpose::Retrieve);
    int reserved = data_file_state().reserved;
    int ro = panel_indicators().read_only;
    int value = static_cast<int>(cell_at(1, 1).value);
    // A value that differs from the saved one, so that the comparison of the file's bytes further
    // down would show a save that got through.
    put_number(1, 1, 666);
    bool saved = save("C:\\SHARED.WKQ");
    return std::vector<int>{ok, reserved, ro, value, saved,
                            message() == message_text(382) + " C:\\SHARED.WKQ: another user has it reserved"};
  });
  EXPECT_EQ(second, (std::vector<int>{1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(read("SHARED.WKQ"), before);

  // Read-only without asking.
  auto quiet = in_child([this] {
    data_file_reset();
    data_file_state().read_only_without_asking = true;
    bool ok = worksheet_load("SHARED.WKQ", LoadPurpose::Retrieve);
    return std::vector<int>{ok, static_cast<int>(menus_asked.size())};
  });
  EXPECT_EQ(quiet, (std::vector<int>{1, 0}));
}

TEST_F(DataFile, TheReservationFollowsTheSavedFile) {
  put_number(1, 1, 1);
  ASSERT_TRUE(save("C:\\ONE.WKQ"));
  EXPECT_TRUE(data_file_state().reserved);
  EXPECT_EQ(startup_state().data_file_name, "C:\\ONE.WKQ");
  // Tries to open the file for update from another process: access denied means that it is
  // reserved here, and kDosOk that it is free. The handle ends with the child, so the attempt
  // leaves no reservation behind.
  auto deny = [](const char* name) {
    return in_child([name] {
      DosHandle h = 0;
      return std::vector<int>{dos_open(name, DosOpen::UpdateDenyWrite, &h)};
    });
  };
  EXPECT_EQ(deny("C:\\ONE.WKQ"), std::vector<int>{kDosAccessDenied});
  // Saving again over the reserved file keeps it reserved (the new file).
  menu_answers = {1045};
  put_number(1, 2, 2);
  ASSERT_TRUE(save("C:\\ONE.WKQ"));
  EXPECT_EQ(deny("C:\\ONE.WKQ"), std::vector<int>{kDosAccessDenied});
  EXPECT_EQ(cells(records_of("ONE.WKQ")).size(), 2u);
  // Saving under another name releases the first.
  ASSERT_TRUE(save("C:\\TWO.WKQ"));
  // The first file must be released only because the save moved on to another name; no test step
  // releases it directly.
  EXPECT_EQ(deny("C:\\ONE.WKQ"), std::vector<int>{kDosOk});
  EXPECT_EQ(deny("C:\\TWO.WKQ"), std::vector<int>{kDosAccessDenied});
  EXPECT_EQ(data_file_state().reserved_name, "C:\\TWO.WKQ");
  // An extract over the reserved file keeps it reserved; one elsewhere releases it.
  menu_answers = {1045};
  ASSERT_TRUE(save("C:\\TWO.WKQ", CellRange{1, 1, 1, 1}, SaveMode::Extract));
  EXPECT_EQ(deny("C:\\TWO.WKQ"), std::vector<int>{kDosAccessDenied});
  // The worksheet holds A1 and A2, and the extract wrote only A1.
  EXPECT_EQ(cells(records_of("TWO.WKQ")).size(), 1u);
  ASSERT_TRUE(save("C:\\PART.WKQ", CellRange{1, 1, 1, 1}, SaveMode::Extract));
  // The extract goes to a file that was not reserved: TWO.WKQ is given up and PART.WKQ is not
  // reserved in its place.
  EXPECT_FALSE(data_file_state().reserved);
  EXPECT_EQ(deny("C:\\PART.WKQ"), std::vector<int>{kDosOk});
}

TEST_F(DataFile, ReserveAndReleaseCommandsReport) {
  startup_state().data_file_name = "C:\\R.WKQ";
  data_file_reserve();
  EXPECT_EQ(message(), message_text(364) + " C:\\R.WKQ");  // error 15: it does not exist
  // The content is no valid data file, which does not matter here: reserving opens the file
  // without reading records from it.
  write("R.WKQ", "x");
  data_file_reserve();
  EXPECT_TRUE(data_file_state().reserved);
  EXPECT_FALSE(panel_indicators().read_only);
  data_file_reserve();
  EXPECT_EQ(acknowledged().back(), "M114");
  data_file_release();
  EXPECT_FALSE(data_file_state().reserved);
  // After a release the worksheet counts as read-only, since someone else may now take the file.
  // Reserving had turned the indicator off.
  EXPECT_TRUE(panel_indicators().read_only);
  data_file_release();
  EXPECT_EQ(acknowledged().back(), "M51");
  // Held by another process: message 63.
  {
    auto r = in_child([this] {
      DosHandle h = 0;  // another user's reservation
      // The handle is not closed, so it denies the open that data_file_reserve makes a few lines
      // below. Both happen in the same child process.
      dos_open("C:\\R.WKQ", DosOpen::UpdateDenyWrite, &h);
      data_file_reset();
      startup_state().data_file_name = "C:\\R.WKQ";
      data_file_reserve();
      return std::vector<int>{acknowledged().empty() ? 0 : acknowledged().back() == "M63"};
    });
    EXPECT_EQ(r, std::vector<int>{1});
  }
}

// ---- Links ----------------------------------------------------------------------------------

class Links : public DataFile {
 protected:
  // Writes one link the way links_load reads it: source column and row, target column and row as
  // 16-bit values with the low byte first, the file name, and the length of the name in 16 bits.
  // For "SUB\SRC.WKQ" that is 8 + 11 + 2 = 21 bytes. Sources are 0-based like the records of a
  // file, targets 1-based like the worksheet.
  static void put_link(int index, int sc, int sr, int tc, int tr, const std::string& file) {
    std::string t;
    for (int v : {sc, sr, tc, tr}) {
      t.push_back(static_cast<char>(v & 0xFF));
      t.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    t += file;
    t.push_back(static_cast<char>(file.size() & 0xFF));
    t.push_back(static_cast<char>(file.size() >> 8));
    int row = kFirstLinkRow + index;
    cells_create(kLinkColumn, row, kLinkColumn, row, kFlagText);
    ASSERT_TRUE(cell_find(kLinkColumn, row));
    // The length is passed explicitly because the packed numbers contain zero bytes. The text goes
    // into the cell that cell_find made current, so the lookup above must come first.
    cell_set_text(t.data(), static_cast<int>(t.size()));
  }
};

TEST_F(Links, LinkedValuesFillTheirTargetsAndMissingOnesBecomeErr) {
  write("SUB/SRC.WKQ", raw_records({{0, bof()},
                                    {13, int_body(0, 0, 11)},
                                    {14, num_body(2, 4, 2.25)},
                                    {15, text_body(1, 1, "'linked text")},
                                    {211, cell_record_body(3, 3)},
                                    {13, int_body(3, 3, 44)},
                                    {1, {}}}));
  put_link(0, 0, 0, 1, 1, "SUB\\SRC.WKQ");   // -> A1
  put_link(1, 2, 4, 2, 2, "SUB\\SRC.WKQ");   // -> B2
  put_link(2, 1, 1, 3, 3, "SUB\\SRC.WKQ");   // -> C3 (text)
  put_link(3, 7, 7, 4, 4, "SUB\\SRC.WKQ");   // not in the file -> ERR
  put_link(4, 3, 3, 5, 5, "SUB\\SRC.WKQ");   // target holds a formula: untouched
  put_link(5, 0, 0, 6, 6, "C:\\NOWHERE.WKQ");  // file missing -> ERR
  // Gives the target of link 4 a formula, so that the 44 which the file does contain must not
  // replace the 99.
  put_number(5, 5, 99, kFlagFormula);
  int recalcs = 0;
  data_file_hooks().recalculate_if_automatic = [&] { ++recalcs; };
  EXPECT_EQ(count_links(), 6);
  links_load();
  EXPECT_EQ(cell_at(1, 1).value, 11);
  EXPECT_EQ(cell_at(2, 2).value, 2.25);
  EXPECT_EQ(cell_at(3, 3).text, "linked text");
  EXPECT_EQ(state_of(4, 4), kFlagErr);
  EXPECT_EQ(cell_at(5, 5).value, 99);
  EXPECT_EQ(state_of(6, 6), kFlagErr);
  // One recalculation after all the links, not one for each link or file. The missing file shows
  // up only as ERR in its target, without a message.
  EXPECT_EQ(recalcs, 1);
  EXPECT_TRUE(acknowledged().empty());
}

TEST_F(Links, NoLinksDoNothing) {
  int recalcs = 0;
  data_file_hooks().recalculate_if_automatic = [&] { ++recalcs; };
  EXPECT_EQ(count_links(), 0);
  links_load();
  // With no links there is nothing to load, so even the recalculation hook must not be called.
  EXPECT_EQ(recalcs, 0);
}

// Loaded values are not noted one by one, so every load leaves the changed-cell list
// overflowed: the recalculation after it is a full pass.
TEST_F(Links, EveryLoadMakesTheNextRecalculationFull) {
  write("V.WKQ", raw_records({{0, bof()}, {13, int_body(0, 0, 5)}, {1, {}}}));
  put_link(0, 0, 0, 2, 2, "C:\\V.WKQ");
  // The four ways to load: retrieve, combine, a retrieve that fails because the file does not
  // exist, and links. The failed one counts too and must leave the list overflowed like the
  // others.
  const std::function<void()> loads[] = {
      [] { worksheet_load("V.WKQ", LoadPurpose::Retrieve); },
      [] { worksheet_load("V.WKQ", LoadPurpose::Combine); },
      [] { worksheet_load("MISSING.WKQ", LoadPurpose::Retrieve); },
      [] {
        count_links();
        links_load();
      },
  };
  for (std::size_t i = 0; i < std::size(loads); ++i) {
    // Starts each round with an empty list; otherwise the overflow left by the round before would
    // satisfy the check.
    changed_cells_reset();
    loads[i]();
    EXPECT_EQ(changed_cells().count, kChangedOverflow) << i;
  }
}

}  // namespace
}  // namespace quire::datafile_test
