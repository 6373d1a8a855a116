// Search and replace.
#include "commands/search_replace.h"

#include <algorithm>
#include <vector>

#include "commands/range_cells.h"
#include "files/data_file.h"
#include "files/messages.h"
#include "entry/cell_entry.h"
#include "formula/recalc.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "screen/box_drawing.h"
#include "ui/menu_system.h"
#include "screen/window.h"

namespace quire {
namespace {

constexpr int kMsgNoMore = 50;
constexpr int kMsgSearchRange = 59;
constexpr int kMsgSearchText = 60;
constexpr int kMsgReplaceText = 61;
constexpr int kFindCommand = 5096;
constexpr int kReplaceCommand = 5097;
constexpr int kAnswerReplace = 1051;
constexpr int kAnswerNext = 1053;
constexpr int kAnswerQuit = 1054;
constexpr int kHighlight = 6;   // colour entry of the occurrence
constexpr int kMenuColumn = 10; // the question menu's pop-up placement (pull-down style)
constexpr int kMenuRow = 0;

struct SearchState {
  bool has_range = false;
  CellRange range;          // the last search range
  std::string find;         // the last search text
  std::string replacement;  // the last replacement text
};
SearchState g_search;

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The cell is searched: it holds a text in the value-present state.
bool searchable(uint16_t flags) { return (flags & kFlagText) && (flags & kFlagStateMask) == 0; }

// The pointer on the cell (scrolling as needed) and the cell line with the cell's text, the
// occurrence in colour entry 6: on the panel's first line, or in the pull-down style in a box
// near the bottom of the screen. Returns the box's window slot (0 on the panel).
int show_occurrence(int col, int row, const std::string& text, std::size_t at, std::size_t length) {
  ViewState& v = view();
  remove_cell_pointer();
  v.pointer_col = col;
  v.pointer_row = row;
  ensure_pointer_visible();
  redraw_worksheet();
  update_cell_line();
  std::string line = panel_texts().cell_line;
  // The cell line ends with the text; without room for it the line is the head and the text.
  std::size_t head = line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0
                         ? line.size() - text.size()
                         : std::min<std::size_t>(line.size(), 40);
  line.resize(head);
  const int box_row = screen_geometry().last_row - 4;
  const bool boxed = current_menu_style() == MenuStyle::PullDown;
  const int cells = boxed ? kScreenColumns - 2 : kScreenColumns;
  const std::size_t room = cells > static_cast<int>(head) ? static_cast<std::size_t>(cells) - head : 0;
  // The text shown from where the occurrence fits.
  std::size_t from = at + length > room ? at + length - room : 0;
  const std::string shown = line + text.substr(std::min(from, text.size()), room);
  int slot = 0, left = 0, top = 0;
  if (boxed) {
    slot = window_open(0, box_row, kScreenColumns, colour(kColourPanel), kNoShadow, colour(kColourPanel), 3);
    left = 1;
    top = box_row + 1;
  }
  const uint8_t line_attr = colour(kColourPanel);
  put_text(left, top, line_attr, ' ', shown, cells);
  // Colour entry 6 marks the occurrence; where the colour set gives it the line's own
  // colours, the occurrence is shown inverse so that it still stands out.
  uint8_t mark = colour(kHighlight);
  if (mark == line_attr) mark = static_cast<uint8_t>((mark & 0x0F) << 4 | (mark >> 4 & 0x07));
  const std::size_t start = head + (at - std::min(at, from));
  const std::size_t end = std::min(head + at + length - from, static_cast<std::size_t>(cells));
  if (end > start) shade(left + static_cast<int>(start), top, 1, static_cast<int>(end - start), mark);
  return slot;
}

// The question menu's answer: the chosen command number, 0 for Esc.
int ask(MenuHandle question) {
  MenuHandle answer = run_menu_list(question, kMenuColumn, kMenuRow);
  if (answer == kNoMenu) return 0;
  const int type = menu_type(answer);
  return type == 1 || type == 10 ? menu_record(answer)->number : -1;
}

// Stores the cell's text with the occurrence replaced; false (after the refusal's message or
// a beep) when the cell may not change or the text would be too long.
bool replace_in_cell(int col, int row, std::string* text, std::size_t at) {
  std::string changed = text->substr(0, at) + g_search.replacement + text->substr(at + g_search.find.size());
  if (int refusal = entry_protection_check(col, row)) {
    show_message_and_wait(refusal);
    return false;
  }
  if (changed.size() > static_cast<std::size_t>(kMaxReplacedText)) {
    beep();
    return false;
  }
  if (!cell_find(col, row)) return false;
  cell_set_text(changed.data(), static_cast<int>(changed.size()));
  note_changed_cell(col, row);
  note_worksheet_changed();
  *text = std::move(changed);
  return true;
}

void run_search(bool replacing, MenuHandle question) {
  bool all = false;
  const std::vector<CellAddress> cells = range_records(g_search.range);
  for (const CellAddress& a : cells) {
    if (!cell_find(a.col, a.row) || !searchable(current_cell().flags)) continue;
    std::string text = cell_text();
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = find_without_case(text, g_search.find, from);
      if (at == std::string::npos) break;
      if (all) {
        if (!replace_in_cell(a.col, a.row, &text, at)) return;
        from = at + g_search.replacement.size();
        view().pointer_col = a.col;
        view().pointer_row = a.row;
        continue;
      }
      const int slot = show_occurrence(a.col, a.row, text, at, g_search.find.size());
      const int answer = ask(question);
      window_close(slot);
      draw_panel();
      if (answer == kAnswerNext) {
        from = at + 1;
        continue;
      }
      if (!replacing || answer == 0 || answer == kAnswerQuit) return;
      if (answer != kAnswerReplace) all = true;
      if (!replace_in_cell(a.col, a.row, &text, at)) return;
      from = at + g_search.replacement.size();
    }
  }
  // Replacing every following occurrence ends on the last replaced cell.
  if (all) {
    ensure_pointer_visible();
    return;
  }
  show_message_and_wait(kMsgNoMore);
}

}  // namespace

