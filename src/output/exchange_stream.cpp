// Byte streams and text sinks of the exchange formats (see exchange_stream.h).
#include "output/exchange_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quire {

// Buffers bytes on their way from files or memory to the format readers, and text on its way to a
// DOS file. get() calls fill when the buffer is used up; a read of zero bytes marks the end, and
// after that or an error no further read is tried until rewind clears both flags. DosSink keeps
// its first failure and refuses later calls, and its user must close with finish to get the last
// text written.
bool ByteStream::fill() {
  if (ended_ || failed_) return false;
  len_ = read_some(buffer_, kBufferSize);
  pos_ = 0;
  if (len_ == 0) ended_ = true;
  return len_ > 0;
}

bool ByteStream::rewind() {
  if (!restart()) return false;
  // Reached only after the source has restarted, so a failed restart leaves buffer and flags as
  // they were.
  pos_ = len_ = 0;
  ended_ = failed_ = false;
  return true;
}

bool read_line(ByteStream& in, std::string* line, std::size_t keep, bool* longer) {
  line->clear();
  bool more = false;
  int c = in.get();
  if (c < 0) {
    if (longer) *longer = false;
    return false;
  }
  bool cr = false;  // the last byte kept or skipped was a carriage return
  for (; c >= 0 && c != '\n'; c = in.get()) {
    cr = c == '\r';
    if (line->size() < keep) line->push_back(static_cast<char>(c));
    else more = true;
  }
  // Only a carriage return directly before the line feed or the end of the data is removed; one
  // inside the line stays. If bytes were left out, the last kept byte is not the line's last, so
  // it is not touched.
  if (cr && !line->empty() && line->back() == '\r' && !more) line->pop_back();
  if (longer) *longer = more;
  return true;
}

std::size_t MemoryStream::read_some(std::uint8_t* into, std::size_t max) {
  const std::size_t n = std::min(max, bytes_.size() - offset_);
  std::memcpy(into, bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

std::size_t DosStream::read_some(std::uint8_t* into, std::size_t max) {
  std::uint32_t got = 0;
  if (dos_read(handle_, into, static_cast<std::uint32_t>(max), &got) != kDosOk) {
    failed_ = true;
    return 0;
  }
  return got;
}

bool DosStream::restart() {
  std::int64_t pos = 0;
  return dos_seek(handle_, 0, 0, &pos) == kDosOk;
}

bool DosSink::write(std::string_view text) {
  if (failed_) return false;
  buffer_.append(text);
  return buffer_.size() < 16384 || flush();
}

bool DosSink::flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  std::uint32_t written = 0;
  const int e = dos_write(handle_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), &written);
  // A write that reports success but takes fewer bytes than asked counts as a failure too; if
  // there is no error text then, the reason given is a full disk.
  if (e != kDosOk || written != buffer_.size()) {
    failed_ = true;
    error_ = dos_last_error_text();
    if (error_.empty()) error_ = std::strerror(ENOSPC);
    return false;
  }
  buffer_.clear();
  return true;
}

bool DosSink::finish() {
  if (!flush()) return false;
  if (dos_flush(handle_) == kDosOk) return true;
  failed_ = true;
  error_ = dos_last_error_text();
  return false;
}

}  // namespace quire
