// The resource file update: the sections built from the live state, the plan of each new
// file as pieces copied from the old one and pieces written anew, the temporaries and their
// replacement of the old files.
#include "files/resource_update.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dos_names.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "files/file_helpers.h"
#include "files/lzw.h"
#include "files/resource.h"
#include "files/resource_reader.h"
#include "format/format_state.h"
#include "formula/cell_access.h"
#include "formula/chain.h"
#include "platform/dos_file.h"
#include "storage/cell_store.h"
#include "storage/cell_text.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kFirstScratchColumn = 257;   // columns 257 and 258 are not saved
constexpr int kAfterScratchColumns = 259;
constexpr int kFirstImageOnlyColumn = 537; // formula code records: images without texts
constexpr int kAfterImageOnlyColumns = 794;
constexpr std::uint16_t kDrillMark = 0x4000;
constexpr std::size_t kSettingsSectionBytes = 2 + kSettingsBlockSize;
constexpr std::size_t kDisplayCapsBytes = 10;
constexpr std::size_t kLinkedHeaderBytes = 12;
constexpr std::size_t kCopyPiece = 16384;

struct UpdateState {
  ResourceUpdateHooks hooks;
  long write_fault = -1;  // tests: bytes the temporaries take before "disk full"
  long written = 0;       // bytes written to temporaries in this update
  std::vector<std::string> temporaries;  // the temporaries now being written
  int exit_action = -1;                  // the generation of exit actions that removes them
};
UpdateState g_update;

void forget_temporary(const std::string& name) {
  auto& t = g_update.temporaries;
  t.erase(std::remove(t.begin(), t.end(), name), t.end());
}

