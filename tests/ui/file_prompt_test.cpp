// The file-name prompt: the name list in column 794, the default name, editing, the list and
// its keys, subdirectories, the parent on an empty list and the beep at the root, and the box.
#include "datafile/datafile_fixture.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/video.h"
#include "core/keys.h"
#include "screen/mouse.h"
#include "screen/window.h"

namespace quire::datafile_test {
namespace {

std::deque<KeyCode>& script() {
  static std::deque<KeyCode> keys;
  return keys;
}
// Mouse presses for the kKeyMouse keys of the script: 0-based column and row.
std::deque<std::pair<int, int>>& clicks() {
  static std::deque<std::pair<int, int>> list;
  return list;
}
// The panel's rows 2 and 3 and the cursor as each key was asked for.
struct SeenAtKey {
  std::string row2, row3;
  bool cursor_shown = false;
  int cursor_row = 0, cursor_column = 0;  // 0-based
};
std::vector<SeenAtKey>& seen() {
  static std::vector<SeenAtKey> list;
  return list;
}
std::string screen_row(int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(text_screen_get(row, c) & 0xFF));
  return s;
}

// Script keys; Esc once the script is used up, so a wrong turn ends the prompt.
KeyCode scripted_key() {
  const TextScreen& t = text_screen();
  seen().push_back({screen_row(1), screen_row(2), (t.cursor_shape & 0x2000) == 0, t.cursor_row, t.cursor_column});
  if (script().empty()) return kKeyEsc;
  KeyCode k = script().front();
  script().pop_front();
  if (k == kKeyMouse && !clicks().empty()) {
    current_mouse_event() = MouseEvent{2, static_cast<int16_t>(clicks().front().first),
                                       static_cast<int16_t>(clicks().front().second), 0};
    clicks().pop_front();
  }
  return k;
}

class FilePrompt : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    window_reset();
    set_file_prompt_key_source(scripted_key);
    script().clear();
    write("B.WKQ", "");
    write("A.WKQ", "");
    write("NOTE.TXT", "");
    std::filesystem::create_directories(host("SUB"));
    std::filesystem::create_directories(host("ZED/INNER"));
    write("SUB/S1.WKQ", "");
    write("SUB/S2.WKQ", "");
  }
  std::string ask(std::initializer_list<KeyCode> keys, const std::string& def = "") {
    script().assign(keys);
    std::string r = file_name_prompt(20, "wkq", def);
    EXPECT_TRUE(script().empty()) << "keys left over";
    return r;
  }
  static std::vector<KeyCode> typed(const std::string& s) { return std::vector<KeyCode>(s.begin(), s.end()); }
};

TEST_F(FilePrompt, TheListIsSortedAndPackedInColumn794) {
  auto names = build_file_list("C:", "*.WKQ");
  EXPECT_EQ(names, (std::vector<std::string>{"A.WKQ", "B.WKQ", "SUB\\", "ZED\\"}));
  auto rows = file_list_rows(2);
  EXPECT_EQ(rows[0], "A.WKQ           B.WKQ           SUB\\            ZED\\            ");
  EXPECT_EQ(rows[1], "");
  EXPECT_GE(field_get(loaded_state_block(), state_field::FileListRows), kFileListGrowth);
  // A subdirectory lists "." and ".." as directories after its files.
  auto sub = build_file_list("C:\\SUB", "*.WKQ");
  EXPECT_EQ(sub, (std::vector<std::string>{"S1.WKQ", "S2.WKQ", "..\\", ".\\"}));
  // The column grows 50 rows at a time.
  for (int i = 0; i < 230; ++i) write("MANY/F" + std::to_string(i) + ".WKQ", "");
  auto many = build_file_list("C:\\MANY", "*.WKQ");
  EXPECT_EQ(many.size(), 232u);
  EXPECT_EQ(field_get(loaded_state_block(), state_field::FileListRows), 250);
  EXPECT_EQ(file_list_rows(58).back().substr(0, 16), many[228].substr(0, 16) + std::string(16 - many[228].size(), ' '));
}

