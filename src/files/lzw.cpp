// LZW stream reader and writer (format in lzw.h).
#include "files/lzw.h"

#include <algorithm>
#include <cstring>

namespace quire {

namespace {

constexpr std::uint16_t kNone = 0xFFFF;

inline std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Reader entry fields.
inline std::uint8_t* reader_entry(std::uint8_t* dict, int code) { return dict + code * kLzwReaderEntrySize; }
// Writer entry fields.
inline std::uint8_t* writer_entry(std::uint8_t* dict, int code) { return dict + code * kLzwWriterEntrySize; }
constexpr int kFirstChild = 0, kNextSibling = 2, kByte = 4;

}  // namespace

const char* lzw_status_name(LzwStatus status) {
  switch (status) {
    case LzwStatus::Ok: return "ok";
    case LzwStatus::End: return "end";
    case LzwStatus::Truncated: return "truncated stream";
    case LzwStatus::BadCode: return "bad code";
    case LzwStatus::TooLong: return "too long";
    case LzwStatus::SinkFailed: return "write failed";
  }
  return "?";
}

std::size_t SpanSource::read(std::uint8_t* dst, std::size_t n) {
  std::size_t k = std::min(n, data_.size() - pos_);
  if (k) std::memcpy(dst, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

std::size_t BoundedSource::read(std::uint8_t* dst, std::size_t n) {
  if (left_ < n) n = static_cast<std::size_t>(left_);
  if (n == 0) return 0;
  std::size_t k = inner_.read(dst, n);
  left_ -= std::min<std::uint64_t>(k, left_);
  return k;
}

bool VectorSink::write(const std::uint8_t* src, std::size_t n) {
  out_.insert(out_.end(), src, src + n);
  return true;
}

// ---- reader ----

LzwReader::LzwReader(ByteSource& source) : source_(source), dict_(page_.data()) { reset_dictionary(); }

void LzwReader::reset_dictionary() {
  width_ = kLzwMinWidth;
  limit_ = kLzwFirstWidthLimit;
  next_free_ = kLzwFirstFreeCode;
  prev_ = -1;
}

// Takes the next code of the current width, reading a new 8-byte block when the bits run out.
bool LzwReader::next_code(int& code) {
  while (bit_count_ < width_) {
    if (block_pos_ == block_len_) {
      block_len_ = source_.read(block_.data(), kLzwBlockSize);
      block_pos_ = 0;
      consumed_ += block_len_;
      if (block_len_ == 0) {
        status_ = LzwStatus::Truncated;
        return false;
      }
    }
    bits_ = (bits_ << 8) | block_[block_pos_++];
    bit_count_ += 8;
  }
  bit_count_ -= width_;
  code = static_cast<int>((bits_ >> bit_count_) & ((1u << width_) - 1));
  if (trace_) trace_(code, width_);
  return true;
}

// Writes the string of a code backwards into pending_, ending at its last byte.
bool LzwReader::decode(int code) {
  std::size_t p = pending_.size();
  while (code >= kLzwFirstFreeCode) {
    const std::uint8_t* e = reader_entry(dict_, code);
    pending_[--p] = e[2];
    code = load16(e);
  }
  pending_[--p] = static_cast<std::uint8_t>(code);
  pending_pos_ = p;
  return true;
}

std::size_t LzwReader::read(void* dst_void, std::size_t n) {
  auto* dst = static_cast<std::uint8_t*>(dst_void);
  std::size_t done = 0;
  while (done < n) {
    std::size_t have = pending_.size() - pending_pos_;
    if (have) {
      std::size_t k = std::min(have, n - done);
      std::memcpy(dst + done, pending_.data() + pending_pos_, k);
      pending_pos_ += k;
      done += k;
      continue;
    }
    if (status_ != LzwStatus::Ok) break;
    int code;
    if (!next_code(code)) break;
    if (code == kLzwClearCode) {
      reset_dictionary();
      continue;
    }
    if (code == kLzwEndCode) {
      status_ = LzwStatus::End;
      break;
    }
    if (prev_ < 0) {  // first code after a reset: a single byte, no entry yet
      if (code > 255) {
        status_ = LzwStatus::BadCode;
        break;
      }
      pending_pos_ = pending_.size() - 1;
      pending_[pending_pos_] = static_cast<std::uint8_t>(code);
      prev_ = prev_first_ = code;
      continue;
    }
    const bool can_add = next_free_ < kLzwCodeLimit;
    if (code > next_free_ || (code == next_free_ && !can_add)) {
      status_ = LzwStatus::BadCode;
      break;
    }
    if (code == next_free_) {
      // Not yet known: the previous string followed by its own first byte.
      std::uint8_t* e = reader_entry(dict_, next_free_);
      store16(e, static_cast<std::uint16_t>(prev_));
      e[2] = static_cast<std::uint8_t>(prev_first_);
      e[3] = 0;
      ++next_free_;
      decode(code);
    } else {
      decode(code);
      if (can_add) {
        std::uint8_t* e = reader_entry(dict_, next_free_);
        store16(e, static_cast<std::uint16_t>(prev_));
        e[2] = pending_[pending_pos_];
        e[3] = 0;
        ++next_free_;
      }
    }
    if (next_free_ >= limit_ && width_ < kLzwMaxWidth) {
      ++width_;
      limit_ = std::min(limit_ * 2, kLzwCodeLimit);
    }
    prev_ = code;
    prev_first_ = pending_[pending_pos_];
  }
  return done;
}

bool LzwReader::read_exact(void* dst, std::size_t n) { return read(dst, n) == n; }

bool LzwReader::read_u16(std::uint16_t& value) {
  std::uint8_t b[2];
  if (!read_exact(b, 2)) return false;
  value = load16(b);
  return true;
}

bool LzwReader::read_i16(std::int16_t& value) {
  std::uint16_t u;
  if (!read_u16(u)) return false;
  value = static_cast<std::int16_t>(u);
  return true;
}

bool LzwReader::read_u32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!read_exact(b, 4)) return false;
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

std::optional<std::string> LzwReader::read_string(std::size_t max_length) {
  std::uint16_t length;
  if (!read_u16(length)) return std::nullopt;
  if (length > max_length) {
    status_ = LzwStatus::TooLong;
    return std::nullopt;
  }
  std::string text(length, '\0');
  if (!read_exact(text.data(), length)) return std::nullopt;
  return text;
}

bool LzwReader::finish() {
  std::uint8_t scratch[512];
  while (read(scratch, sizeof scratch) == sizeof scratch) {
  }
  return status_ == LzwStatus::End;
}

// ---- writer ----

LzwWriter::LzwWriter(ByteSink& sink) : sink_(sink), dict_(page_.data()) { reset_dictionary(); }

void LzwWriter::reset_dictionary() {
  for (int c = 0; c < 256; ++c) store16(writer_entry(dict_, c) + kFirstChild, kNone);
  width_ = kLzwMinWidth;
  limit_ = kLzwFirstWidthLimit;
  next_free_ = kLzwFirstFreeCode;
}

void LzwWriter::put_code(int code) {
  if (trace_) trace_(code, width_);
  bits_ = (bits_ << width_) | static_cast<std::uint64_t>(code);
  bit_count_ += width_;
  while (bit_count_ >= 8) {
    bit_count_ -= 8;
    out_[out_len_++] = static_cast<std::uint8_t>(bits_ >> bit_count_);
    ++written_;
    if (out_len_ == out_.size()) flush_output();
  }
}

void LzwWriter::flush_output() {
  if (out_len_ && status_ != LzwStatus::SinkFailed && !sink_.write(out_.data(), out_len_))
    status_ = LzwStatus::SinkFailed;
  out_len_ = 0;
}

bool LzwWriter::write(const void* data_void, std::size_t n) {
  if (status_ != LzwStatus::Ok) return false;
  const auto* data = static_cast<const std::uint8_t*>(data_void);
  const std::uint8_t* end = data + n;
  if (data == end) return true;
  int cur = current_;
  if (cur < 0) cur = *data++;
  while (data != end) {
    const std::uint8_t c = *data++;
    // Look for the child of the current string that adds byte c.
    std::uint16_t child = load16(writer_entry(dict_, cur) + kFirstChild);
    while (child != kNone) {
      const std::uint8_t* e = writer_entry(dict_, child);
      if (e[kByte] == c) break;
      child = load16(e + kNextSibling);
    }
    if (child != kNone) {
      cur = child;
      continue;
    }
    put_code(cur);
    if (next_free_ < kLzwCodeLimit) {
      std::uint8_t* parent = writer_entry(dict_, cur);
      std::uint8_t* e = writer_entry(dict_, next_free_);
      store16(e + kFirstChild, kNone);
      store16(e + kNextSibling, load16(parent + kFirstChild));
      e[kByte] = c;
      store16(parent + kFirstChild, static_cast<std::uint16_t>(next_free_));
      ++next_free_;
      if (next_free_ > limit_ && width_ < kLzwMaxWidth) {
        ++width_;
        limit_ = std::min(limit_ * 2, kLzwCodeLimit);
      }
    } else {
      put_code(kLzwClearCode);
      reset_dictionary();
    }
    cur = c;
  }
  current_ = cur;
  return status_ == LzwStatus::Ok;
}

bool LzwWriter::write_u16(std::uint16_t value) {
  std::uint8_t b[2];
  store16(b, value);
  return write(b, 2);
}

bool LzwWriter::write_i16(std::int16_t value) { return write_u16(static_cast<std::uint16_t>(value)); }

bool LzwWriter::write_u32(std::uint32_t value) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return write(b, 4);
}

bool LzwWriter::write_string(std::string_view text) {
  if (status_ != LzwStatus::Ok) return false;
  if (text.size() > 0xFFFF) {
    status_ = LzwStatus::TooLong;
    return false;
  }
  return write_u16(static_cast<std::uint16_t>(text.size())) && write(text.data(), text.size());
}

bool LzwWriter::finish() {
  if (status_ != LzwStatus::Ok) return false;
  if (current_ >= 0) {
    put_code(current_);
    // The reader adds an entry for this code and may widen before the end code; widen here
    // too so that the end code is written at the width it will be read with.
    if (next_free_ >= limit_ && width_ < kLzwMaxWidth) {
      ++width_;
      limit_ = std::min(limit_ * 2, kLzwCodeLimit);
    }
    current_ = -1;
  }
  put_code(kLzwEndCode);
  if (bit_count_ > 0) {
    out_[out_len_++] = static_cast<std::uint8_t>(bits_ << (8 - bit_count_));
    ++written_;
    bit_count_ = 0;
  }
  if (out_len_ % kLzwBlockSize != 0) {
    while (out_len_ % kLzwBlockSize != kLzwBlockSize - 1) {
      out_[out_len_++] = kLzwFillByte;
      ++written_;
    }
    out_[out_len_++] = kLzwLastFillByte;
    ++written_;
  }
  flush_output();
  if (status_ == LzwStatus::Ok) status_ = LzwStatus::End;
  return status_ == LzwStatus::End;
}

// ---- whole buffers ----

std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 16);
  VectorSink sink(out);
  LzwWriter writer(sink);
  writer.write(data.data(), data.size());
  writer.finish();
  return out;
}

LzwDecoded lzw_decompress(std::span<const std::uint8_t> stream, std::size_t max_output) {
  LzwDecoded result;
  SpanSource source(stream);
  LzwReader reader(source);
  std::uint8_t chunk[4096];
  for (;;) {
    std::size_t k = reader.read(chunk, sizeof chunk);
    if (result.data.size() + k > max_output) {
      result.status = LzwStatus::TooLong;
      result.consumed = source.position();
      return result;
    }
    result.data.insert(result.data.end(), chunk, chunk + k);
    if (k < sizeof chunk) break;
  }
  result.status = reader.status();
  result.consumed = source.position();
  return result;
}

}  // namespace quire
