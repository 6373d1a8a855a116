/*
 * Reads a resource file in two stages: it locates the data block from the trailer at the end of
 * the file, then decodes the sections that the header offsets point to. read_resource_layout does
 * the first stage and may open a linked file; SectionReader does the second, taking the interface
 * sections from the linked file if there is one and the rest from the main file. The first failure
 * fills a ResourceFailure and ends the read. read_whole joins both stages and collects the message
 * texts, for DOS files and memory images alike.
 */
#include "files/resource_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/dos_names.h"
#include "core/errors.h"

namespace quire {
namespace {

ResourceFailure failure_of(int message, std::string name, bool fatal, std::string detail) {
  ResourceFailure f;
  f.message = message;
  f.name = std::move(name);
  f.fatal = fatal;
  f.detail = std::move(detail);
  return f;
}

ResourceFailure error_failure(int code, std::string name, bool fatal, std::string detail) {
  return failure_of(error_message_number(code), std::move(name), fatal, std::move(detail));
}

// Message 0 makes describe_failure use library_text instead of a numbered message. The text is
// fetched at once, since a later failure on the same input replaces it.
ResourceFailure library_failure(const ResourceInput& input, bool fatal, std::string detail) {
  ResourceFailure f = failure_of(0, "", fatal, std::move(detail));
  f.library_text = input.error_text();
  return f;
}

// Exactly n bytes at pos; a short read (end of the file) is `short_read` set, not a failure.
bool read_exact_at(ResourceInput& in, std::int64_t pos, void* dst, std::size_t n, const std::string& name,
                   bool fatal, const char* what, bool* short_read, ResourceFailure* failure) {
  // *short_read is written only on the way to a true result, so callers test it after the return
  // value. After a short read the end of dst is left untouched.
  std::size_t got = 0;
  InputStatus s = in.read_at(pos, dst, n, &got);
  if (s == InputStatus::SeekFailed) {
    *failure = error_failure(kErrSeek, name, fatal, std::string("cannot seek to the ") + what);
    return false;
  }
  if (s == InputStatus::ReadFailed) {
    *failure = library_failure(in, fatal, std::string("cannot read the ") + what);
    return false;
  }
  *short_read = got < n;
  return true;
}

// The sections after opening: every damage is "not a valid input file" and ends the program.
class SectionReader {
 public:
  // The arguments are kept by reference and must outlive the reader. image->layout must already be
  // filled, because run takes the offsets from it. Both inputs are the same object when there is
  // no linked file.
  SectionReader(ResourceInput& main, ResourceInput& interface, ResourceImage* image, ResourceFailure* failure)
      : main_(main), interface_(interface), image_(*image), failure_(*failure) {}

  bool run() {
    const ResourceLayout& l = image_.layout;
    // Failures in the interface sections name the file those sections were read from.
    const std::string interface_name = l.linked ? l.linked_file : l.file_name;
    if (!menus_and_messages(l.interface_base + l.interface_offset(1), interface_name)) return false;
    if (l.interface_offset(0) == 0) return damaged(interface_name, "the settings offset is missing");
    if (!settings(l.interface_base + l.interface_offset(0), interface_name)) return false;
    // From here on an offset of 0 means that the section is absent, which is no failure. Interface
    // offsets count from interface_base, header offsets from block_base.
    if (l.interface_offset(2) != 0 && !menu_states(l.interface_base + l.interface_offset(2), interface_name))
      return false;
    if (l.header[4] != 0 && !title(l.block_base + l.header[4])) return false;
    if (l.header[5] != 0 && !worksheet(l.block_base + l.header[5])) return false;
    if (l.header[3] != 0 && !formula_chain(l.block_base + l.header[3])) return false;
    return true;
  }

 private:
  bool damaged(const std::string& name, std::string detail) {
    failure_ = error_failure(kErrInvalidInput, name, true, std::move(detail));
    return false;
  }

