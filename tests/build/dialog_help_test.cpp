// quire-build's dialogs and help: the records a dialog becomes, the dialog cell table, the help
// file with its topic numbers, the errors of both kinds of source, and --dump of both.
#include <gtest/gtest.h>

#include <string>

#include "build/resource_bytes.h"
#include "core/settings_layout.h"
#include "files/dialog_tables.h"
#include "files/help_file.h"

namespace quire {
namespace {

using test::Bytes;
using test::build_source;
using test::decode_resource;
using test::Decoded;
using test::kMinimalApp;
using test::MenuRec;
using test::pool_text;
using test::read_bytes;
using test::run_tool;
using test::ScratchDir;

// Matches anywhere in the text, so a check gives only the part of a message or dump line that
// matters to it.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Shared by the record, help and dump tests, so a change here shifts numbers that they expect.
// RATE is used by two controls on purpose, the number field and the check inside the group, to
// show that one cell takes one slot. The topics are linked both by name and by number, and two of
// the links point forward to topics defined later.
const std::string kDialogApp = std::string(kMinimalApp) + R"([names]
RATE = "B4"
[[menu]]
name = "&Options"
description = "Settings"
[menu.dialog]
x = 10
y = 4
width = 50
height = 12
ok = "CheckSettings"
controls = [
  { type = "option", name = "&Auto", variable = "Recalculation", value = 0, x = 12, y = 5 },
  { type = "text", name = "&Sign", variable = "CurrencySymbol", width = 5, length = 16, charset = 3, callback = "NotEmpty", x = 12, y = 6 },
  { type = "number", name = "&Rate", cell = "RATE", width = 3, x = 30, y = 5 },
  { type = "check", name = "&Cell", cell = "C9", bit = 2, x = 30, y = 6 },
  { type = "group", name = "&G", x = 40, y = 5, width = 8, height = 3, controls = [
    { type = "check", name = "&Rate", cell = "RATE", bit = 1, x = 41, y = 6 } ] },
]
[[menu]]
name = "&Quit"
command = 1138
help = "quit"
[help]
[[help.topic]]
name = "index"
lines = ["Index", { text = "Quitting", link = "quit" }, { text = "Other", link = "other" }]
[[help.topic]]
name = "quit"
lines = ["Quit"]
[[help.topic]]
name = "other"
lines = ["Other", { text = "Index", link = 1 }]
)";

// Searches in record order and gives the first match, or null when there is none. The result
// points into d.menus, so d must outlive it. "&Rate" names two controls, and the tests rely on the
// dialog's own number field coming before the check inside the group.
const MenuRec* record_named(const Decoded& d, const std::string& name) {
  for (const MenuRec& r : d.menus)
    if (pool_text(d, r.name) == name) return &r;
  return nullptr;
}

TEST(QuireBuildDialogs, DialogAndControlRecords) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, kDialogApp));
  // Every later check reads through this pointer, so the null check has to end the test first.
  const MenuRec* dialog = record_named(d, "&Options");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->type, 4);
  EXPECT_EQ((std::vector<int>{dialog->x, dialog->y, dialog->w, dialog->h}), (std::vector<int>{10, 4, 50, 12}));
  EXPECT_EQ(dialog->callback, dialog_callback::CheckSettings);
  // The record fields change meaning with the control type. For the text field extra is the
  // charset (3) and h is the length (16); for the check w is the bit (2). The number field gives
  // no length, so its h repeats the width, 3.
  struct Expect {
    const char* name;
    int type, number, callback, extra, x, y, w, h;
  } expect[] = {
      {"&Auto", 12, dialog_variable::Recalculation, 0, 0, 12, 5, 0, 0},
      {"&Sign", 16, dialog_variable::CurrencySymbol, dialog_callback::NotEmpty, 3, 12, 6, 5, 16},
      {"&Rate", 18, dialog_variable::Cell1, 0, 0, 30, 5, 3, 3},
      {"&Cell", 14, dialog_variable::Cell2, 0, 0, 30, 6, 2, 0},
      {"&G", 3, 0, 0, 0, 40, 5, 8, 3},
  };
  for (const Expect& e : expect) {
    const MenuRec* r = record_named(d, e.name);
    ASSERT_NE(r, nullptr) << e.name;
    // Comparing all eight numbers as one vector makes a failure print the whole record, which
    // shows a shifted field more clearly than eight separate checks.
    EXPECT_EQ((std::vector<int>{r->type, r->number, r->callback, r->extra, r->x, r->y, r->w, r->h}),
              (std::vector<int>{e.type, e.number, e.callback, e.extra, e.x, e.y, e.w, e.h}))
        << e.name;
  }
  // The controls are the dialog's child list, in order; the group's control is its child.
  const MenuRec& first = d.menus[static_cast<std::size_t>(dialog->child)];
  // child is an index into d.menus, not a pointer or a relative offset.
  EXPECT_EQ(pool_text(d, first.name), "&Auto");
  const MenuRec* group = record_named(d, "&G");
  EXPECT_EQ(d.menus[static_cast<std::size_t>(group->child)].number, dialog_variable::Cell1);  // RATE again
  // The dialog cell table: RATE (B4), then C9.
  EXPECT_EQ(field_word(d.state, state_field::DialogCells, 0), 2);
  EXPECT_EQ(field_word(d.state, state_field::DialogCells, 1), 4);
  // Each table entry is a pair of words, column then row, both counted from 1: B4 is stored as 2,
  // 4 and C9 as 3, 9.
  EXPECT_EQ(field_word(d.state, state_field::DialogCells, 2), 3);
  EXPECT_EQ(field_word(d.state, state_field::DialogCells, 3), 9);
  // Three controls name a cell, but only two entries are filled because RATE repeats. The column
  // word of the third entry is therefore still zero.
  EXPECT_EQ(field_word(d.state, state_field::DialogCells, 4), 0);
  // Dialogs are on unless the source says otherwise.
  EXPECT_EQ(field_get(d.settings, settings_field::DialogsOn), 1);
  EXPECT_EQ(field_get(d.settings, settings_field::DialogsShow), 0);
}