void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(Bytes& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

bool append_stream(Bytes& out, const std::function<void(LzwWriter&)>& fill) {
  VectorSink sink(out);
  LzwWriter writer(sink);
  fill(writer);
  return writer.finish() && writer.status() == LzwStatus::End;
}

// ---- The cell area -----------------------------------------------------------------------

long index_entry(int column) {
  const CellStoreState& cs = cell_store_state();
  return static_cast<long>(cs.index_page[column]) * kRecordsPerPage + cs.index_offset[column] / kCellRecordBytes;
}

// A record of the area, copied out (the page address is gone at the next page request).
void read_area_record(long index, std::uint8_t out[kCellRecordBytes]) {
  const std::uint8_t* page = vm_page_read(static_cast<int>(index / kRecordsPerPage));
  if (page == nullptr) {
    std::memset(out, 0, kCellRecordBytes);
    return;
  }
  std::memcpy(out, page + (index % kRecordsPerPage) * kCellRecordBytes, kCellRecordBytes);
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// ---- Failures ----------------------------------------------------------------------------

struct Failure {
  int message = kMsgUpdateFailed;
  std::string text;
};

// The host's reason first (the panel shows one line), then what was being done.
Failure host_failure(const std::string& what) {
  std::string reason = dos_last_error_text();
  if (reason.empty()) reason = std::strerror(EIO);
  return Failure{kMsgUpdateFailed, reason + " (" + what + ")"};
}

// ---- Temporaries -------------------------------------------------------------------------

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { discard(); }

  // A new file beside target, created with other writers denied.
  bool create(const std::string& target, Failure* failure) {
    // A run that ends during the update (out of memory) takes its temporaries with it; what
    // allocates comes before the file exists, so none is left unknown to the exit action.
    if (g_update.exit_action != exit_actions_generation()) {
      g_update.exit_action = exit_actions_generation();
      add_exit_action([] {
        for (const std::string& t : g_update.temporaries) dos_delete(t);
        g_update.temporaries.clear();
      });
    }
    const std::string dir = directory_part(target);
    target_ = target;
    for (int i = 0; i < 1000; ++i) {
      char part[16];
      std::snprintf(part, sizeof part, "%s%06d", kUpdateTempPrefix, (static_cast<int>(::getpid()) + i) % 1000000);
      name_ = join_dos_path(dir, part);
      g_update.temporaries.push_back(name_);
      const int e = dos_create_new(name_, &handle_);
      if (e == kDosOk) {
        dos_buffer_writes(handle_);  // the flush before the rename reports a failed write
        return true;
      }
      g_update.temporaries.pop_back();
      name_.clear();
      if (e != kDosFileExists) break;
    }
    critical_error_seen() = false;
    *failure = host_failure("cannot create a temporary file in " + dir);
    failure->message = error_message_number(kErrCannotOpen);
    return false;
  }

  bool write(const std::uint8_t* data, std::size_t n, Failure* failure) {
    if (g_update.write_fault >= 0 && g_update.written + static_cast<long>(n) > g_update.write_fault) {
      *failure = Failure{kMsgUpdateFailed, std::string(std::strerror(ENOSPC)) + " (writing " + name_ + ")"};
      return false;
    }
    std::uint32_t done = 0;
    if (dos_write(handle_, data, static_cast<std::uint32_t>(n), &done) != kDosOk || done != n) {
      critical_error_seen() = false;
      *failure = host_failure("cannot write " + name_);
      return false;
    }
    g_update.written += static_cast<long>(n);
    return true;
  }
  bool write(const Bytes& b, Failure* failure) { return b.empty() || write(b.data(), b.size(), failure); }

  // Copies [from, to) of an open file.
  bool copy(DosHandle source, const std::string& source_name, std::int64_t from, std::int64_t to, Failure* failure) {
    if (to <= from) return true;
    std::int64_t at = 0;
    if (dos_seek(source, from, 0, &at) != kDosOk || at != from) {
      *failure = host_failure("cannot seek in " + source_name);
      return false;
    }
    std::vector<std::uint8_t> buffer(kCopyPiece);
    while (at < to) {
      const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::int64_t>(to - at, kCopyPiece));
      std::uint32_t got = 0;
      if (dos_read(source, buffer.data(), want, &got) != kDosOk) {
        critical_error_seen() = false;
        *failure = host_failure("cannot read " + source_name);
        return false;
      }
      if (got != want) {
        *failure = Failure{kMsgUpdateFailed, source_name + " ends before its sections do"};
        return false;
      }
      if (!write(buffer.data(), got, failure)) return false;
      at += got;
    }
    return true;
  }

  // Everything on the disk.
  bool flush(Failure* failure) {
    if (dos_flush(handle_) != kDosOk) {
      critical_error_seen() = false;
      *failure = host_failure("cannot write " + name_);
      return false;
    }
    return true;
  }

  // Renames the temporary over its target; the handle (and its lock) goes afterwards.
  bool commit(Failure* failure) {
    if (dos_replace(name_, target_) != kDosOk) {
      *failure = host_failure("cannot replace " + target_);
      return false;
    }
    dos_close(handle_);
    handle_ = 0;
    forget_temporary(name_);
    name_.clear();
    return true;
  }

  void discard() {
    if (handle_ > 0) dos_close(handle_);
    handle_ = 0;
    if (!name_.empty()) dos_delete(name_);
    forget_temporary(name_);
    name_.clear();
  }

 private:
  DosHandle handle_ = 0;
  std::string name_;
  std::string target_;
};

// A piece of a new file: bytes of the old file [from, to), or bytes written anew.
struct Piece {
  std::int64_t from = 0, to = 0;
  Bytes bytes;
  bool copied = true;
};
Piece copied(std::int64_t from, std::int64_t to) { return Piece{from, to, {}, true}; }
Piece written(Bytes b) { return Piece{0, 0, std::move(b), false}; }

struct FilePlan {
  std::string name;     // the file to replace
  DosHandle old = 0;    // its open handle
  std::vector<Piece> pieces;
};

bool write_plan(const FilePlan& plan, TempFile* temp, Failure* failure) {
  // A file reached through a symbolic link: the file it leads to is replaced (its directory
  // holds the temporary), and the link stays.
  const std::string target = dos_link_target(plan.name);
  if (target.empty()) {
    *failure = Failure{kMsgUpdateFailed, "the link " + plan.name + " leads to no file"};
    return false;
  }
  if (!temp->create(target, failure)) return false;
  for (const Piece& p : plan.pieces) {
    const bool ok = p.copied ? temp->copy(plan.old, plan.name, p.from, p.to, failure) : temp->write(p.bytes, failure);
    if (!ok) return false;
  }
  return temp->flush(failure);
}

// Writes every plan to its temporary, and only when all are complete renames them over the
// old files.
bool carry_out(const std::vector<FilePlan>& plans, Failure* failure) {
  g_update.written = 0;
  std::vector<TempFile> temps(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i)
    if (!write_plan(plans[i], &temps[i], failure)) return false;
  for (TempFile& t : temps)
    if (!t.commit(failure)) return false;
  return true;
}

