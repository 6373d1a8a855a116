// The keyword table, key scripts and the run-time options.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/key_script.h"
#include "core/keywords.h"
#include "startup/options.h"

namespace quire {
namespace {

// Checks that keyword names and key codes map to each other, that key scripts turn into a list of
// items, and that the run options carry such a parsed script. Both parsers return false on bad
// input and fill an error text, so the tests look at the result as well as the message. Good
// scripts are compared by the 16-bit keystroke words they yield, the other items by their fields.
TEST(Keywords, LookupAndKeyNames) {
  EXPECT_EQ(keyword_table().size(), 169u);
  ASSERT_NE(find_keyword("DOWN"), nullptr);
  EXPECT_EQ(find_keyword("DOWN")->code, 480);
  EXPECT_EQ(find_keyword("DOWN")->kind, KeywordKind::KeyRepeat);
  EXPECT_EQ(find_keyword("EDIT")->kind, KeywordKind::Key);
  EXPECT_EQ(find_keyword("BRANCH")->kind, KeywordKind::Command);
  EXPECT_EQ(find_keyword("down"), nullptr);  // the table holds upper case only
  EXPECT_EQ(find_keyword("NOSUCH"), nullptr);
  // The names given back are the short forms: 480 is found as DOWN but named {D}. A printable
  // character names itself without braces, and 600, which has no name, gives an empty string.
  struct Case { int code; const char* name; } cases[] = {
      {480, "{D}"}, {475, "{L}"}, {477, "{R}"}, {472, "{U}"}, {8, "{BACKSPACE}"},
      {415, "{BIGLEFT}"}, {9, "{BIGRIGHT}"}, {483, "{DEL}"}, {482, "{INS}"}, {27, "{ESC}"},
      {'a', "a"}, {600, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

// Keeps the words of Key items only; snapshots, pauses and mouse items drop out, so a comparison
// of words alone would not notice them.
std::vector<uint16_t> words(const std::vector<ScriptItem>& items) {
  std::vector<uint16_t> out;
  for (const auto& i : items)
    if (i.kind == ScriptItem::Key) out.push_back(i.word);
  return out;
}

TEST(KeyScript, KeysAndRepeatCounts) {
  // A word holds the BIOS scan code in its high byte and the character in its low byte: ~ gives
  // 0x1C0D, scan code 1C with carriage return 0D. Repeats are expanded while parsing, so {DOWN 3}
  // becomes three equal words, and a count of zero or less leaves none.
  struct Case { const char* script; std::vector<uint16_t> words; } cases[] = {
      {"ab~", {0x0061, 0x0062, 0x1C0D}},
      {"{DOWN 3}", {0x5000, 0x5000, 0x5000}},
      {"{down}{D}{u}", {0x5000, 0x5000, 0x4800}},
      {"{DOWN 0}{DOWN -2}", {}},
      {"{EDIT 3}", {0x3C00}},                        // not repeatable: one F2
      {"{DOWN 32001}", {0x5000}},                    // the macro rule: 32001 or more is one
      {"{~}{{}{}}", {0x007E, 0x007B, 0x007D}},
      {"{ESC}{TAB}{BS}", {0x011B, 0x0F09, 0x0E08}},
      {"{KEY 506}", {0x6A00}},                       // Alt-F3
      {"{KEY 430 2}", {0x1E00, 0x1E00}},             // Alt-A twice
      {"{KEY 3}", {0x0000}},                         // a break
      {"a\nb\r\n", {0x0061, 0x0062}},                // line ends are ignored
      {"\xC3\xA9", {0x0082}},                        // é is 130 in code page 437
  };
  for (const auto& c : cases) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.script, &items, &error)) << c.script << ": " << error;
    EXPECT_EQ(words(items), c.words) << c.script;
  }
}

TEST(KeyScript, MouseSnapSleep) {
  std::vector<ScriptItem> items;
  std::string error;
  // The numbers of MOUSE are mask, column and row in that order.
  ASSERT_TRUE(parse_key_script("x{SNAP}{SLEEP 250}{MOUSE 2,10,5}", &items, &error)) << error;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].kind, ScriptItem::Snap);
  EXPECT_EQ(items[2].kind, ScriptItem::Sleep);
  EXPECT_EQ(items[2].ms, 250);
  EXPECT_EQ(items[3].kind, ScriptItem::Mouse);
  EXPECT_EQ(items[3].mask, 2);
  EXPECT_EQ(items[3].column, 10);
  EXPECT_EQ(items[3].row, 5);
}

TEST(KeyScript, Errors) {
  // BRANCH is in the keyword table, but as a command, and a script refuses it. A count below zero
  // is accepted for DOWN above, while SLEEP refuses one.
  const char* bad[] = {"{DOWN", "{NOSUCH}", "{BRANCH A1}", "{KEY}", "{KEY 800}", "{KEY x}",
                       "{MOUSE 2,10}", "{MOUSE 2,90,1}", "{SLEEP}", "{SLEEP -1}", "{ X}", "\x01",
                       "\xE2\x82\xAC" /* the euro sign has no code page 437 byte */, "\xFF", "{BREAK}"};
  for (const char* s : bad) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(parse_key_script(s, &items, &error)) << s;
    EXPECT_FALSE(error.empty()) << s;
  }
}

TEST(RunOptions, ParseAndRefuse) {
  RunOptions o;
  std::string error;
  // Options and plain names may be mixed: app and data stand on either side of --keys and still
  // arrive in args in their order.
  ASSERT_TRUE(parse_run_options({"--headless", "app", "--keys", "{DOWN 2}", "--rows", "43", "--screen", "s.txt",
                                 "--attrs", "data"},
                                &o, &error))
      << error;
  EXPECT_TRUE(o.host.headless);
  EXPECT_TRUE(o.host.attrs);
  EXPECT_TRUE(o.host.has_script);
  EXPECT_EQ(o.host.rows, 43);
  // A relative host path is the caller's: it is made absolute before start-up changes directory.
  EXPECT_EQ(o.host.screen_file, (std::filesystem::current_path() / "s.txt").string());
  EXPECT_EQ(o.args, (std::vector<std::string>{"app", "data"}));
  // The script is already parsed here: {DOWN 2} has become two items.
  EXPECT_EQ(o.host.script.size(), 2u);
  // After "--" names that begin with "--" are names.
  RunOptions ended;
  // Only the first -- ends the options. The second one is kept as a name, and --keys after it
  // neither asks for a value nor sets a script.
  ASSERT_TRUE(parse_run_options({"--headless", "--", "--app", "--", "--keys"}, &ended, &error)) << error;
  EXPECT_TRUE(ended.host.headless);
  EXPECT_FALSE(ended.host.has_script);
  EXPECT_EQ(ended.args, (std::vector<std::string>{"--app", "--", "--keys"}));

  // --keys and --screen fail here for want of a value, and 30 rows are refused where 43 passed
  // above.
  const std::vector<std::vector<std::string>> bad = {
      {"--nosuch"}, {"--keys"}, {"--rows", "30"}, {"--screen"}, {"--keys", "{NOSUCH}"}, {"--keys-file", "/nonexistent/x"},
      {"--keys-file", "/"}};  // a directory is no key script
  for (const auto& args : bad) {
    RunOptions r;
    std::string e;
    EXPECT_FALSE(parse_run_options(args, &r, &e)) << args[0];
    EXPECT_FALSE(e.empty());
  }
}

}  // namespace
}  // namespace quire
