// Help: the help file, the topic store, the help window, the F1 topic choice.
#include "ui/help.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "core/startup_hooks.h"
#include "files/file_helpers.h"
#include "files/resource.h"
#include "platform/dos_file.h"
#include "platform/text_screen.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "screen/window.h"
#include "ui/menu.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Opens the application's help file, picks the topic that fits the current place and shows it in a
// window where links can be followed. open_help_file locates the file and loads its header and
// topic 1; F1 arrives through help_key, which asks help_topic_for_f1 for a number and runs a
// HelpWindow on it. Everything shares g_help, where a handle above 0 means help is available. A
// read that fails closes the file, which also ends a window that is up.
constexpr int kColourHelp = 19;
constexpr int kColourLink = 20;
constexpr int kColourLinkSelected = 21;
constexpr int kColourShadow = 22;
// A file name that stands for "no help": open_help_file returns on it without searching or showing
// a message.
constexpr const char* kNoHelpName = "CUSTOMIZ.HLP";

// Two topics are held at once: the index for as long as the file is open, and one other that is
// replaced as the user moves. shown_last and settings survive closing the file and start afresh
// with the next open.
struct HelpState {
  std::string name;          // DOS name of the open help file, "" when none
  DosHandle handle = 0;
  HelpHeader header;
  HelpTopic index;           // topic 1, loaded when the file is opened
  HelpTopic current;         // the topic being shown when it is not topic 1
  int current_number = 0;    // its number (0: none loaded)
  int shown_last = 0;        // the topic shown last, 0 none
  bool showing = false;      // the window is up
  HelpSettings settings;
};
HelpState g_help;

// The reader handed to the header and topic parsers. A short read counts as a failure, so they do
// not work on a partly filled buffer.
bool read_at(std::uint32_t offset, std::uint8_t* out, std::uint32_t count) {
  std::int64_t pos = 0;
  if (dos_seek(g_help.handle, offset, 0, &pos) != kDosOk || pos != offset) return false;
  std::uint32_t got = 0;
  return dos_read(g_help.handle, out, count, &got) == kDosOk && got == count;
}

// A read that fails inside the file: the file error, and help goes off.
void help_file_failed(HelpRead why) {
  // Copied first, because close_help_file clears the name that the message needs.
  const std::string name = g_help.name;
  close_help_file();
  show_file_error(why == HelpRead::ReadError ? kErrSeek : kErrInvalidInput, name);
}

bool same_text(std::string a, std::string b) {
  // The cast to unsigned char is needed: toupper is undefined for the negative values that
  // characters above 127 can have as plain char.
  for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return a == b;
}

// The cell's number (false when it holds none) and its text.
bool cell_number(int col, int row, double* value) {
  // cell_find makes the cell current, and the calls after it read that current cell.
  if (!cell_find(col, row)) return false;
  const std::uint16_t flags = current_cell().flags;
  if (flags & kFlagText) return false;
  const std::uint16_t state = flags & kFlagStateMask;
  // Empty, error and not-available cells have no usable number and are refused like text.
  if (state == kFlagEmpty || state == kFlagErr || state == kFlagNa) return false;
  *value = cell_value_as_double();
  return true;
}

std::string cell_label(int col, int row) {
  if (!cell_find(col, row) || !(current_cell().flags & kFlagText)) return "";
  return cell_text();
}

// Loads topic t into the store (topic 1 is always there). Ok, Empty, OutOfRange, or a
// failure that has closed the file.
HelpRead load_topic(int t) {
  // The index was read when the file was opened, so topic 1 needs no file access here.
  if (t == 1) return g_help.index.lines.empty() ? HelpRead::Empty : HelpRead::Ok;
  // The topic is still in the store from last time, so the file is not read again.
  if (t == g_help.current_number) return HelpRead::Ok;
  HelpTopic topic;
  HelpRead r = read_help_topic(read_at, g_help.header, t, &topic);
  if (r == HelpRead::Ok) {
    // Returns before the store is touched, so the topic on screen stays loaded when the wanted one
    // turns out empty.
    if (topic.lines.empty()) return HelpRead::Empty;
    g_help.current = std::move(topic);
    g_help.current_number = t;
  }
  // Only damage and read errors close the file; a number out of range leaves help running.
  if (r == HelpRead::Damaged || r == HelpRead::ReadError) help_file_failed(r);
  return r;
}

// Any number but 1 gives the single stored topic, so load_topic must have succeeded for t before.
// The next load replaces what the reference shows.
const HelpTopic& topic_of(int t) { return t == 1 ? g_help.index : g_help.current; }