  // The report for a stream that did not read as expected.
  bool stream_failed(ResourceInput& in, const InputSource& source, const LzwReader& reader,
                     const std::string& name, const char* what) {
    // The source is asked first, because to the LZW reader a failed read looks like data that
    // ended early. Only when the input is Ok does the reader's own status describe the damage.
    if (source.status() == InputStatus::SeekFailed) {
      failure_ = error_failure(kErrSeek, name, true, std::string("cannot seek in the ") + what);
    } else if (source.status() == InputStatus::ReadFailed) {
      failure_ = library_failure(in, true, std::string("cannot read the ") + what);
    } else {
      failure_ = error_failure(kErrInvalidInput, name, true,
                               std::string("damaged ") + what + " (" + lzw_status_name(reader.status()) + ")");
    }
    return false;
  }

  bool menus_and_messages(std::int64_t pos, const std::string& name) {
    std::uint8_t counts[8];
    bool short_read = false;
    if (!read_exact_at(interface_, pos, counts, sizeof counts, name, true, "menu and message section", &short_read,
                       &failure_))
      return false;
    if (short_read) return damaged(name, "the menu and message section is cut short");
    std::span<const std::uint8_t> c(counts);
    image_.menu_count = le_u16(c, 0);
    image_.pool_size = le_u16(c, 2);
    image_.resident_count = le_u16(c, 4);
    image_.other_count = le_u16(c, 6);
    // The stored count is one less than the number of records: a count of 3 means 4 records, or 96
    // bytes.
    const std::size_t records = std::size_t{image_.menu_count} + 1;
    std::vector<std::uint8_t> tree(records * kMenuRecordSize);
    std::vector<std::uint8_t> pool(image_.pool_size);
    InputSource source(interface_, pos + 8);
    auto reader = std::make_unique<LzwReader>(source);
    // Records and pool lie one after the other in a single compressed stream, so they must be read
    // in this order, and finish must succeed before the source's position is used below.
    if (!reader->read_exact(tree.data(), tree.size()) || !reader->read_exact(pool.data(), pool.size()) ||
        !reader->finish())
      return stream_failed(interface_, source, *reader, name, "menu tree");
    MenuDecode decoded = decode_menu_tree(tree, pool, &image_.menus);
    if (decoded == MenuDecode::BadLink) return damaged(name, "a menu record links outside the tree");
    if (decoded == MenuDecode::BadText) return damaged(name, "a menu record's text lies outside the pool");
    // The index and the resident texts, in pieces of at most 512 bytes, each stopping early
    // at the end of the file (what is not there stays zero).
    const std::int64_t index_pos = source.position();
    // The index covers the resident and the other messages, but only the resident texts follow it
    // into memory. With 2 resident and 3 other messages the index takes 5 * 6 = 30 bytes.
    const std::size_t entries = std::size_t{image_.resident_count} + image_.other_count;
    std::vector<std::uint8_t> index_bytes(entries * 6);
    std::vector<std::uint8_t> resident(std::size_t{image_.resident_count} * kMessageRecordSize);
    if (!read_pieces(index_pos, index_bytes, name) ||
        !read_pieces(index_pos + static_cast<std::int64_t>(index_bytes.size()), resident, name))
      return false;
    image_.message_index.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      std::span<const std::uint8_t> e(index_bytes.data() + i * 6, 6);
      image_.message_index[i] = {static_cast<std::int16_t>(le_u16(e, 0)), static_cast<std::int16_t>(le_u16(e, 2)),
                                 le_u16(e, 4)};
    }
    image_.resident_texts = std::move(resident);
    // This is an absolute position in the interface input, just behind the resident texts. It uses
    // image_.resident_texts because the local vector has been moved from.
    image_.other_texts_base = index_pos + static_cast<std::int64_t>(index_bytes.size() + image_.resident_texts.size());
    return true;
  }

