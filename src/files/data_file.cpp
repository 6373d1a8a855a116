// The worksheet data file: save with the temporary-file commit, retrieve, combine and linked
// loads, the link list and the reservation.
#include "files/data_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/dos_names.h"
#include "core/errors.h"
#include "core/indicators.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/data_file_format.h"
#include "files/file_helpers.h"
#include "files/replacing_write.h"
#include "files/resource.h"
#include "formula/changed_cells.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

constexpr int kErrNotProgramFile = 15;   // 2001: the data file does not exist
constexpr int kMsgAlreadyReserved = 114;
constexpr int kMsgNotReserved = 51;
constexpr int kMsgAccessDenied = 63;
constexpr int kMsgRangeNameNotFound = 245;
constexpr int kMenuCancel = 1045;        // the "RO" item that cancels
constexpr int kMsgIncompleteFile = 421;  // the file ends before its end-of-file record
constexpr int kMsgChangedElsewhere = 422;  // the file changed since it was retrieved or saved

DataFileState g_state;
DataFileHooks g_hooks;
long g_write_fault = -1;

// ---- Byte streams over DOS handles ---------------------------------------------------------

class HandleSink final : public ByteSink {
 public:
  explicit HandleSink(DosHandle h) : handle_(h) {}
  bool write(const std::uint8_t* src, std::size_t n) override {
    if (failed_) return false;
    buffer_.insert(buffer_.end(), src, src + n);
    if (buffer_.size() >= 8192) return flush();
    return true;
  }
  bool flush() {
    if (failed_) return false;
    if (buffer_.empty()) return true;
    std::size_t n = buffer_.size();
    if (g_write_fault >= 0 && total_ + static_cast<long>(n) > g_write_fault) {
      failed_ = true;
      error_text_ = std::strerror(ENOSPC);
      return false;
    }
    std::uint32_t written = 0;
    int e = dos_write(handle_, buffer_.data(), static_cast<std::uint32_t>(n), &written);
    if (e != kDosOk || written != n) {
      failed_ = true;
      error_text_ = dos_last_error_text();
      if (error_text_.empty()) error_text_ = std::strerror(ENOSPC);
      return false;
    }
    total_ += static_cast<long>(n);
    buffer_.clear();
    return true;
  }
  bool failed() const { return failed_; }
  const std::string& error_text() const { return error_text_; }

 private:
  DosHandle handle_;
  std::vector<std::uint8_t> buffer_;
  long total_ = 0;
  bool failed_ = false;
  std::string error_text_;
};

class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(DosHandle h) : handle_(h) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    if (failed_) return 0;
    std::uint32_t got = 0;
    if (dos_read(handle_, dst, static_cast<std::uint32_t>(n), &got) != kDosOk) {
      failed_ = true;
      return 0;
    }
    return got;
  }
  bool failed() const { return failed_; }

 private:
  DosHandle handle_;
  bool failed_ = false;
};

// ---- Helpers -------------------------------------------------------------------------------

std::uint16_t data_file_options() {
  return static_cast<std::uint16_t>(field_get(loaded_settings_block(), settings_field::DataFileOptions));
}

std::uint8_t key_byte() {
  return data_file_key_byte(field_bytes(loaded_settings_block(), settings_field::DataPassword));
}

void update_indicator() { panel_indicators().read_only = !g_state.reserved; }

void close_reservation_handle() {
  if (g_state.handle > 0) dos_close(g_state.handle);
  g_state.handle = 0;
  g_state.reserved = false;
  g_state.reserved_name.clear();
  update_indicator();
}

struct ReadOnlyPages {
  std::uint16_t saved;
  ReadOnlyPages() : saved(vm_read_only_word()) { vm_read_only_word() = static_cast<std::uint16_t>(saved | 1); }
  ~ReadOnlyPages() { vm_read_only_word() = saved; }
};

struct ProtectionOff {
  bool saved = false;
  ProtectionOff() {
    if (g_hooks.swap_protection) saved = g_hooks.swap_protection(false);
  }
  ~ProtectionOff() {
    if (g_hooks.swap_protection) g_hooks.swap_protection(saved);
  }
};

char prefix_for(int align_bits) {
  switch (align_bits & kLabelAlignMask) {
    case 0x10: return '"';
    case 0x20: return '^';
    case 0x30: return '\\';
    case 0x40: return '|';
    default: return '\'';
  }
}

// Text of the current cell with its prefix character.
std::string current_text_with_prefix() {
  const CurrentCell& c = current_cell();
  int align = (c.flags & kFlagLabel) == kFlagLabel ? c.flags : c.attr.w[0];
  return std::string(1, prefix_for(align)) + cell_text();
}

