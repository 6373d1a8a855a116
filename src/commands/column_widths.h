// Column widths (commands 5063–5066): 5063 and 5064 act on the cell pointer's column, 5065 and
// 5066 on the columns of a range; 5064 and 5066 give the columns the window's default width
// (width 0), 5063 and 5065 ask for a width with message 173, Left and Right changing it live.
//
// Global state (owned here, reset with column_widths_reset): the columns the width prompt
// is editing (its live preview reads them).
#pragma once

namespace quire {

// Sets the widths of columns first..last (0: the window's default width; others 1–240) and
// redraws, scrolling when the pointer's column no longer fits.
void set_column_widths(int first, int last, int width);

int column_width_command(int number);  // 5063–5066

void column_widths_reset();

}  // namespace quire
