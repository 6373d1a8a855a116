// Showing graphs: the display mode chosen from the adapter and the colour settings, the graph
// drawn on a canvas of that mode and shown in place of the text screen (F10, the GRAPH key,
// command 4000, a named graph, GRAPHON), the return to the worksheet with the text screen as
// it was; picture files (command 1026) and PNG or SVG files of any graph.
//
// Global state (owned here, reset with graph_display_reset): whether a graph is on the
// screen, the text screen saved under it, and the key wait for tests.
#pragma once
#include <optional>
#include <string>

#include "files/graph_record.h"
#include "output/graph_target.h"
#include "platform/dos_file.h"

namespace quire {

// The screen's graphics mode for a record; nullopt for a monochrome adapter without
// Hercules graphics (the beep sounds and nothing is drawn).
std::optional<GraphDevice> graph_screen_device(const GraphRecord& record);
// The mode of picture files and exported images: 640 × 350, the 16-colour mapping.
GraphDevice graph_file_device(const GraphRecord& record);

// Draws a record on the screen and leaves it there (GRAPHON); false, after the beep, when
// nothing could be drawn. Showing again replaces the graph on the screen.
bool graph_display_on(const GraphRecord& record);
// Back to the text screen, redrawn exactly as it was (GRAPHOFF, the end of a macro).
void graph_display_off();
bool graph_displayed();

// F10, the GRAPH key and command 4000: the current graph, a key, and back.
void show_graph();
// Shows a record, waits for a key and returns to the worksheet.
void show_graph_record(const GraphRecord& record);

// The macro commands' interface: GRAPHON [name [, "NODISPLAY"]]: the named graph becomes
// current (false when it is not found) and, unless display is false, shows; GRAPHON without
// a name shows the current graph. GRAPHOFF is graph_display_off.
bool graph_on(const std::string& name, bool display);

// Command 1026's drawing into an open picture file: WAIT meanwhile; false, with the file
// error shown, on a write error, and false after the beep when there was nothing to draw.
bool save_graph_picture(DosHandle handle);
// The picture-file bytes of a record (empty when nothing can be drawn).
std::vector<std::uint8_t> graph_picture_bytes(const GraphRecord& record);

// A record as a PNG or SVG file (host path). false with the reason in *error.
bool export_graph_png(const GraphRecord& record, const std::string& file, std::string* error);
bool export_graph_svg(const GraphRecord& record, const std::string& file, std::string* error);

// Tests: the key that ends a graph display (nullptr: wait_key).
using GraphKeyWait = int (*)();
void set_graph_key_wait(GraphKeyWait wait);

void graph_display_reset();

}  // namespace quire
