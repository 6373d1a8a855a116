// Editing one colour entry with the background and foreground pickers, and the colour files.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "commands/screen_settings.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/key_source.h"
#include "files/lzw.h"
#include "files/messages.h"
#include "platform/dos_file.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/window.h"
#include "ui/file_prompt.h"
#include "view/panel.h"

namespace quire {
namespace {

constexpr int kBackgroundMessage = 11;
constexpr int kForegroundMessage = 12;
constexpr int kLoadMessage = 17;
constexpr int kSaveMessage = 20;
constexpr int kDamagedMessage = 323;
constexpr int kBackOneLevel = 1;
constexpr int kStay = 2;

// The picker's box: 12 columns ending 3 columns short of the panel's right edge, below the
// panel's three rows; each line is the number, a blank and six "X" in the line's colour.
constexpr int kPickerWidth = 12;
constexpr int kPickerTop = 3;  // 0-based screen row of the frame
constexpr int kSampleWidth = 6;
// Colour entries of the menu and dialog set the box is drawn in.
constexpr int kPickerText = 12;
constexpr int kPickerHighlight = 4;
constexpr int kPickerShadow = 22;
constexpr uint16_t kLeftPress = 2;
// read_file stops at this size, and bytes beyond it are not looked at.
constexpr size_t kColourFileLimit = 4096;  // a colour file's stream is far shorter

uint8_t background_sample(int line, int) {
  const int foreground = line == 7 && video_caps().monochrome ? 8 : 15;
  return static_cast<uint8_t>(line << 4 | foreground);
}
uint8_t foreground_sample(int line, int background) { return static_cast<uint8_t>(background << 4 | line); }

struct Picker {
  int count, line, left, other;
  PickerSample sample;