std::vector<std::uint8_t> text_body(int col, int row, const std::string& text) {
  std::string t = text.substr(0, kMaxRecordLength - 6);
  std::vector<std::uint8_t> rest(t.begin(), t.end());
  rest.push_back(0);
  return cell_record_body(col, row, rest);
}

// ---- Saving --------------------------------------------------------------------------------

// Writes the saved area's records. False at the first write failure.
bool write_records(DataRecordWriter& w, const CellRange& area) {
  const std::uint8_t bof[2] = {kBeginFileValue & 0xFF, kBeginFileValue >> 8};
  if (!w.write_record(kRecBeginFile, bof)) return false;
  std::vector<std::uint8_t> dims;
  for (int v : {area.col1 - 1, area.row1 - 1, area.col2 - 1, area.row2 - 1}) {
    dims.push_back(static_cast<std::uint8_t>(v & 0xFF));
    dims.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  if (!w.write_record(kRecDimensions, dims)) return false;

  ReadOnlyPages read_only;
  // Range names wholly inside the area.
  for (int i = 1; i <= cell_store_state().name_count; ++i) {
    std::string name;
    CellRange r;
    if (!name_at(i, &name, &r)) break;
    r = r.normalised();
    if (r.col1 < area.col1 || r.col2 > area.col2 || r.row1 < area.row1 || r.row2 > area.row2) continue;
    if (!w.write_record(kRecRangeName, range_name_body(name, r.col1 - 1, r.row1 - 1, r.col2 - 1, r.row2 - 1)))
      return false;
  }
  // Cells, column by column.
  const int mode = g_state.save_contents;
  RangeCursor cur;
  range_first(&cur, area);
  int col = 0, row = 0;
  while (range_next(&cur, &col, &row)) {
    const CurrentCell& c = current_cell();
    const std::uint16_t flags = c.flags;
    const int fc = col - area.col1;
    if ((flags & kFlagLabel) == kFlagLabel) {
      if (mode != -1) continue;
      std::string text = current_text_with_prefix();
      int first = row, last = row;
      if (flags & kLabelFlagRun) {
        std::uint16_t rows = static_cast<std::uint16_t>(c.record[6] | c.record[7] << 8);
        last = row + std::max<int>(rows, 1) - 1;
      }
      first = std::max(first, area.row1);
      last = std::min(last, area.row2);
      for (int r = first; r <= last; ++r)
        if (!w.write_record(kRecLabel, text_body(fc, r - area.row1, text))) return false;
      continue;
    }
    const int fr = row - area.row1;
    if (flags & kFlagFormula) {
      if (!w.write_record(kRecFormulaMarker, cell_record_body(fc, fr))) return false;
    } else if ((flags & kFlagTemplate) && mode == 0) {
      continue;
    }
    const std::uint16_t state = flags & kFlagStateMask;
    bool ok = true;
    if (state == kFlagEmpty) {
      ok = w.write_record(kRecBlank, cell_record_body(fc, fr));
    } else if (state == kFlagErr || state == kFlagNa) {
      ok = w.write_record(kRecNumber, cell_record_body(fc, fr, state == kFlagNa ? kNaPattern : kErrPattern));
    } else if (flags & kFlagText) {
      ok = w.write_record(kRecLabel, text_body(fc, fr, current_text_with_prefix()));
    } else {
      double v = cell_value_as_double();
      if (std::fabs(v) < 32768.0 && v == std::floor(v)) {
        std::int16_t i = static_cast<std::int16_t>(v);
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>((i >> 8) & 0xFF)};
        ok = w.write_record(kRecInteger, cell_record_body(fc, fr, b));
      } else {
        std::uint8_t b[8];
        std::memcpy(b, &v, 8);
        ok = w.write_record(kRecNumber, cell_record_body(fc, fr, b));
      }
    }
    if (!ok) return false;
  }
  return true;
}

struct HeldFile {
  DosHandle handle = 0;
  void close() {
    if (handle > 0) dos_close(handle);
    handle = 0;
  }
  ~HeldFile() { close(); }
};

// The stamp is kept under the name the links lead to: saving replaces that file.
std::string stamp_name(const std::string& name) {
  std::string target = dos_link_target(name);
  return target.empty() ? name : target;
}

void remember_stamp(const std::string& name) {
  g_state.known_name = stamp_name(name);
  g_state.known_stamp = dos_file_stamp(g_state.known_name);
}

// The file was retrieved or saved here and has been replaced or written since.
bool changed_since_known(const std::string& target) {
  if (g_state.known_name.empty() || !same_file_name(g_state.known_name, target)) return false;
  const DosFileStamp now = dos_file_stamp(target);
  return now.found && now != g_state.known_stamp;
}

}  // namespace

