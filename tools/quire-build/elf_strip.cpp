// Dropping the sections a program never loads (see elf_strip.h).
//
// ELF64 header fields used: e_phoff @0x20, e_shoff @0x28, e_phentsize @0x36, e_phnum @0x38,
// e_shentsize @0x3A, e_shnum @0x3C, e_shstrndx @0x3E. Section header (64 bytes): sh_name @0,
// sh_type @4, sh_flags @8, sh_offset @24, sh_size @32, sh_link @40, sh_info @44. Program header
// (56 bytes): p_offset @8, p_filesz @32.
#include "elf_strip.h"

#include <algorithm>
#include <cstring>

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kShfAlloc = 0x2;
constexpr std::uint64_t kShfInfoLink = 0x40;
constexpr std::uint32_t kShtRela = 4;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint32_t kShtRel = 9;
constexpr std::size_t kSectionHeader = 64;
constexpr std::size_t kProgramHeader = 56;

template <typename T>
T get(const Bytes& b, std::size_t at) {
  T v{};
  std::memcpy(&v, b.data() + at, sizeof v);  // little-endian hosts only, checked by the caller
  return v;
}
template <typename T>
void put(Bytes& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

struct Section {
  std::size_t header;  // file position of its header
  std::uint32_t name, type, link, info;
  std::uint64_t flags, offset, size;
};

bool little_endian_host() {
  const std::uint16_t one = 1;
  std::uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

}  // namespace

Bytes strip_unloaded_sections(const Bytes& p, bool* stripped) {
  *stripped = false;
  if (!little_endian_host() || p.size() < 64 || std::memcmp(p.data(), "\x7f" "ELF", 4) != 0 || p[4] != 2 || p[5] != 1)
    return p;
  const auto phoff = get<std::uint64_t>(p, 0x20), shoff = get<std::uint64_t>(p, 0x28);
  const auto phentsize = get<std::uint16_t>(p, 0x36), phnum = get<std::uint16_t>(p, 0x38);
  const auto shentsize = get<std::uint16_t>(p, 0x3A), shnum = get<std::uint16_t>(p, 0x3C);
  const auto shstrndx = get<std::uint16_t>(p, 0x3E);
  if (shentsize != kSectionHeader || phentsize != kProgramHeader || shnum == 0 || shstrndx >= shnum ||
      shoff > p.size() || shnum * kSectionHeader > p.size() - shoff || phoff > p.size() ||
      phnum * kProgramHeader > p.size() - phoff)
    return p;

  std::vector<Section> sections;
  for (std::size_t i = 0; i < shnum; ++i) {
    const std::size_t h = shoff + i * kSectionHeader;
    Section s{h, get<std::uint32_t>(p, h), get<std::uint32_t>(p, h + 4), get<std::uint32_t>(p, h + 40),
              get<std::uint32_t>(p, h + 44), get<std::uint64_t>(p, h + 8), get<std::uint64_t>(p, h + 24),
              get<std::uint64_t>(p, h + 32)};
    if (s.type != kShtNobits && (s.offset > p.size() || s.size > p.size() - s.offset)) return p;
    sections.push_back(s);
  }
  const Section& names = sections[shstrndx];
  if (names.type == kShtNobits) return p;
  auto name_of = [&](const Section& s) {
    std::string n;
    for (std::uint64_t at = names.offset + s.name; at < names.offset + names.size && p[at] != 0; ++at)
      n.push_back(static_cast<char>(p[at]));
    return n;
  };

  // Kept: the null section, every allocated one and the section names. The allocated ones
  // keep their indices (symbols and relocations name them), so every dropped section must
  // come after the last of them.
  std::vector<bool> keep(shnum, false);
  std::size_t last_alloc = 0;
  for (std::size_t i = 0; i < shnum; ++i) {
    keep[i] = i == 0 || (sections[i].flags & kShfAlloc) || i == shstrndx;
    if (sections[i].flags & kShfAlloc) last_alloc = i;
  }
  if (std::count(keep.begin(), keep.end(), false) == 0) return p;
  for (std::size_t i = 0; i < last_alloc; ++i)
    if (!keep[i]) return p;

  // The loaded part of the file ends with the last program header range or allocated section.
  std::uint64_t end = std::max<std::uint64_t>(64, phoff + phnum * kProgramHeader);
  for (std::size_t i = 0; i < phnum; ++i) {
    const std::size_t h = phoff + i * kProgramHeader;
    const auto offset = get<std::uint64_t>(p, h + 8), filesz = get<std::uint64_t>(p, h + 32);
    if (offset > p.size() || filesz > p.size() - offset) return p;
    end = std::max(end, offset + filesz);
  }
  for (const Section& s : sections)
    if ((s.flags & kShfAlloc) && s.type != kShtNobits) end = std::max(end, s.offset + s.size);

  std::vector<std::size_t> new_index(shnum, 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < shnum; ++i)
    if (keep[i]) new_index[i] = kept++;
  auto remap = [&](std::uint32_t index) -> std::uint32_t {
    return index < shnum && keep[index] ? static_cast<std::uint32_t>(new_index[index]) : 0;
  };

  Bytes out(p.begin(), p.begin() + static_cast<long>(end));
  // A new name table holding only the kept sections' names.
  Bytes table{0};
  std::vector<std::uint32_t> name_at(shnum, 0);
  for (std::size_t i = 1; i < shnum; ++i) {
    if (!keep[i]) continue;
    const std::string n = name_of(sections[i]);
    name_at[i] = static_cast<std::uint32_t>(table.size());
    table.insert(table.end(), n.begin(), n.end());
    table.push_back(0);
  }
  const std::uint64_t table_offset = out.size();
  out.insert(out.end(), table.begin(), table.end());
  while (out.size() % 8) out.push_back(0);
  const std::uint64_t headers = out.size();
  for (std::size_t i = 0; i < shnum; ++i) {
    if (!keep[i]) continue;
    const Section& s = sections[i];
    const std::size_t at = out.size();
    out.insert(out.end(), p.begin() + static_cast<long>(s.header), p.begin() + static_cast<long>(s.header + kSectionHeader));
    if (i == 0) continue;
    put<std::uint32_t>(out, at, name_at[i]);
    put<std::uint32_t>(out, at + 40, remap(s.link));
    if ((s.flags & kShfInfoLink) || s.type == kShtRel || s.type == kShtRela) put<std::uint32_t>(out, at + 44, remap(s.info));
    if (i == shstrndx) {
      put<std::uint64_t>(out, at + 24, table_offset);
      put<std::uint64_t>(out, at + 32, table.size());
    }
  }
  put<std::uint64_t>(out, 0x28, headers);
  put<std::uint16_t>(out, 0x3C, static_cast<std::uint16_t>(kept));
  put<std::uint16_t>(out, 0x3E, static_cast<std::uint16_t>(new_index[shstrndx]));
  *stripped = true;
  return out;
}

}  // namespace quire::build
