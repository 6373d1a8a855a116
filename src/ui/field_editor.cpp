// The dialog field editor.
#include "ui/field_editor.h"

#include <algorithm>

#include "platform/speaker.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/box_drawing.h"
#include "screen/window.h"

namespace quire {
namespace {

// Runs the edit of one dialog field as a loop that returns only when the edit is accepted or
// cancelled. edit_field copies the caller's text into a local Field, then scrolls, draws, reads a
// key and applies it; Field keeps the cursor on the text and inside the visible cells, while the
// loop decides what each key means. The caller's text is replaced only on acceptance, but its
// cursor is written back either way. A shared overwrite switch, when given, is read again after
// each key and wins over the local insert state.
constexpr uint16_t kMousePressBits = 2 | 8;  // left or right pressed

struct Field {
  int column = 0, row = 0;   // screen position of the first visible cell
  int width = 1;
  int max_length = 1;
  bool masked = false;
  uint8_t fill_char = ' ';
  uint8_t attr = 0x07;
  // Only a view: the characters it refers to must outlive the edit.
  std::string_view allowed;
  std::string text;
  int cursor = 0;            // 0 .. last_position()
  int first = 0;             // first visible character
  bool insert = true;

  // The cursor stays on the text (behind its last character at most) and never passes the
  // last position of the maximum length.
  int last_position() const { return std::min(static_cast<int>(text.size()), max_length - 1); }

  void scroll_to_cursor() {
    if (cursor < first) first = cursor;
    // With width 10 and the cursor at 10, first goes from 0 to 1, which shows the cursor in the
    // last cell.
    if (cursor >= first + width) first = cursor - width + 1;
    first = std::max(first, 0);
  }

  void draw() const {
    std::string shown;
    if (first < static_cast<int>(text.size())) shown = text.substr(static_cast<size_t>(first));
    if (masked) std::fill(shown.begin(), shown.end(), 'X');
    put_text(column, row, attr, fill_char, shown, width);
    cursor_to(column + cursor - first, row);
  }

  bool allows(int ch) const {
    if (ch < 32 || ch > 126) return false;
    // An empty set places no limit beyond the printable ASCII range tested above.
    return allowed.empty() || allowed.find(static_cast<char>(ch)) != std::string_view::npos;
  }

