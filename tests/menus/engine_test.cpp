// The menu engine: keys, levels, commands and their action codes, both styles, pop-ups,
// the mouse, the escape hook and the frozen panel.
#include "menus/menu_fixture.h"

namespace quire::menu_test {
namespace {

std::vector<int> g_commands;  // numbers dispatched, in order
int g_next_code = 0;          // what the logging command returns
int logging_command(int number) {
  g_commands.push_back(number);
  return g_next_code;
}

class EngineTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    g_commands.clear();
    g_next_code = 0;
    register_commands(1000, 1999, logging_command);
    set_menu_style_override(true, MenuStyle::Ring);
    TreeBuilder().load(
        {command("&Calculate", 1002, "Recalculate the plan"),
         sub("&File", {command("&Save", 1029, "Save the plan"), command("&Retrieve", 1028),
                       sub("&More", {command("&Alpha", 1101), command("&Beta", 1102)})}),
         sub("&Tools", {command("&One", 1141)}), macro("&Report", 3, 30), command("&Quit", 1138)});
  }
  static void pulldown() { set_menu_style_override(true, MenuStyle::PullDown); }
  static MenuHandle run() { return run_menu(main_menu()); }
};

TEST_F(EngineTest, RingLayoutDescriptionsAndColours) {
  keys({kKeyRight, kKeyRight, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Tools");
  const auto& screens = screens_at_keys();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[0][1], "Calculate File Tools Report Quit");
  EXPECT_EQ(screens[0][2], "Recalculate the plan");  // the description of the highlighted item
  EXPECT_EQ(screens[1][2], "Save  Retrieve  More");   // else the names of its sub-items
  EXPECT_EQ(screens[2][2], "One");
  // Each record's x, y and w are where its name went.
  struct Case { const char* path; int x, w; } cases[] = {
      {"MC", 0, 9}, {"MF", 10, 4}, {"MT", 15, 5}, {"MR", 21, 6}, {"MQ", 28, 4},
  };
  for (const Case& c : cases) {
    const MenuRecord* r = menu_record(find_by_path(c.path));
    EXPECT_EQ(r->x, c.x) << c.path;
    EXPECT_EQ(r->y, 1) << c.path;
    EXPECT_EQ(r->w, c.w) << c.path;
  }
  // At the end the menu rows are cleared to the menu colour.
  EXPECT_EQ(row_text(1), "");
  EXPECT_EQ(row_text(2), "");
  EXPECT_EQ(attr(40, 1), colour(12));
}

TEST_F(EngineTest, RingColoursOfTheHighlight) {
  keys({kKeyRight, kKeyExtended});
  static std::vector<uint16_t> cells;
  set_menu_key_source([]() -> KeyCode {
    if (cells.empty() && scripted_keys().size() == 1)
      cells.assign(text_screen().cells.begin(), text_screen().cells.end());
    return next_scripted_key();
  });
  cells.clear();
  run();
  ASSERT_FALSE(cells.empty());
  auto at = [](int c, int r) { return static_cast<uint8_t>(cells[static_cast<std::size_t>(r * 80 + c)] >> 8); };
  EXPECT_EQ(at(10, 1), colour(23));  // hot key of the highlighted "File"
  EXPECT_EQ(at(11, 1), colour(4));
  EXPECT_EQ(at(0, 1), colour(10));   // hot key of "Calculate"
  EXPECT_EQ(at(1, 1), colour(12));
}

TEST_F(EngineTest, RingNamesWrapOntoTheNextRow) {
  std::vector<Item> items;
  for (int i = 0; i < 9; ++i) items.push_back(command("Item&" + std::to_string(i) + std::string(4, 'x'), 1101, "d"));
  TreeBuilder().load(items);  // nine names of 9 characters: eight fit in 80 columns
  keys({kKeyEnd, kKeyExtended});
  run();
  const auto& screens = screens_at_keys();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1][1].substr(0, 19), "Item0xxxx Item1xxxx");
  EXPECT_EQ(screens[1][2], "Item8xxxx");
  EXPECT_EQ(screens[1][3], "d");  // the description goes below the last row of names
  const MenuRecord* last = menu_record(find_by_path("M8"));
  EXPECT_EQ(last->x, 0);
  EXPECT_EQ(last->y, 2);
  EXPECT_EQ(row_text(3), "");
  EXPECT_TRUE(full_redraw_pending());  // the row below the panel needs the worksheet again
}

