// LZW compressed streams: the format of most resource-file sections and of compressed
// worksheet data files. One reader and one writer, used by the run-time and by quire-build.
//
// Stream format
//   codes     9 to 12 bits, starting at 9; 0..255 single bytes, 256 clear (dictionary and
//             width reset), 257 end of data, 258 upwards assigned in order; none above 3275.
//   clear     the writer assigns codes while the next free code is below 3276; at the next
//             string boundary after that it writes the string's code and then 256.
//   width     writer: after assigning a code, when next free > limit and width < 12, width + 1
//             and limit * 2 (at most 3276); the limit starts at 512. The reader adds its entry
//             one code later and grows when its next free code reaches the limit, so both
//             change width at the same code. Before the end code the writer applies the
//             reader's test once more (see LzwWriter::finish).
//   packing   most significant bit first, bytes in stream order, handled in blocks of 8.
//   end       257, the remaining bits (last byte padded with 0 bits), then, when the last
//             8-byte block is partly filled, 55h up to its 7th byte and FFh as its 8th: a
//             stream always covers whole blocks, so the next data starts right after it.
//   strings   inside a stream: a 16-bit little-endian length, then the bytes.
//
// Dictionaries (each fits one 16 KB page of the page memory)
//   reader: 4 bytes per code, indexed by code: +0 prefix code (16 bits), +2 byte, +3 the
//           string's length when below 256, else 0 (lets short strings decode in place).
//   writer: 5 bytes per code, indexed by code: +0 first child code, +2 next sibling code
//           (16 bits each, FFFFh = none), +4 byte.
//
// Global state: none. Each reader and writer owns its dictionary page (LzwDictionaryPage).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

constexpr int kLzwClearCode = 256;
constexpr int kLzwEndCode = 257;
constexpr int kLzwFirstFreeCode = 258;
constexpr int kLzwCodeLimit = 3276;  // next free code at which the writer stops assigning
constexpr int kLzwMinWidth = 9;
constexpr int kLzwMaxWidth = 12;
constexpr int kLzwFirstWidthLimit = 512;
constexpr std::size_t kLzwBlockSize = 8;
constexpr std::uint8_t kLzwFillByte = 0x55;
constexpr std::uint8_t kLzwLastFillByte = 0xFF;

constexpr std::size_t kLzwPageSize = 16384;
constexpr std::size_t kLzwReaderEntrySize = 4;
constexpr std::size_t kLzwWriterEntrySize = 5;
constexpr std::size_t kLzwReaderDictionaryBytes = kLzwCodeLimit * kLzwReaderEntrySize;  // 13104
constexpr std::size_t kLzwWriterDictionaryBytes = kLzwCodeLimit * kLzwWriterEntrySize;  // 16380
static_assert(kLzwReaderDictionaryBytes <= kLzwPageSize && kLzwWriterDictionaryBytes <= kLzwPageSize);

// Where bytes come from. read returns how many bytes it placed (at most n); 0 means no more.
// The reader asks for at most 8 bytes at a time and only when it needs more bits, so a source
// over a file or a memory range is never read beyond the stream it holds.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(std::uint8_t* dst, std::size_t n) = 0;
};

// A memory range as a source; position() is where the next read starts.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override;
  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Another source cut off after `limit` bytes (e.g. a file source bounded by a section's end).
class BoundedSource final : public ByteSource {
 public:
  BoundedSource(ByteSource& inner, std::uint64_t limit) : inner_(inner), left_(limit) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override;

 private:
  ByteSource& inner_;
  std::uint64_t left_;
};

// Where the writer's bytes go. write returns false when the bytes could not be stored.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const std::uint8_t* src, std::size_t n) = 0;
};

// Appends to a vector.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  bool write(const std::uint8_t* src, std::size_t n) override;

 private:
  std::vector<std::uint8_t>& out_;
};

enum class LzwStatus {
  Ok,          // more data may follow
  End,         // the end code was read (reader) or written (writer)
  Truncated,   // the source ran out before the end code
  BadCode,     // a code the dictionary cannot have at this point
  TooLong,     // a string longer than the caller allows, or output beyond a caller's limit
  SinkFailed,  // the sink refused bytes
};
const char* lzw_status_name(LzwStatus status);
inline bool lzw_failed(LzwStatus status) { return status != LzwStatus::Ok && status != LzwStatus::End; }

// Sees every code as it is written or read, with its width (tests and diagnostics).
using LzwTrace = std::function<void(int code, int width)>;

// The storage of one dictionary: one page, held while the stream is in use. While the page
// memory manager runs, the dictionary is a locked page of it (a locked page never moves, so
// the address stays valid); elsewhere (the authoring tool before it loads anything, tests of
// the stream alone) it is a block of its own.
class LzwDictionaryPage {
 public:
  explicit LzwDictionaryPage(std::size_t bytes);
  ~LzwDictionaryPage();
  LzwDictionaryPage(const LzwDictionaryPage&) = delete;
  LzwDictionaryPage& operator=(const LzwDictionaryPage&) = delete;
  std::uint8_t* data() { return data_; }
  int page() const { return page_; }  // the page memory page, -1 for a block of its own