  bool read_pieces(std::int64_t pos, std::vector<std::uint8_t>& out, const std::string& name) {
    for (std::size_t done = 0; done < out.size();) {
      std::size_t n = std::min<std::size_t>(512, out.size() - done);
      bool short_read = false;
      if (!read_exact_at(interface_, pos + static_cast<std::int64_t>(done), out.data() + done, n, name, true,
                         "message index", &short_read, &failure_))
        return false;
      // A short piece still leads to true. If the index itself is cut short, the following call
      // for the resident texts starts beyond the end, reads nothing and succeeds as well.
      if (short_read) break;
      done += n;
    }
    return true;
  }

  bool settings(std::int64_t pos, const std::string& name) {
    std::uint8_t length[2];
    bool short_read = false;
    if (!read_exact_at(interface_, pos, length, 2, name, true, "settings section", &short_read, &failure_))
      return false;
    if (short_read) return damaged(name, "the settings section is cut short");
    image_.settings_length = le_u16(std::span<const std::uint8_t>(length), 0);
    // The stored length includes its own 2 bytes: a length of 100 leaves 98 bytes to read. A
    // length of 0 or 1 gives 0, where a plain subtraction would go below zero.
    const std::size_t stored = image_.settings_length >= 2 ? image_.settings_length - 2u : 0u;
    // Bytes beyond the block's size are not read. A shorter stored block leaves the rest of
    // image_.settings at its earlier values.
    const std::size_t n = std::min(stored, kSettingsBlockSize);
    if (!read_exact_at(interface_, pos + 2, image_.settings.data(), n, name, true, "settings block", &short_read,
                       &failure_))
      return false;
    if (short_read) return damaged(name, "the settings block is cut short");
    return true;
  }

  bool menu_states(std::int64_t pos, const std::string& name) {
    InputSource source(interface_, pos);
    auto reader = std::make_unique<LzwReader>(source);
    auto states = reader->read_string();
    if (!states || !reader->finish()) return stream_failed(interface_, source, *reader, name, "menu state section");
    // The flag tells a section holding an empty string from a section that is absent.
    image_.has_menu_states = true;
    image_.menu_states.assign(states->begin(), states->end());
    return true;
  }

  bool title(std::int64_t pos) {
    InputSource source(main_, pos);
    auto reader = std::make_unique<LzwReader>(source);
    // All title lines share one stream, so each must be read even when it is empty. The stored
    // form is kept beside the parsed one.
    for (int i = 0; i < kTitleLines; ++i) {
      auto line = reader->read_string();
      if (!line) return stream_failed(main_, source, *reader, image_.layout.file_name, "title screen");
      image_.title_stored[i] = *line;
      image_.title[i] = parse_title_line(*line);
    }
    if (!reader->finish()) return stream_failed(main_, source, *reader, image_.layout.file_name, "title screen");
    return true;
  }