// Captures the screen rows when a command runs; the menu stays.
std::vector<std::string> g_rows;
int snapshot_command(int number) {
  g_commands.push_back(number);
  g_rows = screen_rows();
  return 2;
}

TEST_F(EngineTest, RingCommandsRunWithTheMenuRowsCleared) {
  replace_command(1002, snapshot_command);
  keys({kKeyEnter, kKeyExtended});
  run();
  ASSERT_FALSE(g_rows.empty());
  EXPECT_EQ(g_rows[1], "");
  EXPECT_EQ(g_rows[2], "");
  // Staying, the level is drawn again.
  ASSERT_EQ(screens_at_keys().size(), 2u);
  EXPECT_EQ(screens_at_keys()[1][1], "Calculate File Tools Report Quit");
}

TEST_F(EngineTest, NavigationWrapsAndHomeEnd) {
  struct Case { std::vector<KeyCode> keys; const char* result; } cases[] = {
      {{kKeyRight}, "File"},
      {{kKeyLeft}, "Quit"},               // wraps backwards
      {{kKeyEnd, kKeyRight}, "Calculate"},  // wraps forwards
      {{kKeyUp, kKeyUp}, "Report"},
      {{kKeyShiftTab}, "Quit"},
      {{kKeyEnd, kKeyHome}, "Calculate"},
      {{kKeyTab, kKeyTab}, "File"},       // Tab on a command: the next item; on a sub-menu: nothing
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) keys({k});
    keys({kKeyExtended});
    EXPECT_EQ(name_of(run()), c.result);
  }
}

TEST_F(EngineTest, EnterDownAndHotKeysOpenSubMenus) {
  struct Case { std::vector<KeyCode> keys; const char* result; } cases[] = {
      {{kKeyRight, kKeyEnter}, "Save"},
      {{kKeyRight, kKeyDown}, "Save"},          // Down on the first level acts as Enter
      {{kKeyRight, kKeyDown, kKeyDown}, "Retrieve"},  // deeper, Down is the next item
      {{'f'}, "Save"},                           // a hot key opens the sub-menu directly
      {{'F', 'm'}, "Alpha"},
      {{'f', 'M', kKeyEsc}, "More"},             // Esc goes back one level
      {{'t', kKeyTab}, "One"},
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) keys({k});
    keys({kKeyExtended});
    EXPECT_EQ(name_of(run()), c.result);
  }
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(EngineTest, UnknownHotKeyBeeps) {
  int beeps = speaker_tone_count();
  keys({'z', kKeyExtended});
  EXPECT_EQ(name_of(run()), "Calculate");
  EXPECT_EQ(speaker_tone_count(), beeps + 1);
}

TEST_F(EngineTest, CommandsAndMacroItems) {
  keys({'c'});
  EXPECT_EQ(name_of(run()), "Calculate");
  EXPECT_EQ(g_commands, std::vector<int>{1002});
  EXPECT_EQ(current_command(), 1002);
  keys({'r'});
  MenuHandle r = run();
  EXPECT_EQ(menu_type(r), 2);
  EXPECT_EQ(menu_record(r)->number, 3);
  EXPECT_EQ(g_commands.size(), 1u);  // a macro item runs nothing itself
}

TEST_F(EngineTest, ActionCodesSteerTheMenu) {
  struct Case { int code; std::vector<KeyCode> after; const char* result; std::size_t runs; } cases[] = {
      {0, {}, "Alpha", 1},                      // ends with the command's record
      {5, {}, nullptr, 1},                      // ends with no choice
      {1, {kKeyExtended}, "More", 1},           // back one level
      {3, {kKeyExtended}, "File", 1},           // back two levels: from the third to the first
      {2, {kKeyExtended}, "Alpha", 1},          // stays on the level
      {4, {kKeyEnter, kKeyExtended}, "Alpha", 2},  // any other code stays too
  };
  for (const Case& c : cases) {
    g_commands.clear();
    g_next_code = c.code;
    keys({'f', 'm', 'a'});
    for (KeyCode k : c.after) keys({k});
    MenuHandle r = run();
    if (c.result == nullptr)
      EXPECT_EQ(r, kNoMenu) << c.code;
    else
      EXPECT_EQ(name_of(r), c.result) << c.code;
    EXPECT_EQ(g_commands.size(), c.runs) << c.code;
  }
}

