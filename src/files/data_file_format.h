// The worksheet data file's record stream: record types and limits, the NA and ERR value
// patterns, the compressed and enciphered variants, the password scramble table and the key
// byte. One reader and one writer, used by the run-time and by quire-build.
//
// Record: type (16 bits, 0..255), body length (16 bits, 0..2148), body. Coordinates 0-based.
//   type  name            length   body
//      0  begin of file        2   0404h (the reader ignores the value)
//      1  end of file          0
//      6  dimensions           8   first column, first row, last column, last row
//     11  range name          24   name (16 bytes, zero padded), four corners
//     12  blank                5   format byte, column, row
//     13  integer              7   format byte, column, row, 16-bit signed value
//     14  number              13   format byte, column, row, IEEE double
//     15  label          text + 6   format byte, column, row, text (prefix first), zero byte
//     16  formula          >= 13   format byte, column, row, double, unused formula bytes
//     51  string           >= 5    format byte, column, row, text, zero byte
//     71  range name       >= 24   as type 11
//    211  formula marker       5   format byte, column, row
// The format byte is written as 7Fh. NA: 00 00 00 00 00 00 F0 FF; ERR: 00 00 00 00 00 00 F0 7F.
//
// Variants (settings data-file options: bit 0 compress, bit 1 encipher):
//   compressed  73 73 49 50, then every record as one LZW stream (files/lzw.h).
//   enciphered  first record written as the words 204, 115, 619 in the clear; every later
//               byte (headers and bodies) exclusive-or the key byte. Enciphering applies to
//               the record bytes before compression.
//
// Global state: none.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/lzw.h"

namespace quire {

enum DataRecordType : std::uint16_t {
  kRecBeginFile = 0,
  kRecEndFile = 1,
  kRecDimensions = 6,
  kRecRangeName = 11,
  kRecBlank = 12,
  kRecInteger = 13,
  kRecNumber = 14,
  kRecLabel = 15,
  kRecFormula = 16,
  kRecString = 51,
  kRecRangeNameAlt = 71,
  kRecFormulaMarker = 211,
};

constexpr std::uint16_t kMaxRecordType = 255;
constexpr std::uint16_t kMaxRecordLength = 2148;
constexpr std::uint16_t kBeginFileValue = 0x0404;
constexpr std::uint8_t kRecordFormatByte = 0x7F;
constexpr std::size_t kRangeNameBytes = 16;
constexpr std::array<std::uint8_t, 4> kCompressedSignature = {0x73, 0x73, 0x49, 0x50};
constexpr std::uint16_t kEncipheredType = 204;
constexpr std::uint16_t kEncipheredLength = 115;
constexpr std::uint16_t kEncipheredMark = 619;
constexpr std::array<std::uint8_t, 8> kNaPattern = {0, 0, 0, 0, 0, 0, 0xF0, 0xFF};
constexpr std::array<std::uint8_t, 8> kErrPattern = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};

enum DataFileOption : std::uint16_t {
  kDataCompress = 1,
  kDataEncipher = 2,
};

// ---- Passwords -----------------------------------------------------------------------------

constexpr std::size_t kPasswordBytes = 20;
// The fixed table the stored password fields are combined with (exclusive-or, by position).
const std::array<std::uint8_t, kPasswordBytes>& password_scramble_table();
// Plain text (cut to 20 bytes, blank padded) to the stored field, and back. Scrambling is
// its own inverse; unscramble removes the trailing blanks.
std::array<std::uint8_t, kPasswordBytes> scramble_password(std::string_view plain);
std::string unscramble_password(std::span<const std::uint8_t> stored);
// The key byte: 0 for an empty password, else the sum (mod 256) of every character but the last.
std::uint8_t data_file_key_byte(std::span<const std::uint8_t> stored_password);

// ---- Records -------------------------------------------------------------------------------

struct DataRecord {
  std::uint16_t type = 0;
  std::vector<std::uint8_t> body;
};

// Record bodies of cell records: format byte, column, row, then the rest.
std::vector<std::uint8_t> cell_record_body(int column, int row, std::span<const std::uint8_t> rest = {});
std::vector<std::uint8_t> range_name_body(std::string_view name, int col1, int row1, int col2, int row2);

// Writes records to a sink: the signature and the compressor when compressing, the
// enciphered first record and the key when enciphering. write_record returns false once a
// write failed (later writes do nothing); finish writes nothing itself, only ends the stream.
class DataRecordWriter {
 public:
  DataRecordWriter(ByteSink& sink, std::uint16_t options, std::uint8_t key);
  ~DataRecordWriter();
  DataRecordWriter(const DataRecordWriter&) = delete;
  DataRecordWriter& operator=(const DataRecordWriter&) = delete;

  bool write_record(std::uint16_t type, std::span<const std::uint8_t> body);
  // Ends the compressed stream (end code and fill); true when every byte reached the sink.
  bool finish();
  bool failed() const { return failed_; }

 private:
  bool put(const std::uint8_t* data, std::size_t n);

  ByteSink& sink_;
  std::unique_ptr<LzwWriter> lzw_;
  bool encipher_ = false;
  std::uint8_t key_ = 0;
  bool first_ = true;
  bool failed_ = false;
};

enum class DataReadStatus {
  Record,      // a record was read
  EndFile,     // the end-of-file record
  EndOfData,   // the data ended (also inside a record)
  Invalid,     // a header outside the limits, or a first record that is not begin-of-file
  Damaged,     // the compressed stream is damaged
};

// Reads records from a source. The caller says whether the file is compressed (the first
// four bytes are the signature; the reader skips them) and whether deciphering is allowed.
class DataRecordReader {
 public:
  DataRecordReader(ByteSource& source, bool compressed, bool decipher_allowed, std::uint8_t key);
  ~DataRecordReader();
  DataRecordReader(const DataRecordReader&) = delete;
  DataRecordReader& operator=(const DataRecordReader&) = delete;

  DataReadStatus next(DataRecord* record);
  bool enciphered() const { return decipher_; }

 private:
  std::size_t get(std::uint8_t* dst, std::size_t n);

  ByteSource& source_;
  std::unique_ptr<LzwReader> lzw_;
  bool signature_ok_ = true;
  bool decipher_allowed_ = false;
  bool decipher_ = false;
  std::uint8_t key_ = 0;
  bool first_ = true;
  bool done_ = false;
};

// 16-bit little-endian helpers over record bodies (0 beyond the body).
std::int16_t record_i16(const DataRecord& record, std::size_t offset);
double record_f64(const DataRecord& record, std::size_t offset);

}  // namespace quire
