// Graphs on the screen and in files.
#include "output/graph_display.h"

#include <cstring>

#include "output/graph_data.h"
#include "output/graph_draw.h"
#include "output/graph_names.h"
#include "output/graph_picture.h"
#include "platform/host.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "core/errors.h"
#include "core/startup_state.h"

namespace quire {

namespace {

// The saved screen has meaning only while shown is true.
struct DisplayState {
  bool shown = false;            // a graph covers the screen
  TextScreen saved;              // the text screen under it
  GraphKeyWait key_wait = nullptr;
};
DisplayState g_display;

bool colour_option(const GraphRecord& record) {
  return (field_get(record, graph_field::Options1) & graph_bits::colour) != 0;
}

}  // namespace

// Exact adapter codes are tested before the bit tests, and bit 0x08 before 0x04, so an adapter
// with both bits gets Vga16. Colour changes the mode only in the last branch; elsewhere it is just
// passed on in the device.
std::optional<GraphDevice> graph_screen_device(const GraphRecord& record) {
  const VideoConfig v = video_bios_config();
  const int adapter = v.adapter & 0xFF;
  const bool mono_monitor = v.monitor == 0x01 || v.monitor == 0x08;
  // The colour option counts only with the colour screen setting on.
  const bool colour = colour_option(record) && application_settings().colour && !mono_monitor;
  GraphDevice d;
  d.colour = colour;
  if (adapter == 0x20) {
    d.mode = GraphicsMode::Hercules;
  } else if (adapter == 0x01) {
    return std::nullopt;
  } else if (adapter & 0x08) {
    d.mode = GraphicsMode::Vga16;
  } else if (adapter & 0x04) {
    d.mode = GraphicsMode::Ega16;
  } else {
    d.mode = colour ? GraphicsMode::Cga4 : GraphicsMode::Cga2;
  }
  return d;
}

// Colour comes from the record alone. The adapter, the monitor and the colour screen setting play
// no part, so files do not depend on the display in use.
GraphDevice graph_file_device(const GraphRecord& record) {
  return GraphDevice{GraphicsMode::Ega16, colour_option(record)};
}

// The graph is drawn completely on its own canvas before any screen state changes. A failure
// therefore leaves the text screen, or a graph already showing, as it was.
bool graph_display_on(const GraphRecord& record) {
  const std::optional<GraphDevice> device = graph_screen_device(record);
  if (!device) {
    beep();
    return false;
  }
  CanvasGraphTarget target(*device);
  target.canvas().keep_texts_apart(host_picture_texts_apart());
  if (!target.canvas().ok() || !draw_graph(graph_input(record), target)) {
    beep();
    return false;
  }
  // Saved only on the first show. Saving again when one graph replaces another would overwrite the
  // real text screen with the blanked one.
  if (!g_display.shown) {
    g_display.saved = text_screen();
    // The text screen is cleared and counts as unusable while the graph shows.
    TextScreen& s = text_screen();
    s.cells.fill(0x0720);
    s.cursor_shape |= 0x2000;
  }
  g_display.shown = true;
  host_show_picture(target.canvas());
  return true;
}

// Does nothing when no graph is shown, so it may be called at any time, also twice in a row.
void graph_display_off() {
  if (!g_display.shown) return;
  g_display.shown = false;
  TextScreen& s = text_screen();
  // The contents and cursor are copied back one by one, which undoes both the fill and the cursor
  // bit set by graph_display_on.
  s.cells = g_display.saved.cells;
  s.cursor_row = g_display.saved.cursor_row;
  s.cursor_column = g_display.saved.cursor_column;
  s.cursor_shape = g_display.saved.cursor_shape;
  host_end_picture();
  request_full_redraw();
}

bool graph_displayed() { return g_display.shown; }

void show_graph_record(const GraphRecord& record) {
  // When nothing could be shown there is no wait, so the user need not press a key to leave an
  // unchanged screen.
  if (!graph_display_on(record)) return;
  if (g_display.key_wait) g_display.key_wait();
  else wait_key();
  graph_display_off();
}

void show_graph() { show_graph_record(current_graph_copy()); }

// The result reports only the name lookup: a graph that is found but cannot be drawn still gives
// true, after the beep. An empty name keeps the current graph.
bool graph_on(const std::string& name, bool display) {
  if (!name.empty() && !use_named_graph(name)) return false;
  if (display) graph_display_on(current_graph_copy());
  return true;
}

std::vector<std::uint8_t> graph_picture_bytes(const GraphRecord& record) {
  PictureGraphTarget target;
  if (!draw_graph(graph_input(record), target)) return {};
  // finish must come before bytes are taken, as it completes the picture.
  target.finish();
  return target.bytes();
}

// The bytes go to the handle through the target's callback as the target hands them over. The
// handle is not closed here; that stays with the caller. The mode found on entry is put back
// before any beep or error message.
bool save_graph_picture(DosHandle handle) {
  const int mode = current_mode();
  set_mode(kModeWait);
  bool write_failed = false;
  PictureGraphTarget target([&](const std::vector<std::uint8_t>& bytes) {
    uint32_t written = 0;
    // A short write counts as a failure even when the call itself succeeds: 300 bytes written out
    // of 512 stops the output.
    if (dos_write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != kDosOk ||
        written != bytes.size()) {
      write_failed = true;
      return false;
    }
    return true;
  });
  const bool drawn = draw_graph(graph_input(current_graph_copy()), target);
  // finish runs only after a successful drawing, because && skips it otherwise.
  const bool ok = drawn && target.finish();
  set_mode(mode);
  if (!drawn) {
    beep();
    return false;
  }
  if (write_failed || !ok) {
    show_runtime_error(dos_last_error_text());
    return false;
  }
  return true;
}

namespace {

// Callers pass one file name and leave the other empty; a non-empty svg selects the SVG path. The
// error pointer is written without a check on failure, so it must not be null, and it is left
// untouched on success.
bool export_to(const GraphRecord& record, const std::string& png, const std::string& svg, std::string* error) {
  CanvasGraphTarget target(graph_file_device(record), svg);
  if (!target.canvas().ok()) {
    *error = "cannot make the picture " + (svg.empty() ? png : svg);
    return false;
  }
  if (!draw_graph(graph_input(record), target)) {
    *error = "the graph has nothing to draw (no type, no data, or a pie total of 0)";
    return false;
  }
  if (!svg.empty()) {
    // The canvas got the SVG name when it was built, so finishing it is enough here, while a PNG
    // is written by name from the completed canvas.
    if (!target.canvas().finish()) {
      *error = "cannot write " + svg;
      return false;
    }
    return true;
  }
  if (!target.canvas().write_png(png)) {
    *error = "cannot write " + png;
    return false;
  }
  return true;
}

}  // namespace

bool export_graph_png(const GraphRecord& record, const std::string& file, std::string* error) {
  return export_to(record, file, "", error);
}

bool export_graph_svg(const GraphRecord& record, const std::string& file, std::string* error) {
  return export_to(record, "", file, error);
}

void set_graph_key_wait(GraphKeyWait wait) { g_display.key_wait = wait; }

// Also drops the key wait set by a test, so wait_key is used again. The saved text screen is
// discarded, not restored; graph_display_off is what restores it.
void graph_display_reset() { g_display = DisplayState(); }

}  // namespace quire