TEST_F(EngineTest, BackTwoFromTheSecondLevelEndsTheMenu) {
  g_next_code = 3;
  keys({'f', 's'});
  EXPECT_EQ(run(), kNoMenu);
}

TEST_F(EngineTest, EscOnTheFirstLevelEndsWithNoChoice) {
  keys({kKeyEsc});
  EXPECT_EQ(run(), kNoMenu);
  keys({'f', kKeyEsc, kKeyEsc});
  EXPECT_EQ(run(), kNoMenu);
  EXPECT_EQ(window_count(), 0);
}

TEST_F(EngineTest, StayingCommandWithChildrenOpensThem) {
  // A command item with a child list: the list opens when the command stays.
  MenuRecord* tools = menu_record(find_by_path("MT"));
  tools->type = 1;
  tools->number = 1200;
  g_next_code = 2;
  keys({'t', kKeyExtended});
  EXPECT_EQ(name_of(run()), "One");
  EXPECT_EQ(g_commands, std::vector<int>{1200});
}

TEST_F(EngineTest, AllItemsRemovedMakeTheParentUnenterable) {
  hide_item("MTO");
  keys({'t', kKeyEnter, kKeyDown, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Tools");
  // A menu whose whole first level is hidden does not start.
  for (MenuHandle h = main_menu();;) {
    menu_record(h)->hidden = 1;
    if (menu_record(h)->position == 3) break;
    h = menu_next(h);
  }
  EXPECT_EQ(run(), kNoMenu);
}

bool g_driving = false;
bool driving() { return g_driving; }

TEST_F(EngineTest, HiddenStateTwoOnlyWhileAMacroDrives) {
  set_macro_driving_test(driving);
  menu_record(find_by_path("MF"))->hidden = 2;
  g_driving = false;
  keys({kKeyRight, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Tools");
  keys({'f', kKeyExtended});  // not listed: its hot key beeps
  EXPECT_EQ(name_of(run()), "Calculate");
  g_driving = true;
  keys({kKeyRight, kKeyExtended});
  EXPECT_EQ(name_of(run()), "File");
  keys({'f', kKeyExtended});
  EXPECT_EQ(name_of(run()), "Save");
  g_driving = false;
}

TEST_F(EngineTest, ThirteenNestedLevelsRefuseTheThirteenth) {
  // Level k's only item is "L<k>" opening level k + 1; 14 lists in all.
  Item deepest = command("&Z", 1101);
  Item item = deepest;
  for (int k = 13; k >= 1; --k) item = sub("L" + std::to_string(k), {item});
  TreeBuilder().load({item});
  // Twelve Enters reach level 12 (the thirteenth level); the next Enter is ignored.
  for (int i = 0; i < 12; ++i) keys({kKeyEnter});
  keys({kKeyEnter, kKeyExtended});
  EXPECT_EQ(name_of(run()), "L13");
  EXPECT_TRUE(g_commands.empty());
  // Eleven Enters reach level 11; the twelfth opens level 12, its Enter nothing.
  for (int i = 0; i < 12; ++i) keys({kKeyEnter});
  keys({kKeyEsc, kKeyExtended});
  EXPECT_EQ(name_of(run()), "L12");
}

int g_hook_level = -1;
MenuHandle g_hook_first = kNoMenu;
int g_hook_code = 1;
int escape_hook(int level, MenuHandle first) {
  g_hook_level = level;
  g_hook_first = first;
  return g_hook_code;
}

TEST_F(EngineTest, EscapeHookSteersEsc) {
  set_menu_escape_hook(escape_hook);
  g_hook_code = 2;  // stay
  keys({'f', 'm', kKeyEsc, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Alpha");
  EXPECT_EQ(g_hook_level, 2);
  EXPECT_EQ(name_of(g_hook_first), "Alpha");
  g_hook_code = 5;
  keys({'f', kKeyEsc});
  EXPECT_EQ(run(), kNoMenu);
  EXPECT_EQ(g_hook_level, 1);
  g_hook_code = 3;
  keys({'f', 'm', kKeyEsc, kKeyExtended});
  EXPECT_EQ(name_of(run()), "File");
}

TEST_F(EngineTest, BreakClosesEveryLevel) {
  keys({'f', 'm', kKeyRight, kKeyBreak});
  EXPECT_EQ(name_of(run()), "Beta");
  EXPECT_EQ(window_count(), 0);
}

TEST_F(EngineTest, MouseSelectsAndRightButtonIsEsc) {
  // Ring style: "File" is drawn at columns 10..13 of row 1.
  // Each key 800 brings the next event, as the key source leaves it for the engine.
  static std::deque<MouseEvent> events;
  events = {{2, 11, 1, 0}, {4, 11, 1, 0}, {2, 50, 20, 0}, {8, 0, 0, 0}, {8, 0, 0, 0}};
  set_menu_key_source([]() -> KeyCode {
    KeyCode k = next_scripted_key();
    if (k == kKeyMouse && !events.empty()) {
      current_mouse_event() = events.front();
      events.pop_front();
    }
    return k;
  });
  // Left press on File opens it; the release and a click elsewhere do nothing; right is Esc.
  keys({kKeyMouse, kKeyMouse, kKeyMouse, kKeyMouse, kKeyMouse});
  EXPECT_EQ(run(), kNoMenu);
  EXPECT_TRUE(events.empty());
  events = {{2, 11, 1, 0}};
  keys({kKeyMouse, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Save");
}

TEST_F(EngineTest, HelpContextOfTheHighlightedItem) {
  static int seen = -1;
  replace_command(1029, [](int) {
    seen = menu_help_context();
    return 0;
  });
  keys({'f', 's'});
  run();
  EXPECT_EQ(seen, menu_record(find_by_path("MFS"))->extra);
  EXPECT_NE(seen, 0);
  EXPECT_EQ(menu_help_context(), 0);  // no menu runs
  EXPECT_FALSE(menu_running());
}

TEST_F(EngineTest, FrozenPanelDrawsNothingButKeysNavigate) {
  panel_settings().panel_frozen = true;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) text_screen_put(r, c, 'x', 0x07);
  pulldown();
  keys({'f', kKeyDown, kKeyExtended});
  EXPECT_EQ(name_of(run()), "Retrieve");
  for (int r = 0; r < 25; ++r) EXPECT_EQ(text(0, r, 80), std::string(80, 'x')) << r;
  EXPECT_EQ(window_count(), 0);
  panel_settings().panel_frozen = false;
}

TEST_F(EngineTest, NestedRunsAreLimited) {
  // A command that opens the menu again, deeper and deeper, until the engine refuses.
  static int depth = 0, deepest = 0;
  replace_command(1002, [](int) {
    ++depth;
    deepest = std::max(deepest, depth);
    keys({'c'});
    MenuHandle r = run_menu(main_menu());
    if (r == kNoMenu) scripted_keys().clear();  // the refused run read nothing
    --depth;
    return 0;
  });
  keys({'c'});
  run();
  EXPECT_EQ(deepest, kMaxMenuNesting);
}

TEST_F(EngineTest, RememberedPathReopensTheLevels) {
  MenuPath path;
  keys({'f', 'm', kKeyRight, kKeyExtended});
  EXPECT_EQ(name_of(run_menu(main_menu(), &path)), "Beta");
  EXPECT_EQ(path.depth, 2);
  keys({kKeyExtended});
  EXPECT_EQ(name_of(run_menu(main_menu(), &path)), "Beta");
  keys({kKeyEsc, kKeyEsc, kKeyExtended});
  EXPECT_EQ(name_of(run_menu(main_menu(), &path)), "File");
}

// ---- the pull-down style and pop-ups ----------------------------------------------------

TEST_F(EngineTest, PullDownBarAndBoxes) {
  pulldown();
  replace_command(1029, snapshot_command);
  keys({'f', kKeyEnter, kKeyExtended});
  run();
  // The command runs on the screen as it was under the box.
  ASSERT_EQ(g_rows.size(), 25u);
  EXPECT_EQ(g_rows[0].substr(0, 32), "Calculate File Tools Report Quit");
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(g_rows[static_cast<std::size_t>(r)], "") << r;
  // Staying, the box is shown again with its frame. Bar on row 0; the box starts two
  // columns left of "File" (column 10), pulled to 8.
  ASSERT_EQ(screens_at_keys().size(), 3u);
  const std::vector<std::string>& rows = screens_at_keys()[2];
  EXPECT_EQ(rows[0].substr(0, 32), "Calculate File Tools Report Quit");
  const std::string top = "\xDA" + std::string(16, '\xC4') + "\xBF";
  EXPECT_EQ(rows[1].substr(8, 18), top);
  EXPECT_EQ(rows[2].substr(8, 18), "\xB3 Save           \xB3");
  EXPECT_EQ(rows[3].substr(8, 18), "\xB3 Retrieve       \xB3");
  EXPECT_EQ(rows[4].substr(8, 18), "\xB3 More           \xB3");
  EXPECT_EQ(rows[5].substr(8, 18), "\xC3" + std::string(16, '\xC4') + "\xB4");
  EXPECT_EQ(rows[6].substr(8, 18), "\xB3 Esc to go back \xB3");
  EXPECT_EQ(rows[7].substr(8, 18), "\xC0" + std::string(16, '\xC4') + "\xD9");
  // While navigating, the description box stands beside the box, after its shadow.
  const std::vector<std::string>& at_key = screens_at_keys()[1];
  EXPECT_EQ(at_key[1].substr(28, 17), "\xDA" + std::string(15, '\xC4') + "\xBF");
  EXPECT_EQ(at_key[2].substr(28, 17), "\xB3 Save the plan \xB3");
  // On the bar the description box of "File" lists its sub-items below it.
  const std::vector<std::string>& on_bar = screens_at_keys()[0];
  EXPECT_EQ(on_bar[0].substr(0, 32), "Calculate File Tools Report Quit");
  EXPECT_EQ(on_bar[2].substr(0, 24), "\xB3 Recalculate the plan \xB3");
}

TEST_F(EngineTest, PullDownColoursAndShadow) {
  pulldown();
  replace_command(1028, [](int) { return 2; });
  keys({'f', kKeyDown, kKeyEnter, kKeyExtended});
  run();
  // As the menu stands after the command, staying.
  ASSERT_EQ(cells_at_keys().size(), 4u);
  const std::vector<uint16_t>& cells = cells_at_keys()[3];
  auto at = [&cells](int c, int r) { return static_cast<uint8_t>(cells[static_cast<std::size_t>(r * 80 + c)] >> 8); };
  EXPECT_EQ(at(10, 0), colour(23));  // "File" lit on the bar
  EXPECT_EQ(at(11, 0), colour(4));
  EXPECT_EQ(at(0, 0), colour(10));   // the hot key "C" of "Calculate"
  EXPECT_EQ(at(1, 0), colour(12));
  EXPECT_EQ(at(10, 3), colour(23));  // "R" of the highlighted "Retrieve"
  EXPECT_EQ(at(11, 3), colour(4));
  EXPECT_EQ(at(10, 2), colour(10));  // "S" of "Save"
  // Shadow: two columns right of the box from its second row, one row below it.
  EXPECT_EQ(at(26, 2), colour(22) & 0x7F);
  EXPECT_EQ(at(27, 2), colour(22) & 0x7F);
  EXPECT_EQ(at(9, 8), colour(22) & 0x7F);
}

TEST_F(EngineTest, DeeperBoxesRepeatTheParentNames) {
  pulldown();
  replace_command(1101, snapshot_command);
  keys({'f', 'm', kKeyEnter, kKeyExtended});
  run();
  ASSERT_EQ(g_rows.size(), 25u);
  EXPECT_EQ(g_rows[2], "");  // no box while the command runs
  ASSERT_EQ(screens_at_keys().size(), 4u);
  const std::vector<std::string>& rows = screens_at_keys()[3];
  EXPECT_EQ(rows[2].substr(8, 8), "\xB3 More  ");
  EXPECT_EQ(rows[3].substr(8, 1), "\xC3");
  EXPECT_EQ(rows[4].substr(8, 8), "\xB3 Alpha ");
  EXPECT_EQ(rows[5].substr(8, 8), "\xB3 Beta  ");
  EXPECT_EQ(window_count(), 0);
}

TEST_F(EngineTest, PullDownLeftRightHopWithTheOption) {
  pulldown();
  struct Case { int option; std::vector<KeyCode> keys; const char* result; } cases[] = {
      {0, {'f', kKeyRight}, "Retrieve"},           // without the option: the next item
      {1, {'f', kKeyRight}, "One"},                // hop to Tools and open it
      {1, {'f', kKeyLeft}, "Calculate"},           // a command on the bar: highlighted only
      {1, {'t', kKeyRight}, "Report"},             // a macro item: highlighted, not chosen
      {1, {kKeyRight, kKeyRight}, "Tools"},        // on the bar itself: plain movement
  };
  for (const Case& c : cases) {
    settings_word(settings_field::MenuLeftRight.offset, c.option);
    for (KeyCode k : c.keys) keys({k});
    keys({kKeyExtended});
    EXPECT_EQ(name_of(run()), c.result) << c.option;
    EXPECT_TRUE(g_commands.empty());
  }
}

// The description box of a pop-up: right of it after its shadow, else left of it; where
// neither side has room, below it, else above it; never over the pop-up's items.
TEST_F(EngineTest, PopUpDescriptionStandsBesideBelowOrAbove) {
  struct Case { int x, y, text; int left, top; } cases[] = {
      {10, 5, 20, 19, 5},   // right: 10 + 7 + 2
      {60, 5, 20, 34, 5},   // left: 60 - 24 - 2
      {27, 5, 51, 24, 10},  // below: rows 5-8 and the shadow row 9; pulled left to fit
      {27, 20, 51, 24, 16}, // above: no room below rows 20-23
  };
  static WindowSlot seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.y);
    TreeBuilder().load({}, {{"VQ", {command("&No", 1140, std::string(static_cast<std::size_t>(c.text), 'd')),
                                    command("&Yes", 1139)}}});
    pulldown();
    MenuHandle root = find_menu("VQ");
    MenuRecord* r = menu_record(root);
    r->h = 1;
    r->x = static_cast<std::uint8_t>(c.x);
    r->y = static_cast<std::uint8_t>(c.y);
    set_menu_key_source([]() -> KeyCode {
      if (const WindowSlot* d = window_slot(2)) seen.left = d->left, seen.top = d->top, seen.width = d->width;
      return next_scripted_key();
    });
    keys({kKeyEsc});
    run_menu(root);
    EXPECT_EQ(seen.left, c.left);
    EXPECT_EQ(seen.top, c.top);
    EXPECT_EQ(seen.width, c.text + 4 + 1);  // the text, two cells each side, the shadow
  }
}

TEST_F(EngineTest, PopUpBoxPlacement) {
  TreeBuilder().load({}, {{"VQ", {command("&No", 1140), command("&Yes", 1139)}}});
  pulldown();
  struct Case { int x, y, frameless, closing; int left, top, width, height; } cases[] = {
      {10, 0, 0, 0, 10, 10, 7, 4},   // centred vertically: (25 - 4) / 2
      {1, 3, 0, 0, 36, 3, 7, 4},     // centred across: (80 - 7) / 2
      {10, 5, 0, 1, 10, 5, 18, 6},   // the closing lines: message 401 widens the box
      {10, 5, 2, 1, 10, 5, 5, 2},    // frameless: no frame, no shadow, no closing lines
      {78, 5, 0, 0, 73, 5, 7, 4},    // pulled left to stay on the screen
  };
  static WindowSlot seen;
  replace_command(1140, [](int) {
    const WindowSlot* s = window_slot(1);
    seen.left = s->left;
    seen.top = s->top;
    seen.width = s->width;
    seen.height = s->height;
    seen.shadow_attr = s->shadow_attr;
    seen.frame_attr = s->frame_attr;
    return 0;
  });
  for (const Case& c : cases) {
    settings_word(settings_field::PopupMenus.offset, c.frameless);
    settings_word(188, c.closing);
    MenuHandle root = find_menu("VQ");
    MenuRecord* r = menu_record(root);
    r->h = 1;
    r->x = static_cast<std::uint8_t>(c.x);
    r->y = static_cast<std::uint8_t>(c.y);
    keys({kKeyEnter});
    EXPECT_EQ(name_of(run_menu(root)), "No");
    const int shadow = c.frameless == 2 ? 0 : 1;
    EXPECT_EQ(seen.left, c.left) << c.x;
    EXPECT_EQ(seen.top, c.top) << c.x;
    EXPECT_EQ(seen.width, c.width + shadow) << c.x;
    EXPECT_EQ(seen.height, c.height) << c.x;
    EXPECT_EQ(seen.frame_attr == kNoFrame, c.frameless == 2) << c.x;
    EXPECT_EQ(r->x, c.x);  // the placement stays for the next run
    EXPECT_EQ(r->y, c.y);
  }
}

TEST_F(EngineTest, PopUpFirstLevelUsesDownAndLeavesTheRows) {
  TreeBuilder().load({}, {{"VQ", {command("&No", 1140), command("&Yes", 1139)}}});
  for (int c = 0; c < 80; ++c) text_screen_put(1, c, 'p', 0x07);
  MenuHandle root = find_menu("VQ");
  menu_record(root)->h = 1;
  menu_record(root)->x = 10;
  keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(name_of(run_menu(root)), "Yes");
  EXPECT_EQ(g_commands, std::vector<int>{1139});
  EXPECT_EQ(text(0, 1, 80), std::string(80, 'p'));  // the window gave the screen back
}

}  // namespace
}  // namespace quire::menu_test

namespace quire::menu_test {
namespace {

TEST_F(EngineTest, CommandThatRemovesItsOwnLevel) {
  TreeBuilder().load({command("&Calculate", 1002), sub("&File", {macro("&Mac", 1, 2), command("&Zap", 1300)})});
  replace_command(1300, [](int) {
    remove_macro_items();  // the level's first record goes away
    return 2;
  });
  keys({'f', 'z', kKeyExtended});
  EXPECT_EQ(name_of(run()), "File");
  EXPECT_EQ(window_count(), 0);
  // The list that is left opens again.
  keys({'f', kKeyExtended});
  EXPECT_EQ(name_of(run()), "Zap");
}

TEST_F(EngineTest, CommandThatHidesTheWholeFirstLevelEndsTheMenu) {
  replace_command(1002, [](int) {
    for (MenuHandle h = main_menu();;) {
      menu_record(h)->hidden = 1;
      if (menu_record(h)->position == 3) break;
      h = menu_next(h);
    }
    return 2;
  });
  keys({'c'});
  EXPECT_EQ(run(), kNoMenu);
}

}  // namespace
}  // namespace quire::menu_test

namespace quire::menu_test {
namespace {

Item typed(Item item, int type) {
  item.type = type;
  return item;
}

// With dialogs off (the settings block's dialogs-on field is 0 here), a dialog is navigated like a
// sub-menu of its controls.
TEST_F(EngineTest, DialogsAreNavigatedLikeSubMenus) {
  Item group = typed(sub("&Group", {typed(command("&A", 1), 14), typed(command("&B", 2), 14)}), 3);
  Item dialog = typed(sub("&Options", {group, typed(command("&OK", 0), 8), typed(command("&Text", 0), 21)}), 4);
  TreeBuilder().load({command("&Calculate", 1002), dialog});
  struct Case { std::vector<KeyCode> keys; const char* result; } cases[] = {
      {{'o'}, "Group"},
      {{'o', kKeyTab}, "A"},                      // Tab enters a control group
      {{'o', kKeyTab, kKeyTab}, "B"},
      {{'o', kKeyTab, kKeyTab, kKeyTab}, "OK"},   // and leaves it after its last control
      {{'o', kKeyEnd}, "OK"},                     // static text is never highlighted
      {{'o', kKeyEnd, kKeyEnter}, "Options"},     // OK goes back one level
      {{'o', 'g', kKeyEnter}, "A"},               // a check box does nothing with dialogs off
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) keys({k});
    keys({kKeyExtended});
    EXPECT_EQ(name_of(run()), c.result);
  }
  EXPECT_TRUE(g_commands.empty());
  // A dialog given as the first record of a list heads that list; given alone, its controls
  // are the first level.
  keys({kKeyExtended});
  const MenuHandle options = menu_next(find_by_path("MC"));  // dialogs have no hot-key path
  ASSERT_EQ(menu_type(options), 4);
  EXPECT_EQ(name_of(run_menu(options)), "Options");
  MenuRecord* r = menu_record(options);
  const MenuHandle calculate = menu_next(options);
  r->next = r->prev = options / kMenuRecordSize;
  keys({kKeyExtended});
  EXPECT_EQ(name_of(run_menu(options)), "Group");
  r->next = r->prev = calculate / kMenuRecordSize;
}

}  // namespace
}  // namespace quire::menu_test