std::size_t find_without_case(const std::string& text, const std::string& what, std::size_t from) {
  if (what.empty() || what.size() > text.size()) return std::string::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && fold(text[i + k]) == fold(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string::npos;
}

int search_command(int) {
  ViewRange r;
  const ViewRange offered{g_search.range.col1, g_search.range.row1, g_search.range.col2, g_search.range.row2};
  if (!prompt_range(kMsgSearchRange, &r, g_search.has_range ? &offered : nullptr)) return kCommandCancelled;
  g_search.range = CellRange{r.col1, r.row1, r.col2, r.row2}.normalised();
  g_search.has_range = true;
  std::string text = g_search.find;
  if (!prompt_line(message_text(kMsgSearchText), &text, kMaxReplacedText) || text.empty()) return kCommandCancelled;
  g_search.find = text;
  bool found = false;
  const MenuHandle chosen = run_system_menu("RSL", &found);
  if (!found || chosen == kNoMenu) return kCommandCancelled;
  const int number = menu_type(chosen) == 1 ? menu_record(chosen)->number : 0;
  if (number != kFindCommand && number != kReplaceCommand) return kCommandCancelled;
  const bool replacing = number == kReplaceCommand;
  if (replacing) {
    std::string with = g_search.replacement;
    if (!prompt_line(message_text(kMsgReplaceText), &with, kMaxReplacedText)) return kCommandCancelled;
    g_search.replacement = with;
  }
  run_search(replacing, menu_child(chosen));
  recalculate_if_automatic();
  redraw_cells();
  return kCommandDone;
}

int search_choice_command(int) { return kCommandDone; }

void search_replace_reset() { g_search = SearchState(); }

}  // namespace quire
