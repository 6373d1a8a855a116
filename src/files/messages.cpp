/*
 * Looks up numbered texts and formats them with checked arguments. A lookup asks the built-in
 * table, then the installed catalogue, then the message source; the catalogue serves an entry from
 * its resident records, from a cache slot, or through the record reader, which fills a slot on the
 * way. Index states and slot counters live together in one global and must agree: an entry whose
 * state is n in 1..40 owns slot n - 1. format_message stands apart and touches none of that state.
 */
#include "files/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "files/builtin_messages.h"
#include "platform/dos_file.h"

namespace quire {
namespace {

struct Catalogue {
  bool installed = false;
  std::vector<MessageIndexEntry> index;
  std::vector<std::uint8_t> resident;  // A records of 80 bytes
  std::array<std::array<std::uint8_t, kMessageRecordSize>, kMessageCacheSlots> slots{};
  std::array<int, kMessageCacheSlots> counters{};
  MessageRecordReader reader;
  int reads = 0;
};

Catalogue g_catalogue;   // the loaded application's messages
MessageSource g_source;  // messages of tests and tools, asked after the catalogue

std::string record_text(const std::uint8_t* record) {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(kMessageMaxLength) && record[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(record), n);
}

// The slot a miss takes: the first unused one, else the first of the least used.
int choose_slot() {
  int best = 0;
  for (int i = 0; i < kMessageCacheSlots; ++i) {
    // An unused slot wins at once; among used ones the strict < keeps the earlier slot on a tie.
    // With all slots filled, counters 3, 1, 1 at the front and nothing lower behind them, slot 1
    // is taken.
    if (g_catalogue.counters[i] == 0) return i;
    if (g_catalogue.counters[i] < g_catalogue.counters[best]) best = i;
  }
  return best;
}

std::optional<std::string> catalogue_text(int number) {
  Catalogue& c = g_catalogue;
  auto it = std::find_if(c.index.begin(), c.index.end(), [&](const MessageIndexEntry& e) { return e.number == number; });
  if (it == c.index.end()) return std::nullopt;
  MessageIndexEntry& entry = *it;
  if (entry.state == -1) {
    std::size_t at = entry.offset;
    // An offset whose 80 bytes would pass the end of the resident texts gives an empty text, not
    // nullopt, so find_message does not go on to the source.
    if (at + kMessageRecordSize > c.resident.size()) return std::string();
    return record_text(c.resident.data() + at);
  }
  if (entry.state >= 1 && entry.state <= kMessageCacheSlots) {
    const int slot = entry.state - 1;
    if (c.counters[slot] < kMessageCounterLimit) ++c.counters[slot];
    return record_text(c.slots[slot].data());
  }
  std::array<std::uint8_t, kMessageRecordSize> record{};
  ++c.reads;
  // The record is read into a local buffer, and a failure returns before a slot is chosen: the
  // cache keeps its texts, the entry keeps its state and the next lookup tries again.
  if (!c.reader || !c.reader(entry.offset, record.data())) return std::string();
  const int slot = choose_slot();
  // The displaced entry must lose its claim, or its next lookup would return the text now put in
  // the slot.
  for (MessageIndexEntry& other : c.index)
    if (other.state == slot + 1) other.state = 0;
  c.slots[slot] = record;
  c.counters[slot] = 1;
  entry.state = static_cast<std::int16_t>(slot + 1);
  return record_text(c.slots[slot].data());
}

}  // namespace

std::optional<std::string> find_message(int number) {
  if (auto builtin = builtin_message(number)) return std::string(*builtin);
  std::optional<std::string> text;
  // Only nullopt, for a number not in the index, lets the source be asked; the empty text of a
  // failed read counts as an answer.
  if (g_catalogue.installed) text = catalogue_text(number);
  if (!text && g_source) text = g_source(number);
  if (text && text->size() > static_cast<size_t>(kMessageMaxLength)) text->resize(kMessageMaxLength);
  return text;
}

std::string message_text(int number) { return find_message(number).value_or(std::string()); }

void set_message_source(MessageSource source) { g_source = std::move(source); }

void install_message_catalogue(std::vector<MessageIndexEntry> index, std::vector<std::uint8_t> resident_texts,
                               MessageRecordReader reader) {
  g_catalogue = Catalogue{};
  // The new cache is empty, so a slot number left in the index would point at blank records;
  // resident entries keep -1.
  for (MessageIndexEntry& e : index)
    if (e.state != -1) e.state = 0;
  g_catalogue.index = std::move(index);
  g_catalogue.resident = std::move(resident_texts);
  g_catalogue.reader = std::move(reader);
  g_catalogue.installed = true;
}

void clear_message_catalogue() { g_catalogue = Catalogue{}; }
bool message_catalogue_installed() { return g_catalogue.installed; }

void replace_message_reader(MessageRecordReader reader) { g_catalogue.reader = std::move(reader); }

MessageRecordReader dos_message_reader(std::string dos_name, int handle, std::int64_t other_texts_base) {
  return [dos_name = std::move(dos_name), handle, other_texts_base](std::uint16_t offset, std::uint8_t* record) {
    // Each call works on its own copy: the captured handle stays 0 for a file read by name, so the
    // next call opens it again.
    DosHandle h = handle;
    if (h <= 0 && dos_open(dos_name, DosOpen::Read, &h) != kDosOk) return false;
    std::int64_t at = -1;
    std::uint32_t got = 0;
    // The offset is relative to the base: base 50000 and offset 160 read bytes 50160 to 50239. A
    // short read counts as a failure.
    bool ok = dos_seek(h, other_texts_base + offset, 0, &at) == kDosOk &&
              dos_read(h, record, kMessageRecordSize, &got) == kDosOk && got == kMessageRecordSize;
    if (handle <= 0) dos_close(h);
    return ok;
  };
}

int message_cache_counter(int slot) {
  return slot >= 0 && slot < kMessageCacheSlots ? g_catalogue.counters[slot] : 0;
}

int message_state(int number) {
  for (const MessageIndexEntry& e : g_catalogue.index)
    if (e.number == number) return e.state;
  return -2;
}

int message_cache_reads() { return g_catalogue.reads; }

// ---- formatting ----

std::string format_message(std::string_view format, std::initializer_list<MessageArg> args) {
  std::string out;
  auto next = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // A conversion: flags, width, precision, an optional 'l', the letter. Only these
    // characters go into the conversion handed to snprintf, and widths are bounded.
    std::string conversion = "%";
    while (i < format.size() && std::strchr("-0+ ", format[i]) && conversion.size() < 6) conversion.push_back(format[i++]);
    int width_digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // Further digits are skipped, not kept: "%123d" pads to 12.
      if (width_digits++ < 2) conversion.push_back(format[i]);
      ++i;
    }
    if (i < format.size() && format[i] == '.') {
      conversion.push_back(format[i++]);
      int precision_digits = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        if (precision_digits++ < 2) conversion.push_back(format[i]);
        ++i;
      }
    }
    while (i < format.size() && format[i] == 'l') ++i;
    // A format that ends inside a conversion shows nothing for it: "50%" gives "50".
    if (i >= format.size()) break;
    const char conv = format[i++];
    // One argument is used up per conversion, even if its type does not fit or the letter is
    // unknown, so the later conversions keep their own arguments.
    const MessageArg* arg = next != args.end() ? &*next : nullptr;
    if (arg) ++next;
    char buffer[128];
    buffer[0] = 0;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'c': {
        long long value = 0;
        if (!arg) break;
        if (auto* v = std::get_if<long long>(arg)) value = *v;
        else if (auto* d = std::get_if<double>(arg)) value = static_cast<long long>(*d);
        else break;
        if (conv == 'c') {
          conversion += 'c';
          std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<int>(value & 0xFF));
        } else {
          // The value is a long long, so its length is put here; an 'l' in the format was skipped
          // above.
          conversion += "ll";
          conversion += conv == 'i' ? 'd' : conv;
          std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
        }
        break;
      }
      case 'f':
      case 'e':
      case 'g': {
        double value = 0;
        if (!arg) break;
        if (auto* d = std::get_if<double>(arg)) value = *d;
        else if (auto* v = std::get_if<long long>(arg)) value = static_cast<double>(*v);
        else break;
        conversion += conv;
        std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
        break;
      }
      case 's': {
        if (!arg) break;
        std::string text;
        if (auto* s = std::get_if<std::string>(arg)) text = *s;
        else if (auto* v = std::get_if<long long>(arg)) text = std::to_string(*v);
        else break;
        conversion += 's';
        // The text itself may be long: format it unclipped, widths only pad.
        int n = std::snprintf(nullptr, 0, conversion.c_str(), text.c_str());
        // n leaves out the closing zero, for which the buffer needs one byte more; the resize
        // removes it again.
        if (n > 0) {
          std::string formatted(static_cast<std::size_t>(n) + 1, '\0');
          std::snprintf(formatted.data(), formatted.size(), conversion.c_str(), text.c_str());
          formatted.resize(static_cast<std::size_t>(n));
          out += formatted;
        }
        break;
      }
      default:
        break;  // not a conversion we know: shown as nothing
    }
    // The buffer is still empty after %s, an unknown letter or an argument that does not fit, so
    // this adds nothing then.
    out += buffer;
  }
  return out;
}

void messages_reset() {
  g_source = nullptr;
  g_catalogue = Catalogue{};
}

}  // namespace quire
