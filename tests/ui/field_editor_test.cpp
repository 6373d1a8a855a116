// The dialog field editor, key by key: insert and overwrite, the maximum-length drop rule,
// allowed sets, Home, End and Esc endings, masks, scrolling and the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/key_script.h"
#include "platform/keyboard_bios.h"
#include "ui/field_editor.h"
#include "support/ui_fixture.h"

namespace quire::ui_test {
namespace {

// The layout is a baseline that each test changes before the call: twelve cells on row 4 from
// column 10, with keys taken from the script.
class FieldEditorTest : public UiTest {
 protected:
  FieldLayout layout() {
    FieldLayout s;
    s.column = 10;
    s.row = 4;
    s.width = 12;
    s.fill_char = 250;
    s.attr = 0x1E;
    s.key_source = next_scripted_key;
    return s;
  }
};

constexpr KeyCode kIns = kKeyIns, kBs = kKeyBackspace, kDel = kKeyDel, kL = kKeyLeft, kR = kKeyRight,
                  kHome = kKeyHome, kEnd = kKeyEnd, kEsc = kKeyEsc, kEnter = kKeyEnter;

// The first fields set up the call, and those from the result on are what it must leave behind.
// The bells are the total tone count, not a difference, so the count must start at zero for each
// case.
struct FieldCase {
  const char* name;
  std::string text;
  int cursor;
  int max_length;
  const char* allowed;  // "" all
  bool insert;
  std::vector<KeyCode> keys;
  std::string result;   // text after the call
  bool accepted;
  KeyCode end_key;
  int final_cursor;
  int bells;
};

// The cursor may stand behind the text only while there is room for another character. With a
// maximum of 3, typing a, b, c leaves it on position 2; the d goes in there, pushes the c past the
// maximum and gives "abd". In the same way a text of 8 cut to 5 has its cursor moved from 8 to 4.
const FieldCase kCases[] = {
    {"insert in the middle", "abc", 1, 89, "", true, {'X', kEnter}, "aXbc", true, kEnter, 2, 0},
    {"full text drops its last character", "ABCDEFGH", 2, 8, "", true, {'x', kEnter}, "ABxCDEFG", true, kEnter, 3, 0},
    {"typing on at the maximum replaces the last character", "", 0, 3, "", true,
     {'a', 'b', 'c', 'd', kEnter}, "abd", true, kEnter, 2, 0},
    {"Ins switches to overwrite", "abc", 0, 89, "", true, {kIns, 'X', 'Y', kEnter}, "XYc", true, kEnter, 2, 0},
    {"overwrite never passes the last position", "abcdefgh", 7, 8, "", false, {'Z', 'Y', kEnter},
     "abcdefgY", true, kEnter, 7, 0},
    {"overwrite behind the text appends", "ab", 2, 89, "", false, {'c', kEnter}, "abc", true, kEnter, 3, 0},
    {"allowed set refuses others with the bell", "12", 2, 89, " 0123456789", true, {'a', '3', ' ', kEnter},
     "123 ", true, kEnter, 4, 1},
    {"characters outside 32..126 ring the bell", "ab", 2, 89, "", true, {200, 127, 7, kEnter}, "ab", true,
     kEnter, 2, 3},
    {"other keys ring the bell", "ab", 1, 89, "", true, {kKeyTab, kKeyUp, kKeyF2, kEnter}, "ab", true, kEnter,
     1, 3},
    {"Backspace and Del", "hello", 5, 89, "", true, {kBs, kHome, kDel, kEnter}, "ell", true, kEnter, 0, 0},
    {"Backspace at the start and Del at the end do nothing", "ab", 0, 89, "", true,
     {kBs, kEnd, kDel, kEnter}, "ab", true, kEnter, 2, 0},
    {"Left and Right stay within the text", "ab", 0, 89, "", true, {kL, kR, kR, kR, 'c', kEnter}, "abc", true,
     kEnter, 3, 0},
    {"Home at the start ends with Home and keeps the text", "abc", 1, 89, "", true, {'X', kHome, kHome},
     "aXbc", true, kKeyHome, 0, 0},
    {"End behind the last character ends with End", "abc", 0, 89, "", true, {kEnd, kEnd}, "abc", true, kKeyEnd,
     3, 0},
    {"End on a full text stops on the last position", "abcd", 0, 4, "", true, {kEnd, 'Z', kEnd}, "abcZ", true,
     kKeyEnd, 3, 0},
    {"Esc away from the start empties the text", "abc", 2, 89, "", true, {kEsc, 'z', kEnter}, "z", true, kEnter,
     1, 0},
    {"Esc at the start discards the changes", "abc", 1, 89, "", true, {'X', kEsc, kEsc}, "abc", false, kKeyEsc, 0,
     0},
    {"Esc at once at the start", "abc", 0, 89, "", true, {kEsc}, "abc", false, kKeyEsc, 0, 0},
    {"text longer than the maximum is cut", "abcdefgh", 8, 5, "", true, {kEnter}, "abcde", true, kEnter, 4, 0},
};

TEST_F(FieldEditorTest, Keys) {
  for (const FieldCase& c : kCases) {
    // GoogleTest runs the set-up once per test, not once per table row, so it is called again to
    // keep tones and screen state of one case out of the next.
    SetUp();
    FieldLayout s = layout();
    s.max_length = c.max_length;
    s.allowed = c.allowed;
    s.start_in_insert = c.insert;
    scripted_keys().assign(c.keys.begin(), c.keys.end());
    // Text and cursor are copied because the editor changes them through pointers and the table is
    // constant.
    std::string text = c.text;
    int cursor = c.cursor;
    FieldResult r = edit_field(s, &text, &cursor);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(r.accepted, c.accepted) << c.name;
    EXPECT_EQ(r.end_key, c.end_key) << c.name;
    EXPECT_EQ(cursor, c.final_cursor) << c.name;
    EXPECT_EQ(speaker_tone_count(), c.bells) << c.name;
    // Keys left over show that the editor returned before the key meant to end it, even when the
    // text happens to match.
    EXPECT_TRUE(scripted_keys().empty()) << c.name << ": ended early";
  }
}

// Up is not an editing key, so it rings once, and Enter then ends the edit without a sound.
TEST_F(FieldEditorTest, BellSoundsEvenWithBeepingOff) {
  set_beep_enabled(false);
  FieldLayout s = layout();
  keys({kKeyUp, kEnter});
  std::string text;
  int cursor = 0;
  edit_field(s, &text, &cursor);
  EXPECT_EQ(speaker_tone_count(), 1);
}

TEST_F(FieldEditorTest, DrawsThePaddedFieldAndRedrawsItFromTheStartOnExit) {
  FieldLayout s = layout();
  s.width = 4;
  std::vector<std::string> seen;
  // The key source below captures nothing, so it reaches the list through a static pointer, set
  // anew on each run.
  static std::vector<std::string>* views;
  views = &seen;
  // Records what the field shows each time a key is asked for.
  s.key_source = [] {
    std::string shown;
    for (int i = 0; i < 4; ++i) shown.push_back(static_cast<char>(text_screen_get(4, 10 + i) & 0xFF));
    shown += "|" + std::to_string(text_screen().cursor_column - 10);
    views->push_back(shown);
    return next_scripted_key();
  };
  // Seven keys give seven views, each taken before its key acts. End puts the cursor at 6 and the
  // first visible character at 3. Three Lefts move within the view to 3; the next two go to 2 and
  // 1 and pull the view along.
  keys({kEnd, kL, kL, kL, kL, kL, kEnter});
  std::string text = "abcdef";
  int cursor = 0;
  edit_field(s, &text, &cursor);
  // The fill character 250 as a single char, as the key source above collects it.
  const std::string dot = "\xFA";
  const std::vector<std::string> expected = {
      "abcd|0",             // start
      "def" + dot + "|3",   // End: behind the last character, scrolled to keep it visible
      "def" + dot + "|2", "def" + dot + "|1", "def" + dot + "|0",
      "cdef|0",             // Left past the first visible character scrolls back
      "bcde|0",
  };
  EXPECT_EQ(seen, expected);
  // The last view began with "b", so finding "a" here proves that leaving the field scrolled it
  // back.
  EXPECT_EQ(text_screen_get(4, 10) & 0xFF, 'a') << "redrawn from the first character";
  EXPECT_EQ(text_screen_get(4, 10) >> 8, 0x1E);
  // The overwrite shape is left behind although the edit ran in insert mode, whose shape is
  // 0x0507.
  EXPECT_EQ(text_screen().cursor_shape, 0x0607);
}

// Only the display is masked: the returned text has the real characters. Columns 10 to 13 cover
// both the old and the typed ones, and column 14 shows that the padding is not masked.
TEST_F(FieldEditorTest, MaskedFieldShowsX) {
  FieldLayout s = layout();
  s.masked = true;
  keys({'p', 'w', kEnter});
  std::string text = "ab";
  int cursor = 2;
  FieldResult r = edit_field(s, &text, &cursor);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(text, "abpw");
  EXPECT_EQ(text_screen_get(4, 10) & 0xFF, 'X');
  EXPECT_EQ(text_screen_get(4, 13) & 0xFF, 'X');
  EXPECT_EQ(text_screen_get(4, 14) & 0xFF, 0xFA);
}

TEST_F(FieldEditorTest, InsertModeShowsTheInsertCursor) {
  FieldLayout s = layout();
  static uint16_t shape_seen[2];
  static int asked;
  // Statics outlive the test, so the count is cleared in case the test is repeated in the same
  // process.
  asked = 0;
  s.key_source = []() -> KeyCode {
    // The shape is stored before the key is returned, so entry 0 shows insert mode and entry 1 the
    // state after Ins. The mask keeps the index within the two entries.
    shape_seen[asked++ & 1] = text_screen().cursor_shape;
    return asked == 1 ? kKeyIns : kKeyEnter;
  };
  std::string text;
  int cursor = 0;
  edit_field(s, &text, &cursor);
  EXPECT_EQ(shape_seen[0], 0x0507);
  EXPECT_EQ(shape_seen[1], 0x0607);
}

TEST_F(FieldEditorTest, PositionsAreRelativeToTheOwningWindow) {
  int slot = window_open(20, 6, 30, 0x70, 0x08, 0x70, 5);
  ASSERT_NE(slot, 0);
  FieldLayout s = layout();
  s.window = slot;
  s.column = 2;
  s.row = 1;
  keys({'q', kEnter});
  std::string text;
  int cursor = 0;
  edit_field(s, &text, &cursor);
  // Window row 6 plus field row 1 is 7, and window column 20 plus field column 2 is 22.
  EXPECT_EQ(text_screen_get(7, 22) & 0xFF, 'q');
  EXPECT_EQ(text_screen_get(7, 22) >> 8, 0x1E);
}

// Keys from the script; a mouse key takes the next scripted mouse event.
std::vector<MouseEvent>& scripted_events() {
  static std::vector<MouseEvent> events;
  return events;
}
KeyCode next_key_or_event() {
  KeyCode k = next_scripted_key();
  // The event has to be in place before the key is returned, since the editor looks up the
  // position after receiving the key. With no event left, the previous one stays current.
  if (k == kKeyMouse && !scripted_events().empty()) {
    current_mouse_event() = scripted_events().front();
    scripted_events().erase(scripted_events().begin());
  }
  return k;
}

// Column 12 less the field's start at 10 puts the cursor on 2, so X lands between b and c and the
// cursor ends on 3. The release lies outside the field, yet it neither empties the text nor ends
// the edit.
TEST_F(FieldEditorTest, MousePressInsideMovesTheCursor) {
  FieldLayout s = layout();  // field at columns 10..21 of row 4
  s.key_source = next_key_or_event;
  scripted_events() = {{2, 12, 4, 0}, {4, 40, 9, 0}};  // press in the third cell; a release
  keys({kKeyMouse, 'X', kKeyMouse, kEnter});
  std::string text = "abcd";
  int cursor = 0;
  FieldResult r = edit_field(s, &text, &cursor);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(text, "abXcd");
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(speaker_tone_count(), 0) << "a release is not a key";
}

TEST_F(FieldEditorTest, MousePressOutsideActsAsEsc) {
  FieldLayout s = layout();
  s.key_source = next_key_or_event;
  // The second press is in the field's first column but on row 5, so the row must be checked as
  // well as the column.
  scripted_events() = {{8, 40, 9, 0}, {2, 10, 5, 0}};  // right press elsewhere; left press a row below
  keys({'X', kKeyMouse, 'y', kHome, kKeyMouse});
  std::string text = "abcd";
  int cursor = 4;
  FieldResult r = edit_field(s, &text, &cursor);
  // The first press comes with the cursor away from the start: the text is emptied; the
  // second comes at the start: the edit ends and the changes are discarded.
  EXPECT_FALSE(r.accepted);
  // The mouse key itself is reported, not Esc, so a caller can tell a click elsewhere from a
  // cancel.
  EXPECT_EQ(r.end_key, kKeyMouse);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(cursor, 0);
  EXPECT_TRUE(scripted_keys().empty());
}

// Without a key source the editor reads the keyboard services (wait_key).
TEST_F(FieldEditorTest, ReadsTheKeyboardByDefault) {
  kbd_bios_reset();
  // Left puts the cursor between o and k, Ins changes only the mode, and Del removes the k. All
  // keys are queued before the edit starts, and a key that cannot be queued stops the test before
  // the editor could wait for it.
  for (int code : std::initializer_list<int>{'o', 'k', kKeyLeft, kKeyIns, kKeyDel, kKeyEnter}) {
    uint16_t word = 0;
    ASSERT_TRUE(keystroke_for_key(code, &word)) << code;
    ASSERT_TRUE(kbd_bios_push(word)) << code;
  }
  FieldLayout s = layout();
  s.key_source = nullptr;
  std::string text;
  int cursor = 0;
  FieldResult r = edit_field(s, &text, &cursor);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(text, "o");
  EXPECT_EQ(cursor, 1);
}

}  // namespace
}  // namespace quire::ui_test
