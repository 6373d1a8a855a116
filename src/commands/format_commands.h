// The zero display commands of the resident group (1007 normal, 1008 blank, 1009 the zero
// text) and the international and display settings commands of the output group: beep on and off
// (5039, 5040), punctuation (5042-5049), currency symbol and position (5050-5052), date and
// time settings (5053-5060), parentheses on and off (5061, 5062).
//
// Global state: none (the commands change format_settings() of format/format_state.h).
#pragma once

namespace quire {

// Registers the resident group's numbers (the output group's table registers the others).
void register_format_commands();

// The handler of every number above; returns the command's action code (0 for a number it
// does not serve).
int format_settings_command(int number);

}  // namespace quire