DataFileState& data_file_state() { return g_state; }
DataFileHooks& data_file_hooks() { return g_hooks; }
void data_file_inject_write_fault(long after_bytes) { g_write_fault = after_bytes; }

bool worksheet_save_as(const std::string& raw_name, SaveMode mode, const CellRange& raw_area) {
  std::string name = raw_name;
  if (!make_absolute(&name)) return false;
  const CellRange area = raw_area.normalised();
  const std::uint16_t options = data_file_options();
  const std::uint8_t key = (options & kDataEncipher) ? key_byte() : 0;

  // A save to another name gives up the current reservation.
  const bool to_reserved = g_state.reserved && same_file_name(g_state.reserved_name, name);
  if (g_state.reserved && !to_reserved) data_file_release_quietly();

  // A data file that is a symbolic link is saved through it: the file it leads to is
  // replaced (its directory holds the temporary and the backup), and the link stays.
  const std::string target = dos_link_target(name);
  if (target.empty()) {
    show_file_error_with_reason(kErrCannotOpen, name, host_reason());
    return false;
  }
  if (!check_regular_file(target)) return false;

  if (changed_since_known(target)) report_message(kMsgChangedElsewhere, " " + name);
  OverwriteChoice choice = ask_overwrite(target);
  if (choice == OverwriteChoice::Cancel) return false;
  // The old file is held against other writers until it is replaced; a file another user
  // has reserved cannot be replaced.
  HeldFile guard;
  if (choice != OverwriteChoice::NoFile && !to_reserved) {
    int e = dos_open(target, DosOpen::UpdateDenyWrite, &guard.handle);
    if (e == kDosAccessDenied || e == kDosSharingViolation) {
      critical_error_seen() = false;
      show_file_error_with_reason(kErrCannotOpen, name,
                                  dos_locked_elsewhere(target) ? "another user has it reserved" : host_reason());
      return false;
    }
  }

  std::string temp;
  DosHandle handle = 0;
  if (!create_temporary_beside(target, &temp, &handle)) {
    show_file_error_with_reason(kErrCannotOpen, name, host_reason());
    return false;
  }
  HandleSink sink(handle);
  bool ok;
  {
    DataRecordWriter writer(sink, options, key);
    ok = write_records(writer, area);
    ok = writer.write_record(kRecEndFile, {}) && ok;
    ok = writer.finish() && ok;
  }
  ok = ok && sink.flush() && dos_flush(handle) == kDosOk;
  if (!ok) {
    std::string text = sink.error_text().empty() ? dos_last_error_text() : sink.error_text();
    temporary_discarded(handle, temp);
    if (critical_error_seen())
      critical_error_seen() = false;
    else
      show_runtime_error(text);
    return false;
  }

  // Everything is on disk: now the old file gives way.
  if (choice == OverwriteChoice::Backup) {
    guard.close();  // a file cannot be renamed while a lock is held on it
    if (to_reserved) close_reservation_handle();
    if (!rename_to_backup(target)) {
      temporary_discarded(handle, temp);
      return false;
    }
  }
  // One step: the rename replaces the old file (which keeps its permission bits), and the
  // directory is synced, so the new name is on disk.
  if (dos_replace(temp, target) != kDosOk) {
    std::string text = dos_last_error_text();
    temporary_discarded(handle, temp);
    show_runtime_error(text);
    return false;
  }
  temporary_committed(temp);
  guard.close();
  if (to_reserved) close_reservation_handle();
  if (mode == SaveMode::Save || same_file_name(g_state.known_name, target)) remember_stamp(target);

  if (mode == SaveMode::Extract && !to_reserved) {
    dos_close(handle);
    return true;
  }
  // The new file, already locked through the temporary's handle, is the reservation.
  int64_t pos = 0;
  dos_seek(handle, 0, 0, &pos);
  if (g_state.reserved) close_reservation_handle();
  g_state.reserved = true;
  g_state.handle = handle;
  g_state.reserved_name = name;
  update_indicator();
  if (mode == SaveMode::Extract) return true;  // an extract over the data file keeps it reserved
  g_state.unsaved_changes = false;
  if (field_get(loaded_settings_block(), settings_field::SharedResource) == 0 && g_hooks.write_back_resource)
    g_hooks.write_back_resource();
  startup_state().data_file_name = name;
  if (!resource_is_open() && g_hooks.open_resource_for_update && g_hooks.open_resource_for_update())
    g_state.resource_opened = true;
  update_indicator();
  return true;
}

// ---- Loading -------------------------------------------------------------------------------

