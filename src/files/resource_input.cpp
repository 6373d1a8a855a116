/*
 * Serves positioned reads from memory or from a DOS handle, and turns either into a sequential
 * byte stream. A read that meets the end of the data still returns Ok with a smaller count, so
 * callers find truncation by comparing counts. DosInput::read_at copies out of one window and
 * calls fill when the wanted position lies outside it. InputSource keeps its own position and
 * hands every request to read_at.
 */
#include "files/resource_input.h"

#include <algorithm>
#include <cstring>

namespace quire {
namespace {
constexpr std::size_t kWindowSize = 4096;
}

InputStatus MemoryInput::read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) {
  *got = 0;
  if (pos < 0) return InputStatus::SeekFailed;
  // A position at or past the end counts as the end of the data: Ok with *got still 0.
  if (static_cast<std::uint64_t>(pos) >= data_.size()) return InputStatus::Ok;
  std::size_t start = static_cast<std::size_t>(pos);
  std::size_t count = std::min(n, data_.size() - start);
  if (count) std::memcpy(dst, data_.data() + start, count);
  *got = count;
  return InputStatus::Ok;
}

std::int64_t DosInput::size() {
  std::int64_t end = -1;
  if (dos_seek(handle_, 0, 2, &end) != kDosOk) {
    error_text_ = dos_last_error_text();
    return -1;
  }
  return end;
}

InputStatus DosInput::fill(std::int64_t pos) {
  window_.resize(kWindowSize);
  std::int64_t at = -1;
  if (dos_seek(handle_, pos, 0, &at) != kDosOk || at != pos) {
    error_text_ = dos_last_error_text();
    // With -1 here read_at cannot take bytes from the window after a failed refill.
    window_pos_ = -1;
    return InputStatus::SeekFailed;
  }
  std::uint32_t read = 0;
  if (dos_read(handle_, window_.data(), kWindowSize, &read) != kDosOk) {
    error_text_ = dos_last_error_text();
    window_pos_ = -1;
    return InputStatus::ReadFailed;
  }
  window_.resize(read);
  window_pos_ = pos;
  return InputStatus::Ok;
}

InputStatus DosInput::read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) {
  *got = 0;
  if (pos < 0) return InputStatus::SeekFailed;
  auto* out = static_cast<std::uint8_t*>(dst);
  while (n > 0) {
    bool inside = window_pos_ >= 0 && pos >= window_pos_ &&
                  pos < window_pos_ + static_cast<std::int64_t>(window_.size());
    if (!inside) {
      InputStatus s = fill(pos);
      if (s != InputStatus::Ok) return s;
      if (window_.empty()) return InputStatus::Ok;  // end of the file
    }
    std::size_t from = static_cast<std::size_t>(pos - window_pos_);
    std::size_t count = std::min(n, window_.size() - from);
    std::memcpy(out, window_.data() + from, count);
    out += count;
    *got += count;
    pos += static_cast<std::int64_t>(count);
    n -= count;
    // A short window marks the end of the file. In a 5000-byte file the window at 4096 holds 904
    // bytes; once they are copied the loop stops without another DOS read.
    if (window_.size() < kWindowSize && from + count == window_.size()) return InputStatus::Ok;
  }
  return InputStatus::Ok;
}

std::size_t InputSource::read(std::uint8_t* dst, std::size_t n) {
  // A failure stays: later calls return 0 bytes and leave the input alone.
  if (status_ != InputStatus::Ok) return 0;
  std::size_t got = 0;
  status_ = input_.read_at(pos_, dst, n, &got);
  pos_ += static_cast<std::int64_t>(got);
  return status_ == InputStatus::Ok ? got : 0;
}

}  // namespace quire
