// The status indicators of the status line: the key source, recalculation, the data file,
// the file commands and the macro engine switch them on and off, and the control panel shows
// them (draw_status_line, view/panel.h).
//
// Global state (owned here, reset with indicators_reset; panel_reset resets them too): the
// PanelIndicators record.
#pragma once

namespace quire {

struct PanelIndicators {
  bool overwrite = false;     // OVR, column 3
  bool end = false;           // END, column 7
  int save_contents = 0;      // −1 ALL, 1 BOTH, column 11
  int combine = 0;            // −1 SUB, 1 ADD, column 16
  bool scroll_lock = false;   // SCR, column 20
  bool num_lock = false;      // NUM, column 24
  bool caps_lock = false;     // CAP, column 28
  bool macro_running = false; // CMD, column 32
  bool calc = false;          // CALC, column 36
  bool read_only = false;     // RO, column 41
};
PanelIndicators& panel_indicators();

void indicators_reset();

}  // namespace quire