TEST_F(FilePrompt, DefaultNameEnterEscAndTyping) {
  EXPECT_EQ(ask({kKeyEnter}, "data"), "C:\\DATA.WKQ");
  EXPECT_EQ(ask({kKeyEsc}, "data"), "");
  EXPECT_EQ(ask({kKeyBreak, kKeyEnter}, "data"), "C:\\DATA.WKQ");  // the break is ignored
  const int before = speaker_tone_count();
  EXPECT_EQ(ask({kKeyF5, kKeyEnter}, "x.txt"), "C:\\X.TXT");
  EXPECT_EQ(speaker_tone_count(), before + 1);
  // A printable key starts editing with the current directory.
  auto keys = typed("new");
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "C:\\NEW.WKQ");
}

TEST_F(FilePrompt, ListKeysMoveAndChoose) {
  // Without a default the current directory's list comes at once: A, B, SUB\, ZED\.
  EXPECT_EQ(ask({kKeyEnter}), "C:\\A.WKQ");
  EXPECT_EQ(ask({kKeyRight, kKeyEnter}), "C:\\B.WKQ");
  EXPECT_EQ(ask({' ', ' ', ' ', ' ', ' ', kKeyEnter}), "C:\\B.WKQ");  // wraps to the first
  EXPECT_EQ(ask({kKeyLeft, kKeyLeft, kKeyLeft, kKeyEnter}), "C:\\B.WKQ");
  EXPECT_EQ(ask({kKeyEnd, kKeyHome, kKeyEnter}), "C:\\A.WKQ");
  const int before = speaker_tone_count();
  EXPECT_EQ(ask({kKeyDown, kKeyUp, kKeyEnter}), "C:\\A.WKQ");  // only one row: both beep
  EXPECT_EQ(speaker_tone_count(), before + 2);
  EXPECT_EQ(ask({kKeyEsc}), "");
}

TEST_F(FilePrompt, SubdirectoriesParentsAndEditingFromTheList) {
  // SUB\ and its first file.
  EXPECT_EQ(ask({kKeyRight, kKeyRight, kKeyEnter, kKeyEnter}), "C:\\SUB\\S1.WKQ");
  // In SUB: "..\" is the third entry and goes back up; ".\" stays.
  EXPECT_EQ(ask({kKeyRight, kKeyRight, kKeyEnter, kKeyEnd, kKeyEnter, kKeyLeft, kKeyLeft, kKeyEnter, kKeyEnter}),
            "C:\\A.WKQ");
  // Backspace goes to the parent.
  EXPECT_EQ(ask({kKeyRight, kKeyRight, kKeyEnter, kKeyBackspace, kKeyRight, kKeyEnter}), "C:\\B.WKQ");
  // A printable key edits with the list's directory.
  EXPECT_EQ(ask({kKeyRight, kKeyRight, kKeyEnter, 'x', kKeyEnter}), "C:\\SUB\\X.WKQ");
  // A typed directory shows its list; a typed pattern its matches.
  auto keys = typed("SUB");
  keys.insert(keys.end(), {kKeyEnter, kKeyRight, kKeyEnter});
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "C:\\SUB\\S2.WKQ");
  keys = typed("*.TXT");
  keys.push_back(kKeyEnter);
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "C:\\NOTE.TXT");
}

TEST_F(FilePrompt, AnEmptyListShowsTheParentAndBeepsAtTheRoot) {
  // ZED\INNER has nothing (only "." and ".."): ZED's list, whose first entry is "..\".
  auto keys = typed("ZED\\INNER\\*.WKQ");
  keys.insert(keys.end(), {kKeyEnter, kKeyEnter, kKeyEnter});
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "C:\\A.WKQ");
  EXPECT_TRUE(script().empty());
  // In the root an empty list beeps and goes back to editing with the directory alone (the
  // pattern that found nothing is not kept for the next name to be added to).
  // An empty drive D: has no subdirectories either.
  std::filesystem::create_directories(host("DRIVED"));
  setenv("QUIRE_DRIVE_D", host("DRIVED").c_str(), 1);
  dos_reset();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  const int before = speaker_tone_count();
  // "D" starts editing as "C:\D"; four Backspaces clear it for the typed pattern.
  keys = {'D', kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace};
  for (KeyCode k : typed("D:\\*.XYZ")) keys.push_back(k);
  keys.push_back(kKeyEnter);
  keys.push_back('Q');
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  seen().clear();
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "D:\\Q.WKQ");
  EXPECT_EQ(speaker_tone_count(), before + 1);
  ASSERT_GE(seen().size(), 2u);
  EXPECT_EQ(seen()[seen().size() - 2].row3, "    D:\\" + std::string(73, ' ')) << "the edited text after the beep";
  unsetenv("QUIRE_DRIVE_D");
}

