// The one-line prompt editor, key by key, and how it draws and scrolls.
#include <gtest/gtest.h>

#include <cctype>
#include <utility>
#include <string>
#include <vector>

#include "core/key_script.h"
#include "core/key_source.h"
#include "platform/keyboard_bios.h"
#include "screen/line_editor.h"
#include "screen/services.h"
#include "support/ui_fixture.h"
#include "view/panel.h"

namespace quire::ui_test {
namespace {

// A LineEditor record holds the options, text, cursor and view, and the tests drive it either key
// by key or through line_editor_run. line_editor_start loads the text and puts the cursor behind
// it, line_editor_key applies one key and reports whether the edit goes on, and line_editor_draw
// paints the view and places the screen cursor. Options such as the maximum length must be set
// before the start, which already applies them. Since the state stays in the record, an edit that
// has ended can be continued by running it again.
class LineEditorTest : public UiTest {};

constexpr KeyCode kIns = kKeyIns, kBs = kKeyBackspace, kDel = kKeyDel, kL = kKeyLeft, kR = kKeyRight,
                  kHome = kKeyHome, kEnd = kKeyEnd, kEsc = kKeyEsc, kEnter = kKeyEnter,
                  kTab = kKeyTab, kBackTab = kKeyShiftTab;

// Upper-cases letters and refuses digits.
int upper_no_digits(void*, int, int ch) {
  // Returning 0 refuses the character with a beep; another result is inserted in place of the
  // typed one.
  if (ch >= '0' && ch <= '9') return 0;
  return std::toupper(ch);
}

struct LineCase {
  const char* name;
  std::string start;
  LineEditOptions options;
  std::vector<KeyCode> keys;   // the last one ends the edit
  std::string text;
  int cursor;
  LineEnd end;
  KeyCode end_key;
  int beeps;
};

// The defaults are those of the plain prompt: the first Esc clears a line that has text and the
// next one cancels, a full line refuses input, and Tab is left to the caller. With DropLast,
// typing X at cursor 1 of a full "abc" gives "aXb" and loses the c.
LineEditOptions with(int max_length, LineEsc esc = LineEsc::ClearThenCancel, LineFull full = LineFull::Refuse,
                     int tab_step = 0, std::vector<KeyCode> exit_keys = {}) {
  LineEditOptions o;
  o.max_length = max_length;
  o.esc = esc;
  o.full = full;
  o.tab_step = tab_step;
  o.exit_keys = std::move(exit_keys);
  return o;
}

TEST_F(LineEditorTest, Keys) {
  LineEditOptions filtered = with(20);
  filtered.filter = upper_no_digits;
  // Since the cursor starts behind the text, many cases press Home first. Tab steps are cut at the
  // ends: in 12 characters three Tabs go 0, 5, 10, 12, and Shift-Tab then returns to 7.
  // Overwriting a full "abc" from the start accepts x, y and z, but w would have to lengthen the
  // line and beeps.
  const LineCase cases[] = {
      {"typing inserts at the cursor", "ac", with(240), {kL, 'b', kEnter}, "abc", 2, LineEnd::Accepted, kEnter, 0},
      {"Ins switches to overwrite", "abc", with(240), {kHome, kIns, 'X', 'Y', kEnter}, "XYc", 2, LineEnd::Accepted,
       kEnter, 0},
      {"overwrite behind the text appends", "ab", with(240), {kIns, 'c', kEnter}, "abc", 3, LineEnd::Accepted,
       kEnter, 0},
      {"a full line refuses with a beep", "abc", with(3), {kHome, 'x', kEnter}, "abc", 0, LineEnd::Accepted,
       kEnter, 1},
      {"a full line in overwrite still replaces", "abc", with(3), {kHome, kIns, 'x', 'y', 'z', 'w', kEnter},
       "xyz", 3, LineEnd::Accepted, kEnter, 1},
      {"drop-last mode makes room", "abc", with(3, LineEsc::ClearThenCancel, LineFull::DropLast),
       {kHome, kR, 'X', kEnter}, "aXb", 2, LineEnd::Accepted, kEnter, 0},
      {"Backspace and Del", "hello", with(240), {kBs, kHome, kDel, kEnter}, "ell", 0, LineEnd::Accepted, kEnter, 0},
      {"Backspace at the start, Del at the end", "ab", with(240), {kHome, kBs, kEnd, kDel, kEnter}, "ab", 2,
       LineEnd::Accepted, kEnter, 0},
      {"Left and Right stop at the ends", "ab", with(240), {kR, kHome, kL, kR, kEnter}, "ab", 1, LineEnd::Accepted,
       kEnter, 0},
      {"Esc clears, then cancels", "abc", with(240), {kEsc, kEsc}, "", 0, LineEnd::Cancelled, kEsc, 0},
      {"Esc clears, and typing goes on", "abc", with(240), {kEsc, 'z', kEnter}, "z", 1, LineEnd::Accepted, kEnter,
       0},
      {"Esc cancels at once", "abc", with(240, LineEsc::Cancel), {kEsc}, "abc", 3, LineEnd::Cancelled, kEsc, 0},
      {"Tab and Shift-Tab step five", "abcdefghijkl", with(240, LineEsc::ClearThenCancel, LineFull::Refuse, 5),
       {kHome, kTab, kTab, kTab, kBackTab, kEnter}, "abcdefghijkl", 7, LineEnd::Accepted, kEnter, 0},
      {"Shift-Tab stops at the start", "abc", with(240, LineEsc::ClearThenCancel, LineFull::Refuse, 5),
       {kBackTab, kBackTab, 'x', kEnter}, "xabc", 1, LineEnd::Accepted, kEnter, 0},
      {"without a tab step Tab is the caller's", "abc", with(240), {kTab}, "abc", 3, LineEnd::Key, kTab, 0},
      {"Up ends for the caller", "abc", with(240), {'d', kKeyUp}, "abcd", 4, LineEnd::Key, kKeyUp, 0},
      {"a function key ends for the caller", "", with(240), {kKeyF9}, "", 0, LineEnd::Key, kKeyF9, 0},
      {"a break ends for the caller", "a", with(240), {kKeyBreak}, "a", 1, LineEnd::Key, kKeyBreak, 0},
      {"an exit key is handed back unused", "5", with(240, LineEsc::Cancel, LineFull::Refuse, 0, {kL, kR}),
       {kR}, "5", 1, LineEnd::Key, kR, 0},
      {"characters above 127 are text", "", with(240), {0x82, 0xE1, kEnter}, "\x82\xE1", 2, LineEnd::Accepted,
       kEnter, 0},
      {"filter changes and refuses", "", filtered, {'a', '1', 'b', kEnter}, "AB", 2, LineEnd::Accepted, kEnter, 1},
      {"no key changes nothing", "ab", with(240), {kKeyNone, kEnter}, "ab", 2, LineEnd::Accepted, kEnter, 0},
  };
  for (const LineCase& c : cases) {
    // Besides blanking the screen, each case needs the tone count back at zero, because beeps is
    // the exact number for that case alone.
    SetUp();
    LineEditor e;
    e.options = c.options;
    line_editor_start(&e, c.start);
    LineEditResult r;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      r = line_editor_key(&e, c.keys[i]);
      // Every key before the last must leave the edit open. The assertion stops the test at once,
      // since feeding more keys to an ended edit would make the later results meaningless.
      if (i + 1 < c.keys.size()) {
        ASSERT_EQ(r.end, LineEnd::Editing) << c.name << ": key " << i;
      }
    }
    EXPECT_EQ(e.text, c.text) << c.name;
    EXPECT_EQ(e.cursor, c.cursor) << c.name;
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(r.key, c.end_key) << c.name;
    EXPECT_EQ(speaker_tone_count(), c.beeps) << c.name;
  }
}

TEST_F(LineEditorTest, StartCutsToTheMaximumAndTracksChanges) {
  LineEditor e;
  e.options.max_length = 4;
  line_editor_start(&e, "abcdefg");
  EXPECT_EQ(e.text, "abcd");
  EXPECT_EQ(e.cursor, 4);
  // Cutting the start text to four characters does not count as a change, nor does moving the
  // cursor; only the Backspace below sets the flag.
  EXPECT_FALSE(e.changed);
  line_editor_key(&e, kKeyLeft);
  EXPECT_FALSE(e.changed);
  line_editor_key(&e, kKeyBackspace);
  EXPECT_TRUE(e.changed);
  EXPECT_EQ(e.text, "abd");
}

TEST_F(LineEditorTest, SharedOverwriteFlag) {
  bool overwrite = true;
  LineEditor e;
  // The editor keeps a pointer and looks at the flag on each key, so the bool must outlive the
  // edit. Starting does not reset it: the X typed after Home replaces the a.
  e.options.overwrite_flag = &overwrite;
  line_editor_start(&e, "abc");
  line_editor_key(&e, kKeyHome);
  line_editor_key(&e, 'X');
  EXPECT_EQ(e.text, "Xbc");
  line_editor_key(&e, kKeyIns);  // Ins arriving as a key toggles the shared flag
  EXPECT_FALSE(overwrite);
  line_editor_key(&e, 'Y');
  EXPECT_EQ(e.text, "XYbc");
  overwrite = true;  // switched elsewhere (the key source consumes Ins)
  line_editor_key(&e, 'Z');
  EXPECT_EQ(e.text, "XYZc");
}

TEST_F(LineEditorTest, DrawScrollsToKeepTheCursorVisible) {
  LineEditor e;
  // The view is given as row, column, width, attribute and pad character, so the row comes first
  // here, unlike in the calls that read the screen.
  e.view = {2, 10, 5, 0x71, ' '};
  line_editor_start(&e, "abcdefgh");
  line_editor_draw(&e);
  // The cursor stands at 8, behind the last character, and needs a cell of its own. With five
  // cells the view must therefore start at character 4, showing "efgh" and a blank cell at column
  // 14 for the cursor.
  EXPECT_EQ(text(10, 2, 5), "efgh ");
  EXPECT_EQ(attr(10, 2), 0x71);
  EXPECT_EQ(attr(14, 2), 0x71);
  EXPECT_EQ(ch(15, 2), ' ');
  EXPECT_EQ(attr(15, 2), 0x07) << "nothing outside the view";
  EXPECT_EQ(text_screen().cursor_column, 14);
  EXPECT_EQ(text_screen().cursor_row, 2);
  line_editor_key(&e, kKeyHome);
  line_editor_draw(&e);
  EXPECT_EQ(text(10, 2, 5), "abcde");
  EXPECT_EQ(text_screen().cursor_column, 10);
  // Five steps bring the cursor to character 5, one past the visible 0 to 4. The draw scrolls just
  // far enough, by one, which leaves the cursor in the last cell.
  for (int i = 0; i < 5; ++i) line_editor_key(&e, kKeyRight);
  line_editor_draw(&e);
  EXPECT_EQ(text(10, 2, 5), "bcdef");
  EXPECT_EQ(text_screen().cursor_column, 14);
}

TEST_F(LineEditorTest, RunReadsKeysUntilTheEditEnds) {
  LineEditor e;
  e.view = {1, 0, 20, 0x70, ' '};
  // Keys now come from the scripted queue that keys() fills, so run never has to wait for the
  // keyboard.
  e.options.key_source = next_scripted_key;
  e.options.exit_keys = {kKeyDown};
  line_editor_start(&e, "A1");
  keys({'.', '.', 'B', '5', kKeyDown});
  LineEditResult r = line_editor_run(&e);
  EXPECT_EQ(r.end, LineEnd::Key);
  EXPECT_EQ(r.key, kKeyDown);
  EXPECT_EQ(text(0, 1, 8), "A1..B5  ");
  // The caller carries on with the same record.
  keys({kKeyBackspace, '7', kKeyEnter});
  // No new start here: the text and cursor are still those of the first run, so Backspace removes
  // the 5 and 7 takes its place.
  r = line_editor_run(&e);
  EXPECT_EQ(r.end, LineEnd::Accepted);
  EXPECT_EQ(e.text, "A1..B7");
  EXPECT_EQ(text(0, 1, 8), "A1..B7  ");
}

// Queues key codes as the BIOS keystrokes that produce them, so they pass through the same
// translation as real typing. It returns void because the ASSERT macros need that.
void type_keys(std::initializer_list<int> codes) {
  for (int code : codes) {
    uint16_t word = 0;
    ASSERT_TRUE(keystroke_for_key(code, &word)) << code;
    ASSERT_TRUE(kbd_bios_push(word)) << code;
  }
}

// Through the real key source: next_key consumes Ins and switches the OVR flag, which the
// editor follows when it is given that flag.
TEST_F(LineEditorTest, TypedKeysThroughNextKeyAndTheOvrFlag) {
  kbd_bios_reset();
  key_source_reset();
  panel_reset();
  register_screen_services();
  register_panel();
  LineEditor e;
  e.view = {1, 0, 20, 0x70, ' '};
  // The editor shares the panel's own flag. Ins never reaches line_editor_key on this path, so
  // without the pointer the Z would be inserted before "abc" instead of replacing the a.
  e.options.overwrite_flag = &panel_indicators().overwrite;
  line_editor_start(&e, "abc");
  type_keys({kKeyHome, kKeyIns, 'Z', kKeyEnter});
  LineEditResult r = line_editor_run(&e);
  EXPECT_EQ(r.end, LineEnd::Accepted);
  EXPECT_EQ(e.text, "Zbc");
  EXPECT_TRUE(panel_indicators().overwrite);
  // The overwrite flag was left on and belongs to the panel, not to this test's record, so it is
  // reset for the tests that follow.
  panel_reset();
}

}  // namespace
}  // namespace quire::ui_test