TEST(QuireBuildHelp, TopicNumbersLinksAndTheHelpFile) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, kDialogApp));
  // The settings carry the help file's name, and the same name is then read from the scratch
  // directory, so the two must agree.
  EXPECT_EQ(field_text(d.settings, settings_field::HelpFile), "APP.HLP");
  const Bytes file = read_bytes(dir.file("APP.HLP"));
  ASSERT_FALSE(file.empty());
  // Quit's help context is its running number: the root is 1, the dialog is no menu item.
  const MenuRec* quit = record_named(d, "&Quit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->extra, 2);
  const HelpReadAt read = help_memory_reader(file);
  HelpHeader h;
  // The header comes first because each topic read needs it.
  ASSERT_EQ(read_help_header(read, static_cast<std::uint32_t>(file.size()), &h), HelpRead::Ok);
  HelpTopic index, at_quit;
  ASSERT_EQ(read_help_topic(read, h, 1, &index), HelpRead::Ok);
  ASSERT_EQ(read_help_topic(read, h, 2, &at_quit), HelpRead::Ok);
  EXPECT_EQ(at_quit.lines[0].text, "Quit");
  // The source links to "quit" by name, before that topic is defined; the file holds the resolved
  // number, 2.
  EXPECT_EQ(index.lines[1].link, 2);
  // "other" takes the first number after every menu item's help context.
  int contexts = 0;
  // Only records of type 0 and 1 count here, since extra means something else in other records: in
  // the "&Sign" text field it is charset 3.
  for (const MenuRec& r : d.menus)
    if (r.type < 2) contexts = std::max(contexts, r.extra);
  EXPECT_EQ(index.lines[2].link, contexts + 1);
  // The count in the header is the highest topic number, not the three topics of the source,
  // because menu items without help also take up numbers.
  EXPECT_EQ(h.topics, contexts + 1);
  HelpTopic other, unbound;
  ASSERT_EQ(read_help_topic(read, h, contexts + 1, &other), HelpRead::Ok);
  // A link given as a number in the source is kept as that number.
  EXPECT_EQ(other.lines[1].link, 1);
  // Menu items without help have empty topics: F1 on them beeps.
  EXPECT_EQ(read_help_topic(read, h, 3, &unbound), HelpRead::Empty);
}