  // The column index must describe a cell area: positions on record boundaries inside the
  // page range, columns in ascending order.
  bool check_state_block() {
    const std::string& name = image_.layout.file_name;
    std::uint32_t previous = 0;
    // Entries 0 to 799 must not go backwards, and entry 799 gives the end of the cell area. Entry
    // 800 is tested for range and alignment but takes no part in the ordering.
    for (int col = 0; col <= 800; ++col) {
      // Reading the words as unsigned lets one upper bound catch negative values too: a stored -1
      // becomes 65535.
      const int page = static_cast<std::uint16_t>(field_word(image_.state, state_field::ColumnIndexPages, col));
      const int offset = static_cast<std::uint16_t>(field_word(image_.state, state_field::ColumnIndexOffsets, col));
      if (page > kCellAreaLastPage || offset > kCellAreaLastOffset || offset % 12 != 0)
        return damaged(name, "the column index names a position outside the cell area");
      // Cell records take 12 bytes, so page 2, offset 36 is record 2 * kCellAreaRecordsPerPage +
      // 3.
      const std::uint32_t at = static_cast<std::uint32_t>(page) * kCellAreaRecordsPerPage + offset / 12;
      // Equal neighbours pass; only a step backwards is refused.
      if (col <= 799 && at < previous) return damaged(name, "the column index is out of order");
      if (col <= 799) previous = at;
      if (col == 799) {
        // cell_count sizes the cell images and bounds the cell texts that worksheet reads next.
        image_.cell_count = at;
        // A partly filled page counts as a whole one: page 2, offset 0 gives 2 pages, page 2,
        // offset 12 gives 3.
        image_.cell_pages = page + (offset > 0 ? 1 : 0);
      }
    }
    const int last_attr = field_get(image_.state, state_field::AttributeLast);
    if (last_attr < -1 || last_attr > 255) return damaged(name, "the attribute table's last index is out of range");
    if (field_get(image_.state, state_field::RangeNameCount) < 0) return damaged(name, "a negative range-name count");
    const int columns = field_get(image_.state, state_field::ColumnLimit);
    const int rows = field_get(image_.state, state_field::RowLimit);
    if (columns < 1 || columns > 256 || rows < 1 || rows > 32000)
      return damaged(name, "the column or row limit is out of range");
    return true;
  }

  bool worksheet(std::int64_t pos) {
    const std::string& name = image_.layout.file_name;
    // One source feeds three compressed streams that lie back to back: state with strings, cell
    // images, cell texts. Each block has its own reader, which must finish before the next one
    // starts, as the next stream begins at the position it leaves.
    InputSource source(main_, pos);
    {
      auto reader = std::make_unique<LzwReader>(source);
      if (!reader->read_exact(image_.state.data(), image_.state.size()))
        return stream_failed(main_, source, *reader, name, "worksheet state block");
      for (std::string& s : image_.strings) {
        auto text = reader->read_string();
        if (!text) return stream_failed(main_, source, *reader, name, "worksheet strings");
        s = *text;
      }
      if (!reader->finish()) return stream_failed(main_, source, *reader, name, "worksheet strings");
    }
    // This has to come before the cell images, because it checks the column index and derives
    // cell_count from it.
    if (!check_state_block()) return false;
    {
      auto reader = std::make_unique<LzwReader>(source);
      image_.cells.resize(image_.cell_count);
      std::uint8_t buf[4 * 512];
      // The images are read in batches that fit buf: 1000 cells come as 512 and 488. With no cells
      // the loop is skipped, but the stream must still be there and finish.
      for (std::size_t done = 0; done < image_.cells.size();) {
        std::size_t n = std::min<std::size_t>(512, image_.cells.size() - done);
        if (!reader->read_exact(buf, n * 4)) return stream_failed(main_, source, *reader, name, "cell images");
        for (std::size_t i = 0; i < n; ++i) {
          std::span<const std::uint8_t> r(buf + i * 4, 4);
          image_.cells[done + i] = {le_u16(r, 0), static_cast<std::int16_t>(le_u16(r, 2))};
        }
        done += n;
      }
      if (!reader->finish()) return stream_failed(main_, source, *reader, name, "cell images");
    }
    {
      auto reader = std::make_unique<LzwReader>(source);
      std::size_t total = 0;
      for (;;) {
        std::uint16_t page = 0;
        std::int16_t offset = 0;
        // Each entry starts with a page and an offset. The list has no count; a negative offset
        // ends it, and the page word before that offset is read and ignored.
        if (!reader->read_u16(page) || !reader->read_i16(offset))
          return stream_failed(main_, source, *reader, name, "cell texts");
        if (offset < 0) break;
        if (page > kCellAreaLastPage || offset > kCellAreaLastOffset || offset % 12 != 0)
          return damaged(name, "a cell text names a position outside the cell area");
        CellTextEntry entry;
        entry.record = static_cast<std::uint32_t>(page) * kCellAreaRecordsPerPage + offset / 12;
        // A position can lie inside the page range and still be past the last used record, so this
        // test must come before cells is indexed.
        if (entry.record >= image_.cell_count) return damaged(name, "a cell text names a record beyond the cell area");
        // The flags come from the cell images, which is why their stream is decoded before the
        // texts.
        const std::uint16_t flags = image_.cells[entry.record].flags;
        if (!(flags & 0x0400)) return damaged(name, "a cell text names a record that holds no text");
        // All three bits must be set for a count to precede the text: 0x0602 and 0x0603 have one,
        // 0x0600 has none. A wrong choice here would shift everything read after it in the stream.
        if ((flags & 0x0602) == 0x0602) {
          std::uint16_t count = 0;
          if (!reader->read_u16(count)) return stream_failed(main_, source, *reader, name, "cell texts");
          if (count < 1 || count > 32000) return damaged(name, "a run record's count is out of range");
          entry.run_count = count;
        }
        auto text = reader->read_string(kMaxCellTextLength);
        if (!text) return stream_failed(main_, source, *reader, name, "cell texts");
        // Each text is charged its length plus 6 bytes, so 10 characters add 16. The total is
        // tested before the entry is stored, which bounds the growth of cell_texts.
        total += text->size() + 6;
        if (total > kMaxSectionBytes) return damaged(name, "the cell texts do not fit the page memory");
        entry.text = std::move(*text);
        image_.cell_texts.push_back(std::move(entry));
      }
      if (!reader->finish()) return stream_failed(main_, source, *reader, name, "cell texts");
    }
    return true;
  }

