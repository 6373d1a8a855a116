// The status screen and the file lists.
#include "commands/info_commands.h"

#include <algorithm>

#include "commands/range_cells.h"
#include "core/dos_names.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/data_file.h"
#include "files/messages.h"
#include "files/resource.h"
#include "format/format_state.h"
#include "formula/recalc.h"
#include "platform/dos_file.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "storage/cell_store.h"
#include "storage/conventional.h"
#include "storage/page_memory.h"
#include "ui/file_prompt.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Shows the status screen and the file lists. The status screen is made in two steps:
// status_screen_lines turns the present state into positioned texts, then status_screen_command
// draws them in a window and waits for a key. A file list gathers names from the current directory
// or from the worksheet's link cells and passes them to a list box. Both commands end with
// kCommandCancelled.
constexpr int kBoxLeft = 3, kBoxTop = 1, kBoxWidth = 56, kBoxHeight = 22;
constexpr int kHeading = 4, kItem = 7, kValue = 24;  // the columns of the lines
constexpr int kMsgFileList = 32;
constexpr int kListWidth = 16;      // file names four to a row
constexpr int kLinkedWidth = 64;    // linked file names with their directories, one to a row

std::string text(int message) { return message_text(message); }

// Message 64 with the used and total kilobytes and the percentage in use (bytes would not
// fit the window for expanded memory); 118 without memory.
std::string memory_line(long long used, long long total) {
  if (total <= 0) return text(118);
  // Multiplying before dividing keeps the integer percentage from collapsing to 0: 327680 of
  // 655360 bytes gives 320 and 640 kilobytes and 50 percent. The test above keeps a total of 0 out
  // of the division.
  const long long percent = used * 100 / total;
  return format_message(text(64), {used / 1024, total / 1024, percent});
}

std::string yes_or_none(bool yes) { return text(yes ? 138 : 118); }
std::string on_or_off(bool on) { return text(on ? 125 : 126); }

}  // namespace

std::vector<StatusLine> status_screen_lines() {
  const VmState& vm = vm_state();
  std::vector<StatusLine> lines;
  auto add = [&](int row, int column, const std::string& t) { lines.push_back({row, column, t}); };
  // Memory: conventional, expanded (the pages the page memory may take), the swap file.
  const long long conv_total = static_cast<long long>(conv_total_paragraphs()) * 16;
  const long long conv_used = conv_total - static_cast<long long>(conv_free_paragraphs()) * 16;
  // Without usable expanded memory the total is 0, so memory_line shows message 118 whatever the
  // used figure is.
  const long long ems_total = vm.ems_usable ? static_cast<long long>(vm.ems_limit) * kVmPageSize : 0;
  const long long ems_used = static_cast<long long>(vm.ems_handed) * kVmPageSize;
  add(2, kHeading, text(106));
  add(3, kItem, text(107));
  add(3, kValue, memory_line(conv_used, conv_total));
  add(4, kItem, text(108));
  add(4, kValue, memory_line(ems_used, ems_total));
  // One page of the swap file is left out of the total; the floor of 0 keeps a file of 0 pages
  // from showing as -1.
  add(5, kItem, format_message(text(110), {static_cast<long long>(vm.swap_handed),
                                           static_cast<long long>(std::max(0, vm.swap_file_pages - 1))}));
  // The host always computes in floating point: the coprocessor is there.
  add(7, kHeading, text(24));
  add(7, kValue, yes_or_none(true));
  add(9, kHeading, text(111));
  add(10, kItem, text(112));
  add(10, kValue, text(recalculation_automatic() ? 116 : 117));
  const StateBlock& st = loaded_state_block();
  add(11, kItem, format_message(text(113), {static_cast<long long>(field_get(st, state_field::StatusByte))}));
  const bool iterating = field_get(st, state_field::IterationOn) != 0;
  add(12, kItem, format_message(text(115), {static_cast<long long>(iterating ? iteration_count() : 1)}));
  add(14, kHeading, text(103));
  add(14, kValue, yes_or_none(iteration_allowed()));
  add(16, kHeading, text(131));
  const int prefix = field_get(st, state_field::LabelPrefix) & 0xFF;
  add(17, kItem, format_message(text(132), {static_cast<long long>(prefix)}));
  add(18, kItem, format_message(text(133), {static_cast<long long>(view().win[0].default_width)}));
  add(19, kItem, text(134));
  // Blank zeros (1) and a zero text (2) both read as on; normal display (0) reads as off.
  add(19, kValue, on_or_off(format_settings().zero_display != 0));
  add(20, kItem, text(135));
  add(20, kValue, on_or_off(panel_settings().protection));
  return lines;
}

int status_screen_command(int) {
  const int slot = window_open(kBoxLeft, kBoxTop, kBoxWidth, colour(kColourCells), colour(22), colour(kColourCells),
                               kBoxHeight);
  if (slot != 0) {
    // The frame stands in column 3 + 56 - 1 = 58, so a value starting in column 24 gets 34
    // columns, 24 to 57, and leaves the frame intact.
    const int right = kBoxLeft + kBoxWidth - 1;  // the frame's column
    for (const StatusLine& l : status_screen_lines())
      put_text(l.column, l.row, colour(kColourCells), ' ', l.text, std::max(0, right - l.column));
  }
  next_key();
  window_close(slot);
  return kCommandCancelled;
}

std::vector<std::string> linked_file_names() {
  std::vector<std::string> names;
  const int count = count_links();
  for (int i = 0; i < count; ++i) {
    // cell_find has to come first: it makes the link cell the current one, which current_cell and
    // cell_text then read.
    if (!cell_find(kLinkColumn, kFirstLinkRow + i) || !(current_cell().flags & kFlagText)) continue;
    const std::string t = cell_text();
    if (t.size() < 10) continue;
    // The last two bytes hold the name's length, low byte first: 12 and 1 give 12 + 256 = 268. The
    // size test above makes room for them and the 8 bytes before the name; the casts keep bytes
    // from 128 up from turning negative.
    const std::size_t length = static_cast<unsigned char>(t[t.size() - 2]) | static_cast<unsigned char>(t[t.size() - 1]) << 8;
    if (8 + length > t.size() - 2) continue;
    std::string name = t.substr(8, length);
    // Only neighbouring repeats are dropped: A, A, B, A is listed as A, B, A.
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  return names;
}

int file_list_command(int number) {
  std::vector<std::string> names;
  int width = kListWidth;
  if (number == 5077) {
    names = linked_file_names();
    width = kLinkedWidth;
  } else {
    static const char* const kKinds[] = {"WK?", "PRN", "PIC"};
    // 5073 to 5075 pick WK?, PRN and PIC, and 5076 the data extension; the clamp keeps a lower
    // number inside the table.
    const std::string ext = number < 5076 ? kKinds[std::clamp(number - 5073, 0, 2)] : application_settings().data_extension;
    std::vector<DosDirEntry> entries;
    dos_list(dos_current_directory(), "*." + upper_case(ext), &entries);
    for (const DosDirEntry& e : entries)
      if (!e.directory) names.push_back(e.name);
  }
  if (names.empty()) {
    beep();
    return kCommandCancelled;
  }
  show_list_box(text(kMsgFileList), names, width);
  return kCommandCancelled;
}

}  // namespace quire
