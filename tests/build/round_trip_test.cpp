// Round trips: a source through quire-build into the run-time's own resource reader, and the
// built files run headless by quire. Plain file, bound executable and linked interface file
// must load the same application.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "build/resource_bytes.h"
#include "files/data_file_format.h"
#include "files/resource_reader.h"
#include "core/settings_layout.h"

namespace quire {
namespace {

using test::Bytes;
using test::build_source;
using test::read_bytes;
using test::run_process;
using test::run_tool;
using test::ScratchDir;

// Every key of the source format, once.
const char* kFullSource = R"([application]
name = "FULL"
data_extension = "DAT"
columns = 30
rows = 400
menu_style = "pulldown"
confirm_quit = true
shared = true
cell_macros = true
help_file = "FULL.HLP"
title = ["", "{YELLOW}   Full test", "{30}second", "plain"]

[international]
currency = "kr"
currency_position = "after"
punctuation = 4
date = 2
time = 3

[worksheet]
default_width = 11
default_format = "fixed 1"
label_prefix = "^"
recalculation = "manual"
widths = { A = 20, C = 5 }
pointer = "C7"

[cells]
A1 = "Title"
A2 = "'Left"
B2 = { value = 0.5, format = "percent 1", input = true }
B3 = { label = "note", align = "right", hidden = true }
B4 = { value = 3, template = true, protect = false }
"D1..D3" = { format = "date 1", input = "periods" }
A20 = "{GOTO}B2~"

[names]
START = "A20"
BLOCK = "D1..D3"

[[menu]]
name = "&Go"
description = "Go to the input"
macro = "START"
[[menu]]
name = "&More"
[[menu.items]]
name = "&Calc"
command = 1002
hidden = "never"
[[menu.items]]
name = "&Hint"
command = 1003
hidden = "macro"

[named_menus]
VQ = [ { name = "&Stay", command = 1140 }, { name = "&Leave", command = 1139 } ]

[messages]
19 = "Not here"
600 = { text = "Own resident text", resident = true }
)";

ResourceRead read_plain(const Bytes& file, const Bytes* linked = nullptr) {
  ResourceRead r = linked ? read_resource_memory(file, std::span<const std::uint8_t>(*linked)) : read_resource_memory(file);
  EXPECT_FALSE(r.failure.has_value()) << (r.failure ? describe_failure(*r.failure) : "");
  return r;
}

std::string message(const ResourceRead& r, int number) {
  for (const auto& [n, text] : r.messages)
    if (n == number) return text;
  return "<none>";
}

TEST(QuireBuildRoundTrip, TheReaderLoadsWhatTheSourceSaid) {
  ScratchDir dir;
  ResourceRead r = read_plain(build_source(dir, kFullSource));
  const ResourceImage& img = r.image;
  namespace sf = settings_field;
  namespace st = state_field;
  const SettingsBlock& s = img.settings;
  EXPECT_EQ(img.settings_length, 494);
  EXPECT_EQ(field_text(s, sf::DefaultExtension), "DAT");
  EXPECT_NE(field_get(s, sf::MenuStyle), 0);
  EXPECT_NE(field_get(s, sf::ConfirmQuit), 0);
  EXPECT_NE(field_get(s, sf::SharedResource), 0);
  EXPECT_EQ(field_get(s, sf::AppOptions) & 0x40, 0x40);
  EXPECT_EQ(field_text(s, sf::HelpFile), "FULL.HLP");
  EXPECT_EQ(field_text(s, sf::CurrencySymbol), "kr");
  EXPECT_EQ(field_get(s, sf::CurrencyPosition), 0);
  EXPECT_EQ(field_get(s, sf::DecimalChar), ',');
  EXPECT_EQ(field_get(s, sf::ThousandsChar), '.');
  EXPECT_EQ(field_get(s, sf::ArgumentSeparator), ';');
  EXPECT_EQ(field_get(s, sf::DateSetting), 2);
  EXPECT_EQ(field_get(s, sf::TimeSetting), 3);
  // Title: the colour leads are taken off by the reader.
  EXPECT_EQ(img.title[1].text, "   Full test");
  EXPECT_EQ(img.title[1].foreground, 14);
  EXPECT_EQ(img.title[2].text, "second");
  EXPECT_EQ(img.title[2].attribute, 30);
  EXPECT_EQ(img.title[3].text, "plain");
  EXPECT_EQ(img.title[3].attribute, -1);
  // Menus: root, main menu, named menus.
  const LoadedMenus& m = img.menus;
  auto name = [&](int i) { return menu_pool_text(m, m.records.at(static_cast<std::size_t>(i)).name); };
  ASSERT_FALSE(m.records.empty());
  const int go = m.records[0].child;
  ASSERT_GE(go, 0);
  EXPECT_EQ(name(go), "&Go");
  EXPECT_EQ(m.records[static_cast<std::size_t>(go)].type, 2);
  EXPECT_EQ(m.records[static_cast<std::size_t>(go)].number, 1);
  EXPECT_EQ(m.records[static_cast<std::size_t>(go)].extra, 20);
  EXPECT_EQ(menu_pool_text(m, m.records[static_cast<std::size_t>(go)].text), "Go to the input");
  const int more = m.records[static_cast<std::size_t>(go)].next;
  EXPECT_EQ(name(more), "&More");
  EXPECT_EQ(m.records[static_cast<std::size_t>(more)].text, -1) << "no description";
  const int calc = m.records[static_cast<std::size_t>(more)].child;
  EXPECT_EQ(name(calc), "&Calc");
  EXPECT_EQ(m.records[static_cast<std::size_t>(calc)].number, 1002);
  // The state bytes reach the records through the reader's depth-first walk.
  EXPECT_EQ(m.records[static_cast<std::size_t>(calc)].hidden, 3);
  EXPECT_EQ(m.records[static_cast<std::size_t>(m.records[static_cast<std::size_t>(calc)].next)].hidden, 2);
  EXPECT_EQ(m.records[static_cast<std::size_t>(go)].hidden, 0);
  std::vector<std::string> top;
  for (int i = 0, guard = 0; guard < 10; ++guard) {
    top.push_back(name(i));
    i = m.records[static_cast<std::size_t>(i)].next;
    if (i == 0) break;
  }
  EXPECT_EQ(top, (std::vector<std::string>{"&Main", "VQ", "FER", "RO", "RSL"}));
  EXPECT_TRUE(img.has_menu_states);
  // Messages: overrides, additions and the catalogue.
  EXPECT_EQ(message(r, 19), "Not here");
  EXPECT_EQ(message(r, 600), "Own resident text");
  EXPECT_EQ(message(r, 401), "Esc to go back");
  bool resident600 = false;
  for (const auto& e : img.message_index)
    if (e.number == 600) resident600 = e.state == -1;
  EXPECT_TRUE(resident600);
  // Worksheet state.
  const StateBlock& b = img.state;
  EXPECT_EQ(field_get(b, st::ColumnLimit), 30);
  EXPECT_EQ(field_get(b, st::RowLimit), 400);
  EXPECT_EQ(field_get(b, st::LabelPrefix), '^');
  EXPECT_EQ(field_get(b, st::RecalcManual), -1);
  EXPECT_EQ(field_get(b, st::ViewDefaultWidth), 11);
  EXPECT_EQ(field_word(b, st::ViewDefaultFormat, 2), 0x21);
  EXPECT_EQ(field_word(b, st::ViewColumnWidths, 0), 20);
  EXPECT_EQ(field_word(b, st::ViewColumnWidths, 2), 5);
  EXPECT_EQ(field_get(b, st::ViewPointerColumn), 3);
  EXPECT_EQ(field_get(b, st::ViewPointerRow), 7);
  EXPECT_EQ(field_get(b, st::RangeNameCount), 2);
  // Cells: A1 A2 A20 | B2 B3 B4 | D1 D2 D3 | the two names.
  ASSERT_EQ(img.cells.size(), 11u);
  std::vector<int> rows;
  for (const auto& c : img.cells) rows.push_back(c.row);
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 20, 2, 3, 4, 1, 2, 3, 1, 2}));
  EXPECT_EQ(img.cells[0].flags, 0x0E20) << "the default prefix ^ centres";
  EXPECT_EQ(img.cells[1].flags, 0x0E00);
  EXPECT_EQ(img.cells[4].flags, 0x0E90) << "right aligned, hidden";
  EXPECT_EQ(img.cells[5].flags & 0xFF00, 0x9000) << "template, unprotected, empty";
  std::vector<std::string> texts;
  for (const auto& t : img.cell_texts) texts.push_back(t.text.substr(0, t.text.size() - (t.record >= 9 ? 6 : 0)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Title", "Left", "{GOTO}B2~", "note", "BLOCK", "START"}));
}

TEST(QuireBuildRoundTrip, BoundAndLinkedFilesLoadLikeThePlainFile) {
  ScratchDir dir;
  Bytes plain = build_source(dir, kFullSource, {}, "FULL.OVR");
  Bytes bound = build_source(dir, kFullSource, {"--bind", "--runtime", QUIRE_BINARY}, "FULLX");
  Bytes linked = build_source(dir, kFullSource, {"--interface", "FULLUI.QIF"}, "LINKED.OVR");
  Bytes iface = read_bytes(dir.file("FULLUI.QIF"));
  ResourceRead p = read_plain(plain), b = read_plain(bound), l = read_plain(linked, &iface);
  for (const ResourceRead* other : {&b, &l}) {
    EXPECT_EQ(other->image.settings, p.image.settings);
    EXPECT_EQ(other->messages, p.messages);
    EXPECT_EQ(other->image.menus.pool, p.image.menus.pool);
    ASSERT_EQ(other->image.menus.records.size(), p.image.menus.records.size());
    for (std::size_t i = 0; i < p.image.menus.records.size(); ++i) {
      EXPECT_EQ(other->image.menus.records[i].name, p.image.menus.records[i].name);
      EXPECT_EQ(other->image.menus.records[i].child, p.image.menus.records[i].child);
      EXPECT_EQ(other->image.menus.records[i].next, p.image.menus.records[i].next);
    }
    EXPECT_EQ(other->image.menu_states, p.image.menu_states);
    EXPECT_EQ(other->image.title_stored, p.image.title_stored);
    EXPECT_EQ(other->image.state, p.image.state);
    EXPECT_EQ(other->image.strings, p.image.strings);
    EXPECT_EQ(other->image.cells.size(), p.image.cells.size());
    EXPECT_EQ(other->image.cell_texts.size(), p.image.cell_texts.size());
    EXPECT_EQ(other->image.formula_chain, p.image.formula_chain);
  }
  EXPECT_EQ(b.image.layout.block_base, static_cast<std::int64_t>(bound.size() - plain.size()));
  EXPECT_TRUE(l.image.layout.linked);
  EXPECT_EQ(l.image.layout.linked_name, "FULLUI.QIF");
}

// The same application run headless three ways gives the same screen, title colours and all.
TEST(QuireBuildRoundTrip, TheRunTimeShowsTheSameApplicationThreeWays) {
  ScratchDir dir;
  const std::string src = std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml";
  auto built = [&](std::vector<std::string> args) {
    args.push_back(src);
    auto r = run_tool(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
  };
  built({"-o", "LOAN.OVR"});
  built({"--bind", "--runtime", QUIRE_BINARY, "-o", "LOAN"});
  built({"--interface", "LOANUI.QIF", "-o", "LINKED.OVR"});
  const std::vector<std::string> env = {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS=",
                                        "PATH=" + dir.path() + ":/usr/bin:/bin"};
  auto run = [&](std::vector<std::string> argv, const std::string& screen) {
    argv.insert(argv.begin() + 1, {"--headless", "--attrs", "--screen", screen});
    auto r = run_process(argv, env, 20000, dir.path());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.read(screen);
  };
  std::string plain = run({QUIRE_BINARY, "LOAN"}, "plain.txt");
  std::string bound = run({dir.file("LOAN")}, "bound.txt");
  std::string linked = run({QUIRE_BINARY, "LINKED"}, "linked.txt");
  // The application loaded: no report of a refused or missing file on the screen. (What the
  // screen shows of the worksheet belongs to the worksheet view.)
  auto shots = test::read_snapshots(plain);
  ASSERT_FALSE(shots.empty());
  ASSERT_GE(shots.back().rows.size(), 25u);
  for (const auto& row : shots.back().rows)
    for (const char* report : {"Found Improper", "File not found", "Not a valid", "Can't open", "Correct Syntax"})
      EXPECT_EQ(row.find(report), std::string::npos) << plain;
  EXPECT_EQ(bound, plain);
  EXPECT_EQ(linked, plain);
  // The labels of the source reach the screen through the cell store.
  std::string screen;
  for (const auto& row : shots.back().rows) screen += row + "\n";
  for (const char* label : {"LOAN AND SAVINGS PLANNER", "Principal", "Monthly deposit", "Balance at end"})
    EXPECT_NE(screen.find(label), std::string::npos) << label << "\n" << screen;
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// The demo application end to end: without any key it shows its data values and the values
// of its formulas (computed by quire-build into the initial data file), and a recalculation
// finds nothing to change on the screen.
TEST(QuireBuildRoundTrip, TheDemoStartsWithItsValuesAndFormulaValues) {
  ScratchDir dir;
  auto r = run_tool(dir, {"-o", "LOAN.OVR", std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto run = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "--keys", "{SNAP}{CALC}", "LOAN"},
                         {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  auto shots = test::read_snapshots(dir.read("s.txt"));
  ASSERT_EQ(shots.size(), 2u);
  // The screen line of a worksheet row: the one that starts with its row number.
  auto row = [&](std::size_t shot, int sheet_row) {
    const std::string number = std::to_string(sheet_row) + " ";
    for (const auto& line : shots[shot].rows)
      if (line.rfind(number, 0) == 0) return line;
    return std::string("<row " + std::to_string(sheet_row) + " not shown>");
  };
  EXPECT_NE(row(0, 4).find("$10,000.00"), std::string::npos) << row(0, 4);
  EXPECT_NE(row(0, 5).find("6.00%"), std::string::npos) << row(0, 5);
  EXPECT_NE(row(0, 8).find("$193.33"), std::string::npos) << row(0, 8);
  EXPECT_NE(row(0, 9).find("$11,599.68"), std::string::npos) << row(0, 9);
  EXPECT_NE(row(0, 10).find("$1,599.68"), std::string::npos) << row(0, 10);
  // The hint line names the keys and fits the first screen whole.
  EXPECT_NE(row(0, 12).find("highlighted cells; F9 recalculates, / opens the menu."), std::string::npos)
      << row(0, 12);
  EXPECT_EQ(shots[0].rows, shots[1].rows) << "F9 changed what the start-up showed";
}

// A retrieve brings values the changed-cell list never saw: the recalculation after it (the
// automatic one, or F9 in manual mode) is a full pass, so every formula reading them follows.
TEST(QuireBuildRoundTrip, ARetrieveRecalculatesEveryFormula) {
  struct Case {
    const char* keys;
    std::vector<const char*> payments;  // B8 in each snapshot
  } cases[] = {
      // F9 first, so that the list left by loading the application is used up.
      {"{CALC}/FROTHER~{SNAP}", {"$386.66"}},
      {"/RM{CALC}/FROTHER~{SNAP}{CALC}{SNAP}", {"$193.33", "$386.66"}},  // manual: until F9
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(run_tool(dir, {"-o", "LOAN.OVR", std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml"}).status, 0);
    // A plan with twice the principal: B4, B5 and B6 (0-based column 1, rows 3 to 5).
    std::vector<std::uint8_t> plan;
    VectorSink sink(plan);
    DataRecordWriter w(sink, 0, 0);
    const std::uint8_t bof[2] = {4, 4}, principal[2] = {0x20, 0x4E}, years[2] = {5, 0};
    const double rate = 0.06;
    std::uint8_t rate_bytes[8];
    std::memcpy(rate_bytes, &rate, 8);
    w.write_record(kRecBeginFile, bof);
    w.write_record(kRecInteger, cell_record_body(1, 3, principal));
    w.write_record(kRecNumber, cell_record_body(1, 4, rate_bytes));
    w.write_record(kRecInteger, cell_record_body(1, 5, years));
    w.write_record(kRecEndFile, {});
    dir.write("OTHER.WKQ", std::string(plan.begin(), plan.end()));
    auto run = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "--keys", c.keys, "LOAN"},
                           {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    auto shots = test::read_snapshots(dir.read("s.txt"));
    ASSERT_GE(shots.size(), c.payments.size()) << c.keys;
    for (std::size_t i = 0; i < c.payments.size(); ++i) {
      std::string row8;
      for (const auto& line : shots[i].rows)
        if (line.rfind("8 ", 0) == 0) row8 = line;
      EXPECT_NE(row8.find(c.payments[i]), std::string::npos) << c.keys << " snapshot " << i << ": " << row8;
    }
  }
}

// The default "FER" question of a save over the data file offers Cancel first: Enter on the
// freshly opened question keeps the file as it was and closes the question.
TEST(QuireBuildRoundTrip, TheDefaultOverwriteQuestionCancelsOnEnter) {
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir, {"-o", "LOAN.OVR", std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml"}).status, 0);
  const std::string before = dir.read("LOAN.WKQ");
  auto run = run_process({QUIRE_BINARY, "--headless", "--screen", dir.file("s.txt"), "--keys", "/FS~{SNAP}~{SNAP}", "LOAN"},
                         {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  auto shots = test::read_snapshots(dir.read("s.txt"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots[0].rows.at(1).rfind("Cancel Replace Backup", 0), 0u) << shots[0].rows.at(1);
  EXPECT_EQ(shots[1].rows.at(1).find("Replace"), std::string::npos) << shots[1].rows.at(1);
  EXPECT_EQ(dir.read("LOAN.WKQ"), before);
  for (const auto& e : dir.entries())
    EXPECT_TRUE(e.find(".BAK") == std::string::npos && e.find(".TMP") == std::string::npos) << e;
}

}  // namespace
}  // namespace quire
