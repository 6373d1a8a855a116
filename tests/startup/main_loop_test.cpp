// The main-loop step's key dispatch, the dispatch tables and the resident commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/recalc_commands.h"
#include "core/dispatch.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "core/shutdown.h"
#include "core/startup_hooks.h"
#include "core/startup_state.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "screen/services.h"
#include "screen/window.h"
#include "startup/main_loop.h"
#include "startup/resident_commands.h"
#include "startup/subsystems.h"
#include "view/panel.h"

namespace quire {
namespace {

struct Terminated {};
[[noreturn]] void throw_on_exit(int) { throw Terminated{}; }

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kbd_bios_reset();
    keyboard_reset();
    key_source_reset();
    main_loop_reset();
    dispatch_reset();
    panel_reset();
    register_screen_services();
    register_panel();
    resident_commands_reset();
    startup_state_reset();
    shutdown_reset();
    speaker_reset();
    set_exit_hook(throw_on_exit);
    MainLoopActions& a = main_loop_actions();
    a.begin_entry = [this](int first) { log.push_back("entry " + std::to_string(first)); };
    a.recalculate = [this] { log.push_back("recalculate"); };
    a.erase_current_cell = [this] { log.push_back("erase"); };
    a.start_macro_named = [this](const char* name) { log.push_back(std::string("macro ") + name); };
    a.navigate = [this](KeyCode k) {
      if (k != kKeyPgUp && k != kKeyPgDn && k != kKeyDown) return false;
      log.push_back("move " + std::to_string(k));
      return true;
    };
    a.leave_restricted_range = [this] { log.push_back("leave range"); };
    a.store_pending_return = [this] { log.push_back("pending return"); };
  }
  void TearDown() override {
    shutdown_reset();
    startup_hooks_reset();
    main_loop_reset();
    dispatch_reset();
    window_reset();
    evaluator_reset();
  }

  // Types one key and runs one step.
  void step(int code) {
    uint16_t word;
    ASSERT_TRUE(keystroke_for_key(code, &word)) << code;
    ASSERT_TRUE(kbd_bios_push(word));
    main_loop_step();
  }

  std::vector<std::string> log;
};

TEST_F(MainLoopTest, KeysReachTheirActions) {
  struct Case { int key; std::vector<std::string> log; int beeps; } cases[] = {
      {'a', {"entry 97"}, 0},
      {' ', {"entry 32"}, 0},
      {kKeyF2, {"entry -44"}, 0},
      {kKeyF9, {"recalculate"}, 0},
      {kKeyDel, {"erase"}, 0},
      {kKeyDown, {"move 480"}, 0},
      {kKeyPgUp, {"move 473"}, 0},        // no page restriction: a navigation key
      {kKeyEsc, {"macro \\1"}, 0},        // no macro, no restriction: the macro "\1"
      {kKeyF4, {}, 1},                    // no meaning here: beep
      {kKeyF10, {}, 1},                   // no graph yet: beep
      {'/', {}, 1},                       // no menu yet: "/" beeps
      {'<', {}, 1},
      {kKeyBreak, {}, 0},                 // the break is silent
  };
  for (const auto& c : cases) {
    log.clear();
    int before = speaker_tone_count();
    step(c.key);
    EXPECT_EQ(log, c.log) << "key " << c.key;
    EXPECT_EQ(speaker_tone_count() - before, c.beeps) << "key " << c.key;
  }
}

TEST_F(MainLoopTest, RestrictionsOnEscAndPageKeys) {
  input_restrictions() = kRestrictEsc | kRestrictPage;
  step(kKeyPgUp);
  EXPECT_EQ(log, (std::vector<std::string>{"leave range", "pending return"}));
  EXPECT_EQ(input_restrictions(), kRestrictEsc);
  log.clear();
  step(kKeyEsc);
  // The Esc bit is cleared and the pending return stored; then with no macro, "\1".
  EXPECT_EQ(log, (std::vector<std::string>{"leave range", "pending return", "macro \\1"}));
  EXPECT_EQ(input_restrictions(), 0);
}