TEST_F(FilePrompt, TheOpeningListStaysInTheCurrentDirectoryWhenItHasNoMatch) {
  // The prompt opens (no default name) in ZED\INNER, which holds no data file: its own list
  // (".." and ".") is shown, so a typed name lands there and "..\" still leads up.
  ASSERT_EQ(chdir(host("ZED/INNER").c_str()), 0);
  EXPECT_EQ(ask({'x', kKeyEnter}), "C:\\ZED\\INNER\\X.WKQ");
  EXPECT_EQ(ask({kKeyEnter, kKeyEnter, kKeyEnter}), "C:\\A.WKQ");  // up twice, then the first file
  // So does a pattern typed for the current directory that finds nothing, and the way back
  // to it from the parent ("..\" is the first entry, INNER\ the third in ZED).
  std::vector<KeyCode> keys = typed("*.WKQ");
  keys.insert(keys.end(), {kKeyEnter, 'y', kKeyEnter});
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", "DATA"), "C:\\ZED\\INNER\\Y.WKQ");
  EXPECT_EQ(ask({kKeyEnter, kKeyRight, kKeyRight, kKeyEnter, 'z', kKeyEnter}), "C:\\ZED\\INNER\\Z.WKQ");
}

TEST_F(FilePrompt, PageDownIsARowInThePanelAndAPageInTheBox) {
  for (int i = 0; i < 120; ++i) write("BIG/F" + std::to_string(1000 + i) + ".WKQ", "");
  ASSERT_TRUE(change_directory("C:\\BIG"));
  auto names = build_file_list("C:\\BIG", "*.WKQ");
  EXPECT_EQ(ask({kKeyPgDn, kKeyEnter}), "C:\\BIG\\" + names[4]);
  const int page = (screen_geometry().last_row + 1 - 4 - 3) * 4;
  EXPECT_EQ(ask({kKeyF3, kKeyPgDn, kKeyEnter}), "C:\\BIG\\" + names[static_cast<size_t>(page)]);
  EXPECT_EQ(window_count(), 0);  // the box is closed again
  // The box stays chosen for the next list; F3 returns to the panel.
  EXPECT_EQ(ask({kKeyPgDn, kKeyF3, kKeyPgDn, kKeyEnter}), "C:\\BIG\\" + names[static_cast<size_t>(page + 4)]);
  // A click on a name in the panel chooses it; in the box a click beside the names moves to
  // the row and a click on a name chooses it.
  clicks().assign({{16 * 2 + 3, 2}});
  EXPECT_EQ(ask({kKeyMouse}), "C:\\BIG\\" + names[2]);
  clicks().assign({{6, 4 + 3}, {7 + 16 + 1, 4 + 5}});
  EXPECT_EQ(ask({kKeyF3, kKeyMouse, kKeyMouse}), "C:\\BIG\\" + names[4 * 4 + 1]);
  clicks().assign({{6, 4 + 3}});
  EXPECT_EQ(ask({kKeyMouse, kKeyF3, kKeyEnter}), "C:\\BIG\\" + names[2 * 4]);
  // Not with the pull-down menu style.
  application_settings().pulldown_menus = true;
  const int before = speaker_tone_count();
  EXPECT_EQ(ask({kKeyF3, kKeyPgDn, kKeyEnter}), "C:\\BIG\\" + names[4]);
  EXPECT_EQ(speaker_tone_count(), before + 1);
}

}  // namespace
}  // namespace quire::datafile_test