// ---- Holding the old files ---------------------------------------------------------------

// The resource file and the linked file, held with other writers denied while they are
// rebuilt (the run-time's own handles are closed first: they would stand in the way). On
// leaving, the resource files are opened again as loading opened them.
class HeldFiles {
 public:
  explicit HeldFiles(const ResourceFiles& files) : files_(files) {}
  ~HeldFiles() { release(0); }

  bool take(Failure* failure) {
    resource_close();
    taken_ = true;
    return hold(files_.main_name, &main_, failure) && (files_.linked_name.empty() || hold(files_.linked_name, &linked_, failure));
  }

  // The layout of the held file as it is now.
  bool layout(ResourceLayout* out, Failure* failure) {
    DosInput input(main_);
    LinkedFileOpener opener = [&](const std::string&, std::string* found, ResourceFailure*) -> std::unique_ptr<ResourceInput> {
      *found = files_.linked_name;
      return std::make_unique<DosInput>(linked_);
    };
    ResourceFailure f;
    std::unique_ptr<ResourceInput> linked;
    if (!read_resource_layout(input, files_.main_name, opener, out, &linked, &f)) {
      *failure = Failure{kMsgUpdateFailed, describe_failure(f)};
      return false;
    }
    if (out->linked != !files_.linked_name.empty()) {
      *failure = Failure{kMsgUpdateFailed, files_.main_name + " no longer has the interface part it was loaded with"};
      return false;
    }
    return true;
  }

  std::int64_t linked_size() {
    std::int64_t end = -1;
    return dos_seek(linked_, 0, 2, &end) == kDosOk ? end : -1;
  }

  DosHandle main() const { return main_; }
  DosHandle linked() const { return linked_; }

  // Lets the files go and opens them again; message_shift: how far the on-disk message
  // texts moved. False when the resource file cannot be opened again.
  bool release(std::int64_t message_shift) {
    if (!taken_) return true;
    taken_ = false;
    if (main_ > 0) dos_close(main_);
    if (linked_ > 0) dos_close(linked_);
    main_ = linked_ = 0;
    return resource_replaced(message_shift);
  }

 private:
  static bool hold(const std::string& name, DosHandle* handle, Failure* failure) {
    const int e = dos_open(name, DosOpen::ReadDenyWrite, handle);
    if (e == kDosOk) return true;
    critical_error_seen() = false;
    *failure = e == kDosAccessDenied ? Failure{kMsgUpdateFailed, "another program is using " + name}
                                     : host_failure("cannot open " + name);
    return false;
  }

  ResourceFiles files_;
  DosHandle main_ = 0, linked_ = 0;
  bool taken_ = false;
};

// ---- Plans -------------------------------------------------------------------------------

Bytes header_bytes(const std::array<std::uint32_t, kHeaderOffsets>& header) {
  Bytes out;
  for (std::uint32_t v : header) put_u32(out, v);
  return out;
}

Bytes trailer_bytes(std::int64_t trailer_pos, std::int64_t base) {
  Bytes out;
  put_u32(out, static_cast<std::uint32_t>(trailer_pos - base + 1));
  put_u32(out, kResourceSignature);
  return out;
}

// The end of the section starting at `offset`: the next section's start, or the trailer.
std::int64_t section_end(const ResourceLayout& l, std::uint32_t offset) {
  std::int64_t end = l.file_size - 8 - l.block_base;
  for (std::uint32_t o : l.header)
    if (o > offset && o < end) end = o;
  return end;
}

Failure layout_failure(const std::string& name) {
  return Failure{kMsgUpdateFailed, "the sections of " + name + " lie in an order that cannot be rebuilt"};
}

// Where the worksheet section goes: its old place (everything in front of it is kept), or
// the old trailer's place when the file has none. False when a section that is kept lies
// behind it.
bool worksheet_place(const ResourceLayout& l, std::int64_t* pos) {
  const std::int64_t base = l.block_base, trailer = l.file_size - 8;
  *pos = l.header[5] != 0 ? base + l.header[5] : trailer;
  if (*pos < base + static_cast<std::int64_t>(kHeaderSize) || *pos > trailer) return false;
  for (int kept : {3, 4})
    if (l.header[kept] != 0 && base + l.header[kept] >= *pos) return false;
  return true;
}