TEST_F(MainLoopTest, EscInsideAMacroStartsNothing) {
  macro_level() = 1;
  step(kKeyEsc);
  EXPECT_TRUE(log.empty());
}

TEST_F(MainLoopTest, OverwriteSurvivesPrintableKeysOnly) {
  struct Case { int key; bool stays; } cases[] = {
      {'x', true}, {kKeyF2, true}, {'/', false}, {kKeyDown, false}, {kKeyF9, false}};
  for (const auto& c : cases) {
    panel_indicators().overwrite = true;
    step(c.key);
    EXPECT_EQ(panel_indicators().overwrite, c.stays) << "key " << c.key;
  }
}

TEST_F(MainLoopTest, InsTogglesOverwriteInTheKeySource) {
  uint16_t ins;
  keystroke_for_key(kKeyIns, &ins);
  kbd_bios_push(ins);  // consumed by the key source, which then takes the next key
  step('x');
  EXPECT_TRUE(panel_indicators().overwrite);
  EXPECT_EQ(log, (std::vector<std::string>{"entry 120"}));
}

TEST_F(MainLoopTest, NonEmptyValueStackIsReportedThenCleared) {
  int level = 2;
  main_loop_actions().value_stack_level = [&] { return level; };
  main_loop_actions().clear_value_stack = [&] { level = 0; };
  uint16_t enter;
  keystroke_for_key(kKeyEnter, &enter);
  kbd_bios_push(enter);  // acknowledges message 1
  step(kKeyF9);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"recalculate"}));

  level = -1;
  kbd_bios_push(enter);
  EXPECT_THROW(main_loop_step(), Terminated);
}

TEST_F(MainLoopTest, DispatchTables) {
  EXPECT_EQ(dispatch_command(1500), 0);  // an empty entry does nothing
  EXPECT_EQ(dispatch_command(999), 0);
  EXPECT_EQ(dispatch_command(6000), 0);
  EXPECT_FALSE(register_command(6000, [](int) { return 1; }));
  ASSERT_TRUE(register_commands(3040, 3087, [](int n) { return n - 3000; }));
  EXPECT_EQ(dispatch_command(3040), 40);
  EXPECT_EQ(dispatch_command(3087), 87);
  EXPECT_EQ(dispatch_command(3088), 0);
}

TEST_F(MainLoopTest, ResidentCommands) {
  register_resident_commands();
  struct Case { int number; int result; int recorded; } cases[] = {
      {1000, 2, 1000}, {1018, 2, 1018}, {1025, 2, 1025}, {1047, 2, 1047},
      {1013, 0, 1013}, {1044, 0, 1044}, {1054, 0, 1054}, {1139, 0, 1139}, {1140, 0, 1140},
      {1141, 1, 0}, {1142, 3, 0},
  };
  for (const auto& c : cases) {
    current_command() = 0;
    EXPECT_EQ(dispatch_command(c.number), c.result) << c.number;
    EXPECT_EQ(current_command(), c.recorded) << c.number;
  }
  recalc_register();  // 1002/1003 belong to recalculation, which keeps the setting too
  EXPECT_EQ(dispatch_command(1003), 0);
  EXPECT_FALSE(recalculation_switch());
  EXPECT_EQ(dispatch_command(1002), 0);
  EXPECT_TRUE(recalculation_switch());
  EXPECT_EQ(dispatch_command(1004), 0);
  EXPECT_TRUE(panel_settings().protection);
  EXPECT_TRUE(full_redraw_pending());
  EXPECT_EQ(dispatch_command(1005), 0);
  EXPECT_FALSE(panel_settings().protection);
}

CommandHandler g_first = [](int) { return 7; };
CommandHandler g_second = [](int) { return 8; };