// The help window on one topic at a time.
class HelpWindow {
 public:
  // Runs until the user leaves.
  void run(int topic) {
    // The topic is settled before the window opens, so nothing appears on screen when there is
    // nothing to show.
    if (!choose(topic, false)) return;
    const HelpSettings& s = g_help.settings;
    // Two rows are kept for the frame: on 25 screen rows at most 23 text lines fit.
    lines_ = std::clamp(s.box_lines, 1, std::max(1, ui_screen_rows() - 2));
    // Keeps the bottom frame on the screen: with 25 rows and 15 lines the top row is at most 8.
    top_ = std::clamp(s.box_top, 0, std::max(0, ui_screen_rows() - lines_ - 2));
    const std::uint16_t cursor = text_screen().cursor_shape;
    hide_cursor();
    slot_ = window_open(kHelpLeft, top_, kHelpWidth, colour(kColourHelp), colour(kColourShadow), colour(kColourHelp),
                        lines_ + 2);
    // The loop below also watches help_available, because a failed read while moving between
    // topics closes the file under the window.
    draw();
    while (!done_ && help_available()) handle(read());
    window_close(slot_);
    text_screen().cursor_shape = cursor;
  }

 private:
  // Esc works in help whatever the Esc switch says; the switch comes back after each key.
  KeyCode read() {
    const bool esc_off = escape_disabled();
    set_escape_disabled(false);
    const KeyCode key = next_key();
    set_escape_disabled(esc_off);
    return key;
  }

  // Makes topic t the one shown: a number outside the file gives the topic shown before
  // (with a beep) or the index; an empty topic beeps and keeps the one shown. False when
  // nothing can be shown.
  bool choose(int t, bool shown) {
    // PgUp on topic 1 arrives here as 0 and PgDn on the last topic as one too many; both beep and
    // stay on the topic shown.
    if (t < 1 || t > g_help.header.topics) {
      if (g_help.shown_last >= 1 && g_help.shown_last <= g_help.header.topics) {
        beep();
        t = g_help.shown_last;
      } else {
        t = 1;
      }
    }
    HelpRead r = load_topic(t);
    if (r == HelpRead::Empty || r == HelpRead::OutOfRange) {
      beep();
      // topic_, the links and the selection are untouched, so the window goes on with what it had.
      if (shown) return true;
      // Nothing shown yet: the topic shown before, else the index.
      const int fallback = g_help.shown_last >= 1 ? g_help.shown_last : 1;
      // Falling back to the topic that has just failed would gain nothing, so that case gives up
      // at once.
      if (fallback == t || load_topic(fallback) != HelpRead::Ok) return false;
      t = fallback;
    } else if (r != HelpRead::Ok) {
      return false;
    }
    topic_ = t;
    // Kept after the window closes; the next call falls back on it when its own topic cannot be
    // shown.
    g_help.shown_last = t;
    // Collects the line numbers that carry a link, in order from the top, so stepping through
    // links_ moves down the window.
    links_.clear();
    const HelpTopic& topic = topic_of(t);
    for (int i = 0; i < static_cast<int>(topic.lines.size()) && i < lines_visible(); ++i)
      if (topic.lines[static_cast<std::size_t>(i)].link != 0) links_.push_back(i);
    // The first link starts selected; -1 marks a topic without links.
    selected_ = links_.empty() ? -1 : 0;
    return true;
  }

  int lines_visible() const { return lines_ > 0 ? std::min(lines_, kHelpTopicLines) : kHelpTopicLines; }

  void draw() {
    if (slot_ == 0) return;
    const HelpTopic& topic = topic_of(topic_);
    // Runs over all the window's rows, and those without a line are written blank, which wipes a
    // longer topic shown before.
    for (int i = 0; i < lines_; ++i) {
      const bool has = i < static_cast<int>(topic.lines.size()) && i < kHelpTopicLines;
      const HelpLine* line = has ? &topic.lines[static_cast<std::size_t>(i)] : nullptr;
      int entry = kColourHelp;
      if (line != nullptr && line->link != 0)
        entry = selected_ >= 0 && links_[static_cast<std::size_t>(selected_)] == i ? kColourLinkSelected : kColourLink;
      // Column and row are shifted by one to stay inside the frame.
      put_text(kHelpLeft + 1, top_ + 1 + i, colour(entry), ' ', line ? std::string_view(line->text) : "", kHelpLineWidth);
    }
  }

  void show(int t) {
    if (choose(t, true)) draw();
  }