// The part from the header to the worksheet: copied, except the formula chain section,
// written anew (chain empty: no chain to write, the section stays). Header offsets of the
// sections behind the chain move by the change in its length; *ws_pos moves with them.
void plan_front(const ResourceLayout& l, const Bytes& chain, std::array<std::uint32_t, kHeaderOffsets>* header,
                std::int64_t* ws_pos, std::vector<Piece>* pieces) {
  const std::int64_t base = l.block_base, front = base + static_cast<std::int64_t>(kHeaderSize);
  if (l.header[3] == 0 || chain.empty()) {
    pieces->push_back(copied(front, *ws_pos));
    return;
  }
  const std::int64_t chain_from = base + l.header[3], chain_to = std::min(base + section_end(l, l.header[3]), *ws_pos);
  const std::int64_t shift = static_cast<std::int64_t>(chain.size()) - (chain_to - chain_from);
  pieces->push_back(copied(front, chain_from));
  pieces->push_back(written(chain));
  pieces->push_back(copied(chain_to, *ws_pos));
  for (int i = 0; i < kHeaderOffsets; ++i)
    if (i != 3 && l.header[i] != 0 && base + l.header[i] >= chain_to && base + l.header[i] <= *ws_pos)
      (*header)[i] = static_cast<std::uint32_t>(l.header[i] + shift);
  *ws_pos += shift;
}

// The resource file with the interface part in it.
bool plan_plain(const ResourceLayout& l, DosHandle old, const Bytes& chain, const Bytes& ws, const Bytes& settings,
                const Bytes& states, FilePlan* plan, std::int64_t* message_shift, Failure* failure) {
  const std::int64_t base = l.block_base;
  std::int64_t ws_pos = 0;
  if (!worksheet_place(l, &ws_pos) || l.header[1] == 0) {
    *failure = layout_failure(l.file_name);
    return false;
  }
  std::array<std::uint32_t, kHeaderOffsets> header = l.header;
  std::vector<Piece> front;
  plan_front(l, chain, &header, &ws_pos, &front);
  const std::int64_t menus_from = base + l.header[1], menus_to = base + section_end(l, l.header[1]);
  if (menus_from < base + static_cast<std::int64_t>(kHeaderSize) || menus_to <= menus_from) {
    *failure = layout_failure(l.file_name);
    return false;
  }
  const std::int64_t settings_pos = ws_pos + static_cast<std::int64_t>(ws.size());
  const std::int64_t menus_pos = settings_pos + static_cast<std::int64_t>(settings.size());
  const std::int64_t states_pos = menus_pos + (menus_to - menus_from);
  const std::int64_t trailer_pos = states_pos + static_cast<std::int64_t>(states.size());
  header[0] = static_cast<std::uint32_t>(settings_pos - base);
  header[1] = static_cast<std::uint32_t>(menus_pos - base);
  header[2] = static_cast<std::uint32_t>(states_pos - base);
  header[5] = static_cast<std::uint32_t>(ws_pos - base);
  plan->name = l.file_name;
  plan->old = old;
  plan->pieces.push_back(copied(0, base));
  plan->pieces.push_back(written(header_bytes(header)));
  plan->pieces.insert(plan->pieces.end(), front.begin(), front.end());
  plan->pieces.push_back(written(ws));
  plan->pieces.push_back(written(settings));
  plan->pieces.push_back(copied(menus_from, menus_to));
  plan->pieces.push_back(written(states));
  plan->pieces.push_back(written(trailer_bytes(trailer_pos, base)));
  *message_shift = menus_pos - menus_from;
  return true;
}