namespace {

struct Link {
  int src_col = 0, src_row = 0;  // in the linked file's record coordinates
  int dst_col = 0, dst_row = 0;  // in this worksheet
  std::string file;
  bool done = false;
};

bool read_link(int row, Link* link) {
  if (!cell_find(kLinkColumn, row) || !(current_cell().flags & kFlagText)) return false;
  std::string t = cell_text();
  if (t.size() < 10) return false;
  auto word = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(t[at]) |
                                                       static_cast<std::uint8_t>(t[at + 1]) << 8));
  };
  std::size_t n = static_cast<std::uint16_t>(word(t.size() - 2));
  if (n == 0 || n > t.size() - 10) return false;
  link->src_col = word(0);
  link->src_row = word(2);
  link->dst_col = word(4);
  link->dst_row = word(6);
  link->file = t.substr(t.size() - 2 - n, n);
  return true;
}

enum class Value { Number, Long, Text, Na, Err };
struct CellValue {
  Value kind = Value::Number;
  double number = 0;
  std::int32_t integer = 0;
  std::string text;
};

bool value_is_integer(const CellValue& v) { return v.kind == Value::Long; }

CellValue current_value() {
  CellValue v;
  const CurrentCell& c = current_cell();
  std::uint16_t state = c.flags & kFlagStateMask;
  if (state == kFlagNa) {
    v.kind = Value::Na;
  } else if (state == kFlagErr) {
    v.kind = Value::Err;
  } else if (state == kFlagEmpty || (c.flags & kFlagText)) {
    v.kind = Value::Long;  // empty and text cells count as 0
  } else if (c.flags & kFlagLong) {
    v.kind = Value::Long;
    v.integer = static_cast<std::int32_t>(cell_value_as_double());
  } else {
    v.number = cell_value_as_double();
  }
  return v;
}

// Add or subtract b to a: integers in 32 bits, overflow to a number; ERR dominates NA.
CellValue combine_values(const CellValue& a, const CellValue& b, int sign) {
  CellValue r;
  if (a.kind == Value::Err || b.kind == Value::Err) return CellValue{Value::Err};
  if (a.kind == Value::Na || b.kind == Value::Na) return CellValue{Value::Na};
  if (value_is_integer(a) && value_is_integer(b)) {
    std::int64_t s = static_cast<std::int64_t>(a.integer) + sign * static_cast<std::int64_t>(b.integer);
    if (s >= std::numeric_limits<std::int32_t>::min() && s <= std::numeric_limits<std::int32_t>::max()) {
      r.kind = Value::Long;
      r.integer = static_cast<std::int32_t>(s);
      return r;
    }
    r.number = static_cast<double>(s);
    return r;
  }
  double x = value_is_integer(a) ? a.integer : a.number;
  double y = value_is_integer(b) ? b.integer : b.number;
  r.number = x + sign * y;
  if (!std::isfinite(r.number)) r.kind = Value::Err;
  return r;
}

// Writes a value into the current record, keeping every flag but the value bits.
void put_value(const CellValue& v) {
  std::uint16_t flags = current_cell().flags;
  if ((flags & kFlagText) && v.kind != Value::Text) {
    cell_free_text();
    flags = static_cast<std::uint16_t>(flags & ~kFlagText);
  }
  flags = static_cast<std::uint16_t>(flags & ~(kFlagStateMask | kFlagLong));
  switch (v.kind) {
    case Value::Na:
      cell_set_flags(flags | kFlagNa);
      break;
    case Value::Err:
      cell_set_flags(flags | kFlagErr);
      break;
    case Value::Long:
      cell_set_flags(flags | kFlagLong);
      cell_set_long(v.integer);
      break;
    case Value::Number:
      cell_set_flags(flags);
      cell_set_double(v.number);
      break;
    case Value::Text:
      // The value field becomes a text reference: free the old text, or clear the number.
      if (flags & kFlagText)
        cell_free_text();
      else
        cell_set_double(0.0);
      cell_set_flags(flags | kFlagText);
      cell_set_label(v.text.data(), static_cast<int>(v.text.size()));
      break;
  }
}