  void follow() {
    // Without links Enter has nothing to follow and closes the window instead.
    if (selected_ < 0) {
      done_ = true;
      return;
    }
    // Two steps: the selection is an index into links_, which gives the line, and the line holds
    // the number of the target topic.
    const int line = links_[static_cast<std::size_t>(selected_)];
    show(topic_of(topic_).lines[static_cast<std::size_t>(line)].link);
  }

  void select(int index) {
    selected_ = index;
    draw();
  }

  void press(const MouseEvent& ev) {
    const int line = ev.row - top_ - 1;
    if (ev.column > kHelpLeft && ev.column < kHelpLeft + kHelpWidth - 1) {
      // Presses on the frame rows or on plain text give a line that is not in links_ and end in
      // the beep.
      auto it = std::find(links_.begin(), links_.end(), line);
      if (it != links_.end()) {
        const int index = static_cast<int>(it - links_.begin());
        // The first press on a link selects it and a second one follows it.
        if (index == selected_) follow(); else select(index);
        return;
      }
    }
    beep();
  }

  void handle(KeyCode key) {
    const int n = static_cast<int>(links_.size());
    switch (key) {
      case kKeyEsc:
      case kKeyBreak: done_ = true; return;
      case kKeyEnter: follow(); return;
      // Neighbouring numbers are passed on unchecked; choose deals with those outside the file.
      case kKeyPgUp: show(topic_ - 1); return;
      case kKeyPgDn: show(topic_ + 1); return;
      case kKeyHome:
      case kKeyEnd:
      case kKeyUp:
      case kKeyDown:
        // With one link or none there is nothing to move between, which also keeps n from being 0
        // in the remainders below.
        if (n <= 1) {
          beep();
          return;
        }
        if (key == kKeyHome) select(0);
        else if (key == kKeyEnd) select(n - 1);
        else if (key == kKeyUp) select((selected_ + n - 1) % n);
        else select((selected_ + 1) % n);
        return;
      case kKeyMouse: {
        const MouseEvent ev = current_mouse_event();
        if (ev.mask & 2) press(ev);  // releases and moves are not presses
        return;
      }
      default: beep(); return;
    }
  }

  int slot_ = 0;
  int top_ = kHelpDefaultTop;
  int lines_ = kHelpDefaultLines;
  int topic_ = 1;
  std::vector<int> links_;  // the rows of the topic's link lines
  int selected_ = -1;       // index into links_, -1 none
  bool done_ = false;
};

}  // namespace

HelpSettings& help_settings() { return g_help.settings; }

// Returns true only with header and index loaded. Whatever the outcome, the previous file is
// closed and the settings are reset, so a failed open leaves the application without help.
bool open_help_file(const std::string& raw_name) {
  close_help_file();
  // A newly loaded application starts with its own help settings.
  g_help.shown_last = 0;
  g_help.settings = HelpSettings{};
  const StateBlock& state = loaded_state_block();
  // Four words hold the help table's range; a first column of 0 means that no table is set.
  const int table_col = field_word(state, state_field::HelpTable, 0);
  if (table_col > 0) {
    g_help.settings.table_set = true;
    g_help.settings.table = CellRange{table_col, field_word(state, state_field::HelpTable, 1),
                                      field_word(state, state_field::HelpTable, 2),
                                      field_word(state, state_field::HelpTable, 3)};
  }
  std::string name = raw_name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // No name, or the reserved one, means no help is wanted, so there is no message.
  if (name.empty() || same_text(file_part(name), kNoHelpName)) return false;
  // Beside the application first, then the current directory and PATH.
  std::string found;
  const std::string& resource = open_resource_layout().file_name;
  // Only a bare name is looked for beside the application; one with a directory goes straight to
  // the search below.
  if (!resource.empty() && file_part(name) == name) {
    std::string beside = directory_part(resource);
    if (!beside.empty() && beside.back() != '\\') beside += '\\';
    beside += name;
    if (dos_exists(beside) && !dos_is_directory(beside)) found = dos_absolute_name(beside);
  }
  if (found.empty() && !search_path(name, "PATH", &found)) {
    show_message_and_wait(kHelpNotFoundMessage);
    return false;
  }
  DosHandle handle = 0;
  if (dos_open(found, DosOpen::Read, &handle) != kDosOk) {
    show_message_and_wait(kHelpNotFoundMessage);
    return false;
  }
  std::int64_t size = 0;
  // Name and handle must be in place before the first read: read_at uses the handle, and
  // help_file_failed reports the name.
  g_help.name = found;
  g_help.handle = handle;
  // Seeking to the end yields the size, which must fit the 32-bit offsets used for reading.
  if (dos_seek(handle, 0, 2, &size) != kDosOk || size < 0 || size > 0xFFFFFFFFLL) {
    help_file_failed(HelpRead::ReadError);
    return false;
  }
  HelpRead r = read_help_header(read_at, static_cast<std::uint32_t>(size), &g_help.header);
  // The topic is read with the header's data, so the header has to come first.
  if (r == HelpRead::Ok) r = read_help_topic(read_at, g_help.header, 1, &g_help.index);
  if (r == HelpRead::Empty) r = HelpRead::Ok;  // an empty index: F1 beeps
  if (r != HelpRead::Ok) {
    help_file_failed(r);
    return false;
  }
  return true;
}