// The resource file whose interface part is in a linked file: the worksheet and the name
// record of the linked file.
bool plan_linked_block(const ResourceLayout& l, DosHandle old, const Bytes& chain, const Bytes& ws, FilePlan* plan,
                       Failure* failure) {
  const std::int64_t base = l.block_base;
  std::int64_t ws_pos = 0;
  if (!worksheet_place(l, &ws_pos)) {
    *failure = layout_failure(l.file_name);
    return false;
  }
  std::array<std::uint32_t, kHeaderOffsets> header = l.header;
  std::vector<Piece> front;
  plan_front(l, chain, &header, &ws_pos, &front);
  Bytes name_record;
  put_u16(name_record, static_cast<std::uint16_t>(l.linked_name.size()));
  name_record.insert(name_record.end(), l.linked_name.begin(), l.linked_name.end());
  const std::int64_t name_pos = ws_pos + static_cast<std::int64_t>(ws.size());
  const std::int64_t trailer_pos = name_pos + static_cast<std::int64_t>(name_record.size());
  header[0] = 0;
  header[1] = static_cast<std::uint32_t>(name_pos - base);
  header[2] = 0;
  header[5] = static_cast<std::uint32_t>(ws_pos - base);
  plan->name = l.file_name;
  plan->old = old;
  plan->pieces.push_back(copied(0, base));
  plan->pieces.push_back(written(header_bytes(header)));
  plan->pieces.insert(plan->pieces.end(), front.begin(), front.end());
  plan->pieces.push_back(written(ws));
  plan->pieces.push_back(written(std::move(name_record)));
  plan->pieces.push_back(written(trailer_bytes(trailer_pos, base)));
  return true;
}

// The settings take their old place: the room up to the next section must hold them.
bool settings_fit(std::int64_t settings_pos, std::int64_t next) {
  return settings_pos > 0 && settings_pos + static_cast<std::int64_t>(kSettingsSectionBytes) <= next;
}

// The linked interface file: settings in place, the menu state stream at its offset (or at
// the end - 4), then the closing mark. states: nullptr keeps the file's menu states.
bool plan_linked_file(const ResourceLayout& l, DosHandle old, std::int64_t size, const Bytes& settings,
                      const Bytes* states, FilePlan* plan, Failure* failure) {
  const std::int64_t s = l.interface_header[0], m = l.interface_header[1];
  const std::int64_t end = size - 4;
  const std::int64_t states_pos = l.interface_header[2] != 0 ? l.interface_header[2] : end;
  std::int64_t next = states_pos;
  if (m > s && m < next) next = m;
  const bool sound = size >= static_cast<std::int64_t>(kLinkedHeaderBytes) + 4 && states_pos <= end &&
                     s >= static_cast<std::int64_t>(kLinkedHeaderBytes) && m >= static_cast<std::int64_t>(kLinkedHeaderBytes) &&
                     m < states_pos && settings_fit(s, next);
  if (!sound) {
    *failure = layout_failure(l.linked_file);
    return false;
  }
  plan->name = l.linked_file;
  plan->old = old;
  if (states == nullptr) {
    plan->pieces.push_back(copied(0, s));
    plan->pieces.push_back(written(settings));
    plan->pieces.push_back(copied(s + static_cast<std::int64_t>(kSettingsSectionBytes), size));
    return true;
  }
  Bytes header;
  put_u32(header, static_cast<std::uint32_t>(s));
  put_u32(header, static_cast<std::uint32_t>(m));
  put_u32(header, static_cast<std::uint32_t>(states_pos));
  plan->pieces.push_back(written(std::move(header)));
  plan->pieces.push_back(copied(static_cast<std::int64_t>(kLinkedHeaderBytes), s));
  plan->pieces.push_back(written(settings));
  plan->pieces.push_back(copied(s + static_cast<std::int64_t>(kSettingsSectionBytes), states_pos));
  plan->pieces.push_back(written(*states));
  plan->pieces.push_back(written(Bytes{0x22, 0x22, 0x22, 0x22}));
  return true;
}

// ---- The live state ----------------------------------------------------------------------

// The blocks and strings as they are to be saved: the loaded ones with the live state of
// every subsystem over them.
struct LiveBlocks {
  SettingsBlock settings = loaded_settings_block();
  StateBlock state = loaded_state_block();
  std::array<std::string, kWorksheetStrings> strings = worksheet_strings();
  LiveBlocks() {
    store_format_settings(settings);
    for (const LiveStateWriter& w : g_update.hooks.store_live_state)
      if (w) w(settings, state, strings);
    strings[kWorksheetStrings - 1] = format_settings().zero_text;
  }
};

void report(const Failure& f) {
  if (g_update.hooks.report) g_update.hooks.report(f.message, f.text);
}

}  // namespace

ResourceUpdateHooks& resource_update_hooks() { return g_update.hooks; }