// Stores a loaded value at (col, row): into a template cell keeping its flags and attributes,
// else as cell entry stores a value.
void store_value(int col, int row, const CellValue& value) {
  if (cell_find(col, row)) {
    std::uint16_t flags = current_cell().flags;
    if (flags & kFlagTemplate) {
      put_value(value);
      return;
    }
    if (flags & kFlagFormula) {
      // A value for a formula cell replaces the value only (a text too: the formula's result
      // as it was saved); the formula stays.
      put_value(value);
      return;
    }
    if ((flags & kFlagLabel) == kFlagLabel) {
      // The label record becomes an ordinary cell with an input-cell attribute entry.
      AttributeTriple t;
      t.w[0] = static_cast<std::uint16_t>((flags & kLabelAlignMask) | 0x2000);
      t.w[1] = 0x4200;
      if (value.kind != Value::Text) {
        cell_free_text();
        int index = attr_index(t);
        if (!cell_find(col, row)) return;
        cell_set_flags(static_cast<std::uint16_t>(kFlagProtected | index));
      } else {
        int index = attr_index(t);
        if (!cell_find(col, row)) return;
        cell_free_text();
        cell_set_flags(static_cast<std::uint16_t>(kFlagProtected | kFlagText | index));
        cell_set_label(value.text.data(), static_cast<int>(value.text.size()));
        return;
      }
    }
    put_value(value);
    return;
  }
  AttributeTriple t;
  t.w[0] = 0x2000;
  t.w[1] = 0x4200;
  int index = attr_index(t);
  cells_create(col, row, col, row, static_cast<std::uint16_t>(kFlagProtected | index));
  if (!cell_find(col, row)) return;
  put_value(value);
}

bool is_pattern(const DataRecord& rec, std::size_t at, const std::array<std::uint8_t, 8>& pattern) {
  return rec.body.size() >= at + 8 && std::equal(pattern.begin(), pattern.end(), rec.body.begin() + at);
}

// Decodes a value record; false when the record carries no value to store.
bool record_value(const DataRecord& rec, bool combining, CellValue* v) {
  switch (rec.type) {
    case kRecInteger:
      if (rec.body.size() < 7) return false;
      v->kind = Value::Long;
      v->integer = record_i16(rec, 5);
      return true;
    case kRecNumber:
    case kRecFormula: {
      if (rec.body.size() < 13) return false;
      if (is_pattern(rec, 5, kNaPattern)) {
        v->kind = Value::Na;
        return true;
      }
      if (rec.body[11] == kErrPattern[6] && rec.body[12] == kErrPattern[7]) {
        bool low_zero = std::all_of(rec.body.begin() + 5, rec.body.begin() + 11, [](std::uint8_t b) { return b == 0; });
        if (rec.type == kRecFormula && (combining || !low_zero)) return false;
        if (low_zero) {
          v->kind = Value::Err;
          return true;
        }
      }
      v->kind = Value::Number;
      v->number = record_f64(rec, 5);
      if (!std::isfinite(v->number)) v->kind = Value::Err;  // no NaN or infinity in a cell
      return true;
    }
    case kRecLabel:
    case kRecString: {
      if (rec.body.size() < 5) return false;
      auto begin = rec.body.begin() + 5;
      auto end = std::find(begin, rec.body.end(), std::uint8_t{0});
      v->kind = Value::Text;
      v->text.assign(begin, end);
      return true;
    }
    default:
      return false;
  }
}

bool is_cell_record(std::uint16_t type, LoadPurpose purpose, int combine_mode) {
  if (purpose == LoadPurpose::Combine && combine_mode != 0)
    return type == kRecInteger || type == kRecNumber || type == kRecFormula;
  switch (type) {
    case kRecInteger:
    case kRecNumber:
    case kRecLabel:
    case kRecFormula:
    case kRecString:
      return true;
    case kRecFormulaMarker:
      return purpose != LoadPurpose::Linked;
    default:
      return false;
  }
}

bool name_matches(const DataRecord& rec, const std::string& wanted) {
  if (rec.body.size() < 24) return false;
  std::string n(rec.body.begin(), rec.body.begin() + kRangeNameBytes);
  n = n.substr(0, n.find('\0'));
  return upper_case(n) == upper_case(wanted);
}

enum class LoadResult { Ok, Failed, NotFound };