  bool formula_chain(std::int64_t pos) {
    const std::string& name = image_.layout.file_name;
    InputSource source(main_, pos);
    auto reader = std::make_unique<LzwReader>(source);
    std::vector<std::uint8_t>& out = image_.formula_chain;
    std::uint8_t buf[4096];
    for (;;) {
      // The chain has no stored length and runs to the end of its stream. The size test comes
      // before the insert, so the vector does not grow past kMaxSectionBytes.
      std::size_t n = reader->read(buf, sizeof buf);
      if (out.size() + n > kMaxSectionBytes) return damaged(name, "the formula chain does not fit the page memory");
      out.insert(out.end(), buf, buf + n);
      // A short read means either the end or damage, and the status below tells which. A chain of
      // exactly 8192 bytes takes a third read that returns 0.
      if (n < sizeof buf) break;
    }
    if (reader->status() != LzwStatus::End) return stream_failed(main_, source, *reader, name, "formula chain");
    return true;
  }

  ResourceInput& main_;
  ResourceInput& interface_;
  ResourceImage& image_;
  ResourceFailure& failure_;
};

}  // namespace

// The layout is built in a local and reaches *layout only on success. *linked_input is set only
// when the interface part lies in a linked file; otherwise the caller uses the main input for it.
// The fatal flag passed with each failure differs from step to step, so keep it when moving code.
bool read_resource_layout(ResourceInput& main, const std::string& file_name, const LinkedFileOpener& open_linked,
                          ResourceLayout* layout, std::unique_ptr<ResourceInput>* linked_input,
                          ResourceFailure* failure) {
  ResourceLayout l;
  l.file_name = file_name;
  // 2. The trailer.
  l.file_size = main.size();
  if (l.file_size < 0) {
    *failure = error_failure(kErrSeek, file_name, false, "cannot seek to the end of the file");
    return false;
  }
  std::uint8_t trailer[8] = {};
  bool short_read = false;
  if (l.file_size >= 8) {
    if (!read_exact_at(main, l.file_size - 8, trailer, 8, file_name, false, "trailer", &short_read, failure))
      return false;
  }
  std::span<const std::uint8_t> t(trailer);
  // A file under 8 bytes has no room for a trailer and is reported in the same way as a wrong
  // signature.
  if (l.file_size < 8 || short_read || le_u32(t, 4) != kResourceSignature) {
    *failure = failure_of(105, file_name, false, "the trailer's signature is wrong");
    return false;
  }
  l.stored_length = le_u32(t, 0);
  // With a file size of 1000 and a stored length of 493 the block starts at 1000 - (493 + 7) =
  // 500. The sum is made in 64 bits, so a huge stored length gives a negative base, which is
  // caught below, and does not wrap round.
  l.block_base = l.file_size - (static_cast<std::int64_t>(l.stored_length) + 7);
  if (l.block_base < 0) {
    *failure = error_failure(kErrSeek, file_name, false, "the stored length reaches before the start of the file");
    return false;
  }
  // 3. The header and its offsets.
  std::uint8_t header[kHeaderSize];
  if (!read_exact_at(main, l.block_base, header, kHeaderSize, file_name, true, "block header", &short_read, failure))
    return false;
  if (short_read) {
    *failure = error_failure(kErrInvalidInput, "", true, "the block header is cut short");
    return false;
  }
  for (int i = 0; i < kHeaderOffsets; ++i) l.header[i] = le_u32(std::span<const std::uint8_t>(header), i * 4u);
  for (int i : {0, 3, 4, 5}) {
    // Stored values from 2^31 up become negative here and are refused. 0 passes, since it marks a
    // part that is absent.
    const std::int32_t v = static_cast<std::int32_t>(l.header[i]);
    if (v < 0 || v > kMaxSectionOffset) {
      *failure = error_failure(kErrInvalidInput, "", true, "header offset " + std::to_string(i) + " is out of range");
      return false;
    }
  }
  // 4. The interface part.
  l.interface_base = l.block_base;
  // Without a settings offset the interface part lies in another file, whose name is stored at
  // header offset 1 as a 16-bit length followed by that many characters.
  if (l.header[0] == 0) {
    if (l.header[1] == 0) {
      *failure = error_failure(kErrInvalidInput, file_name, true, "no settings and no linked file");
      return false;
    }
    l.linked = true;
    std::uint8_t length_bytes[2];
    const std::int64_t record = l.block_base + l.header[1];
    if (!read_exact_at(main, record, length_bytes, 2, file_name, true, "linked-file name", &short_read, failure))
      return false;
    const std::uint16_t length = le_u16(std::span<const std::uint8_t>(length_bytes), 0);
    if (short_read || length > kMaxLinkedName) {
      *failure = error_failure(kErrInvalidInput, "", true, "the linked-file name record is too long");
      return false;
    }
    std::string stored(length, '\0');
    if (!read_exact_at(main, record + 2, stored.data(), length, file_name, true, "linked-file name", &short_read,
                       failure))
      return false;
    // The opener is thus given a name that is not empty and holds no zero byte.
    if (short_read || stored.find('\0') != std::string::npos || stored.empty()) {
      *failure = error_failure(kErrInvalidInput, "", true, "the linked-file name record is damaged");
      return false;
    }
    l.linked_name = stored;
    if (!open_linked) {
      *failure = error_failure(kErrFileNotFound, stored, false, "no linked file can be opened here");
      return false;
    }
    // linked_name keeps the name as stored, while the opener puts the name it found into
    // linked_file, which later reports use. When it returns null it has already filled *failure.
    std::unique_ptr<ResourceInput> linked = open_linked(stored, &l.linked_file, failure);
    if (!linked) return false;
    const std::int64_t size = linked->size();
    if (size < 0) {
      *failure = error_failure(kErrSeek, l.linked_file, false, "cannot seek to the end of the linked file");
      return false;
    }
    std::uint8_t first[12] = {}, last[4] = {};
    // Both start as true so that a linked file under 12 bytes, which is not read at all, fails the
    // test of the marks below.
    bool short_first = true, short_last = true;
    if (size >= 12) {
      if (!read_exact_at(*linked, 0, first, 12, l.linked_file, false, "linked-file header", &short_first, failure) ||
          !read_exact_at(*linked, size - 4, last, 4, l.linked_file, false, "linked-file marks", &short_last, failure))
        return false;
    }
    if (short_first || short_last || le_u32(std::span<const std::uint8_t>(last), 0) != kLinkedFileMark ||
        le_u32(std::span<const std::uint8_t>(first), 0) == 0) {
      *failure = failure_of(105, l.linked_file, false, "the linked file's marks are wrong");
      return false;
    }
    for (int i = 0; i < 3; ++i) l.interface_header[i] = le_u32(std::span<const std::uint8_t>(first), i * 4u);
    // Offsets in a linked file count from its first byte, not from a block inside it.
    l.interface_base = 0;
    *linked_input = std::move(linked);
  }
  *layout = std::move(l);
  return true;
}

