// The one-line prompt editor.
#include "screen/line_editor.h"

#include <algorithm>

#include "core/key_source.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "screen/box_drawing.h"

namespace quire {
namespace {

// The limit is worked out from the options at each use and is at least 1, even if the caller set 0
// or less.
int max_length(const LineEditor& e) { return std::clamp(e.options.max_length, 1, kLineEditorMaxLength); }
int length(const LineEditor& e) { return static_cast<int>(e.text.size()); }

bool is_exit_key(const LineEditor& e, KeyCode key) {
  return std::find(e.options.exit_keys.begin(), e.options.exit_keys.end(), key) !=
         e.options.exit_keys.end();
}

// Types one character at the cursor; false when it was refused.
bool type_char(LineEditor* e, int ch) {
  if (e->options.filter != nullptr) {
    // The filter may replace the character as well as refuse it. A result of 0 or less, or above
    // 255, refuses it before the text is touched.
    ch = e->options.filter(e->options.filter_context, e->cursor, ch);
    if (ch <= 0 || ch > 255) return false;
  }
  const size_t at = static_cast<size_t>(e->cursor);
  // At the end of the text there is nothing to replace, so overwrite mode appends there and needs
  // room like an insertion.
  const bool replacing = !e->insert_mode() && at < e->text.size();
  if (replacing) {
    e->text[at] = static_cast<char>(ch);
  } else {
    if (length(*e) >= max_length(*e)) {
      // In insert mode a full line may give up its last character instead: with a limit of 5,
      // typing X at cursor 1 of "ABCDE" gives "AXBCD".
      if (e->options.full == LineFull::Refuse || !e->insert_mode()) return false;
      e->text.pop_back();
    }
    // The text may just have lost its last character, which leaves at one past the end if the
    // cursor stood there.
    e->text.insert(std::min(at, e->text.size()), 1, static_cast<char>(ch));
  }
  e->cursor = std::min(e->cursor + 1, length(*e));
  e->changed = true;
  return true;
}

}  // namespace

void line_editor_start(LineEditor* editor, std::string_view text) {
  editor->text.assign(text.substr(0, std::min(text.size(), static_cast<size_t>(max_length(*editor)))));
  editor->cursor = length(*editor);
  editor->first = 0;
  editor->changed = false;
}

LineEditResult line_editor_key(LineEditor* e, KeyCode key) {
  // The caller can change the text between keys, and the erase and insert positions below rely on
  // a cursor within it.
  e->cursor = std::clamp(e->cursor, 0, length(*e));
  if (key == kKeyNone) return {LineEnd::Editing, key};
  // Tested before the editing keys, so a key listed here ends the edit even if it would otherwise
  // type, move or delete.
  if (is_exit_key(*e, key)) return {LineEnd::Key, key};
  const int step = e->options.tab_step;
  switch (key) {
    case kKeyEnter:
      return {LineEnd::Accepted, key};
    case kKeyEsc:
      // The first Esc empties the line and a second one, finding it empty, cancels.
      if (e->options.esc == LineEsc::ClearThenCancel && !e->text.empty()) {
        e->text.clear();
        e->cursor = 0;
        e->changed = true;
        return {LineEnd::Editing, key};
      }
      return {LineEnd::Cancelled, key};
    case kKeyLeft:
      if (e->cursor > 0) --e->cursor;
      return {LineEnd::Editing, key};
    case kKeyRight:
      if (e->cursor < length(*e)) ++e->cursor;
      return {LineEnd::Editing, key};
    case kKeyHome:
      e->cursor = 0;
      return {LineEnd::Editing, key};
    case kKeyEnd:
      e->cursor = length(*e);
      return {LineEnd::Editing, key};
    case kKeyBackspace:
      if (e->cursor > 0) {
        e->text.erase(static_cast<size_t>(e->cursor - 1), 1);
        --e->cursor;
        e->changed = true;
      }
      return {LineEnd::Editing, key};
    case kKeyDel:
      if (e->cursor < length(*e)) {
        e->text.erase(static_cast<size_t>(e->cursor), 1);
        e->changed = true;
      }
      return {LineEnd::Editing, key};
    case kKeyIns:
      // When the options supply a flag, only that flag is toggled and the editor's own insert
      // field keeps its value.
      if (e->options.overwrite_flag != nullptr)
        *e->options.overwrite_flag = !*e->options.overwrite_flag;
      else
        e->insert = !e->insert;
      return {LineEnd::Editing, key};
    case kKeyTab:
    case kKeyShiftTab:
      // Without a tab step the key goes on to the checks after the switch, like a key with no case
      // of its own.
      if (step <= 0) break;
      e->cursor = key == kKeyTab ? std::min(e->cursor + step, length(*e)) : std::max(e->cursor - step, 0);
      return {LineEnd::Editing, key};
    default:
      break;
  }
  if (key >= 32 && key <= 255) {
    // A refused character beeps but does not end the edit.
    if (!type_char(e, key)) beep();
    return {LineEnd::Editing, key};
  }
  return {LineEnd::Key, key};
}

void line_editor_draw(LineEditor* e) {
  const int width = std::clamp(e->view.width, 1, kPutTextMaxCells);
  e->cursor = std::clamp(e->cursor, 0, length(*e));
  if (e->cursor < e->first) e->first = e->cursor;
  // Scrolls just far enough to show the cursor in the last cell: width 10, first 0 and cursor 10
  // give first 1.
  if (e->cursor >= e->first + width) e->first = e->cursor - width + 1;
  e->first = std::clamp(e->first, 0, std::max(length(*e), 0));
  std::string_view visible(e->text);
  visible = visible.substr(static_cast<size_t>(std::min(e->first, length(*e))));
  // Padding to the full width wipes what a longer text left behind in the field.
  put_text(e->view.column, e->view.row, e->view.attr, e->view.fill_char, visible, width);
  cursor_shape(e->insert_mode());
  cursor_to(e->view.column + e->cursor - e->first, e->view.row);
}

LineEditResult line_editor_run(LineEditor* e) {
  LineKeySource source = e->options.key_source != nullptr ? e->options.key_source : next_key;
  // Drawing changes the cursor shape, so the keeper must exist before the first draw. It puts the
  // shape back on return.
  const LineCursorKeeper keeper;
  for (;;) {
    line_editor_draw(e);
    LineEditResult r = line_editor_key(e, source());
    if (r.end != LineEnd::Editing) {
      line_editor_draw(e);
      return r;
    }
  }
}

// Saves the raw shape value, because cursor_shape can only choose between two shapes and could not
// bring back a hidden cursor. The cursor position is not restored.
LineCursorKeeper::LineCursorKeeper() : shape_(text_screen().cursor_shape) {}
LineCursorKeeper::~LineCursorKeeper() { text_screen().cursor_shape = shape_; }

}  // namespace quire
