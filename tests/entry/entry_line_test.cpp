// The cell-entry edit line: what each mask character accepts, masked editing around fixed
// characters, the unmasked key table (limit, Tab steps, Esc, movement keys, F9) and the
// short text prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/entry_line.h"
#include "view/view_fixture.h"

namespace quire {
namespace {

// Feeds the edit line one key at a time and checks its text, cursor, beeps and end code. Under a
// mask, a key is tested against the mask character at the cursor, and positions that take no input
// keep their fixed character and are stepped over. Without a mask the line grows and shrinks up to
// 240 characters. The mask and the numeric switch are set before entry_line_start, while
// overwrite, evaluate and moves_accept are also changed on a running line. The last tests script
// keys into the text prompt and check the line's invariants under random keys.
TEST(MaskAccept, EachMaskCharacter) {
  struct Case {
    char mask;
    int ch;
    int stored;  // 0: refused
  };
  const Case cases[] = {
      {'9', '5', '5'}, {'9', 'a', 0}, {'9', ' ', 0},
      {'#', '7', '7'}, {'#', ' ', ' '}, {'#', '+', '+'}, {'#', '-', '-'}, {'#', '.', 0}, {'#', 'x', 0},
      {'A', 'q', 'q'}, {'A', 'Q', 'Q'}, {'A', '1', 0},
      {'N', 'z', 'z'}, {'N', '0', '0'}, {'N', '-', 0},
      {'!', 'b', 'B'}, {'!', '%', '%'},
      {'X', '~', '~'}, {'X', 200, 200},
      {'P', '_', '_'}, {'P', '~', '~'}, {'P', ' ', 0}, {'P', '/', 0}, {'P', '+', 0}, {'P', 200, 0},
      {'Y', 'y', 'Y'}, {'Y', 'N', 'N'}, {'Y', 't', 0},
      {'L', 't', 'T'}, {'L', 'f', 'F'}, {'L', 'y', 'Y'}, {'L', 'n', 'N'}, {'L', 'x', 0},
      {'-', '-', 0},  // fixed characters take no input
  };
  // The last two arguments are the numeric-mask switch and the decimal character. With the switch
  // off, '#' refuses '.' even though '.' is the decimal character.
  for (const Case& c : cases)
    EXPECT_EQ(mask_accept(c.mask, c.ch, false, '.'), c.stored) << c.mask << " " << c.ch;
  // In a numeric mask "#" also takes the decimal character.
  EXPECT_EQ(mask_accept('#', ',', true, ','), ',');
  EXPECT_EQ(mask_accept('9', ',', true, ','), 0);
  EXPECT_TRUE(mask_takes_input('L'));
  EXPECT_FALSE(mask_takes_input(':'));
  EXPECT_FALSE(mask_takes_input('\0'));
}

class EntryLineTest : public view_test::ViewTest {
 protected:
  EntryLine line;
  // Each start begins from a fresh EntryLine, so options left by an earlier one, such as the
  // overwrite pointer, are dropped.
  void start(const std::string& mask, const std::string& text = "") {
    line = EntryLine();
    line.options.mask = mask;
    entry_line_start(&line, text);
  }
  // Applies the keys; the end of the last one.
  EntryLineResult press(std::initializer_list<int> keys) {
    // Only the last key's result is returned. An end reported by an earlier key in the list is
    // lost, and the keys after it still act on the line.
    EntryLineResult r;
    for (int k : keys) r = entry_line_key(&line, static_cast<KeyCode>(k));
    return r;
  }
  EntryLineResult press_text(const std::string& text) {
    EntryLineResult r;
    // The cast keeps characters above 127 from becoming negative key codes.
    for (char c : text) r = entry_line_key(&line, static_cast<unsigned char>(c));
    return r;
  }
};

TEST_F(EntryLineTest, MaskOfThreeDigitsRefusesLettersAndAFourthDigit) {
  start("999");
  press_text("1a23");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(line.text, "123");
  press_text("4");
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(entry_line_text(line), "123");
  EXPECT_EQ(line.cursor, 3);
}

TEST_F(EntryLineTest, FixedCharactersStandInPlaceAndAreSkipped) {
  start("99-AAA-999");
  EXPECT_EQ(line.text, "  -   -   ");
  EXPECT_EQ(line.cursor, 0);
  press_text("01");
  EXPECT_EQ(line.cursor, 3);  // over the "-"
  press_text("-");            // typed as written: taken without effect
  EXPECT_EQ(line.cursor, 3);
  EXPECT_EQ(beeps(), 0);
  press_text("-");            // a second one is refused
  EXPECT_EQ(beeps(), 1);
  press_text("Mar00");
  EXPECT_EQ(line.text, "01-Mar-00 ");
  EXPECT_EQ(entry_line_text(line), "01-Mar-00");
  // Backspace blanks the input position before the cursor, skipping the fixed "-".
  press({kKeyBackspace, kKeyBackspace, kKeyBackspace});
  // From cursor 9 the three keys blank positions 8 and 7, pass the "-" at 6 and blank 5.
  EXPECT_EQ(line.text, "01-Ma -   ");
  EXPECT_EQ(line.cursor, 5);
  // Del under a mask blanks the position and shifts nothing, because the characters behind it
  // belong to their own mask positions.
  press({kKeyHome, kKeyDel});
  EXPECT_EQ(line.text, " 1-Ma -   ");
  press({kKeyRight, kKeyRight});
  EXPECT_EQ(line.cursor, 3);
  press({kKeyLeft});
  EXPECT_EQ(line.cursor, 1);
  press({kKeyTab});
  EXPECT_EQ(line.cursor, 7);  // five right lands on the "-", which is skipped
  // Five left of 7 is 2, the "-", and the cursor moves on to the right, to 3.
  press({kKeyShiftTab});
  EXPECT_EQ(line.cursor, 3);
}

TEST_F(EntryLineTest, MaskedStartTextAndEsc) {
  start("99:99 AM", "10:30 PM");
  EXPECT_EQ(line.text, "10:30 PM");
  EXPECT_EQ(line.cursor, 0);
  // Esc abandons a masked entry at once; F9 is refused.
  EXPECT_EQ(press({kKeyF9}).end, EntryEnd::Editing);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(press({kKeyEsc}).end, EntryEnd::Abandoned);
}

TEST_F(EntryLineTest, NumericMaskDecimalEndsTheIntegerPart) {
  // start() would leave the numeric switch off, so the line is set up by hand.
  line = EntryLine();
  line.options.mask = "####.99";
  line.options.numeric_mask = true;
  entry_line_start(&line, "");
  // "12" fills positions 0 and 1. The decimal character then jumps over the two unused "#"
  // positions to 5, where the 5 lands.
  press_text("12.5");
  EXPECT_EQ(line.text, "12  .5 ");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(EntryLineTest, PlainLineKeys) {
  start("");
  press_text("abcdefghij");
  press({kKeyShiftTab});
  EXPECT_EQ(line.cursor, 5);
  // The first step goes from 5 to 0 and the second stays there.
  press({kKeyShiftTab, kKeyShiftTab});
  EXPECT_EQ(line.cursor, 0);
  press({kKeyTab});
  EXPECT_EQ(line.cursor, 5);
  // Del takes the "f" at the cursor and Backspace the "e" before it, which leaves the cursor at 4,
  // before "g".
  press({kKeyDel, kKeyBackspace});
  EXPECT_EQ(line.text, "abcdghij");
  bool overwrite = true;
  // The option is a pointer, so the line sees later changes of the flag, and the flag must live as
  // long as the line uses it.
  line.options.overwrite = &overwrite;
  press_text("XY");
  EXPECT_EQ(line.text, "abcdXYij");
  // Up and the other movement keys are refused unless the entry began by typing.
  EXPECT_EQ(press({kKeyUp}).end, EntryEnd::Editing);
  EXPECT_EQ(beeps(), 1);
  line.options.moves_accept = true;
  const EntryLineResult r = press({kKeyPgDn});
  EXPECT_EQ(r.end, EntryEnd::Accepted);
  // The accepting key is handed back so that the caller can carry out the movement.
  EXPECT_EQ(r.key, kKeyPgDn);
  // Esc clears, then abandons.
  EXPECT_EQ(press({kKeyEsc}).end, EntryEnd::Editing);
  EXPECT_EQ(line.text, "");
  EXPECT_EQ(press({kKeyEsc}).end, EntryEnd::Abandoned);
}

TEST_F(EntryLineTest, LineOf240CharactersRefusesMore) {
  start("", std::string(300, 'x'));
  EXPECT_EQ(line.text.size(), 240u);
  press_text("y");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(line.text.size(), 240u);
  // The "y" ends up last only because the cursor of an unmasked line starts behind its text.
  press({kKeyBackspace});
  press_text("y");
  EXPECT_EQ(line.text.back(), 'y');
}

TEST_F(EntryLineTest, F9ReplacesTheLineOrPlacesTheCursor) {
  start("", "2+3");
  // The callback either rewrites the text and returns true, or returns false and sets the cursor
  // to where evaluation stopped.
  line.options.evaluate = [](std::string* text, int* cursor) {
    if (*text == "2+3") {
      *text = "5";
      return true;
    }
    *cursor = 1;
    return false;
  };
  press({kKeyF9});
  EXPECT_EQ(line.text, "5");
  // The callback left the cursor alone here. The line itself brings it from 3 to the end of the
  // shorter text.
  EXPECT_EQ(line.cursor, 1);
  press_text("+(");
  press({kKeyF9});
  EXPECT_EQ(line.text, "5+(");
  EXPECT_EQ(line.cursor, 1);
}

std::vector<KeyCode> g_script;
// An exhausted script answers with Break, so a prompt that reads too far gets a key instead of
// reading from an empty vector.
KeyCode script_key() {
  if (g_script.empty()) return kKeyBreak;
  const KeyCode k = g_script.front();
  g_script.erase(g_script.begin());
  return k;
}

TEST_F(EntryLineTest, PromptTextTakesTwentyCharactersAndConceals) {
  g_script.clear();
  for (char c : std::string("secret word that is too long")) g_script.push_back(static_cast<unsigned char>(c));
  g_script.push_back(kKeyEnter);
  std::string answer;
  EXPECT_FALSE(prompt_text("Password:", &answer, true, 20, script_key));
  // An empty script shows that the prompt went on reading after its 20th character, up to Enter.
  EXPECT_TRUE(g_script.empty());
  EXPECT_EQ(answer, "secret word that is");  // 20 characters (the last a blank), the rest refused
  g_script = {'a', kKeyEsc};
  answer = "kept";
  // True means abandoned, and the answer keeps its old text although "a" had been typed.
  EXPECT_TRUE(prompt_text("Name:", &answer, false, 20, script_key));
  EXPECT_EQ(answer, "kept");
}

TEST_F(EntryLineTest, ConcealedLineShowsStars) {
  line = EntryLine();
  line.options.mask = "XXXX";
  line.options.conceal = true;
  line.options.row = 2;
  entry_line_start(&line, "");
  press_text("ab");
  entry_line_draw(&line);
  // Only typed characters become stars; unfilled mask positions still show as blanks.
  EXPECT_EQ(at(2, 1, 4), "**  ");
}

TEST_F(EntryLineTest, RandomKeysKeepTheLineSound) {
  // Enter and Esc are left out because they would end the entry, and the loop ignores end codes.
  const KeyCode specials[] = {kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyTab, kKeyShiftTab,
                              kKeyBackspace, kKeyDel, kKeyF9, kKeyMouse, kKeyF5};
  const std::string masks[] = {"", "99-AAA-999", "###.99", "X", "-+-", "99:99:99 AM"};
  // A fixed seed makes each run send the same keys, so a failure can be repeated.
  unsigned seed = 20261222;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (const std::string& mask : masks) {
    line = EntryLine();
    line.options.mask = mask;
    line.options.numeric_mask = mask == "###.99";
    bool overwrite = false;
    line.options.overwrite = &overwrite;
    entry_line_start(&line, "start text");
    for (int i = 0; i < 3000; ++i) {
      const unsigned r = next();
      if (r % 5 == 0) {
        // r is a multiple of 5 here, so it is divided by 5 before the remainder picks a key.
        entry_line_key(&line, specials[r / 5 % std::size(specials)]);
      } else if (r % 97 == 1) {
        overwrite = !overwrite;
      } else {
        // Gives codes 32 to 255, so the upper half of the character set is tried too.
        entry_line_key(&line, static_cast<KeyCode>(32 + r % 224));
      }
      ASSERT_GE(line.cursor, 0);
      ASSERT_LE(line.cursor, static_cast<int>(line.text.size()));
      if (mask.empty()) {
        ASSERT_LE(line.text.size(), 240u);
      } else {
        // A masked line has exactly the length of its mask, whatever start text or keys it is
        // given.
        ASSERT_EQ(line.text.size(), mask.size());
        for (size_t p = 0; p < mask.size(); ++p) {
          if (!mask_takes_input(mask[p])) {
            ASSERT_EQ(line.text[p], mask[p]) << mask;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quire
