// LZW stream reader and writer (format in lzw.h).
#include "files/lzw.h"

#include <algorithm>
#include <cstring>

#include "storage/page_memory.h"

namespace quire {

LzwDictionaryPage::LzwDictionaryPage(std::size_t bytes) {
  if (vm_state().initialised) {
    page_ = vm_alloc_top();  // reports and ends the program when no page can be had
    vm_lock(page_);
    data_ = vm_page(page_);
  }
  if (data_ == nullptr) {
    page_ = -1;
    own_ = std::make_unique<std::uint8_t[]>(bytes);
    data_ = own_.get();
  } else {
    std::memset(data_, 0, bytes);
  }
}

LzwDictionaryPage::~LzwDictionaryPage() {
  // A page memory reset while the stream was open has taken the page back already.
  if (page_ >= 0 && vm_state().initialised && vm_locked(page_)) vm_unlock_release(page_);
}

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
  if (k == kLzwBlockSize)
    std::memcpy(dst, data_.data() + pos_, kLzwBlockSize);  // the reader's usual request, inlined
  else if (k)
    std::memcpy(dst, data_.data() + pos_, k);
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

LzwReader::LzwReader(ByteSource& source) : source_(source), dict_(page_.data()) {
  // Entries 0..255 stand for themselves; their length field lets every code take one path.
  for (int c = 0; c < 256; ++c) {
    std::uint8_t* e = reader_entry(dict_, c);
    store16(e, 0);
    e[2] = static_cast<std::uint8_t>(c);
    e[3] = 1;
  }
  reset_dictionary();
}

void LzwReader::reset_dictionary() {
  width_ = kLzwMinWidth;
  limit_ = kLzwFirstWidthLimit;
  next_free_ = kLzwFirstFreeCode;
  prev_ = -1;
}

std::size_t LzwReader::read(void* dst_void, std::size_t n) {
  // An empty request may come with no buffer at all (an empty section's vector).
  if (n == 0) return 0;
  auto* dst = static_cast<std::uint8_t*>(dst_void);
  std::size_t done = 0;
  if (std::size_t have = pending_.size() - pending_pos_) {  // the rest of a string that did not fit
    done = std::min(have, n);
    std::memcpy(dst, pending_.data() + pending_pos_, done);
    pending_pos_ += done;
  }
  if (done == n || status_ != LzwStatus::Ok) return done;

  // The loop works on copies of the state: stores through dst could otherwise alias it.
  std::uint8_t* const dict = dict_;
  std::uint64_t window = window_;
  int window_bits = window_bits_;
  int width = width_, limit = limit_, next_free = next_free_, prev = prev_, prev_first = prev_first_;
  std::size_t prev_length = prev_length_;
  const bool tracing = static_cast<bool>(trace_);
  LzwStatus status = LzwStatus::Ok;

  while (done < n) {
    int code;
    if (window_bits >= width) {
      code = static_cast<int>(window >> (64 - width));
      window <<= width;
      window_bits -= width;
    } else {
      // The code continues in the next block (or two, when the source gives short blocks);
      // a block is read only when its bits are needed.
      code = window_bits ? static_cast<int>(window >> (64 - window_bits)) : 0;
      int need = width - window_bits;
      for (;;) {
        std::uint8_t b[kLzwBlockSize];
        const std::size_t got = source_.read(b, kLzwBlockSize);
        consumed_ += got;
        if (got == 0) {
          status = LzwStatus::Truncated;
          break;
        }
        std::uint64_t block = 0;
        if (got == kLzwBlockSize) {
          for (std::size_t i = 0; i < kLzwBlockSize; ++i) block = (block << 8) | b[i];  // one load and a byte swap
        } else {
          for (std::size_t i = 0; i < got; ++i) block |= static_cast<std::uint64_t>(b[i]) << (56 - 8 * i);
        }
        const int block_bits = static_cast<int>(8 * got);
        if (block_bits >= need) {
          code = (code << need) | static_cast<int>(block >> (64 - need));
          window = block << need;
          window_bits = block_bits - need;
          break;
        }
        code = (code << block_bits) | static_cast<int>(block >> (64 - block_bits));
        need -= block_bits;
      }
      if (status != LzwStatus::Ok) break;
    }
    if (tracing) trace_(code, width);

    if (code == kLzwClearCode || code == kLzwEndCode) [[unlikely]] {
      if (code == kLzwEndCode) {
        status = LzwStatus::End;
        break;
      }
      width = kLzwMinWidth;
      limit = kLzwFirstWidthLimit;
      next_free = kLzwFirstFreeCode;
      prev = -1;
      continue;
    }
    if (prev < 0) [[unlikely]] {  // first code after a reset: a single byte, no entry yet
      if (code > 255) {
        status = LzwStatus::BadCode;
        break;
      }
      dst[done++] = static_cast<std::uint8_t>(code);
      prev = prev_first = code;
      prev_length = 1;
      continue;
    }
    const bool can_add = next_free < kLzwCodeLimit;
    if (code > next_free || (code == next_free && !can_add)) [[unlikely]] {
      status = LzwStatus::BadCode;
      break;
    }
    // The new entry is the previous string plus the first byte of this code's string. When
    // the code is that very entry (not yet known), its first byte is the previous string's.
    std::uint8_t* added = can_add ? reader_entry(dict, next_free) : nullptr;
    if (added) {
      const std::uint32_t entry = static_cast<std::uint32_t>(prev) | (static_cast<std::uint32_t>(prev_first) << 16) |
                                  (prev_length < 255 ? static_cast<std::uint32_t>(prev_length + 1) << 24 : 0);
      std::memcpy(added, &entry, 4);
    }
    // The code's string, written backwards from its last byte.
    std::size_t length = reader_entry(dict, code)[3];
    std::uint8_t first;
    if (length != 0 && length <= n - done) [[likely]] {
      std::uint8_t* p = dst + done + length;
      unsigned c = static_cast<unsigned>(code);
      while (c >= kLzwFirstFreeCode) {
        std::uint32_t e;  // prefix in the low 16 bits, byte above (little-endian entry)
        std::memcpy(&e, reader_entry(dict, static_cast<int>(c)), 4);
        *--p = static_cast<std::uint8_t>(e >> 16);
        c = e & 0xFFFF;
      }
      *--p = static_cast<std::uint8_t>(c);
      first = static_cast<std::uint8_t>(c);
      done += length;
    } else {
      std::size_t p = pending_.size();
      int c = code;
      while (c >= kLzwFirstFreeCode) {
        const std::uint8_t* e = reader_entry(dict, c);
        pending_[--p] = e[2];
        c = load16(e);
      }
      pending_[--p] = static_cast<std::uint8_t>(c);
      first = static_cast<std::uint8_t>(c);
      length = pending_.size() - p;
      const std::size_t k = std::min(length, n - done);
      std::memcpy(dst + done, pending_.data() + p, k);
      done += k;
      pending_pos_ = p + k;
    }
    if (added) {
      added[2] = first;
      if (++next_free >= limit && width < kLzwMaxWidth) {
        ++width;
        limit = std::min(limit * 2, kLzwCodeLimit);
      }
    }
    prev = code;
    prev_first = first;
    prev_length = length;
  }

  window_ = window;
  window_bits_ = window_bits;
  width_ = width;
  limit_ = limit;
  next_free_ = next_free;
  prev_ = prev;
  prev_first_ = prev_first;
  prev_length_ = prev_length;
  status_ = status;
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

// A new dictionary: the 256 single bytes without children (the other entries are written
// when their codes are assigned).
static void clear_writer_dictionary(std::uint8_t* dict) {
  for (int c = 0; c < 256; ++c) store16(writer_entry(dict, c) + kFirstChild, kNone);
}

LzwWriter::LzwWriter(ByteSink& sink) : sink_(sink), dict_(page_.data()) { clear_writer_dictionary(dict_); }

void LzwWriter::put_code(int code) {
  if (trace_) trace_(code, width_);
  bits_ = (bits_ << width_) | static_cast<std::uint64_t>(code);
  bit_count_ += width_;
  while (bit_count_ >= 8) {
    bit_count_ -= 8;
    out_[out_len_++] = static_cast<std::uint8_t>(bits_ >> bit_count_);
    if (out_len_ == out_.size()) flush_output();
  }
}

void LzwWriter::flush_output() {
  written_ += out_len_;
  if (out_len_ && status_ != LzwStatus::SinkFailed && !sink_.write(out_.data(), out_len_))
    status_ = LzwStatus::SinkFailed;
  out_len_ = 0;
}

bool LzwWriter::write(const void* data_void, std::size_t n) {
  if (status_ != LzwStatus::Ok) return false;
  const auto* data = static_cast<const std::uint8_t*>(data_void);
  const std::uint8_t* const end = data + n;
  if (data == end) return true;

  // The loop works on copies of the state: stores into out_ could otherwise alias it.
  std::uint8_t* const dict = dict_;
  std::uint8_t* const out = out_.data();
  std::size_t out_len = out_len_;
  std::uint64_t bits = bits_;
  int count = bit_count_;
  int width = width_, limit = limit_, next_free = next_free_;
  const bool tracing = static_cast<bool>(trace_);
  auto put = [&](int code) {
    if (tracing) trace_(code, width);
    bits = (bits << width) | static_cast<std::uint64_t>(code);
    count += width;
    while (count >= 8) {
      count -= 8;
      out[out_len++] = static_cast<std::uint8_t>(bits >> count);
      if (out_len == out_.size()) {
        out_len_ = out_len;
        flush_output();
        out_len = 0;
      }
    }
  };

  int cur = current_;
  if (cur < 0) cur = *data++;
  while (data != end) {
    const std::uint8_t c = *data++;
    // Look for the child of the current string that adds byte c; a found child moves to the
    // front of its list, so that frequent continuations are found first.
    std::uint8_t* parent = writer_entry(dict, cur);
    const std::uint16_t head = load16(parent + kFirstChild);
    std::uint16_t child = head, before = kNone;
    while (child != kNone) {
      std::uint8_t* e = writer_entry(dict, child);
      if (e[kByte] == c) break;
      before = child;
      child = load16(e + kNextSibling);
    }
    if (child != kNone) {
      if (before != kNone) {
        std::uint8_t* e = writer_entry(dict, child);
        store16(writer_entry(dict, before) + kNextSibling, load16(e + kNextSibling));
        store16(e + kNextSibling, head);
        store16(parent + kFirstChild, child);
      }
      cur = child;
      continue;
    }
    put(cur);
    if (next_free < kLzwCodeLimit) {
      std::uint8_t* e = writer_entry(dict, next_free);
      store16(e + kFirstChild, kNone);
      store16(e + kNextSibling, head);
      e[kByte] = c;
      store16(parent + kFirstChild, static_cast<std::uint16_t>(next_free));
      ++next_free;
      if (next_free > limit && width < kLzwMaxWidth) {
        ++width;
        limit = std::min(limit * 2, kLzwCodeLimit);
      }
    } else {
      put(kLzwClearCode);
      clear_writer_dictionary(dict);
      width = kLzwMinWidth;
      limit = kLzwFirstWidthLimit;
      next_free = kLzwFirstFreeCode;
    }
    cur = c;
  }
  current_ = cur;
  out_len_ = out_len;
  bits_ = bits;
  bit_count_ = count;
  width_ = width;
  limit_ = limit;
  next_free_ = next_free;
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

bool LzwWriter::finish(bool end_code) {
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
  if (end_code) put_code(kLzwEndCode);
  if (bit_count_ > 0) {
    out_[out_len_++] = static_cast<std::uint8_t>(bits_ << (8 - bit_count_));
    bit_count_ = 0;
  }
  if (out_len_ % kLzwBlockSize != 0) {
    while (out_len_ % kLzwBlockSize != kLzwBlockSize - 1) {
      out_[out_len_++] = kLzwFillByte;
    }
    out_[out_len_++] = kLzwLastFillByte;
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