// Settings and shown_last stay, so help that went off after an error does not lose them. A second
// call finds the handle at 0 and closes nothing.
void close_help_file() {
  if (g_help.handle > 0) dos_close(g_help.handle);
  g_help.handle = 0;
  g_help.name.clear();
  g_help.header = HelpHeader{};
  g_help.index = HelpTopic{};
  g_help.current = HelpTopic{};
  g_help.current_number = 0;
}

bool help_available() { return g_help.handle > 0; }
const std::string& help_file_name() { return g_help.name; }

// Looks a cell up in the help table: the left column holds topic numbers, the column beside it the
// ranges they serve as text. Of the ranges containing the cell the smallest wins, so a special
// topic can sit inside a general one. 0 means no topic.
int help_table_topic(int col, int row) {
  const HelpSettings& s = g_help.settings;
  if (!s.table_set) return 0;
  // The range column is the one right of the leftmost, however wide the table was given.
  const int c1 = std::min(s.table.col1, s.table.col2), c2 = c1 + 1;
  const int r1 = std::min(s.table.row1, s.table.row2), r2 = std::max(s.table.row1, s.table.row2);
  if (c1 < 1 || r1 < 1) return 0;
  long best_area = -1;
  int topic = 0;
  for (int r = r1; r <= r2 && r <= 32000; ++r) {
    CellRange range;
    const std::string text = cell_label(c2, r);
    // Rows without text or with text that is no range are passed over, so headings may stand in
    // the table.
    if (text.empty() || !parse_range(text, &range)) continue;
    const int a1 = std::min(range.col1, range.col2), a2 = std::max(range.col1, range.col2);
    const int b1 = std::min(range.row1, range.row2), b2 = std::max(range.row1, range.row2);
    if (col < a1 || col > a2 || row < b1 || row > b2) continue;
    const long area = static_cast<long>(a2 - a1 + 1) * (b2 - b1 + 1);
    // A 26 by 100 range (2600 cells) gives way to one of 4 cells, in whichever order they stand;
    // of equal sizes the upper row wins.
    if (best_area >= 0 && area >= best_area) continue;
    best_area = area;
    double value = 0;
    // Fractions are cut off, so 12.7 is topic 12. A number that is missing or out of range gives 0
    // although its range has won, and the larger ranges do not step in.
    topic = cell_number(c1, r, &value) && value >= 0 && value <= 65535 ? static_cast<int>(value) : 0;
  }
  return topic;
}

int help_topic_for_f1() {
  // A context set by the application beats both the table and the menu.
  if (g_help.settings.context != 0) return g_help.settings.context;
  int topic = help_table_topic(view().pointer_col, view().pointer_row);
  // The menu's own topic is used only when the table has nothing for the pointer's cell.
  if (topic == 0 && (current_mode() == kModeMenu || menu_running())) topic = menu_help_context();
  return topic;
}

void show_help(int topic) {
  if (!help_available()) {
    beep();
    return;
  }
  // A help key that arrives while the window waits for input must not open a second window on the
  // same stored topic.
  if (g_help.showing) return;
  g_help.showing = true;
  HelpWindow().run(topic);
  g_help.showing = false;
}

bool help_showing() { return g_help.showing; }

void help_key(int which) {
  if (g_help.showing) return;
  // 1 asks for the index; any other value asks for the topic that fits the current place.
  show_help(which == 1 ? 1 : help_topic_for_f1());
}

void register_help() {
  set_help_hook(help_key);
  // The result is dropped: an application without help starts all the same, and open_help_file has
  // already shown its message.
  startup_hooks().open_help = [](const std::string& name) { open_help_file(name); };
}

void help_reset() {
  // Closes before the state is overwritten, or the open handle would be lost.
  close_help_file();
  g_help = HelpState();
}

}  // namespace quire