// Opens and reads one file. For a linked load, links are the group being loaded. before_values
// runs once the file is open, its first record is valid and the "RO" question is answered,
// before the first value is stored (the retrieve command clears the worksheet there).
LoadResult load_file(const std::string& name, LoadPurpose purpose, const std::string& range_name,
                     std::vector<Link>* links, const std::function<void()>& before_values = {}) {
  const bool linked = purpose == LoadPurpose::Linked;
  const DosFileKind kind = dos_file_kind(name);
  if (kind == DosFileKind::Missing) {
    if (linked) return LoadResult::NotFound;
    show_file_error(kErrFileMissing, name);
    return LoadResult::Failed;
  }
  if (kind != DosFileKind::Regular) {
    // A directory, FIFO or device is no data file (a FIFO would never deliver its end); a
    // lookup that failed (no descriptor left) is reported in the system's words.
    if (linked) return LoadResult::NotFound;
    check_regular_file(name);
    return LoadResult::Failed;
  }
  // Compression is decided by the first four bytes, read through a separate open. A file
  // that cannot be opened or read here is reported with the reason (read as plain, a
  // compressed file would only be "not valid").
  bool compressed = false;
  {
    DosHandle probe = 0;
    if (dos_open(name, DosOpen::Read, &probe) != kDosOk) {
      critical_error_seen() = false;
      if (linked) return LoadResult::NotFound;
      show_file_error_with_reason(kErrCannotOpen, name, host_reason());
      return LoadResult::Failed;
    }
    std::uint8_t sig[4] = {};
    std::uint32_t got = 0;
    const bool read = dos_read(probe, sig, 4, &got) == kDosOk;
    dos_close(probe);
    if (!read) {
      if (linked) return LoadResult::NotFound;
      show_runtime_error(dos_last_error_text());
      return LoadResult::Failed;
    }
    compressed = got == 4 && std::equal(sig, sig + 4, kCompressedSignature.begin());
  }
  DosHandle handle = 0;
  bool reserve = false;
  if (purpose == LoadPurpose::Retrieve) {
    if (g_state.reserved && same_file_name(g_state.reserved_name, name)) close_reservation_handle();
    int e = dos_open(name, DosOpen::UpdateDenyWrite, &handle);
    if (e == kDosOk) {
      reserve = true;
    } else if (e == kDosAccessDenied || e == kDosSharingViolation) {
      // It cannot be updated now (another user's reservation, no write permission, a
      // read-only file system): the "RO" question, when the file can be read at all.
      critical_error_seen() = false;
      if (dos_open(name, DosOpen::Read, &handle) != kDosOk) {
        show_file_error_with_reason(kErrCannotOpen, name, host_reason());
        return LoadResult::Failed;
      }
      if (!g_state.read_only_without_asking) {
        int answer = ask_system_menu("RO");
        if (answer == 0 || answer == kMenuCancel) {
          dos_close(handle);
          return LoadResult::Failed;
        }
      }
    } else {
      show_file_error_with_reason(kErrCannotOpen, name, host_reason());
      return LoadResult::Failed;
    }
  } else if (dos_open(name, DosOpen::Read, &handle) != kDosOk) {
    if (linked) {
      critical_error_seen() = false;
      return LoadResult::NotFound;
    }
    show_file_error_with_reason(kErrCannotOpen, name, host_reason());
    return LoadResult::Failed;
  }

  int origin_col = 1, origin_row = 1;
  int pointer_col = 1, pointer_row = 1;
  if (g_hooks.pointer) g_hooks.pointer(&pointer_col, &pointer_row);
  if (purpose == LoadPurpose::Combine) {
    origin_col = pointer_col;
    origin_row = pointer_row;
  }
  const int combine = purpose == LoadPurpose::Combine ? g_state.combine_mode : 0;
  const bool want_name = purpose == LoadPurpose::Combine && !range_name.empty();
  bool name_found = false;
  CellRange source{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  int dim_col = 0, dim_row = 0;
  const CellStoreState& cs = cell_store_state();
  std::size_t links_left = links ? links->size() : 0;

  // Sets the source area from 0-based worksheet corners and puts its corner on the pointer.
  auto take_area = [&](int c1, int r1, int c2, int r2) {
    CellRange a = CellRange{c1 - dim_col, r1 - dim_row, c2 - dim_col, r2 - dim_row}.normalised();
    source = a;
    origin_col = pointer_col - a.col1;
    origin_row = pointer_row - a.row1;
    name_found = true;
  };

  ProtectionOff protection_off;
  HandleSource file(handle);
  DataRecordReader reader(file, compressed, (data_file_options() & kDataEncipher) != 0, key_byte());
  LoadResult result = LoadResult::Ok;
  bool first_cell = true;
  bool first_record = true;
  bool incomplete = false;  // the data ended before the end-of-file record
  DataRecord rec;
  for (;;) {
    DataReadStatus st = reader.next(&rec);
    if (st == DataReadStatus::EndFile || st == DataReadStatus::EndOfData) {
      if (file.failed()) {
        show_runtime_error(dos_last_error_text());
        result = LoadResult::Failed;
      } else if (st == DataReadStatus::EndOfData && !first_record) {
        incomplete = true;
      }
      break;
    }
    if (st == DataReadStatus::Invalid || st == DataReadStatus::Damaged) {
      // A read that failed cuts the data short: the reason is the host's, not the file's.
      if (file.failed()) {
        show_runtime_error(dos_last_error_text());
      } else {
        show_file_error(kErrInvalidInput, name);
      }
      result = LoadResult::Failed;
      break;
    }
    if (first_record) {
      first_record = false;
      if (before_values) before_values();
    }
    if (rec.type == kRecDimensions && rec.body.size() >= 4) {
      dim_col = record_i16(rec, 0);
      dim_row = record_i16(rec, 2);
      continue;
    }
    if (rec.type == kRecRangeName || rec.type == kRecRangeNameAlt) {
      if (want_name && !name_found && name_matches(rec, range_name))
        take_area(record_i16(rec, 16), record_i16(rec, 18), record_i16(rec, 20), record_i16(rec, 22));
      continue;
    }
    if (!is_cell_record(rec.type, purpose, combine) || rec.body.size() < 5) continue;
    if (first_cell) {
      first_cell = false;
      if (want_name && !name_found) {
        CellRange r;
        if (!name_range(range_name, &r)) {
          report_message(kMsgRangeNameNotFound, " " + range_name);
          result = LoadResult::Failed;
          break;
        }
        r = r.normalised();
        take_area(r.col1 - 1, r.row1 - 1, r.col2 - 1, r.row2 - 1);
      }
    }
    const int fc = static_cast<std::uint16_t>(record_i16(rec, 1));
    const int fr = static_cast<std::uint16_t>(record_i16(rec, 3));
    if (linked) {
      if (rec.type == kRecFormulaMarker) continue;
      CellValue v;
      if (!record_value(rec, false, &v)) continue;
      for (Link& l : *links) {
        if (l.done || l.src_col != fc || l.src_row != fr) continue;
        l.done = true;
        --links_left;
        if (!(cell_find(l.dst_col, l.dst_row) && (current_cell().flags & kFlagFormula)))
          store_value(l.dst_col, l.dst_row, v);
      }
      if (links_left == 0) break;
      continue;
    }
    if (fc < source.col1 || fc > source.col2 || fr < source.row1 || fr > source.row2) continue;
    const long tc = static_cast<long>(fc) + origin_col;
    const long tr = static_cast<long>(fr) + origin_row;
    if (tc < 1 || tc > cs.column_limit || tr < 1 || tr > cs.row_limit) continue;
    const int col = static_cast<int>(tc), row = static_cast<int>(tr);
    if (rec.type == kRecFormulaMarker) {
      if (cell_find(col, row) && (current_cell().flags & kFlagTemplate))
        cell_set_flags(static_cast<std::uint16_t>((current_cell().flags | kFlagFormula) & ~kFlagStateMask));
      continue;
    }
    CellValue v;
    if (!record_value(rec, purpose == LoadPurpose::Combine, &v)) continue;
    if (combine != 0) {
      CellValue old{Value::Long};
      if (cell_find(col, row)) old = current_value();
      v = combine_values(old, v, combine);
    }
    store_value(col, row, v);
  }

  if (incomplete) {
    // What it held is loaded; a save would make the loss permanent, so the user is told.
    report_message(kMsgIncompleteFile, " " + name);
  }
  if (purpose == LoadPurpose::Retrieve && reserve && result == LoadResult::Ok) {
    if (g_state.reserved) close_reservation_handle();
    g_state.reserved = true;
    g_state.handle = handle;
    g_state.reserved_name = name;
  } else {
    dos_close(handle);
    if (purpose == LoadPurpose::Retrieve && result == LoadResult::Ok && g_state.reserved) close_reservation_handle();
  }
  return result;
}

}  // namespace