std::vector<std::uint8_t> worksheet_section_bytes(const StateBlock& state, const std::array<std::string, 7>& strings) {
  const CellStoreState& cs = cell_store_state();
  StateBlock st = state;
  // Columns 257 and 258 read as empty: positions behind them move back by their extent.
  const long scratch_from = index_entry(kFirstScratchColumn), scratch_to = index_entry(kAfterScratchColumns);
  const long gap = scratch_to - scratch_from;
  const long images_from = index_entry(kFirstImageOnlyColumn), images_to = index_entry(kAfterImageOnlyColumns);
  auto saved = [&](long at) { return at < scratch_from ? at : at < scratch_to ? scratch_from : at - gap; };
  for (int c = 0; c < kColumnIndexSize; ++c) {
    const long at = saved(index_entry(c));
    field_set_word(st, state_field::ColumnIndexPages, static_cast<std::size_t>(c), static_cast<std::int16_t>(at / kRecordsPerPage));
    field_set_word(st, state_field::ColumnIndexOffsets, static_cast<std::size_t>(c),
                   static_cast<std::int16_t>((at % kRecordsPerPage) * kCellRecordBytes));
  }
  field_set(st, state_field::RangeNameCount, cs.name_count);
  field_set(st, state_field::AttributeLast, cs.attr_last);
  const LayoutField* words[3] = {&state_field::AttributeWord1, &state_field::AttributeWord2, &state_field::AttributeWord3};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < kAttributeCount; ++i)
      field_set_word(st, *words[w], static_cast<std::size_t>(i), static_cast<std::int16_t>(cs.attr_words[w][i]));
  field_set(st, state_field::ColumnLimit, cs.column_limit);
  field_set(st, state_field::RowLimit, cs.row_limit);

  const long end = index_entry(kAreaEndEntry);
  Bytes out;
  bool ok = append_stream(out, [&](LzwWriter& w) {
    w.write(st.data(), st.size());
    for (const std::string& s : strings) w.write_string(s);
  });
  ok = ok && append_stream(out, [&](LzwWriter& w) {
    std::uint8_t r[kCellRecordBytes];
    for (long i = 0; i < end; ++i) {
      if (i >= scratch_from && i < scratch_to) continue;
      read_area_record(i, r);
      w.write_u16(static_cast<std::uint16_t>(get16(r) & ~kDrillMark));
      w.write_u16(get16(r + 2));
    }
  });
  ok = ok && append_stream(out, [&](LzwWriter& w) {
    std::uint8_t r[kCellRecordBytes];
    for (long i = 0; i < end; ++i) {
      if ((i >= scratch_from && i < scratch_to) || (i >= images_from && i < images_to)) continue;
      read_area_record(i, r);
      if ((get16(r) & kFlagLabel) != kFlagLabel) continue;
      const long at = saved(i);
      w.write_u16(static_cast<std::uint16_t>(at / kRecordsPerPage));
      w.write_u16(static_cast<std::uint16_t>((at % kRecordsPerPage) * kCellRecordBytes));
      if (record_is_run(r)) w.write_u16(static_cast<std::uint16_t>(record_run_count(r)));
      w.write_string(record_text(r));
    }
    w.write_i16(-1);
    w.write_i16(-1);
  });
  if (!ok) return {};
  return out;
}

std::vector<std::uint8_t> chain_section_bytes(std::uint32_t* count) {
  *count = 0;
  Bytes out;
  const bool ok = append_stream(out, [&](LzwWriter& w) {
    visit_chain_formulas([&](int col, int row, std::span<const std::uint8_t> code) {
      w.write_u16(static_cast<std::uint16_t>(col + kCodeColumnOffset));  // the code record's column
      w.write_i16(static_cast<std::int16_t>(row));
      w.write_u16(static_cast<std::uint16_t>(code.size()));
      w.write(code.data(), code.size());
      ++*count;
    });
    w.write_u16(0);
    w.write_i16(-1);
  });
  if (!ok) return {};
  return out;
}

