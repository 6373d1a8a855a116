// The field editor of dialog boxes: edits a text of at most 89 characters in a field of a
// given visible width, with insert and overwrite mode, an optional set of allowed characters
// and masked display (every character shown as X).
//
// Keys: Backspace, Del, Left, Right (the view scrolls to keep the cursor visible); Home and
// End move to the start or behind the last character, and pressed there end the edit with
// that key; Ins toggles insert and overwrite (and the cursor shape); Enter ends and keeps the
// text; Esc away from the start empties the text and goes to the start, Esc at the start
// ends and discards the changes; a mouse press outside the field acts as Esc, one inside
// moves the cursor to the pressed cell. Characters 32..126 are inserted or overwrite at the
// cursor, which advances but never beyond the last position of the maximum length; in insert
// mode a text at its maximum length drops its last character to make room. A break (code 3,
// or 400 for {BREAK}) ends the edit at once and discards the changes. A character not in the
// allowed set, and any other key, rings the bell.
//
// Global state: none (the editor's state lives in one call).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/keys.h"

namespace quire {

constexpr int kFieldMaxText = 89;

// Where keys come from; nullptr means wait_key (the keyboard services, mouse included).
using FieldKeySource = KeyCode (*)();

struct FieldLayout {
  int window = 0;             // owning window slot; 0: column and row are screen positions
  int column = 0, row = 0;    // 0-based; relative to the window's top-left corner with a window
  bool masked = false;        // show every character as X
  uint8_t fill_char = ' ';    // pads the visible width
  uint8_t attr = 0x07;
  int width = 1;              // visible width in cells (1 .. 80)
  int max_length = kFieldMaxText;  // 1 .. 89
  std::string_view allowed;   // allowed characters; empty: all of 32..126
  bool start_in_insert = true;     // the mode the edit starts in
  FieldKeySource key_source = nullptr;
  // A shared overwrite switch (the OVR indicator, which next_key toggles on Ins itself): when
  // given, the mode follows it at every key and Ins toggles it; start_in_insert is not used.
  bool* overwrite = nullptr;
};

struct FieldResult {
  bool accepted = false;      // the text was copied back (every end but Esc)
  KeyCode end_key = kKeyNone; // Enter, Home, End, Esc, a break, or 800 for a press outside the field
};

// Runs the editor on text with the cursor at *cursor (both in and out). On exit the text is
// copied back unless the edit ended with Esc, the cursor shape returns to overwrite, and an
// unmasked field is redrawn from its first character.
FieldResult edit_field(const FieldLayout& layout, std::string* text, int* cursor);

// The DOS bell (character 7 written to the console): the field editor's refusal sound, which
// the application's beep setting does not silence.
void field_bell();

}  // namespace quire
