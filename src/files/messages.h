// Numbered message texts. The built-in table answers first; then the loaded application's
// message catalogue: its index, the resident texts, and the other texts read from the file
// through a cache of 40 slots; last the message source that tests or tools may install.
//
// Message catalogue
//   index     one entry per message of the file: number, state, offset. State -1: resident,
//             the text is the 80-byte resident record at byte offset `offset`; 0: on disk, at
//             the base of the other texts + offset; 1..40: held in that cache slot.
//   cache     40 slots of 80 bytes with a 16-bit usage counter each. A hit adds 1 to its
//             slot's counter (up to 32767). A miss reads the record and takes the first slot
//             whose counter is 0, else the first of the smallest counters; the entry that
//             held the slot goes back to state 0; the new entry's counter starts at 1.
//   file      a record reader: an open file, or (shared resource file) a name that is
//             opened for each read and closed after it. A failed read gives an empty text.
//
// Global state (owned here, reset with messages_reset): the installed catalogue and its
// cache and record reader, and the message source.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quire {

constexpr int kMessageMaxLength = 79;
constexpr int kMessageRecordSize = 80;
constexpr int kMessageCacheSlots = 40;
constexpr int kMessageCounterLimit = 32767;

// The text of message n, at most 79 characters; nullopt when no text exists.
std::optional<std::string> find_message(int number);
// The text of message n, or an empty text.
std::string message_text(int number);

using MessageSource = std::function<std::optional<std::string>(int number)>;
void set_message_source(MessageSource source);

struct MessageIndexEntry {
  std::int16_t number = 0;
  std::int16_t state = 0;   // -1 resident, 0 on disk, 1..40 cache slot
  std::uint16_t offset = 0;
};

// Reads the 80-byte record at `offset` from the base of the other texts; false on failure.
using MessageRecordReader = std::function<bool(std::uint16_t offset, std::uint8_t* record)>;

// Installs a catalogue: states other than -1 are taken as 0; counters start at 0.
void install_message_catalogue(std::vector<MessageIndexEntry> index, std::vector<std::uint8_t> resident_texts,
                               MessageRecordReader reader);
// The file of the other texts was replaced (the resource file was rebuilt): the index and
// the cache stay, the records are read through the new reader.
void replace_message_reader(MessageRecordReader reader);
void clear_message_catalogue();
bool message_catalogue_installed();

// A record reader over a DOS file: with handle > 0 it reads that open file; with handle 0 it
// opens dos_name read-only for each read and closes it afterwards (shared resource file).
MessageRecordReader dos_message_reader(std::string dos_name, int handle, std::int64_t other_texts_base);

// Inspection for tests and the status screen.
int message_cache_counter(int slot);         // slot 0..39
int message_state(int number);               // the index state, or -2 when not in the index
int message_cache_reads();                   // records read from the file so far

// Formatting in the manner of printf, with the arguments checked against the conversions:
// %d %i %u %ld %x %c %s %f %e %g %% with flags "-0+ ", width and precision. A conversion
// without a matching argument (a missing one, or a text where a number is wanted) shows
// nothing; message texts come from the application's file and never steer the arguments.
using MessageArg = std::variant<long long, double, std::string>;
std::string format_message(std::string_view format, std::initializer_list<MessageArg> args);

void messages_reset();

}  // namespace quire
