// The data file's record stream: passwords and the key byte, the record writer and reader.
#include "files/data_file_format.h"

#include <algorithm>
#include <cstring>

namespace quire {

namespace {
// Both directions of the password conversion use this table by position, so changing an entry
// makes every password field already stored in files unreadable.
constexpr std::array<std::uint8_t, kPasswordBytes> kScrambleTable = {
    0x5A, 0xC3, 0x17, 0x8E, 0x64, 0xB9, 0x2D, 0xF0, 0x41, 0x9B,
    0x06, 0xD7, 0x72, 0x38, 0xAC, 0xE5, 0x1F, 0x93, 0x4E, 0xB0,
};
}  // namespace

const std::array<std::uint8_t, kPasswordBytes>& password_scramble_table() { return kScrambleTable; }

// The padding blanks are scrambled like real characters, so the field does not show the length.
// unscramble_password strips them again, and blanks at the end of a password are lost with them.
std::array<std::uint8_t, kPasswordBytes> scramble_password(std::string_view plain) {
  std::array<std::uint8_t, kPasswordBytes> out{};
  for (std::size_t i = 0; i < kPasswordBytes; ++i) {
    std::uint8_t c = i < plain.size() ? static_cast<std::uint8_t>(plain[i]) : std::uint8_t{' '};
    out[i] = c ^ kScrambleTable[i];
  }
  return out;
}

std::string unscramble_password(std::span<const std::uint8_t> stored) {
  // A field of zero bytes is a field nobody wrote: no password.
  if (std::all_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b == 0; })) return {};
  std::string plain;
  for (std::size_t i = 0; i < stored.size() && i < kPasswordBytes; ++i)
    plain.push_back(static_cast<char>(stored[i] ^ kScrambleTable[i]));
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  return plain;
}

