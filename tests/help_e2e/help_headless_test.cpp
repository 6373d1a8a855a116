// Help of applications built with quire-build, run headless: the topic F1 chooses (help
// table, menu item, index), links and paging, the mouse, and help files that are missing,
// switched off or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_run.h"

namespace quire {
namespace {

using test::AppRunOptions;
using test::AppRunResult;
using test::attr_at;
using test::beeps_of;
using test::build_and_run;
using test::mode_of;
using test::ScratchDir;
using test::Snapshot;
using test::trimmed;

// Shipped colours: help text 19 (70h), link lines 20 (74h), the selected link 21 (07h).
constexpr int kHelpText = 0x70, kLink = 0x74, kSelected = 0x07;
// The window: frame at rows 3 and 22, text from column 6.
constexpr int kFirstLine = 4, kTextColumn = 6;

const std::string kSource = R"([application]
name = "HLP"

[cells]
A4 = "Principal"
B4 = { value = 100, input = true }
B5 = { value = 5, input = true }
B6 = { value = 1, input = true }

[names]
PRINCIPAL = "B4"

[[menu]]
name = "&Calc"
command = 1002
help = "calc"

[[menu]]
name = "&Quit"
command = 1138

[help]
table_at = "Z1"

[[help.topic]]
name = "index"
lines = ["Index", { text = "Principal", link = "principal" }, { text = "Rate", link = "rate" },
         { text = "Calc item", link = "calc" }]

[[help.topic]]
name = "principal"
cells = "PRINCIPAL"
lines = ["The principal", { text = "Back to the index", link = "index" }]

[[help.topic]]
name = "rate"
cells = "B5"
lines = ["The rate, without links"]

[[help.topic]]
name = "empty"
cells = "B6"
lines = []

[[help.topic]]
name = "calc"
lines = ["Calc recalculates", { text = "Index", link = 1 }]
)";

AppRunResult run(const std::string& keys, const AppRunOptions& options = {}, const std::string& src = kSource) {
  AppRunOptions o = options;
  o.attrs = true;
  AppRunResult r = build_and_run("HLP", src, keys, o);
  EXPECT_EQ(r.build_status, 0) << r.build_err;
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// The text of help line i (0-based) as shown in the window.
std::string help_line(const Snapshot& s, int i) {
  const std::string& row = s.rows[static_cast<std::size_t>(kFirstLine + i)];
  // Columns 0..5 are ASCII worksheet cells and the frame (3 bytes): the text follows.
  const std::size_t frame = row.find("│");
  if (frame == std::string::npos) return "";
  std::string text = row.substr(frame + 3);
  const std::size_t end = text.find("│");
  return trimmed(text.substr(0, end));
}

TEST(HelpHeadless, F1OnACellShowsItsHelpTableTopic) {
  AppRunResult r = run("{GOTO}B4~{HELP}{SNAP}{ESC}{GOTO}B5~{HELP}{SNAP}~{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  const Snapshot& s = r.shots[0];
  EXPECT_EQ(help_line(s, 0), "The principal");
  EXPECT_EQ(help_line(s, 1), "Back to the index");
  EXPECT_EQ(attr_at(s, kFirstLine, kTextColumn), kHelpText);
  EXPECT_EQ(attr_at(s, kFirstLine + 1, kTextColumn), kSelected);  // the first link line is selected
  EXPECT_EQ(help_line(r.shots[1], 0), "The rate, without links");
  // Enter on a topic without link lines leaves help.
  EXPECT_EQ(help_line(r.shots[2], 0), "");
  EXPECT_EQ(mode_of(r.shots[2]), "READY");
}

TEST(HelpHeadless, LinksAreFollowedAndLeadBack) {
  AppRunResult r = run("{KEY 494}{SNAP}~{SNAP}~{SNAP}{DOWN}{SNAP}{DOWN}{DOWN}{SNAP}{END}~{SNAP}");
  ASSERT_GE(r.shots.size(), 6u);
  EXPECT_EQ(help_line(r.shots[0], 0), "Index");  // Ctrl-F1: topic 1
  EXPECT_EQ(attr_at(r.shots[0], kFirstLine + 1, kTextColumn), kSelected);
  EXPECT_EQ(attr_at(r.shots[0], kFirstLine + 2, kTextColumn), kLink);
  EXPECT_EQ(help_line(r.shots[1], 0), "The principal");
  EXPECT_EQ(help_line(r.shots[2], 0), "Index");  // its link back
  EXPECT_EQ(attr_at(r.shots[3], kFirstLine + 2, kTextColumn), kSelected);
  // Down on the last link line wraps to the first.
  EXPECT_EQ(attr_at(r.shots[4], kFirstLine + 1, kTextColumn), kSelected);
  EXPECT_EQ(help_line(r.shots[5], 0), "Calc recalculates");
}

TEST(HelpHeadless, MenuItemTopicInMenuMode) {
  AppRunResult r = run("/{HELP}{SNAP}{ESC}{SNAP}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(mode_of(r.shots[0]), "MENU");
  EXPECT_EQ(help_line(r.shots[0], 0), "Calc recalculates");
  EXPECT_EQ(trimmed(r.shots[1].rows[1]), "Calc Quit");  // back in the menu as it was
  EXPECT_EQ(mode_of(r.shots[1]), "MENU");
  // The pull-down style: F1 on the bar's item, then on an item of a box.
  std::string pulldown = kSource;
  pulldown.replace(pulldown.find("name = \"HLP\"\n"), 13, "name = \"HLP\"\nmenu_style = \"pulldown\"\n");
  AppRunResult p = run("/{HELP}{SNAP}{ESC}{ESC}{SNAP}", {}, pulldown);
  ASSERT_GE(p.shots.size(), 2u);
  EXPECT_EQ(help_line(p.shots[0], 0), "Calc recalculates");
  EXPECT_EQ(trimmed(p.shots[1].rows[0]).rfind("Calc Quit", 0), 0u) << p.shots[1].rows[0];
}

TEST(HelpHeadless, PagingAndEmptyTopicsBeep) {
  // PgUp below topic 1 and PgDn past the last beep and keep the topic shown.
  AppRunResult r = run("{KEY 494}{PGUP}{SNAP}{ESC}{GOTO}B6~{HELP}{SNAP}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(help_line(r.shots[0], 0), "Index");
  EXPECT_EQ(beeps_of(r.shots[0]), 1);
  // An empty topic beeps; the topic shown before stays.
  EXPECT_EQ(help_line(r.shots[1], 0), "Index");
  EXPECT_EQ(beeps_of(r.shots[1]), 2);
  AppRunResult last = run("/{HELP}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}"
                          "{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{PGDN}{SNAP}");
  ASSERT_GE(last.shots.size(), 1u);
  EXPECT_NE(help_line(last.shots[0], 0), "");  // still a topic of the file
  EXPECT_GE(beeps_of(last.shots[0]), 1);
}

TEST(HelpHeadless, MouseSelectsAndFollowsLinks) {
  AppRunResult r = run("{KEY 494}{MOUSE 2,10,6}{MOUSE 4,10,6}{SNAP}{MOUSE 2,10,6}{MOUSE 4,10,6}{SNAP}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(attr_at(r.shots[0], 6, kTextColumn), kSelected);  // a press selects the line
  EXPECT_EQ(help_line(r.shots[1], 0), "The rate, without links");  // a press on it follows it
}

TEST(HelpHeadless, ArrowColumnHelpButton) {
  AppRunResult r = run("{GOTO}B4~{MOUSE 2,78,7}{MOUSE 4,78,7}{SNAP}");
  ASSERT_GE(r.shots.size(), 1u);
  EXPECT_EQ(help_line(r.shots[0], 0), "The principal");
}

TEST(HelpHeadless, HelpFileBesideTheApplicationWhereverTheDataFileIs) {
  AppRunOptions o;
  o.before_run = [](const ScratchDir& dir) {
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::copy_file(dir.file("HLP.WKQ"), dir.file("data/PLAN.WKQ"));
  };
  o.args = {"data/PLAN"};
  AppRunResult r = run("{KEY 494}{SNAP}", o);
  ASSERT_GE(r.shots.size(), 1u);
  EXPECT_EQ(help_line(r.shots[0], 0), "Index");
}

// Away from the application the file is looked for along PATH; not found there, message 7
// says so and F1 only beeps.
TEST(HelpHeadless, HelpFileAlongPathElseMessage7) {
  AppRunOptions o;
  o.before_run = [](const ScratchDir& dir) {
    std::filesystem::create_directory(dir.file("helpdir"));
    std::filesystem::rename(dir.file("HLP.HLP"), dir.file("helpdir/HLP.HLP"));
  };
  AppRunResult missing = run("{SNAP}~{HELP}{SNAP}", o);
  ASSERT_GE(missing.shots.size(), 2u);
  EXPECT_EQ(trimmed(missing.shots[0].rows[0]), "Help file not found");
  EXPECT_EQ(beeps_of(missing.shots[1]), beeps_of(missing.shots[0]) + 1);
  EXPECT_EQ(help_line(missing.shots[1], 0), "");
  o.env = {"PATH=/nowhere:{DIR}/helpdir"};
  AppRunResult found = run("{KEY 494}{SNAP}", o);
  ASSERT_GE(found.shots.size(), 1u);
  EXPECT_EQ(help_line(found.shots[0], 0), "Index");
}

TEST(HelpHeadless, NoHelpNameMeansF1Beeps) {
  const std::string src = "[application]\nname = \"HLP\"\nhelp_file = \"CUSTOMIZ.HLP\"\n";
  AppRunResult r = run("{HELP}{SNAP}", {}, src);
  ASSERT_GE(r.shots.size(), 1u);
  EXPECT_EQ(trimmed(r.shots[0].rows[0]).find("Help"), std::string::npos);  // no message
  EXPECT_EQ(beeps_of(r.shots[0]), 1);
}

// Damaged help files are refused with "Not a valid input file" and the name, never a crash;
// F1 beeps afterwards.
TEST(HelpHeadless, DamagedHelpFilesAreRefused) {
  struct Damage {
    const char* what;
    bool at_start;  // found when the file is opened; else when its topic is shown
    void (*apply)(std::vector<char>& f);
  };
  static auto set_u32 = [](std::vector<char>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  static auto get_u32 = [](const std::vector<char>& f, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(f[at + static_cast<std::size_t>(i)]);
    return v;
  };
  static auto topics = [](const std::vector<char>& f) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(f[0]) | static_cast<unsigned char>(f[1]) << 8);
  };
  // The start of topic t: its table entry is at P - 1 + (N - t) * 4.
  static auto entry = [](const std::vector<char>& f, std::uint32_t t) { return get_u32(f, 2) - 1 + (topics(f) - t) * 4; };
  const Damage cases[] = {
      {"truncated inside the header", true, [](std::vector<char>& f) { f.resize(4); }},
      {"no topics", true, [](std::vector<char>& f) { f[0] = f[1] = 0; }},
      {"the table beyond the end", true, [](std::vector<char>& f) { set_u32(f, 2, static_cast<std::uint32_t>(f.size()) + 10); }},
      {"truncated inside the table", true, [](std::vector<char>& f) { f.resize(f.size() - 2); }},
      {"topic 1 starting beyond the end", true,
       [](std::vector<char>& f) { set_u32(f, entry(f, 1), static_cast<std::uint32_t>(f.size()) + 100); }},
      {"a line longer than its topic", true, [](std::vector<char>& f) { f[6] = f[7] = static_cast<char>(0xFF); }},
      {"a line without its zero byte", true, [](std::vector<char>& f) {
         const std::size_t text = 8;  // topic 1, line 1: "Index", then its zero and its link
         f[text + 5] = 'x';
       }},
      {"topic 2 starting at position 0 (read with topic 1, which ends there)", true, [](std::vector<char>& f) { set_u32(f, entry(f, 2), 0); }},
      {"topic 2 with a line past its end", false, [](std::vector<char>& f) {
         const std::uint32_t start = get_u32(f, entry(f, 2)) - 1;
         f[start] = f[start + 1] = static_cast<char>(0xF0);
       }},
  };
  for (const Damage& d : cases) {
    AppRunOptions o;
    o.before_run = [&d](const ScratchDir& dir) {
      std::ifstream in(dir.file("HLP.HLP"), std::ios::binary);
      std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      d.apply(f);
      std::ofstream out(dir.file("HLP.HLP"), std::ios::binary | std::ios::trunc);
      out.write(f.data(), static_cast<std::streamsize>(f.size()));
    };
    // Topic 2 is the Calc item's help: F1 in the menu asks for it.
    const std::string keys = d.at_start ? "{SNAP}~{HELP}{SNAP}" : "/{HELP}{SNAP}~{HELP}{SNAP}";
    AppRunResult r = run(keys, o);
    ASSERT_GE(r.shots.size(), 2u) << d.what;
    EXPECT_EQ(trimmed(r.shots[0].rows[0]).rfind("Not a valid input file ", 0), 0u) << d.what << ": " << r.shots[0].rows[0];
    EXPECT_NE(r.shots[0].rows[0].find("HLP.HLP"), std::string::npos) << d.what;
    EXPECT_EQ(help_line(r.shots[1], 0), "") << d.what;  // no window: help is off
    EXPECT_EQ(beeps_of(r.shots[1]), beeps_of(r.shots[0]) + 1) << d.what;
  }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// The macro commands of help and dialogs, run from a start-up macro.
TEST(HelpHeadless, MacroCommandsSetTheHelpAndDialogSettings) {
  struct Case {
    const char* macro;
    const char* keys;
    int row;            // a row of the window to look at
    const char* text;   // what it shows from column 6 ("" for no help window there)
  } cases[] = {
      {"{CONTEXT 14}", "{GOTO}B4~{HELP}{SNAP}", kFirstLine, ""},          // no such topic: the index
      {"{HELPTABLE}", "{GOTO}B4~{HELP}{SNAP}", kFirstLine, "Index"},      // the table is off
      {"{HELPTABLE B4..C4}", "{GOTO}B4~{HELP}{SNAP}", kFirstLine, "Index"},  // a table without rows that hold B4
      {"{HELPBOX 23,18}", "{KEY 494}{SNAP}", 6, "Index"},                 // moved up: the frame on row 5
      {"{HELPBOX 10,5}", "{KEY 494}{SNAP}", 11, "Index"},
  };
  for (const Case& c : cases) {
    const std::string src = kSource + "\n[macros]\n\"\\\\0\" = { at = \"Y1\", lines = [\"" + c.macro + "\"] }\n";
    AppRunResult r = run(c.keys, {}, src);
    ASSERT_GE(r.shots.size(), 1u) << c.macro;
    const std::string& row = r.shots[0].rows[static_cast<std::size_t>(c.row)];
    const std::size_t frame = row.find("│");
    const std::string shown = frame == std::string::npos ? "" : trimmed(row.substr(frame + 3, row.find("│", frame + 3) - frame - 3));
    if (*c.text == 0) {
      EXPECT_EQ(help_line(r.shots[0], 0), "Index") << c.macro;
    } else {
      EXPECT_EQ(shown, c.text) << c.macro << ": " << row;
    }
  }
  // CONTEXT names the topic F1 shows wherever the pointer is.
  AppRunResult fixed = run("{GOTO}B4~{HELP}{SNAP}", {}, kSource + "\n[macros]\n\"\\\\0\" = { at = \"Y1\", lines = [\"{CONTEXT 2}\"] }\n");
  EXPECT_EQ(help_line(fixed.shots[0], 0), "Calc recalculates");
  // DIALOGOFF: a dialog is a sub-menu of its controls; DIALOGSHOW: F2 leaves it viewed.
  const std::string dialog_app = R"([application]
name = "HLP"
[[menu]]
name = "&Set"
dialog = { x = 10, y = 5, width = 40, height = 8, controls = [
  { type = "check", name = "&Beep off", variable = "BeepOff", bit = 1, x = 12, y = 6 } ] }
[macros]
)";
  AppRunResult off = run("/{SNAP}~{SNAP}", {}, dialog_app + "\"\\\\0\" = { at = \"Y1\", lines = [\"{DIALOGOFF}\"] }\n");
  EXPECT_EQ(trimmed(off.shots[0].rows[1]), "Set");
  EXPECT_EQ(off.shots[0].rows[6].find("Beep off"), std::string::npos);  // nothing of the dialog drawn
  EXPECT_EQ(trimmed(off.shots[1].rows[1]), "Beep off");                // its controls are items
  AppRunResult show = run("/{EDIT}{SNAP}", {}, dialog_app + "\"\\\\0\" = { at = \"Y1\", lines = [\"{DIALOGSHOW}\"] }\n");
  EXPECT_NE(show.shots[0].rows[11].find("F2 or Enter to change"), std::string::npos) << show.shots[0].rows[11];
}

}  // namespace
}  // namespace quire