// The layout in *image must come from read_resource_layout, and interface must be the linked input
// if that call gave one, or else main itself.
bool read_resource_sections(ResourceInput& main, ResourceInput& interface, ResourceImage* image,
                            ResourceFailure* failure) {
  SectionReader reader(main, interface, image, failure);
  return reader.run();
}

bool read_message_record(ResourceInput& interface, std::int64_t other_texts_base, std::uint16_t offset,
                         std::uint8_t record[kMessageRecordSize]) {
  std::size_t got = 0;
  // A record cut short by the end of the file is a failure here, whereas a resident text cut short
  // is filled with zeros.
  return interface.read_at(other_texts_base + offset, record, kMessageRecordSize, &got) == InputStatus::Ok &&
         got == kMessageRecordSize;
}

std::string message_record_text(std::span<const std::uint8_t> record) {
  std::string text;
  // The text ends at the first zero byte, at kMessageMaxLength or at the end of the record, so a
  // record without a zero byte is handled too.
  for (std::size_t i = 0; i < record.size() && i < static_cast<std::size_t>(kMessageMaxLength) && record[i]; ++i)
    text.push_back(static_cast<char>(record[i]));
  return text;
}

namespace {

void collect_messages(ResourceInput& interface, ResourceRead* read) {
  const ResourceImage& img = read->image;
  for (const MessageIndexEntry& e : img.message_index) {
    std::string text;
    // The state decides what the offset counts from: for -1 it is the start of resident_texts in
    // memory, for other values it is other_texts_base in the file.
    if (e.state == -1) {
      // subspan requires its range to lie inside the texts. An entry that fails this test keeps an
      // empty text.
      if (std::size_t{e.offset} + kMessageRecordSize <= img.resident_texts.size())
        text = message_record_text(std::span(img.resident_texts).subspan(e.offset, kMessageRecordSize));
    } else {
      std::uint8_t record[kMessageRecordSize];
      if (read_message_record(interface, img.other_texts_base, e.offset, record)) text = message_record_text(record);
    }
    // An entry is added even when its text could not be read, so messages has the same length and
    // order as message_index.
    read->messages.emplace_back(e.number, std::move(text));
  }
}

ResourceRead read_whole(ResourceInput& main, const std::string& name, const LinkedFileOpener& opener) {
  ResourceRead read;
  ResourceFailure failure;
  // This owns the linked input until the function returns, which covers the sections and the
  // message texts read from it.
  std::unique_ptr<ResourceInput> linked;
  // The order matters: the sections need the layout and the linked input that the first call sets.
  // Sections decoded before a failure stay in read.image.
  if (!read_resource_layout(main, name, opener, &read.image.layout, &linked, &failure) ||
      !read_resource_sections(main, linked ? *linked : main, &read.image, &failure)) {
    read.failure = failure;
    return read;
  }
  collect_messages(linked ? *linked : main, &read);
  return read;
}

// A DOS file as an input that owns (and closes) its handle.
class OwnedDosInput final : public ResourceInput {
 public:
  explicit OwnedDosInput(DosHandle h) : input_(h), handle_(h) {}
  ~OwnedDosInput() override { dos_close(handle_); }
  std::int64_t size() override { return input_.size(); }
  InputStatus read_at(std::int64_t pos, void* dst, std::size_t n, std::size_t* got) override {
    return input_.read_at(pos, dst, n, got);
  }
  std::string error_text() const override { return input_.error_text(); }

