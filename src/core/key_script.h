// Key scripts: keys written in the macro language's key notation ("~" for Enter, {DOWN 3},
// {KEY 506}, {MOUSE 2,10,5}, {SNAP}, {SLEEP 100}), turned into the keystroke words and
// events that the host types at the keyboard ahead of any terminal input.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace quire {

// The BIOS keystroke word that makes read_key deliver this key code: characters with
// their usual scan codes, 400 + s as scan s with character 0, the break (3) as word 0.
// False for codes that no keystroke produces (mouse 800, macro command codes).
bool keystroke_for_key(int code, uint16_t* word);

// Parses a script (UTF-8). Line ends are ignored. On error returns false with a message
// naming the position (1-based character offset) in *error.
bool parse_key_script(std::string_view text, std::vector<ScriptItem>* items, std::string* error);

}  // namespace quire
