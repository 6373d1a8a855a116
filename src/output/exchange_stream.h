// Byte streams of the exchange formats (DIF, CSV, text import): a buffered reader over an
// open DOS file or over bytes in memory, and text sinks over a DOS file or a string. The
// readers and writers of the formats work on these, so that the tests and the fuzz targets
// feed them from memory and the commands from files.
//
// Global state: none (each stream holds its own buffer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

namespace quire {

// Bytes one at a time from a buffer that the source refills.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // The next byte (0-255), or -1 at the end of the data or after a read error.
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    return buffer_[pos_++];
  }
  // A read failed (the end of the data is not a failure).
  bool failed() const { return failed_; }
  // Starts again at the first byte; false when the source cannot.
  bool rewind();

 protected:
  // Copies up to max bytes; 0 at the end. Sets failed_ on a read error.
  virtual std::size_t read_some(std::uint8_t* into, std::size_t max) = 0;
  virtual bool restart() = 0;
  bool failed_ = false;

 private:
  bool fill();
  static constexpr std::size_t kBufferSize = 16384;
  std::uint8_t buffer_[kBufferSize];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

 private:
  std::size_t read_some(std::uint8_t* into, std::size_t max) override;
  bool restart() override {
    offset_ = 0;
    return true;
  }
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Reads an open file from its current position; the handle stays the caller's.
class DosStream final : public ByteStream {
 public:
  explicit DosStream(DosHandle handle) : handle_(handle) {}

 private:
  std::size_t read_some(std::uint8_t* into, std::size_t max) override;
  bool restart() override;
  DosHandle handle_;
};

// Reads one line up to a line feed or the end of the data, without the line feed and a
// carriage return before it. At most `keep` bytes are kept; *longer (when given) tells
// whether the line had more. False at the end of the data when no byte was left.
bool read_line(ByteStream& in, std::string* line, std::size_t keep, bool* longer = nullptr);

// Where a writer puts its text. write is false once a write has failed.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool write(std::string_view text) = 0;
};

class StringSink final : public TextSink {
 public:
  bool write(std::string_view text) override {
    text_.append(text);
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Buffers text for an open file; finish() writes what is left. After a failure every call
// is false and error_text() tells why (the host's reason).
class DosSink final : public TextSink {
 public:
  explicit DosSink(DosHandle handle) : handle_(handle) {}
  bool write(std::string_view text) override;
  bool finish();
  const std::string& error_text() const { return error_; }

 private:
  bool flush();
  DosHandle handle_;
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace quire