std::vector<std::uint8_t> settings_section_bytes(const SettingsBlock& settings, int shared_setting) {
  SettingsBlock s = settings;
  std::fill(s.begin(), s.begin() + kDisplayCapsBytes, 0);
  field_set(s, settings_field::SharedResource, shared_setting);
  Bytes out;
  put_u16(out, kSettingsRecordLength);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

std::vector<std::uint8_t> menu_state_section_bytes(const LoadedMenus& menus) {
  std::string states;
  for (int i : menu_state_order(menus)) states.push_back(static_cast<char>(menus.records[static_cast<std::size_t>(i)].hidden));
  Bytes out;
  if (!append_stream(out, [&](LzwWriter& w) { w.write_string(states); })) return {};
  return out;
}

UpdateResult resource_write_back() {
  const ResourceFiles files = resource_files();
  if (!resource_is_open() || files.main <= 0 || resource_loaded_shared_setting() != 0) return UpdateResult::Skipped;
  // The live state: what the subsystems hold, the cell store, the zero text (the seventh string).
  LiveBlocks live;
  StateBlock& state = live.state;
  // The chain as it is now (rows inserted or deleted moved its formulas); the formula count
  // is the number written.
  std::uint32_t formulas = 0;
  const Bytes chain = chain_section_bytes(&formulas);
  field_set(state, state_field::FormulaCount, static_cast<std::int32_t>(formulas));
  const Bytes ws = worksheet_section_bytes(state, live.strings);
  const Bytes settings = settings_section_bytes(live.settings, resource_loaded_shared_setting());
  const Bytes states = menu_state_section_bytes(loaded_menus());
  if (g_update.hooks.show_progress) g_update.hooks.show_progress(kMsgUpdating);

  Failure failure;
  std::int64_t shift = 0;
  bool done = false;
  {
    HeldFiles held(files);
    ResourceLayout layout;
    std::vector<FilePlan> plans(1);
    if (ws.empty() || states.empty() || chain.empty()) {
      failure = Failure{kMsgUpdateFailed, "a compressed section could not be written"};
    } else if (held.take(&failure) && held.layout(&layout, &failure)) {
      bool planned;
      if (layout.linked) {
        plans.resize(2);
        planned = plan_linked_block(layout, held.main(), chain, ws, &plans[0], &failure) &&
                  plan_linked_file(layout, held.linked(), held.linked_size(), settings, &states, &plans[1], &failure);
      } else {
        planned = plan_plain(layout, held.main(), chain, ws, settings, states, &plans[0], &shift, &failure);
      }
      done = planned && carry_out(plans, &failure);
    }
    if (!held.release(done ? shift : 0) && done) {
      failure = Failure{kMsgUpdateFailed, "cannot open " + files.main_name + " again"};
      done = false;
    }
  }
  if (done) return UpdateResult::Done;
  report(failure);
  return UpdateResult::Failed;
}

UpdateResult resource_write_settings() {
  const ResourceFiles files = resource_files();
  if (!resource_is_open() || files.main <= 0 || resource_loaded_shared_setting() != 0 ||
      field_get(loaded_settings_block(), settings_field::SharedResource) != 0) {
    report(Failure{kMsgCannotUpdateNow, ""});
    return UpdateResult::Skipped;
  }
  const Bytes settings = settings_section_bytes(LiveBlocks().settings, resource_loaded_shared_setting());
  Failure failure;
  bool done = false;
  {
    HeldFiles held(files);
    ResourceLayout layout;
    std::vector<FilePlan> plans(1);
    if (held.take(&failure) && held.layout(&layout, &failure)) {
      bool planned;
      if (layout.linked) {
        planned = plan_linked_file(layout, held.linked(), held.linked_size(), settings, nullptr, &plans[0], &failure);
      } else {
        const std::int64_t s = layout.block_base + layout.header[0];
        planned = layout.header[0] != 0 && settings_fit(s, layout.block_base + section_end(layout, layout.header[0]));
        if (!planned) failure = layout_failure(layout.file_name);
        plans[0].name = layout.file_name;
        plans[0].old = held.main();
        plans[0].pieces = {copied(0, s), written(settings),
                           copied(s + static_cast<std::int64_t>(kSettingsSectionBytes), layout.file_size)};
      }
      done = planned && carry_out(plans, &failure);
    }
    if (!held.release(0) && done) {
      failure = Failure{kMsgUpdateFailed, "cannot open " + files.main_name + " again"};
      done = false;
    }
  }
  if (done) return UpdateResult::Done;
  report(failure);
  return UpdateResult::Failed;
}

bool is_update_temporary_name(const std::string& n) {
  if (n.size() != 8 || n.compare(0, 2, kUpdateTempPrefix) != 0) return false;
  return std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void resource_inject_write_fault(long after_bytes) { g_update.write_fault = after_bytes; }

void resource_update_reset() { g_update = UpdateState(); }

}  // namespace quire