 private:
  int page_ = -1;
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* data_ = nullptr;
};

// Decodes one stream from a source.
class LzwReader {
 public:
  explicit LzwReader(ByteSource& source);
  LzwReader(const LzwReader&) = delete;
  LzwReader& operator=(const LzwReader&) = delete;

  // Decoded bytes, up to n; fewer only at the end of the data or on an error (see status()).
  std::size_t read(void* dst, std::size_t n);
  // Exactly n bytes, or false (the data ended early or the stream is damaged).
  bool read_exact(void* dst, std::size_t n);
  bool read_u16(std::uint16_t& value);
  bool read_i16(std::int16_t& value);
  bool read_u32(std::uint32_t& value);
  // A 16-bit length and that many bytes; a length above max_length sets TooLong.
  std::optional<std::string> read_string(std::size_t max_length = 0xFFFF);
  // Discards decoded data up to the end code; true when the stream ended properly. The
  // source is then positioned right after the stream's last block.
  bool finish();

  LzwStatus status() const { return status_; }
  bool failed() const { return lzw_failed(status_); }
  std::uint64_t consumed() const { return consumed_; }  // bytes taken from the source
  int code_width() const { return width_; }
  void set_trace(LzwTrace trace) { trace_ = std::move(trace); }

 private:
  void reset_dictionary();

  ByteSource& source_;
  LzwDictionaryPage page_{kLzwReaderDictionaryBytes};
  std::uint8_t* dict_;
  std::uint64_t window_ = 0;  // unread bits of the current 8-byte block, next one at the top
  int window_bits_ = 0;       // how many
  int width_ = kLzwMinWidth;
  int limit_ = kLzwFirstWidthLimit;
  int next_free_ = kLzwFirstFreeCode;
  int prev_ = -1;          // previous code since the last reset; -1 before the first
  int prev_first_ = 0;     // first byte of the previous code's string
  std::size_t prev_length_ = 0;  // and its length
  std::array<std::uint8_t, 4096> pending_{};  // a decoded string, from pending_pos_ to its end
  std::size_t pending_pos_ = 4096;
  std::uint64_t consumed_ = 0;
  LzwStatus status_ = LzwStatus::Ok;
  LzwTrace trace_;
};

// Encodes one stream into a sink. Call finish() to write the end code and the fill.
class LzwWriter {
 public:
  explicit LzwWriter(ByteSink& sink);
  LzwWriter(const LzwWriter&) = delete;
  LzwWriter& operator=(const LzwWriter&) = delete;

  bool write(const void* data, std::size_t n);
  bool write_u16(std::uint16_t value);
  bool write_i16(std::int16_t value);
  bool write_u32(std::uint32_t value);
  // A 16-bit length and the bytes; a text longer than 65535 bytes sets TooLong.
  bool write_string(std::string_view text);
  // The last string's code, the end code, the remaining bits and the fill; true when every
  // byte reached the sink. Without end_code the stream stops after the last string's code
  // (colour files are written so: their reader takes a known number of bytes).
  bool finish(bool end_code = true);

  LzwStatus status() const { return status_; }
  std::uint64_t bytes_written() const { return written_ + out_len_; }  // including bytes still buffered
  int code_width() const { return width_; }
  void set_trace(LzwTrace trace) { trace_ = std::move(trace); }

 private:
  void put_code(int code);
  void flush_output();

  ByteSink& sink_;
  LzwDictionaryPage page_{kLzwWriterDictionaryBytes};
  std::uint8_t* dict_;
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  int width_ = kLzwMinWidth;
  int limit_ = kLzwFirstWidthLimit;
  int next_free_ = kLzwFirstFreeCode;
  int current_ = -1;  // code of the string matched so far; -1 before the first byte
  std::array<std::uint8_t, 4096> out_{};  // whole 8-byte blocks waiting for the sink
  std::size_t out_len_ = 0;
  std::uint64_t written_ = 0;  // bytes handed to the sink
  LzwStatus status_ = LzwStatus::Ok;
  LzwTrace trace_;
};

// Whole-buffer helpers.
std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> data);
struct LzwDecoded {
  std::vector<std::uint8_t> data;
  LzwStatus status = LzwStatus::Ok;  // End for a complete stream
  std::size_t consumed = 0;          // bytes of the input the stream took
};
// Stops with TooLong once more than max_output bytes would be produced.
LzwDecoded lzw_decompress(std::span<const std::uint8_t> stream, std::size_t max_output);

}  // namespace quire