TEST_F(MainLoopTest, ACommandNumberHasOneHandler) {
  EXPECT_TRUE(register_command(1500, g_first));
  EXPECT_TRUE(register_command(1500, g_first));   // the same handler again is harmless
  EXPECT_FALSE(register_command(1500, g_second));  // another one is refused, not taken
  EXPECT_FALSE(register_commands(1499, 1501, g_second));
  EXPECT_EQ(dispatch_command(1500), 7);
  EXPECT_EQ(dispatch_command(1501), 8);  // the free numbers of the range were taken
  EXPECT_EQ(refused_command_registrations(), (std::vector<int>{1500, 1500}));

  // The run-time's own registrations never collide.
  dispatch_reset();
  install_subsystems();
  EXPECT_TRUE(refused_command_registrations().empty());
}

TEST_F(MainLoopTest, InstalledSubsystemsCheckTheValueStackAndCloseWindowsAtShutdown) {
  install_subsystems();
  // A value left on the evaluation stack is reported with message 1 and cleared.
  eval_state().level = 2;
  uint16_t enter;
  keystroke_for_key(kKeyEnter, &enter);
  kbd_bios_push(enter);  // acknowledges message 1
  step(kKeyBreak);
  EXPECT_EQ(eval_state().level, 0);

  // Terminate closes the open windows, the later over the earlier, and gives the screen back.
  text_screen_reset();
  const auto before = text_screen().cells;
  ASSERT_NE(window_open(10, 5, 20, 0x70, kNoShadow, 0x70, 6), 0);
  ASSERT_NE(window_open(15, 7, 30, 0x1F, 0x08, 0x1F, 4), 0);
  ASSERT_NE(text_screen().cells, before);
  EXPECT_THROW(terminate(), Terminated);
  EXPECT_EQ(window_count(), 0);
  EXPECT_EQ(text_screen().cells, before);
}

int16_t g_flag_at_help = 99;

TEST_F(MainLoopTest, ABreakRaisedAfterACommandReachesTheKeySource) {
  // Three keys typed ahead; while the first one's entry redraws, Ctrl-Break raises the break
  // flag. The key source sees it when it takes the next key (F1 here, where a running macro
  // would stop); the flag is cleared only before the next command.
  std::vector<int16_t> at_entry;
  main_loop_actions().begin_entry = [&](int) {
    at_entry.push_back(break_flag());
    if (at_entry.size() == 1) set_break_flag(-1);
  };
  set_help_hook([](int) { g_flag_at_help = break_flag(); });
  for (int key : {static_cast<int>('x'), static_cast<int>(kKeyF1), static_cast<int>('a')}) {
    uint16_t word;
    ASSERT_TRUE(keystroke_for_key(key, &word));
    ASSERT_TRUE(kbd_bios_push(word));
  }
  main_loop_step();
  main_loop_step();
  EXPECT_EQ(g_flag_at_help, -1);
  EXPECT_EQ(at_entry, (std::vector<int16_t>{0, 0}));
}

int g_answer = 0;
int answer_quit() { return g_answer; }

TEST_F(MainLoopTest, QuitAsksWhenTheApplicationWantsIt) {
  register_resident_commands();
  EXPECT_THROW(dispatch_command(1138), Terminated);  // no confirmation asked for

  shutdown_reset();
  set_exit_hook(throw_on_exit);
  application_settings().confirm_quit = true;
  set_quit_confirmation(answer_quit);
  set_unsaved_changes_test([] { return true; });
  g_answer = 0;     // Esc: stay
  EXPECT_EQ(dispatch_command(1138), 2);
  g_answer = 1140;  // "No": stay
  EXPECT_EQ(dispatch_command(1138), 0);
  g_answer = 1139;  // anything else quits
  EXPECT_THROW(dispatch_command(1138), Terminated);
}

}  // namespace
}  // namespace quire
