// Key codes from BIOS keystrokes: read_key's translation and refusals, the break flag and
// vector, wait_key, the beep and the function-key numbers.
#include <vector>

#include "screen_fixture.h"

namespace quire::screen_test {
namespace {

uint16_t word(int scan, int ch) { return static_cast<uint16_t>(scan << 8 | ch); }

class ReadKey : public ScreenTest {
 protected:
  // Types one keystroke and reads it with the services chosen from the BIOS flag.
  static KeyCode type(uint16_t w, bool enhanced = true) {
    kbd_bios_set_enhanced(enhanced);
    keyboard_choose_services();
    EXPECT_TRUE(kbd_bios_push(w));
    return read_key();
  }
};

// Every extended key the system names: its scan code and the code read_key gives.
struct Extended {
  int scan;
  KeyCode code;
};
std::vector<Extended> named_extended_keys() {
  std::vector<Extended> keys = {
      {15, kKeyShiftTab}, {71, kKeyHome},  {72, kKeyUp},   {73, kKeyPgUp}, {75, kKeyLeft},
      {77, kKeyRight},    {79, kKeyEnd},   {80, kKeyDown}, {81, kKeyPgDn}, {82, kKeyIns},
      {83, kKeyDel},      {115, kKeyShiftTab},  // Ctrl-Left: big left
      {116, kKeyTab},                           // Ctrl-Right: big right
  };
  for (int s = 16; s <= 25; ++s) keys.push_back({s, static_cast<KeyCode>(400 + s)});   // Alt-Q…P
  for (int s = 30; s <= 38; ++s) keys.push_back({s, static_cast<KeyCode>(400 + s)});   // Alt-A…L
  for (int s = 44; s <= 50; ++s) keys.push_back({s, static_cast<KeyCode>(400 + s)});   // Alt-Z…M
  for (int s = 59; s <= 68; ++s) keys.push_back({s, static_cast<KeyCode>(400 + s)});   // F1–F10
  for (int s = 84; s <= 113; ++s) keys.push_back({s, static_cast<KeyCode>(400 + s)});  // Shift/Ctrl/Alt-F1–F10
  return keys;
}
// Keys only the enhanced keyboard has.
const Extended kEnhancedOnly[] = {
    {133, kKeyF11},      {134, kKeyF12},      {135, kKeyShiftF11}, {136, kKeyShiftF12},
    {137, kKeyCtrlF11},  {138, kKeyCtrlF12},  {139, kKeyAltF11},   {140, kKeyAltF12},
};

TEST_F(ReadKey, ExtendedKeysWithCharacterZeroOr224) {
  for (bool enhanced : {true, false}) {
    for (const Extended& k : named_extended_keys()) {
      for (int ch : {0, 224}) {
        SCOPED_TRACE(testing::Message() << "scan " << k.scan << " char " << ch << " enhanced " << enhanced);
        EXPECT_EQ(type(word(k.scan, ch), enhanced), k.code);
        EXPECT_EQ(break_flag(), 0);
      }
    }
  }
  EXPECT_EQ(speaker_tone_count(), 0);
}

TEST_F(ReadKey, BigLeftAndBigRightShareTheTabCodes) {
  EXPECT_EQ(type(word(115, 0)), type(word(15, 0)));  // Ctrl-Left, Shift-Tab
  EXPECT_EQ(type(word(116, 0)), type(word(15, 9)));  // Ctrl-Right, Tab
  EXPECT_EQ(type(word(15, 9)), kKeyTab);
}

TEST_F(ReadKey, F11AndF12OnlyWithEnhancedServices) {
  for (const Extended& k : kEnhancedOnly) {
    SCOPED_TRACE(k.scan);
    EXPECT_EQ(type(word(k.scan, 0), true), k.code);
    // The standard services never deliver them: nothing waits, nothing beeps.
    EXPECT_EQ(type(word(k.scan, 0), false), kKeyNone);
    EXPECT_EQ(kbd_bios_count(), 0);
  }
  EXPECT_EQ(speaker_tone_count(), 0);
}

TEST_F(ReadKey, ServicesFollowTheBiosFlag) {
  kbd_bios_set_enhanced(false);
  keyboard_choose_services();
  EXPECT_FALSE(keyboard_enhanced_services());
  kbd_bios_set_enhanced(true);
  keyboard_choose_services();
  EXPECT_TRUE(keyboard_enhanced_services());
}

TEST_F(ReadKey, CharactersAcceptedAndRefused) {
  struct Case {
    int ch;
    KeyCode code;
    int beeps;
  };
  std::vector<Case> cases = {{8, 8, 0}, {9, 9, 0}, {13, 13, 0}, {27, 27, 0}, {32, 32, 0},
                             {'a', 'a', 0}, {127, 127, 0}, {223, 223, 0}, {225, 225, 0}, {255, 255, 0}};
  for (int c : {1, 2, 4, 5, 6, 7, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31})
    cases.push_back({c, kKeyNone, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    speaker_reset();
    EXPECT_EQ(type(word(0x1E, c.ch)), c.code);
    EXPECT_EQ(speaker_tone_count(), c.beeps);
  }
}

TEST_F(ReadKey, ExtendedKeyWithScanZeroBeeps) {
  EXPECT_EQ(type(word(0, 224)), kKeyNone);
  EXPECT_EQ(speaker_tone_count(), 1);
  EXPECT_EQ(type(word(0, 224), false), kKeyNone);
  EXPECT_EQ(speaker_tone_count(), 2);
}

TEST_F(ReadKey, NothingWaitingGivesZeroSilently) {
  EXPECT_EQ(read_key(), kKeyNone);
  EXPECT_EQ(speaker_tone_count(), 0);
}

TEST_F(ReadKey, BreakFromTheKeyboardSetsTheFlagUntilTheNextKey) {
  for (uint16_t brk : {word(0, 0), word(0x2E, 3)}) {  // Ctrl-Break word 0, Ctrl-C
    SCOPED_TRACE(brk);
    EXPECT_EQ(type(brk), kKeyBreak);
    EXPECT_EQ(break_flag(), 1);
    EXPECT_EQ(type(word(0x1E, 'a')), 'a');
    EXPECT_EQ(break_flag(), 0);
  }
  // A refused key is still a successful read: it clears the flag too.
  EXPECT_EQ(type(word(0, 0)), kKeyBreak);
  EXPECT_EQ(type(word(0x1E, 1)), kKeyNone);
  EXPECT_EQ(break_flag(), 0);
  // Nothing read leaves it alone.
  set_break_flag(-1);
  EXPECT_EQ(read_key(), kKeyNone);
  EXPECT_EQ(break_flag(), -1);
  EXPECT_EQ(speaker_tone_count(), 1);
}

void other_vector() {}

TEST_F(ReadKey, CtrlBreakVectorSetsMinusOneAndIsRestored) {
  kbd_bios_set_break_vector(other_vector);
  install_break_handler();
  install_break_handler();  // a second installation keeps the first saved vector
  EXPECT_NE(kbd_bios_get_break_vector(), other_vector);
  kbd_bios_raise_break();  // Ctrl-Break pressed
  EXPECT_EQ(break_flag(), -1);
  // The BIOS then holds the break word, which read_key reads as a break.
  EXPECT_EQ(read_key(), kKeyBreak);
  EXPECT_EQ(break_flag(), 1);
  restore_break_handler();
  EXPECT_EQ(kbd_bios_get_break_vector(), other_vector);
  set_break_flag(0);
  kbd_bios_raise_break();
  EXPECT_EQ(break_flag(), 0);  // our handler is gone
}

TEST_F(ReadKey, EscapeDisabledIsRefusedEvenWithBeepingOff) {
  set_escape_disabled(true);
  EXPECT_EQ(type(word(1, 27)), kKeyNone);
  EXPECT_EQ(speaker_tone_count(), 1);
  set_beep_enabled(false);
  EXPECT_EQ(type(word(1, 27)), kKeyNone);
  EXPECT_EQ(type(word(0x1E, 1)), kKeyNone);  // Ctrl-A
  EXPECT_EQ(type(word(0, 224)), kKeyNone);
  EXPECT_EQ(speaker_tone_count(), 1);        // refused, but silently
  set_escape_disabled(false);
  EXPECT_EQ(type(word(1, 27)), kKeyEsc);
}

TEST_F(ReadKey, MouseEventsComeBeforeKeystrokes) {
  with_mouse();
  kbd_bios_set_shift_state(0x04);
  ASSERT_TRUE(kbd_bios_push(word(0x1E, 'a')));
  mouse_driver_event(2, 10, 5);  // left press
  mouse_driver_event(4, 10, 5);  // left release
  EXPECT_EQ(read_key(), kKeyMouse);
  EXPECT_TRUE(last_key_was_mouse());
  EXPECT_EQ(current_mouse_event().mask, 2);
  EXPECT_EQ(current_mouse_event().column, 10);
  EXPECT_EQ(current_mouse_event().row, 5);
  EXPECT_EQ(current_mouse_event().shift_state, 0x04);
  EXPECT_EQ(read_key(), kKeyMouse);
  EXPECT_EQ(current_mouse_event().mask, 4);
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(last_key_was_mouse());
}

TEST_F(ReadKey, DrainDiscardsEveryKeystroke) {
  for (int i = 0; i < 10; ++i) kbd_bios_push(word(0x1E, 'a' + i));
  drain_keyboard();
  EXPECT_EQ(kbd_bios_count(), 0);
  EXPECT_EQ(read_key(), kKeyNone);
}

class WaitKey : public ScreenTest {};

TEST_F(WaitKey, StandardReadWithoutFiltering) {
  kbd_bios_set_enhanced(true);
  keyboard_choose_services();  // wait_key reads the standard service whatever was chosen
  set_escape_disabled(true);
  struct Case {
    uint16_t word;
    KeyCode code;
  } cases[] = {
      {word(0x1E, 1), 1},                // control characters are not refused
      {word(1, 27), 27},                 // nor a disabled Esc
      {word(115, 0), 400 + 115},         // no Ctrl-arrow mapping
      {word(72, 224), kKeyUp},           // the standard service reports grey keys with 0
      {word(59, 0), kKeyF1},
      {word(0x1E, 'a'), 'a'},
      {word(0, 0), 400},                 // the Ctrl-Break word: character 0, scan 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_TRUE(kbd_bios_push(c.word));
    EXPECT_EQ(wait_key(), c.code);
  }
  // F11 exists only for the enhanced services: wait_key never sees it.
  ASSERT_TRUE(kbd_bios_push(word(133, 0)));
  ASSERT_TRUE(kbd_bios_push(word(0x1E, 'b')));
  EXPECT_EQ(wait_key(), 'b');
  EXPECT_EQ(speaker_tone_count(), 0);
}

TEST_F(WaitKey, WithoutAHostNothingCanArrive) {
  EXPECT_EQ(wait_key(), kKeyNone);  // returns instead of spinning
}

TEST_F(WaitKey, EmptiesTheMouseQueueAfterItsCode) {
  with_mouse();
  mouse_driver_event(2, 3, 4);
  mouse_driver_event(4, 3, 4);
  mouse_driver_event(8, 3, 4);
  ASSERT_TRUE(kbd_bios_push(word(0x1E, 'a')));
  EXPECT_EQ(wait_key(), kKeyMouse);
  EXPECT_EQ(current_mouse_event().mask, 2);
  EXPECT_TRUE(mouse_queue_empty());
  EXPECT_EQ(mouse_state().queue_head, 0);
  EXPECT_EQ(mouse_state().queue_tail, 0);
  EXPECT_EQ(wait_key(), 'a');
  EXPECT_FALSE(last_key_was_mouse());
}

// wait_key in a headless host session, where input arrives while it waits.
class WaitKeyHosted : public ScreenTest {
 protected:
  struct EndOfInput {};
  static void end_of_input() { throw EndOfInput{}; }

  void start(std::vector<ScriptItem> script) {
    HostOptions o;
    o.headless = true;
    o.script = std::move(script);
    o.has_script = true;
    std::string error;
    ASSERT_TRUE(host_start(o, &error)) << error;
    host_set_end_hook(end_of_input);
    mouse_setup();
    ASSERT_NE(mouse_state().present, 0);
  }
  void TearDown() override {
    host_stop();
    ScreenTest::TearDown();
  }
  static ScriptItem key(char c) { return ScriptItem{ScriptItem::Key, word(0x1E, c)}; }
  static ScriptItem mouse(int mask, int column, int row) {
    ScriptItem m{ScriptItem::Mouse};
    m.mask = mask, m.column = column, m.row = row;
    return m;
  }
  static ScriptItem pause(int ms) {
    ScriptItem p{ScriptItem::Sleep};
    p.ms = ms;
    return p;
  }
};

TEST_F(WaitKeyHosted, BlocksForInputAndWaitsForTheButtonsToComeUp) {
  // A press, a pause with the button held, its release and a right click, then a key.
  start({mouse(2, 5, 6), pause(50), mouse(4, 5, 6), mouse(8, 5, 6), mouse(16, 5, 6), key('a')});
  const int64_t start_ms = clock_ms();
  EXPECT_EQ(wait_key(), kKeyMouse);
  EXPECT_EQ(current_mouse_event().mask, 2);
  EXPECT_GE(clock_ms() - start_ms, 50);  // it waited for the release
  EXPECT_EQ(mouse_driver_buttons(), 0);
  EXPECT_TRUE(mouse_queue_empty());      // the release and the right click are gone
  EXPECT_EQ(wait_key(), 'a');
  EXPECT_THROW(wait_key(), EndOfInput);  // nothing more will come: the run ends
}

TEST_F(WaitKeyHosted, AKeyTypedWhileAButtonIsHeldEndsTheWait) {
  // The release follows a keystroke, so it can only arrive after that keystroke is read.
  start({mouse(2, 5, 6), key('a'), mouse(4, 5, 6), key('b')});
  EXPECT_EQ(wait_key(), kKeyMouse);
  EXPECT_EQ(wait_key(), 'a');
  EXPECT_EQ(mouse_driver_buttons(), 0);
  EXPECT_TRUE(mouse_queue_empty());
  EXPECT_EQ(wait_key(), 'b');
}

TEST(FunctionKeyNumber, AllFortyEight) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(function_key_number(static_cast<KeyCode>(kKeyF1 + i)), 1 + i);
    EXPECT_EQ(function_key_number(static_cast<KeyCode>(kKeyAltF1 + i)), 13 + i);
    EXPECT_EQ(function_key_number(static_cast<KeyCode>(kKeyCtrlF1 + i)), 25 + i);
    EXPECT_EQ(function_key_number(static_cast<KeyCode>(kKeyShiftF1 + i)), 37 + i);
  }
  const std::pair<KeyCode, int> f11_f12[] = {
      {kKeyF11, 11},     {kKeyF12, 12},     {kKeyAltF11, 23},   {kKeyAltF12, 24},
      {kKeyCtrlF11, 35}, {kKeyCtrlF12, 36}, {kKeyShiftF11, 47}, {kKeyShiftF12, 48},
  };
  for (auto [key, n] : f11_f12) EXPECT_EQ(function_key_number(key), n) << key;
  for (int other : {0, 3, 97, 458, 469, 483, 514, 532, 541, 800})
    EXPECT_EQ(function_key_number(static_cast<KeyCode>(other)), 0) << other;
}

TEST(Tones, BeepAndToneGoToTheSpeaker) {
  reset_all();
  clock_init(true);
  const int64_t start = clock_ms();
  beep();
  EXPECT_EQ(speaker_tone_count(), 1);
  EXPECT_EQ(clock_ms() - start, 85);
  play_tone(440, 200);
  EXPECT_EQ(speaker_tone_count(), 2);
  EXPECT_EQ(clock_ms() - start, 285);
  play_tone(0, 30);  // no such tone: only the wait
  EXPECT_EQ(speaker_tone_count(), 2);
  EXPECT_EQ(clock_ms() - start, 315);
  wait_ms(15);
  wait_ms(-5);
  EXPECT_EQ(clock_ms() - start, 330);
  set_beep_enabled(false);
  beep();
  EXPECT_EQ(speaker_tone_count(), 2);
  EXPECT_EQ(clock_ms() - start, 330);
  clock_init(false);
  reset_all();
}

}  // namespace
}  // namespace quire::screen_test
