// The menus other parts open: named system menus with their placements, the quit
// confirmation of command 1138, and the main menu through the main loop.
#include "core/key_script.h"
#include "menus/menu_fixture.h"
#include "platform/keyboard_bios.h"
#include "startup/main_loop.h"
#include "startup/resident_commands.h"
#include "core/shutdown.h"

namespace quire::menu_test {
namespace {

// Runs menus from outside the menu engine: by name, through the quit command, and from one step of
// the main loop. Two key sources are in play: a slash pushed into the keyboard BIOS wakes the main
// loop, and the scripted keys then answer the menus it opens. Ending the program is turned into an
// exception, so a test can observe a quit and carry on. Outcomes are read from return values, the
// mode, the chosen record and what is left in the script.
struct Terminated {};
// Throwing unwinds out of the shutdown code to the test's EXPECT_THROW. The exit status is
// dropped.
[[noreturn]] void throw_on_exit(int) { throw Terminated{}; }

class SystemTest : public MenuTest {
 protected:
  // The exit hook is installed after shutdown_reset, and the commands are registered after the
  // resets, so that no reset follows them.
  void SetUp() override {
    MenuTest::SetUp();
    kbd_bios_reset();
    main_loop_reset();
    resident_commands_reset();
    shutdown_reset();
    set_exit_hook(throw_on_exit);
    register_resident_commands();
    register_menu_engine();
    TreeBuilder().load({command("&Calculate", 1002), sub("&File", {command("&Quit", 1138)}), macro("&Go", 4, 12)},
                       {{"FER", {command("&Replace", 1045), command("&Backup", 1046)}},
                        {"VQ", {command("&No", 1140), command("&Yes", 1139)}},
                        {"RO", {command("&Read-only", 1046)}},
                        {"RSL", {command("&Find", 5096)}}});
  }
  void TearDown() override {
    shutdown_reset();
    MenuTest::TearDown();
  }
};

// FER and VQ run again in the ring style on the same records, so h must go back from 1 to 0 there.
// An x of -1 means the position is not checked. Esc gives kNoMenu although the menu exists; found
// is what tells the two apart.
TEST_F(SystemTest, NamedMenusGetTheirPlacementInThePullDownStyle) {
  struct Case { const char* name; MenuStyle style; int h, x, y; } cases[] = {
      {"FER", MenuStyle::PullDown, 1, 27, 0}, {"VQ", MenuStyle::PullDown, 1, 10, 0},
      {"RO", MenuStyle::PullDown, 1, 27, 0},  {"RSL", MenuStyle::PullDown, 1, 10, 0},
      {"FER", MenuStyle::Ring, 0, -1, -1},    {"VQ", MenuStyle::Ring, 0, -1, -1},
  };
  for (const Case& c : cases) {
    set_menu_style_override(true, c.style);
    keys({kKeyEsc});
    bool found = false;
    EXPECT_EQ(run_system_menu(c.name, &found), kNoMenu) << c.name;
    EXPECT_TRUE(found) << c.name;
    const MenuRecord* r = menu_record(find_menu(c.name));
    EXPECT_EQ(r->h, c.h) << c.name;
    if (c.x >= 0) {
      EXPECT_EQ(r->x, c.x) << c.name;
      EXPECT_EQ(r->y, c.y) << c.name;
    }
  }
  // Starts as true so that the call has to write false itself. No key is scripted because no menu
  // opens.
  bool found = true;
  EXPECT_EQ(run_system_menu("NONE", &found), kNoMenu);
  EXPECT_FALSE(found);
}

TEST_F(SystemTest, FileExistsAnswerIsTheChosenRecord) {
  set_menu_style_override(true, MenuStyle::PullDown);
  keys({'b'});
  MenuHandle answer = run_system_menu("FER");
  // The answer is the record's handle, so the caller tells the choices apart by command number.
  EXPECT_EQ(menu_record(answer)->number, 1046);
  EXPECT_EQ(window_count(), 0);
  EXPECT_EQ(current_command(), 1046);
}

TEST_F(SystemTest, QuitAsksWithVQ) {
  application_settings().confirm_quit = true;
  set_mode(kModeMenu);  // quitting from the menu: the mode is not READY
  // Esc stays (2); No (1140) gives 0; Yes quits.
  keys({kKeyEsc});
  EXPECT_EQ(dispatch_command(1138), 2);
  keys({'n'});
  EXPECT_EQ(dispatch_command(1138), 0);
  keys({'y'});
  EXPECT_THROW(dispatch_command(1138), Terminated);
}

// The script stays empty: if the question were asked, the key source would report a failure.
TEST_F(SystemTest, QuitWithoutConfirmation) {
  // Not asked for by the application: no keys are read.
  application_settings().confirm_quit = false;
  set_mode(kModeMenu);
  EXPECT_THROW(dispatch_command(1138), Terminated);
  // Asked for, in READY mode with nothing unsaved: no question either.
  application_settings().confirm_quit = true;
  set_mode(kModeReady);
  EXPECT_THROW(dispatch_command(1138), Terminated);
}

TEST_F(SystemTest, QuitWithoutAVQMenuStillQuits) {
  TreeBuilder().load({command("&Quit", 1138)});
  application_settings().confirm_quit = true;
  set_mode(kModeMenu);
  // -1 says that there was no menu to ask with. The quit command takes that as leave to go on, so
  // an application without the menu can still be left.
  EXPECT_EQ(ask_quit_confirmation(), -1);
  EXPECT_THROW(dispatch_command(1138), Terminated);
}

int g_macro_column = 0, g_macro_row = 0;
void start_macro(int column, int row) {
  g_macro_column = column;
  g_macro_row = row;
}

// Feeds the main loop's keyboard, not the menu script. It returns void because the fatal
// assertions need that.
void type_key(int code) {
  uint16_t word = 0;
  ASSERT_TRUE(keystroke_for_key(code, &word));
  ASSERT_TRUE(kbd_bios_push(word));
}

TEST_F(SystemTest, SlashOpensTheMainMenuInMenuMode) {
  // Static, so that the lambda can write it without a capture.
  static int mode_seen = -1;
  replace_command(1002, [](int) {
    mode_seen = current_mode();
    return 0;
  });
  type_key('/');
  keys({'c'});
  EXPECT_EQ(main_loop_step(), 0);
  EXPECT_EQ(mode_seen, kModeMenu);
  EXPECT_EQ(current_mode(), kModeReady);
}

TEST_F(SystemTest, ChosenMacroItemGoesToTheStarter) {
  set_macro_item_starter(start_macro);
  type_key('/');
  keys({'g'});
  main_loop_step();
  // A macro item's number arrives as the column and its extra field as the row: Go was built with
  // 4 and 12.
  EXPECT_EQ(g_macro_column, 4);
  EXPECT_EQ(g_macro_row, 12);
  // Without a starter the choice beeps.
  set_macro_item_starter(nullptr);
  int beeps = speaker_tone_count();
  type_key('/');
  keys({'g'});
  main_loop_step();
  EXPECT_EQ(speaker_tone_count(), beeps + 1);
}

TEST_F(SystemTest, PullDownRebuildsTheMenuBar) {
  application_settings().pulldown_menus = true;
  EXPECT_EQ(current_menu_bar(), "");
  hide_item("MC");
  type_key('/');
  keys({kKeyEsc});
  main_loop_step();
  // The bar is empty until a menu has been opened. It is then built from visible names, so the
  // hidden Calculate is missing.
  EXPECT_EQ(current_menu_bar(), "File Go ");
  application_settings().pulldown_menus = false;
}

TEST_F(SystemTest, QuitFromTheMainMenu) {
  application_settings().confirm_quit = true;
  type_key('/');
  // The two Esc keys are bait: they must stay unread, which proves that No closed the whole menu
  // and not just the question.
  keys({'f', 'q', 'n', kKeyEsc, kKeyEsc});
  // No: the quit command gives 0 and the menu ends with the Quit item.
  main_loop_step();
  EXPECT_TRUE(scripted_keys().size() == 2);
  // Leftover keys would be read by the second run, whose script must start with 'f'.
  scripted_keys().clear();
  type_key('/');
  keys({'f', 'q', 'y'});
  EXPECT_THROW(main_loop_step(), Terminated);
}

}  // namespace
}  // namespace quire::menu_test