namespace quire::datafile_test {
namespace {

// The panel rows show only what is current: a typed name on a row of its own (the list it
// replaces is gone) with the cursor behind it, no stale one-line list beside the box, and the
// rows given back to the panel when the prompt ends, also after error 39.
TEST_F(FilePrompt, ThePanelRowsShowOnlyWhatIsCurrent) {
  panel_settings().worksheet_drawn = true;
  const std::string blank(80, ' ');
  // From the list, "X" starts editing "C:\X" on row 3, after the prompt's text ("M20 ").
  seen().clear();
  EXPECT_EQ(ask({'X', kKeyEsc}), "");
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].row3.find("A.WKQ"), 0u) << seen()[0].row3;
  EXPECT_EQ(seen()[1].row2.substr(0, 4), "M20 ");
  EXPECT_EQ(seen()[1].row3, "    C:\\X" + std::string(72, ' '));
  EXPECT_TRUE(seen()[1].cursor_shown);
  EXPECT_EQ(seen()[1].cursor_row, 2);
  EXPECT_EQ(seen()[1].cursor_column, 8);
  EXPECT_EQ(screen_row(1), blank);
  EXPECT_EQ(screen_row(2), blank);
  // With the box open the panel's one-line list is gone.
  seen().clear();
  EXPECT_EQ(ask({kKeyF3, kKeyRight, kKeyEsc}), "");
  ASSERT_EQ(seen().size(), 3u);
  EXPECT_EQ(seen()[1].row3, blank);
  EXPECT_EQ(seen()[2].row3, blank);
  EXPECT_EQ(screen_row(2), blank);
  ask({kKeyF3, kKeyEsc});  // back to the panel's list for the tests after this one
  // A colon in the directory part is error 39; the prompt's rows go too.
  std::vector<KeyCode> keys = {'X', kKeyBackspace, kKeyBackspace, kKeyBackspace, kKeyBackspace};
  for (KeyCode k : typed("C:\\A:B\\X")) keys.push_back(k);
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  EXPECT_EQ(file_name_prompt(20, "WKQ", ""), "");
  EXPECT_EQ(message().rfind(message_text(388), 0), 0u);
  EXPECT_EQ(screen_row(1), blank);
  EXPECT_EQ(screen_row(2), blank);
}

TEST_F(FilePrompt, PromptedOpensReportMissingFilesAndAskBeforeReplacing) {
  DosHandle h = 0;
  std::string name;
  // Reading a missing file: error 35 with the name.
  auto keys = typed("NONE");
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  EXPECT_FALSE(prompt_open_read(26, "WKQ", &h, &name));
  EXPECT_EQ(message(), message_text(384) + " C:\\NONE.WKQ");
  // Reading an existing one opens it (writers denied first).
  script().assign({kKeyEnter});
  ASSERT_TRUE(prompt_open_read(26, "WKQ", &h, &name));
  EXPECT_EQ(name, "C:\\A.WKQ");
  DosHandle again = 0;
  EXPECT_EQ(dos_open(name, DosOpen::UpdateDenyWrite, &again), kDosAccessDenied);
  dos_close(h);
  script().assign({kKeyEnter});
  ASSERT_TRUE(prompt_open_text(26, "WKQ", &h, &name));
  dos_close(h);
  // Writing over an existing file asks "FER"; cancelling leaves it.
  write("OUT.PRN", "keep");
  keys = typed("OUT");
  keys.push_back(kKeyEnter);
  script().assign(keys.begin(), keys.end());
  menu_answers = {0};
  ReplacingWrite file;
  EXPECT_FALSE(prompt_open_write(30, "PRN", &file, &name));
  EXPECT_EQ(read("OUT.PRN"), "keep");
  script().assign(keys.begin(), keys.end());
  menu_answers = {1046};
  ASSERT_TRUE(prompt_open_write(30, "PRN", &file, &name));
  EXPECT_EQ(name, "C:\\OUT.PRN");
  // The old file stays until the new one is complete.
  uint32_t written = 0;
  ASSERT_EQ(dos_write(file.handle(), "new", 3, &written), kDosOk);
  EXPECT_EQ(read("OUT.PRN"), "keep");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(read("OUT.BAK"), "keep");
  EXPECT_EQ(read("OUT.PRN"), "new");
}

}  // namespace
}  // namespace quire::datafile_test
