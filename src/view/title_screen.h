// The title screen of the loaded application on the screen (the lines and their colours are
// files/resource_title.h's).
//
// Global state: none of its own.
#pragma once

namespace quire {

// Writes the 25 lines (each through the panel's text formatter, "|" parts, "#", "@" and
// enclosing quotes, cut or padded to the screen width, in its colour); then, when
// message_column is 1..80 and message_row 1..25, message 123 there in colour entry 18.
void show_loaded_title_screen(int message_column, int message_row);
// Shows the loaded title screen and message 123 at the settings' message position.
void resource_show_title_screen();

}  // namespace quire
