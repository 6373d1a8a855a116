// Column widths.
#include "commands/column_widths.h"

#include <algorithm>
#include <vector>

#include "commands/range_cells.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Stores column widths in the view and runs the commands that change them. column_width_command
// takes the columns from the pointer or from a range prompt, then either stores width 0 at once or
// asks for a number. During the number prompt the columns sit in g_edit, because the preview
// callback is given only a width. The preview writes the real widths, so a cancelled prompt has to
// put the old ones back.
constexpr int kMsgWidth = 173;
constexpr int kMsgColumns = 246;
constexpr int kMaxWidth = 240;

struct WidthEdit {
  int first = 0, last = 0;  // the columns being edited
};
WidthEdit g_edit;

void preview_width(int width) { set_column_widths(g_edit.first, g_edit.last, width); }

// The windows laid out again for the widths, scrolling to keep the pointer's column shown.
void show_widths() {
  ensure_pointer_visible();
  request_view_redraw();
  if (panel_settings().worksheet_drawn) redraw_worksheet();
}

}  // namespace

void set_column_widths(int first, int last, int width) {
  ViewState& v = view();
  first = std::max(first, 1);
  last = std::min(last, kViewColumns);
  width = std::clamp(width, 0, kMaxWidth);
  // Columns count from 1 and the array from 0. When first exceeds last after the limits, nothing
  // is stored but the view is still redrawn.
  for (int c = first; c <= last; ++c) v.widths[static_cast<std::size_t>(c - 1)] = static_cast<int16_t>(width);
  show_widths();
}

int column_width_command(int number) {
  ViewState& v = view();
  int first = v.pointer_col, last = v.pointer_col;
  if (number == 5065 || number == 5066) {
    ViewRange r;
    if (!prompt_range(kMsgColumns, &r)) return kCommandCancelled;
    first = std::min(r.col1, r.col2);
    last = std::max(r.col1, r.col2);
  }
  first = std::clamp(first, 1, kViewColumns);
  last = std::clamp(last, first, kViewColumns);
  if (number == 5064 || number == 5066) {
    set_column_widths(first, last, 0);
    redraw_changed_cells();
    return kCommandDone;
  }
  // Copied before the prompt, since the preview overwrites these entries; a stored 0 comes back as
  // 0, not as the width it stood for.
  std::vector<int16_t> old(v.widths.begin() + (first - 1), v.widths.begin() + last);
  int width = column_width(v.current, first);
  g_edit = WidthEdit{first, last};
  const bool accepted = prompt_number(kMsgWidth, 1, kMaxWidth, &width, nullptr, preview_width);
  g_edit = WidthEdit();
  if (!accepted) {
    std::copy(old.begin(), old.end(), v.widths.begin() + (first - 1));
    show_widths();
    return kCommandCancelled;
  }
  set_column_widths(first, last, width);
  redraw_changed_cells();
  return kCommandDone;
}

void column_widths_reset() { g_edit = WidthEdit(); }

}  // namespace quire