TEST(QuireBuildHelp, HelpTableCellsAndTheStateBlock) {
  ScratchDir dir;
  const std::string src = std::string(kMinimalApp) + R"([names]
RATE = "B4"
[help]
table_at = "Z10"
[[help.topic]]
lines = ["Index"]
[[help.topic]]
cells = "RATE"
lines = ["Rate"]
[[help.topic]]
cells = "C1..C3"
lines = ["Cs"]
)";
  Decoded d = decode_resource(build_source(dir, src));
  // The first two words are the table's upper left corner, Z10 as 26, 10. The last two are its
  // lower right corner, AA11 as 27, 11: two columns wide, with one row for each of the two topics
  // that have cells. The index topic has none and adds no row.
  EXPECT_EQ((std::vector<int>{field_word(d.state, state_field::HelpTable, 0), field_word(d.state, state_field::HelpTable, 1),
                              field_word(d.state, state_field::HelpTable, 2), field_word(d.state, state_field::HelpTable, 3)}),
            (std::vector<int>{26, 10, 27, 11}));
  // The texts are searched without regard to their order or position. They must appear as the
  // source spells them, so RATE stays a name and is not turned into B4.
  bool rate = false, range = false;
  for (const auto& t : d.texts) {
    rate = rate || t.text == "RATE";
    range = range || t.text == "C1..C3";
  }
  EXPECT_TRUE(rate && range);
}

TEST(QuireBuildDialogs, DumpListsDialogsAndHelp) {
  ScratchDir dir;
  // The decoded result is not needed here; the call is made for the APP.OVR and APP.HLP it leaves
  // in dir, which the two dumps below read.
  build_source(dir, kDialogApp);
  auto r = run_tool(dir, {"--dump", "APP.OVR"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"&Options\" dialog window 10,4 50x12 ok CheckSettings")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"&Sign\" text field at 12,6 width 5 length 16 charset 3 variable CurrencySymbol callback NotEmpty"));
  // The source gives this field no length, so the dump shows the width, 3, in its place.
  EXPECT_TRUE(contains(r.out, "\"&Rate\" number field at 30,5 width 3 length 3 variable Cell1"));
  auto h = run_tool(dir, {"--dump", "APP.HLP"});
  ASSERT_EQ(h.status, 0) << h.err;
  // The dump shows the link's topic number, not the name used in the source.
  EXPECT_TRUE(contains(h.out, "topic 1: 3 lines\n  \"Index\"\n  \"Quitting\" -> 2\n")) << h.out;
}