namespace {

bool load_named(const std::string& raw_name, LoadPurpose purpose, const std::string& range_name,
                const std::function<void()>& before_values) {
  std::string name = raw_name;
  if (!make_absolute(&name)) return false;
  bool touched = false;  // the worksheet received values (or was cleared) before a failure
  LoadResult r = load_file(name, purpose, range_name, nullptr, [&] {
    touched = true;
    if (before_values) before_values();
  });
  // Loaded values are not noted cell by cell (a failed load keeps those read so far): the
  // recalculation after the load is a full pass.
  changed_cells_overflow();
  if (g_hooks.redraw_worksheet) g_hooks.redraw_worksheet();
  if (r != LoadResult::Ok) {
    if (touched) g_state.unsaved_changes = true;  // a failed load keeps what it read so far
    return false;
  }
  if (purpose == LoadPurpose::Combine) g_state.unsaved_changes = true;
  if (purpose == LoadPurpose::Retrieve) {
    g_state.unsaved_changes = false;
    remember_stamp(name);
    startup_state().data_file_name = name;
    if (g_state.reserved && !resource_is_open() && g_hooks.open_resource_for_update &&
        g_hooks.open_resource_for_update())
      g_state.resource_opened = true;
  }
  update_indicator();
  return true;
}

}  // namespace

bool worksheet_retrieve(const std::string& raw_name) {
  return load_named(raw_name, LoadPurpose::Retrieve, "", [] {
    clear_worksheet_values();
    clear_link_list();
  });
}

