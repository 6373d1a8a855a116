// The one-line text editor of prompts: a text with a cursor, insert and overwrite mode and a
// maximum length, shown on one screen row in a column range that scrolls to keep the cursor
// visible. Prompts for an address, a typed range, a number, a file name and menus build on
// it; it knows nothing of the control panel.
//
// The editor handles printable characters (32..255), Backspace, Del, Left, Right, Home, End,
// Ins (when it arrives as a key), Tab and Shift-Tab (when a tab step is set), Enter and Esc.
// Every other key, and every key in the options' exit list, ends the edit and is handed back,
// so the caller decides what Up, Down, PgUp, F-keys, a mouse event or a break mean; the
// editor's state survives, so the caller may carry on editing with the same record.
//
// Global state: none (each LineEditor record holds its own).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.h"

namespace quire {

constexpr int kLineEditorMaxLength = 240;

enum class LineEsc : uint8_t {
  ClearThenCancel,  // Esc clears a non-empty line; on an empty line it cancels
  Cancel,           // Esc cancels at once
};

enum class LineFull : uint8_t {
  Refuse,    // a character typed into a full line beeps and changes nothing
  DropLast,  // in insert mode the last character is dropped to make room
};

// Decides about one typed character at a position: gives the character to store (it may
// change it, e.g. to upper case) or 0 to refuse it (the editor beeps).
using LineCharFilter = int (*)(void* context, int position, int ch);

using LineKeySource = KeyCode (*)();  // nullptr: next_key

struct LineEditOptions {
  int max_length = kLineEditorMaxLength;   // 1 .. 240
  LineEsc esc = LineEsc::ClearThenCancel;
  LineFull full = LineFull::Refuse;
  int tab_step = 0;                        // > 0: Tab and Shift-Tab move that many positions
  std::vector<KeyCode> exit_keys;          // keys handed back even where the editor has a use
  LineCharFilter filter = nullptr;
  void* filter_context = nullptr;
  bool* overwrite_flag = nullptr;          // a shared overwrite switch (e.g. the OVR flag); nullptr: own mode
  LineKeySource key_source = nullptr;
};

// Where the line is drawn: 0-based screen row, first column and width in cells.
struct LineView {
  int row = 0;
  int column = 0;
  int width = 80;
  uint8_t attr = 0x07;
  uint8_t fill_char = ' ';
};

enum class LineEnd : uint8_t {
  Editing,    // the key was handled (or refused); keep going
  Accepted,   // Enter
  Cancelled,  // Esc (as the options say)
  Key,        // a key for the caller: LineEditResult::key
};

struct LineEditResult {
  LineEnd end = LineEnd::Editing;
  KeyCode key = kKeyNone;   // the key that ended the edit
};

struct LineEditor {
  LineEditOptions options;
  LineView view;
  std::string text;
  int cursor = 0;       // 0 .. text length
  int first = 0;        // first visible character
  bool insert = true;   // own mode, used without an overwrite flag
  bool changed = false; // the text was changed since start

  bool insert_mode() const {
    return options.overwrite_flag != nullptr ? !*options.overwrite_flag : insert;
  }
};

// Starts an edit of text (cut to the maximum length) with the cursor behind its end.
void line_editor_start(LineEditor* editor, std::string_view text);
// Applies one key; does not draw.
LineEditResult line_editor_key(LineEditor* editor, KeyCode key);
// Shows the visible part of the text on the view's row and shows the cursor there, in the
// shape of the mode (insert or overwrite).
void line_editor_draw(LineEditor* editor);
// Draws, reads keys from the key source and applies them until the edit ends; the cursor
// shape is given back as it was (menus keep it hidden).
LineEditResult line_editor_run(LineEditor* editor);

// Keeps the cursor shape of its creation and puts it back when it goes: for callers that
// run the editor key by key.
class LineCursorKeeper {
 public:
  LineCursorKeeper();
  ~LineCursorKeeper();
  LineCursorKeeper(const LineCursorKeeper&) = delete;
  LineCursorKeeper& operator=(const LineCursorKeeper&) = delete;

 private:
  std::uint16_t shape_;
};

}  // namespace quire