  void draw() const {
    for (int i = 0; i < count; ++i) {
      const int row = kPickerTop + 2 + i, column = left + 2;  // 1-based, inside the frame
      std::string number = std::to_string(i);
      // Padding to three characters, plus the blank and six "X", fills the 10 columns between the
      // frame's sides.
      number.insert(0, 3 - number.size(), ' ');
      write_text(row, column, number + " ", colour(i == line ? kPickerHighlight : kPickerText));
      write_text(row, column + 4, std::string(kSampleWidth, 'X'), sample(i, other));
    }
  }
  // The line a left press falls on, -1 when outside the lines.
  int line_at(const MouseEvent& e) const {
    if (!(e.mask & kLeftPress)) return -1;
    if (e.column < left + 1 || e.column > left + kPickerWidth - 2) return -1;
    const int i = e.row - kPickerTop - 1;
    return i >= 0 && i < count ? i : -1;
  }
};

// A read may return fewer bytes than asked, so reading goes on until one returns none. *failed is
// only ever set, so the caller must start it as false.
std::vector<uint8_t> read_file(DosHandle handle, bool* failed) {
  std::vector<uint8_t> bytes(kColourFileLimit);
  size_t have = 0;
  while (have < bytes.size()) {
    uint32_t got = 0;
    if (dos_read(handle, bytes.data() + have, static_cast<uint32_t>(bytes.size() - have), &got) != kDosOk) {
      *failed = true;
      break;
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

int load_colours() {
  DosHandle handle = 0;
  std::string name;
  if (!prompt_open_read(kLoadMessage, "VID", &handle, &name)) return kStay;
  bool failed = false;
  const std::vector<uint8_t> bytes = read_file(handle, &failed);
  // The file is closed before its bytes are decoded or any message waits for a key.
  dos_close(handle);
  if (failed) {
    show_runtime_error(dos_last_error_text());
  } else if (!read_colour_file_bytes(bytes)) {
    start_message(kDamagedMessage);
    append_text(" " + name);
    acknowledge();
  } else {
    redraw_after_screen_change();
  }
  return kBackOneLevel;
}

int save_colours() {
  ReplacingWrite file;
  std::string name;
  if (!prompt_open_write(kSaveMessage, "VID", &file, &name)) return kStay;
  const std::string bytes = colour_file_bytes();
  uint32_t written = 0;
  // A write can report success yet store fewer bytes, so the count is checked too. Only a complete
  // write is committed; a short one without an error text is reported as a full disk.
  if (dos_write(file.handle(), bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != kDosOk ||
      written != bytes.size()) {
    const std::string reason = dos_last_error_text();
    show_runtime_error(reason.empty() ? std::strerror(ENOSPC) : reason);
  } else {
    file.commit();
  }
  return kBackOneLevel;
}

}  // namespace

// count must be at least 1 for the clamp to hold. With 80 panel columns the box starts at column
// 65 and ends at 76, leaving three free. The loop redraws before each key, and every way out
// passes through the closing calls at the end.
int pick_colour_line(int count, int current, int message, PickerSample sample, int other, KeyCode (*source)()) {
  Picker p{count, std::clamp(current, 0, count - 1), screen_geometry().panel_columns - 15, other, sample};
  const int slot =
      window_open(p.left, kPickerTop, kPickerWidth, colour(kPickerText), colour(kPickerShadow), colour(kPickerText), count + 2);
  const std::string prompt = message_text(message);
  const PromptArea area = open_prompt_area(static_cast<int>(prompt.size()));
  place_prompt(area, prompt, 0);
  int chosen = -1;
  bool after_one = false;  // the last key was "1": a digit now counts ten more
  for (bool done = false; !done;) {
    p.draw();
    const KeyCode key = source ? source() : next_key();
    // The flag is cleared at every key, so only a digit typed straight after "1" can make a
    // two-digit number.
    const bool was_after_one = after_one;
    after_one = false;
    switch (key) {
      case kKeyDown: p.line = p.line + 1 < count ? p.line + 1 : 0; break;
      case kKeyUp: p.line = p.line > 0 ? p.line - 1 : count - 1; break;
      case kKeyHome: case kKeyPgUp: p.line = 0; break;
      case kKeyEnd: case kKeyPgDn: p.line = count - 1; break;
      case kKeyEnter: chosen = p.line; done = true; break;
      // kKeyNone cancels as well, so a source with no more keys ends the loop.
      case kKeyEsc: case kKeyBreak: case kKeyNone: done = true; break;
      case kKeyMouse: {
        const int at = p.line_at(current_mouse_event());
        if (at < 0) break;
        // A press on another line only moves the highlight; a press on the highlighted line
        // chooses it.
        if (at == p.line) {
          chosen = at;
          done = true;
        }
        p.line = at;
        break;
      }
      default:
        if (key >= '0' && key <= '9') {
          const int digit = key - '0';
          const int target = was_after_one && count > 10 ? 10 + digit : digit;
          after_one = digit == 1 && !was_after_one;
          if (target >= count) {
            beep();
            p.line = count - 1;
          } else {
            p.line = target;
          }
        } else {
          beep();
        }
    }
  }
  close_prompt_area(area);
  window_close(slot);
  return chosen;
}

bool edit_colour_entry(int entry, KeyCode (*source)()) {
  if (entry < 0 || entry >= kColourEntries) return false;
  uint8_t& value = active_colours()[static_cast<size_t>(entry)];
  // The mask drops the blink bit, so 0x9E starts on background 1 and foreground 14. Accepting both
  // stores 0x1E, without blinking; cancelling either picker leaves the byte as it was.
  const int background = pick_colour_line(8, (value >> 4) & 7, kBackgroundMessage, background_sample, 0, source);
  if (background < 0) return false;
  const int foreground = pick_colour_line(16, value & 15, kForegroundMessage, foreground_sample, background, source);
  if (foreground < 0) return false;
  value = static_cast<uint8_t>(background * 16 + foreground);
  return true;
}

std::string colour_file_bytes() {
  std::vector<uint8_t> out;
  VectorSink sink(out);
  LzwWriter writer(sink);
  for (const ColourTable& t : default_colour_tables()) writer.write(t.data(), t.size());
  writer.finish(false);
  return std::string(out.begin(), out.end());
}

bool read_colour_file_bytes(std::span<const uint8_t> file) {
  SpanSource source(file);
  LzwReader reader(source);
  // Decoding goes to a local array first, so a bad stream leaves the three tables untouched.
  std::array<uint8_t, kColourFileBytes> sets{};
  if (!reader.read_exact(sets.data(), sets.size())) return false;
  auto& tables = default_colour_tables();
  // Which set was active is judged by comparing contents, and must be worked out before the copy
  // below overwrites the tables.
  const bool second_active = active_colours() == tables[1];
  for (size_t i = 0; i < 3; ++i)
    std::copy_n(sets.begin() + static_cast<long>(i * kColourEntries), kColourEntries, tables[i].begin());
  store_colour_sets_in_settings();
  // Selecting a set again after the copy brings the loaded colours into the active table. A
  // monochrome adapter gets the third set whatever was active before.
  if (video_caps().monochrome) select_colour_set(ColourSet::Monochrome);
  else select_colour_set(second_active ? ColourSet::BlackWhite : ColourSet::Colour);
  return true;
}

int colour_file_command(int number) { return number == cmd::colours_load ? load_colours() : save_colours(); }

}  // namespace quire