TEST(QuireBuildErrors, DialogAndHelpSourcesReportedWithTheirLine) {
  // line is the line in app.toml that the message must name, counted from 1.
  struct ErrorCase {
    std::string toml;
    int line;
    std::string message;
  };
  const std::string app = kMinimalApp;  // two lines
  auto dialog = [&](const std::string& window, const std::string& control) {
    return app + "[[menu]]\nname = \"&D\"\ndialog = { " + window + ", controls = [\n" + control + " ] }\n";
  };
  const std::string window = "x = 10, y = 4, width = 40, height = 10";  // controls on rows 5..9, columns 11..48
  auto help = [&](const std::string& topics) { return app + "[help]\n" + topics; };
  // The sizes are chosen to break one limit each. A window at x 60 with width 30 needs 90 columns.
  // "Long label" has 10 characters, so from column 42 it ends at 51, past 48. A box from row 5
  // with height 6 ends at row 10, past 9. Some topic faults are reported at the topic's header and
  // others at the key, so the expected line depends on the case.
  const std::vector<ErrorCase> cases = {
      {dialog("x = 60, y = 4, width = 30, height = 10", "{ type = \"static\", name = \"A\", x = 61, y = 5 }"), 5,
       "does not fit an 80 by 25 screen"},
      {dialog("x = 10, y = 4, width = 20, height = 10", "{ type = \"static\", name = \"A\", x = 11, y = 5 }"), 5,
       "at least 24 wide"},
      {dialog(window, "{ type = \"static\", name = \"A\", x = 11, y = 10 }"), 6, "outside its dialog's rows 5 to 9"},
      {dialog(window, "{ type = \"static\", name = \"Long label\", x = 42, y = 5 }"), 6, "outside its dialog's columns 11 to 48"},
      {dialog(window, "{ type = \"box\", x = 11, y = 5, width = 10, height = 6 }"), 6, "inside its dialog above the separator"},
      {dialog(window, "{ type = \"slider\", name = \"A\", x = 11, y = 5 }"), 6, "is not a control type"},
      {dialog(window, "{ type = \"check\", name = \"A\", variable = \"Colour\", bit = 1, x = 11, y = 5 }"), 6,
       "is not a dialog variable"},
      {dialog(window, "{ type = \"text\", name = \"A\", variable = \"Recalculation\", width = 5, x = 11, y = 5 }"), 6,
       "Recalculation is a number variable"},
      {dialog(window, "{ type = \"text\", name = \"A\", variable = \"CurrencySymbol\", width = 5, length = 20, x = 11, y = 5 }"), 6,
       "longer than CurrencySymbol holds (16)"},
      {dialog(window, "{ type = \"text\", name = \"A\", variable = \"ZeroText\", width = 5, callback = \"CheckSettings\", x = 11, y = 5 }"), 6,
       "is for the OK of a dialog"},
      {dialog(window, "{ type = \"option\", name = \"A\", value = 1, x = 11, y = 5 }"), 6, "needs variable or cell"},
      {dialog(window, "{ type = \"check\", name = \"A\", variable = \"Cell1\", bit = 1, x = 11, y = 5 }"), 6,
       "is given by cell = an address or range name"},
      {dialog(window, "{ type = \"check\", name = \"A\", variable = \"BeepOff\", x = 11, y = 5 }"), 6, "needs bit"},
      {dialog(window, "{ type = \"choice\", variable = \"DateSetting\", x = 11, y = 5 }"), 6, "needs a dialog of option buttons"},
      {dialog(window, "{ type = \"static\", name = \"A\", value = 3, x = 11, y = 5 }"), 6, "value does not belong"},
      {app + "[[menu]]\nname = \"&M\"\nmacro = \"A1\"\nhelp = \"x\"\n[help]\n[[help.topic]]\nlines = []\n", 6,
       "only command items and sub-menus"},
      {app + "[[menu]]\nname = \"&Q\"\ncommand = 1138\nhelp = \"quit\"\n", 6, "the source has no [help]"},
      {help("[[help.topic]]\nlines = [{ text = \"To nowhere\", link = \"nowhere\" }]\n"), 5, "no topic is named \"nowhere\""},
      {help("[[help.topic]]\nlines = [{ text = \"Far\", link = 300 }]\n[[help.topic]]\nnumber = 300\nlines = [\"x\"]\n"), 5,
       "holds numbers up to 255"},
      {help("[[help.topic]]\nlines = [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\",\"12\",\"13\",\"14\",\"15\",\"16\",\"17\",\"18\",\"19\"]\n"),
       5, "at most 18 lines"},
      {help("[[help.topic]]\nlines = [\"" + std::string(65, 'x') + "\"]\n"), 5, "at most 64 characters"},
      {help("[[help.topic]]\nlines = []\n[[help.topic]]\nnumber = 3\nlines = []\n"), 6, "is a menu item's help context"},
      {help("[[help.topic]]\nlines = []\n[[help.topic]]\ncells = \"B4\"\nlines = []\n"), 7, "cells needs [help] table_at"},
      {help("[[help.topic]]\nnumber = 2\nlines = []\n"), 4, "the first topic is the index"},
  };
  // Each case gets its own directory, so the count of entries at the end sees only what this run
  // left behind.
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("app.toml", c.toml);
    auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
    EXPECT_EQ(r.status, 1) << c.toml;
    EXPECT_TRUE(contains(r.err, "app.toml:" + std::to_string(c.line) + ": ")) << c.toml << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.toml << "\n" << r.err;
    // A failed build must leave neither a resource file nor a help file, even a partial one.
    EXPECT_EQ(dir.entries().size(), 1u) << "nothing but the source after:\n" << c.toml;
  }
  // Nine cells for the dialog cell table are one too many.
  std::string many = app + "[[menu]]\nname = \"&D\"\ndialog = { x = 0, y = 0, width = 80, height = 25, controls = [\n";
  // The cells A1 to A9 all differ, so none can share a slot. The checks are laid out four to a
  // row, the ninth at x 1, y 3, which keeps them inside the window and leaves the number of cells
  // as the error to report.
  for (int i = 0; i < 9; ++i)
    many += "{ type = \"check\", name = \"C\", cell = \"A" + std::to_string(i + 1) + "\", bit = 1, x = " +
            std::to_string(1 + (i % 4) * 10) + ", y = " + std::to_string(1 + i / 4) + " },\n";
  many += "] }\n";
  ScratchDir dir;
  dir.write("app.toml", many);
  auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "more than 8 cells")) << r.err;
}

}  // namespace
}  // namespace quire