 private:
  DosInput input_;
  DosHandle handle_;
};

}  // namespace

std::string find_linked_file(const std::string& stored_name) {
  const std::string name = upper_case(stored_name);
  const std::string current = dos_current_directory();
  auto exists = [](const std::string& n) { return !n.empty() && dos_exists(n) && !dos_is_directory(n); };
  // A name with a directory or drive is tried in that one place and does not fall back to the
  // search below.
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos || name.find(':') != std::string::npos) {
    std::string full = absolute_dos_name(name, current);
    return exists(full) ? full : "";
  }
  // The current directory comes first, then the PATH entries in their order, and the first match
  // wins.
  std::vector<std::string> dirs{current};
  const char* path = std::getenv("PATH");
  // An entry that starts with "/" is a host path and is converted; the others are taken as DOS
  // names. An unset PATH counts as an empty list.
  for (const std::string& d : split_path_list(path ? path : "")) dirs.push_back(d[0] == '/' ? host_to_dos(d) : d);
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    std::string full = absolute_dos_name(join_dos_path(dir, name), current);
    if (exists(full)) return full;
  }
  return "";
}

ResourceRead read_resource_file(const std::string& dos_name) {
  DosHandle h = 0;
  // No handle has been opened when this fails, so the early return has nothing to close.
  // Afterwards main owns the handle and closes it on return.
  if (dos_open(dos_name, DosOpen::Read, &h) != kDosOk) {
    ResourceRead read;
    read.failure = error_failure(kErrCannotOpen, dos_name, false, "cannot open the file");
    return read;
  }
  OwnedDosInput main(h);
  LinkedFileOpener opener = [](const std::string& stored, std::string* found,
                               ResourceFailure* failure) -> std::unique_ptr<ResourceInput> {
    *found = find_linked_file(stored);
    if (found->empty()) {
      *failure = error_failure(kErrFileNotFound, stored, false, "the linked file is not found");
      return nullptr;
    }
    DosHandle lh = 0;
    if (dos_open(*found, DosOpen::Read, &lh) != kDosOk) {
      *failure = error_failure(kErrCannotOpen, *found, false, "cannot open the linked file");
      return nullptr;
    }
    // The handle passes to the returned input, which closes it when read_whole lets go of it.
    return std::make_unique<OwnedDosInput>(lh);
  };
  return read_whole(main, dos_name, opener);
}