std::uint8_t data_file_key_byte(std::span<const std::uint8_t> stored_password) {
  std::string plain = unscramble_password(stored_password);
  if (plain.empty()) return 0;
  unsigned sum = 0;
  // The bound i + 1 < size leaves out the last character: "ABC" gives 65 + 66 = 131, so the key is
  // 83h.
  for (std::size_t i = 0; i + 1 < plain.size(); ++i) sum += static_cast<std::uint8_t>(plain[i]);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

namespace {
// Low byte first, in two's complement: 536 becomes 18 02 and -2 becomes FE FF.
void put16(std::vector<std::uint8_t>& v, int value) {
  v.push_back(static_cast<std::uint8_t>(value & 0xFF));
  v.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
}  // namespace

// Column 536, row 100 gives 7F 18 02 64 00, followed by rest; the readers therefore find the
// column at offset 1, the row at 3 and the value at 5.
std::vector<std::uint8_t> cell_record_body(int column, int row, std::span<const std::uint8_t> rest) {
  std::vector<std::uint8_t> body;
  body.reserve(5 + rest.size());
  body.push_back(kRecordFormatByte);
  put16(body, column);
  put16(body, row);
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

std::vector<std::uint8_t> range_name_body(std::string_view name, int col1, int row1, int col2, int row2) {
  std::vector<std::uint8_t> body(kRangeNameBytes, 0);
  // The body starts as 16 zero bytes, so a shorter name is already padded. A name of 16 characters
  // or more fills the field and has no zero byte after it.
  std::memcpy(body.data(), name.data(), std::min(name.size(), kRangeNameBytes));
  for (int v : {col1, row1, col2, row2}) put16(body, v);
  return body;
}

// ---- Writer --------------------------------------------------------------------------------

DataRecordWriter::DataRecordWriter(ByteSink& sink, std::uint16_t options, std::uint8_t key)
    : sink_(sink), encipher_((options & kDataEncipher) != 0), key_(key) {
  if (options & kDataCompress) {
    // The signature goes straight to the sink, before the compressor exists, because the reader
    // must find it uncompressed.
    if (!sink_.write(kCompressedSignature.data(), kCompressedSignature.size())) failed_ = true;
    lzw_ = std::make_unique<LzwWriter>(sink_);
  }
}

DataRecordWriter::~DataRecordWriter() = default;

bool DataRecordWriter::put(const std::uint8_t* data, std::size_t n) {
  if (failed_) return false;
  // One failed write stops all later ones, so nothing is ever appended after a partly written
  // record.
  bool ok = lzw_ ? lzw_->write(data, n) : sink_.write(data, n);
  if (!ok) failed_ = true;
  return ok;
}

bool DataRecordWriter::write_record(std::uint16_t type, std::span<const std::uint8_t> body) {
  if (failed_) return false;
  // When enciphering, the type and body of the first call are dropped, so that call must be the
  // begin-of-file record; another record would be lost.
  if (first_) {
    first_ = false;
    if (encipher_) {
      // The enciphered file's first record replaces begin-of-file and stays in the clear.
      const std::uint8_t head[6] = {kEncipheredType & 0xFF, 0, kEncipheredLength, 0,
                                    kEncipheredMark & 0xFF, kEncipheredMark >> 8};
      return put(head, sizeof head);
    }
  }
  // The header carries the cut length, so header and body agree and stay within the reader's
  // limit: a body of 3000 bytes is written as its first 2148.
  std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(body.size(), kMaxRecordLength));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4u + length);
  put16(bytes, type);
  put16(bytes, length);
  bytes.insert(bytes.end(), body.begin(), body.begin() + length);
  if (encipher_ && key_ != 0)
    for (auto& b : bytes) b ^= key_;
  return put(bytes.data(), bytes.size());
}

bool DataRecordWriter::finish() {
  if (lzw_ && !failed_ && !lzw_->finish()) failed_ = true;
  return !failed_;
}

// ---- Reader --------------------------------------------------------------------------------

DataRecordReader::DataRecordReader(ByteSource& source, bool compressed, bool decipher_allowed, std::uint8_t key)
    : source_(source), decipher_allowed_(decipher_allowed), key_(key) {
  if (compressed) {
    std::uint8_t sig[4];
    std::size_t got = 0;
    // A source may deliver fewer bytes than asked for; only a count of 0 means the end.
    while (got < sizeof sig) {
      std::size_t n = source_.read(sig + got, sizeof sig - got);
      if (n == 0) break;
      got += n;
    }
    signature_ok_ = got == sizeof sig && std::equal(sig, sig + 4, kCompressedSignature.begin());
    lzw_ = std::make_unique<LzwReader>(source_);
  }
}

DataRecordReader::~DataRecordReader() = default;

std::size_t DataRecordReader::get(std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  if (lzw_) {
    got = lzw_->read(dst, n);
  } else {
    while (got < n) {
      std::size_t k = source_.read(dst + got, n - got);
      if (k == 0) break;
      got += k;
    }
  }
  // The key is applied after decompression, the reverse of the writer's order, and only to the
  // bytes that really arrived.
  if (decipher_ && key_ != 0)
    for (std::size_t i = 0; i < got; ++i) dst[i] ^= key_;
  return got;
}

DataReadStatus DataRecordReader::next(DataRecord* record) {
  if (done_) return DataReadStatus::EndOfData;
  if (!signature_ok_) {
    done_ = true;
    return DataReadStatus::Invalid;
  }
  // Running out of data counts as damage only when the decompressor failed for a reason other than
  // truncation.
  auto end_status = [&] {
    done_ = true;
    return lzw_ && lzw_->failed() && lzw_->status() != LzwStatus::Truncated ? DataReadStatus::Damaged
                                                                              : DataReadStatus::EndOfData;
  };
  std::uint8_t head[4];
  // Too few bytes for the very first header means this is no data file; later, the same shortage
  // is just the end of the data.
  if (get(head, 4) != 4) return first_ ? (done_ = true, DataReadStatus::Invalid) : end_status();
  std::uint16_t type = static_cast<std::uint16_t>(head[0] | head[1] << 8);
  std::uint16_t length = static_cast<std::uint16_t>(head[2] | head[3] << 8);
  if (first_) {
    first_ = false;
    if (decipher_allowed_ && type == kEncipheredType && length == kEncipheredLength) {
      // Treated as begin-of-file of length 2; everything after it is enciphered.
      type = kRecBeginFile;
      length = 2;
      record->type = type;
      record->body.assign(2, 0);
      if (get(record->body.data(), 2) != 2) return end_status();
      // Switched on only after the two clear bytes are read, or the key would alter them.
      decipher_ = true;
      return DataReadStatus::Record;
    }
    if (type != kRecBeginFile || length != 2) {
      done_ = true;
      return DataReadStatus::Invalid;
    }
  }
  // This also catches a wrong key. The high byte of a type is 0, so data written with key 83h and
  // read with 80h shows 03h there, a type of at least 768.
  if (type > kMaxRecordType || length > kMaxRecordLength) {
    done_ = true;
    return DataReadStatus::Invalid;
  }
  record->type = type;
  record->body.resize(length);
  // On a short read the record keeps its type and a partly filled body, so callers may use it only
  // when the status is Record.
  if (length > 0 && get(record->body.data(), length) != length) return end_status();
  if (type == kRecEndFile) {
    done_ = true;
    return DataReadStatus::EndFile;
  }
  return DataReadStatus::Record;
}

// The result is signed: FF FF gives -1. A 0 can also mean that the body is too short.
std::int16_t record_i16(const DataRecord& record, std::size_t offset) {
  if (offset + 2 > record.body.size()) return 0;
  return static_cast<std::int16_t>(record.body[offset] | record.body[offset + 1] << 8);
}

double record_f64(const DataRecord& record, std::size_t offset) {
  double v = 0;
  // Copied bytewise because the value may sit at an unaligned offset, such as 5 in a number
  // record.
  if (offset + 8 <= record.body.size()) std::memcpy(&v, record.body.data() + offset, 8);
  return v;
}

}  // namespace quire
