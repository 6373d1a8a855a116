// Random-access inputs for the resource reader: an open DOS file (the run-time) or a memory
// image (quire-build --dump, tests, the fuzz target), and an LZW byte source over either that
// starts at a position and never reads past the end of the input.
//
// Global state: none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/lzw.h"
#include "platform/dos_file.h"

namespace quire {

enum class InputStatus {
  Ok,
  SeekFailed,  // the position could not be reached (error 34)
  ReadFailed,  // the read itself failed (the library's error text)
};

class ResourceInput {
 public:
  virtual ~ResourceInput() = default;
  // The size in bytes; -1 when the end cannot be found (a seek failure).
  virtual std::int64_t size() = 0;
  // Reads up to n bytes at pos into dst; *got tells how many (fewer only at the end).
  virtual InputStatus read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) = 0;
  // The run-time library's text for the last failure ("" when unknown).
  virtual std::string error_text() const { return ""; }
};

// A memory image (it must outlive the input).
class MemoryInput final : public ResourceInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> data) : data_(data) {}
  std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
  InputStatus read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) override;

 private:
  std::span<const std::uint8_t> data_;
};

// An open DOS handle, read through a 4 KB window so that the LZW reader's 8-byte requests do
// not each become a DOS call. The handle is not closed by the input.
class DosInput final : public ResourceInput {
 public:
  explicit DosInput(DosHandle handle) : handle_(handle) {}
  std::int64_t size() override;
  InputStatus read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) override;
  std::string error_text() const override { return error_text_; }
  DosHandle handle() const { return handle_; }

 private:
  InputStatus fill(std::int64_t pos);

  DosHandle handle_;
  std::vector<std::uint8_t> window_;
  std::int64_t window_pos_ = -1;  // file position of window_[0]; -1 none
  std::string error_text_;
};

// The bytes of an input from a position on, for the LZW reader. A failure of the input ends
// the data (the reader sees Truncated) and is kept in status().
class InputSource final : public ByteSource {
 public:
  InputSource(ResourceInput& input, std::int64_t pos) : input_(input), pos_(pos) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override;
  std::int64_t position() const { return pos_; }
  InputStatus status() const { return status_; }

 private:
  ResourceInput& input_;
  std::int64_t pos_;
  InputStatus status_ = InputStatus::Ok;
};

}  // namespace quire