bool worksheet_load(const std::string& raw_name, LoadPurpose purpose, const std::string& range_name) {
  return load_named(raw_name, purpose, range_name, {});
}

int count_links() {
  int n = 0;
  while (n < kMaxStoreRow - kFirstLinkRow && cell_find(kLinkColumn, kFirstLinkRow + n) &&
         (current_cell().flags & kFlagText))
    ++n;
  g_state.link_count = n;
  return n;
}

void links_load() {
  if (g_state.link_count <= 0) return;
  std::vector<Link> all;
  for (int i = 0; i < g_state.link_count; ++i) {
    Link l;
    if (read_link(kFirstLinkRow + i, &l)) all.push_back(std::move(l));
  }
  const std::string here = dos_current_directory();
  std::size_t i = 0;
  while (i < all.size()) {
    std::size_t j = i;
    while (j < all.size() && all[j].file == all[i].file) ++j;
    std::vector<Link> group(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(j));
    std::string name = group.front().file;
    bool loaded = false;
    if (make_absolute(&name)) loaded = load_file(name, LoadPurpose::Linked, "", &group) != LoadResult::Failed;
    (void)loaded;
    ProtectionOff protection_off;
    for (const Link& l : group) {
      if (l.done) continue;
      if (cell_find(l.dst_col, l.dst_row) && (current_cell().flags & kFlagFormula)) continue;
      store_value(l.dst_col, l.dst_row, CellValue{Value::Err});
    }
    i = j;
  }
  (void)here;
  changed_cells_overflow();  // the link targets changed without notes: a full pass follows
  if (g_hooks.redraw_worksheet) g_hooks.redraw_worksheet();
  if (g_hooks.recalculate_if_automatic) g_hooks.recalculate_if_automatic();
}

// ---- Reservation ---------------------------------------------------------------------------

void data_file_reserve() {
  const std::string& name = startup_state().data_file_name;
  if (g_state.reserved) {
    report_message(kMsgAlreadyReserved);
    return;
  }
  if (name.empty() || !dos_exists(name)) {
    show_file_error(kErrNotProgramFile, name);
    return;
  }
  DosHandle h = 0;
  int e = dos_open(name, DosOpen::UpdateDenyWrite, &h);
  if (e == kDosAccessDenied || e == kDosSharingViolation) {
    critical_error_seen() = false;
    report_message(kMsgAccessDenied);
    return;
  }
  if (e != kDosOk) {
    show_file_error_with_reason(kErrCannotOpen, name, host_reason());
    return;
  }
  g_state.reserved = true;
  g_state.handle = h;
  g_state.reserved_name = name;
  if (!resource_is_open() && g_hooks.open_resource_for_update && g_hooks.open_resource_for_update())
    g_state.resource_opened = true;
  update_indicator();
}

void data_file_release() {
  if (!g_state.reserved) {
    report_message(kMsgNotReserved);
    return;
  }
  data_file_release_quietly();
}

void data_file_release_quietly() {
  close_reservation_handle();
  if (g_state.resource_opened) {
    g_state.resource_opened = false;
    if (g_hooks.close_resource) g_hooks.close_resource();
  }
}

// Empties every value cell in place: its flags keep the application's format, protection and
// input look, so the cells a retrieve fills are still the application's input cells.
void clear_worksheet_values() {
  const CellStoreState& cs = cell_store_state();
  for (int col = 1; col <= cs.column_limit; ++col) {
    std::vector<int> rows;
    ColumnCursor cur;
    cell_seek(&cur, col, 1);
    while (cell_next(&cur)) {
      std::uint16_t f = current_cell().flags;
      if ((f & kFlagLabel) == kFlagLabel || (f & (kFlagFormula | kFlagTemplate))) continue;
      rows.push_back(current_cell().row);
    }
    for (int row : rows) {
      if (!cell_find(col, row)) continue;
      std::uint16_t f = current_cell().flags;
      if (f & kFlagText) cell_free_text();
      if (!cell_find(col, row)) continue;
      std::memset(current_cell().record + 4, 0, 8);
      cell_set_flags(static_cast<std::uint16_t>((f & ~(kFlagText | kFlagLong | kFlagStateMask)) | kFlagEmpty));
    }
  }
}

void clear_link_list() {
  if (g_state.link_count > 0)
    cells_delete(kLinkColumn, kFirstLinkRow, kLinkColumn, kFirstLinkRow + g_state.link_count - 1);
  g_state.link_count = 0;
}

void data_file_reset() {
  if (g_state.handle > 0) dos_close(g_state.handle);
  g_state = DataFileState{};
  g_hooks = DataFileHooks{};
  g_write_fault = -1;
}

void note_worksheet_changed() { g_state.unsaved_changes = true; }

}  // namespace quire