  void type(char ch) {
    size_t at = static_cast<size_t>(cursor);
    if (insert) {
      // Inserting into a full text pushes its last character out: with a maximum of 4, "X" typed
      // at position 1 of "ABCD" gives "AXBC".
      if (static_cast<int>(text.size()) >= max_length) text.pop_back();
      text.insert(std::min(at, text.size()), 1, ch);
    } else if (at < text.size()) {
      text[at] = ch;
    } else {
      text.push_back(ch);
    }
    cursor = std::min(cursor + 1, last_position());
  }
};

enum class Step { Continue, Accept, Cancel };

}  // namespace

void field_bell() { speaker_tone(800, 0); }

FieldResult edit_field(const FieldLayout& layout, std::string* text, int* cursor) {
  Field f;
  f.column = layout.column;
  f.row = layout.row;
  // The layout's position is relative to its window when that slot is in use, otherwise to the
  // screen.
  if (const WindowSlot* w = window_slot(layout.window); w != nullptr && w->state != kWindowFree) {
    f.column += w->left;
    f.row += w->top;
  }
  f.width = std::clamp(layout.width, 1, kPutTextMaxCells);
  f.max_length = std::clamp(layout.max_length, 1, kFieldMaxText);
  f.masked = layout.masked;
  f.fill_char = layout.fill_char;
  f.attr = layout.attr;
  f.allowed = layout.allowed;
  f.text = text->substr(0, std::min(text->size(), static_cast<size_t>(f.max_length)));
  f.cursor = std::clamp(*cursor, 0, f.last_position());
  f.insert = layout.overwrite != nullptr ? !*layout.overwrite : layout.start_in_insert;
  FieldKeySource source = layout.key_source != nullptr ? layout.key_source : wait_key;

  cursor_shape(f.insert);
  FieldResult result;
  for (;;) {
    f.scroll_to_cursor();
    f.draw();
    KeyCode key = source();
    // The two flags are opposites, so equal values mean the switch was changed while waiting for
    // the key. Adopting it before the key is applied makes this key follow the new mode.
    if (layout.overwrite != nullptr && f.insert == *layout.overwrite) {
      f.insert = !*layout.overwrite;
      cursor_shape(f.insert);
    }
    Step step = Step::Continue;
    bool esc = false;
    if (key == kKeyMouse) {
      const MouseEvent& e = current_mouse_event();
      // Releases and plain movement are ignored; only a press acts.
      if ((e.mask & kMousePressBits) == 0) continue;
      bool inside = e.row == f.row && e.column >= f.column && e.column < f.column + f.width;
      if (inside) {
        // The scroll offset is added: with first at 5, a click on the third cell asks for position
        // 7, held to the end of the text.
        f.cursor = std::clamp(f.first + (e.column - f.column), 0, f.last_position());
        continue;
      }
      // A press outside the field acts as Esc, and if it cancels, end_key is the mouse key.
      esc = true;
    }
    if (key == kKeyEsc) esc = true;
    if (key == kKeyBreak || key == kKeyExtended) {
      // A break ({BREAK} or Ctrl-Break) gets out at once, as Esc at the start does.
      result.end_key = key;
      step = Step::Cancel;
    } else if (esc) {
      // The cursor decides, not the text: away from the start Esc clears the field and editing
      // goes on, at the start it cancels even when text is present.
      if (f.cursor != 0) {
        f.text.clear();
        f.cursor = 0;
        continue;
      }
      result.end_key = key;
      step = Step::Cancel;
    } else if (key == kKeyEnter) {
      result.end_key = key;
      step = Step::Accept;
    } else if (key == kKeyHome) {
      if (f.cursor == 0) {
        result.end_key = key;
        step = Step::Accept;
      }
      f.cursor = 0;
    } else if (key == kKeyEnd) {
      // A second End leaves the field and accepts it, as Home does at the start. In an empty field
      // the first press of either already does so.
      if (f.cursor == f.last_position()) {
        result.end_key = key;
        step = Step::Accept;
      }
      f.cursor = f.last_position();
    } else if (key == kKeyLeft) {
      if (f.cursor > 0) --f.cursor;
    } else if (key == kKeyRight) {
      if (f.cursor < f.last_position()) ++f.cursor;
    } else if (key == kKeyBackspace) {
      if (f.cursor > 0) {
        f.text.erase(static_cast<size_t>(f.cursor - 1), 1);
        --f.cursor;
      }
    } else if (key == kKeyDel) {
      if (f.cursor < static_cast<int>(f.text.size())) f.text.erase(static_cast<size_t>(f.cursor), 1);
    } else if (key == kKeyIns) {
      f.insert = !f.insert;
      // Must be written back, or the comparison after the next key would undo the toggle.
      if (layout.overwrite != nullptr) *layout.overwrite = !f.insert;
      cursor_shape(f.insert);
    } else if (f.allows(key)) {
      f.type(static_cast<char>(key));
    } else {
      field_bell();
    }
    if (step == Step::Continue) continue;

    result.accepted = step == Step::Accept;
    if (result.accepted) *text = f.text;
    *cursor = f.cursor;
    cursor_shape(false);
    if (!f.masked) {
      // After a cancel this brings the original text back on screen, and after either ending it
      // shows the field from its first character. A masked field is skipped so that its text never
      // appears.
      f.text = *text;
      f.text.resize(std::min(f.text.size(), static_cast<size_t>(f.max_length)));
      f.first = 0;
      f.cursor = 0;
      put_text(f.column, f.row, f.attr, f.fill_char, f.text, f.width);
    }
    return result;
  }
}

}  // namespace quire