ResourceRead read_resource_memory(std::span<const std::uint8_t> file,
                                  std::optional<std::span<const std::uint8_t>> linked_file) {
  MemoryInput main(file);
  // The opener refers to linked_file by reference, so it must not outlive this call. The inputs
  // only view the caller's bytes, which must stay in place until the read is done.
  LinkedFileOpener opener = [&](const std::string& stored, std::string* found,
                                ResourceFailure* failure) -> std::unique_ptr<ResourceInput> {
    if (!linked_file) {
      *failure = error_failure(kErrFileNotFound, stored, false, "no linked file was given");
      return nullptr;
    }
    *found = stored;
    return std::make_unique<MemoryInput>(*linked_file);
  };
  // The main image has no name, so failures that report it carry an empty one, which
  // describe_failure leaves out.
  return read_whole(main, "", opener);
}

std::string describe_failure(const ResourceFailure& failure) {
  // The parts are joined as message, space, name, colon, detail. For the name A.DAT and the detail
  // "cannot open the file" the message is followed by " A.DAT: cannot open the file".
  std::string text = failure.message ? message_text(failure.message) : failure.library_text;
  if (!failure.name.empty()) text += " " + failure.name;
  if (!failure.detail.empty()) text += ": " + failure.detail;
  return text;
}

}  // namespace quire
