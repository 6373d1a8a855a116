// quire-build end to end: sources are compiled by the real tool and the files it writes are
// decoded from their bytes (build/resource_bytes.h) and checked against the resource format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <span>

#include "build/resource_bytes.h"
#include "core/settings_layout.h"
#include "files/builtin_messages.h"
#include "core/stamp.h"

namespace quire {
namespace {

using test::Bytes;
using test::build_source;
using test::decode_resource;
using test::Decoded;
using test::kMinimalApp;
using test::read_bytes;
using test::run_tool;
using test::ScratchDir;

// The decoded worksheet state and the settings block are separate byte arrays with separate
// layouts. A state_field must be read through state_get or state_word and a settings_field through
// setting; mixing them would read an offset meant for the other block.
std::int32_t state_get(const Decoded& d, const LayoutField& f) { return field_get(d.state, f); }
std::int16_t state_word(const Decoded& d, const LayoutField& f, std::size_t i) { return field_word(d.state, f, i); }
std::int32_t setting(const Decoded& d, const LayoutField& f) { return field_get(d.settings, f); }

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// ---- container ---------------------------------------------------------------------------

TEST(QuireBuildContainer, TrailerHeaderAndSectionsFollowEachOther) {
  ScratchDir dir;
  Bytes f = build_source(dir, kMinimalApp);
  // This has to stop the test: the next check forms an iterator four bytes before the end, which
  // would be invalid for a shorter result.
  ASSERT_GT(f.size(), 64u);
  // Signature bytes and L: the block starts L + 7 bytes before the end.
  EXPECT_EQ(std::vector<std::uint8_t>(f.end() - 4, f.end()), (std::vector<std::uint8_t>{0x67, 0xED, 0xEB, 0x1D}));
  Decoded d = decode_resource(f);
  // In a file that is not bound to a program the block is the whole file, so L + 7 equals the file
  // size and the base is 0. With L = 1000 the file would have 1007 bytes.
  EXPECT_EQ(d.length + 7, f.size());
  EXPECT_EQ(d.base, 0u);
  // The worksheet's sections first (chain, title, worksheet), then the interface sections
  // (settings, menus and messages, menu states), so that the write-back keeps the front.
  EXPECT_EQ(d.offsets[3], 28u);
  // The length covers two bytes more than the decoded settings, and the next section begins 494
  // bytes after this one. Whoever adds a settings field has to change the 494, the 492 and the
  // distance together.
  EXPECT_EQ(d.settings_length, 494);
  EXPECT_EQ(d.settings.size(), 492u);
  EXPECT_EQ(d.offsets[1], d.offsets[0] + 494u);
  EXPECT_EQ(d.offsets[6], 0u);
  // The entries are section numbers in the order of their place in the file, so the numbering of
  // the offset table and the physical order differ. The comparison below is strict: two sections
  // starting at the same byte would fail.
  const int order[] = {3, 4, 5, 0, 1, 2};
  for (int i = 0; i + 1 < 6; ++i) EXPECT_LT(d.offsets[order[i]], d.offsets[order[i + 1]]) << order[i];
  // Every stream ends where the next section begins: the chain at the title, the title at
  // the worksheet, the last text stream at the settings, the menu state stream at the trailer.
  std::set<std::size_t> ends;
  // The ends go into a set because the check asks whether some stream stops exactly at a boundary,
  // not which one. A gap or an overlap before the title, the worksheet or the settings leaves that
  // offset out of the set.
  for (const auto& s : d.streams) ends.insert(s.end);
  for (int i : {4, 5, 0}) EXPECT_TRUE(ends.count(d.offsets[i])) << "no stream ends at section " << i;
  // The trailer takes the last eight bytes, four for the length and four for the signature bytes,
  // so the stream before it has to end at size - 8.
  EXPECT_TRUE(ends.count(f.size() - 8));
  // The message texts end where the menu state section begins.
  std::size_t tree_end = d.streams.front().end;
  // After the menu tree come a + b index entries of six bytes (number, state and offset), then a +
  // b text slots of 80 bytes. Ten messages would take 60 + 800 = 860 bytes between the end of the
  // tree and the menu state section.
  EXPECT_EQ(tree_end + static_cast<std::size_t>(d.a + d.b) * 6 + static_cast<std::size_t>(d.a + d.b) * 80, d.offsets[2]);
  // An empty chain: column 0, row -1.
  EXPECT_EQ(d.chain, (Bytes{0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(state_get(d, state_field::FormulaCount), 0);
}

TEST(QuireBuildContainer, DefaultOutputIsNameDotOvrBesideTheSource) {
  ScratchDir dir;
  dir.write("src.toml", "[application]\nname = \"loan\"\n");
  // No output is named here, so the file name is taken from the application's name in capitals and
  // not from src.toml.
  auto r = run_tool(dir, {"src.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(read_bytes(dir.file("LOAN.OVR")).empty());
}

// ---- settings block ----------------------------------------------------------------------

TEST(QuireBuildSettings, SourceKeysReachTheirFields) {
  // Each case names a layout field by address, so that one loop can read any of them and still
  // print the field's name on failure. An empty toml checks the value the tool sets by default.
  struct Case {
    std::string toml;
    const LayoutField* field;
    std::int32_t value;
  };
  // Lines without a table header fall into [application], which the minimal source leaves open;
  // they must therefore precede any [table] in the same case. The centred column is (80 - length)
  // / 2 + 1: the default text of 22 characters gives 29 + 1 = 30, and "Go" gives 39 + 1 = 40.
  // Without title_hold the column stays 0.
  const std::vector<Case> cases = {
      {"", &settings_field::MenuStyle, 0},
      {"menu_style = \"pulldown\"\n", &settings_field::MenuStyle, 1},
      {"confirm_quit = true\n", &settings_field::ConfirmQuit, 1},
      {"shared = true\n", &settings_field::SharedResource, -1},
      {"shared = false\n", &settings_field::SharedResource, 0},
      {"cell_macros = true\n", &settings_field::AppOptions, 0x40},
      {"", &settings_field::StatusAtTop, 0},
      {"status_at_top = true\n", &settings_field::StatusAtTop, 1},
      {"", &settings_field::MessagesAtBottom, 0},
      {"messages_at_bottom = true\n", &settings_field::MessagesAtBottom, 1},
      {"", &settings_field::ColourChoice, 1},
      {"", &settings_field::ScreenRows, 24},
      {"", &settings_field::Mouse, 80},
      {"", &settings_field::CurrencyPosition, -1},
      {"[international]\ncurrency_position = \"after\"\n", &settings_field::CurrencyPosition, 0},
      {"[international]\ndate = 3\ntime = 2\n", &settings_field::DateSetting, 3},
      {"[international]\ndate = 3\ntime = 2\n", &settings_field::TimeSetting, 2},
      {"[international]\npunctuation = 2\n", &settings_field::DecimalChar, ','},
      {"[international]\npunctuation = 2\n", &settings_field::ThousandsChar, '.'},
      {"[international]\npunctuation = 2\n", &settings_field::ArgumentSeparator, '.'},
      {"[international]\npunctuation = 7\n", &settings_field::DecimalChar, '.'},
      {"[international]\npunctuation = 7\n", &settings_field::ThousandsChar, ' '},
      {"[international]\npunctuation = 7\n", &settings_field::ArgumentSeparator, ';'},
      {"[international]\npunctuation = 8\n", &settings_field::DecimalChar, ','},
      // Any settings field by its layout name, over what the other keys set.
      {"[settings]\nMessageColumn = 30\nMessageRow = 12\n", &settings_field::MessageColumn, 30},
      {"[settings]\nStartMessageMode = 2\n", &settings_field::StartMessageMode, 2},
      {"[settings]\nMouse = -1\n", &settings_field::Mouse, -1},
      {"[settings]\nArgumentSeparator = \";\"\n", &settings_field::ArgumentSeparator, ';'},
      {"menu_style = \"pulldown\"\n[settings]\nMenuStyle = 0\n", &settings_field::MenuStyle, 0},
      // Holding the title screen: message 39 centred on row 24 unless placed.
      {"", &settings_field::StartMessageMode, 0},
      {"", &settings_field::MessageColumn, 0},
      {"title_hold = false\n", &settings_field::StartMessageMode, 0},
      {"title_hold = true\n", &settings_field::StartMessageMode, 2},
      {"title_hold = true\n", &settings_field::MessageRow, 24},
      {"title_hold = true\n", &settings_field::MessageColumn, 30},  // "Press any key to begin"
      {"title_hold = { message = \"Go\" }\n", &settings_field::MessageColumn, 40},
      {"title_hold = { column = 5, row = 3 }\n", &settings_field::MessageColumn, 5},
      {"title_hold = { column = 5, row = 3 }\n", &settings_field::MessageRow, 3},
      {"title_hold = { column = 5, row = 3 }\n", &settings_field::StartMessageMode, 2},
  };
  for (const auto& c : cases) {
    // A new directory for each case keeps the output of an earlier build from being decoded in
    // place of this one.
    ScratchDir dir;
    std::string toml = std::string(kMinimalApp) + c.toml;
    Decoded d = decode_resource(build_source(dir, toml));
    EXPECT_EQ(setting(d, *c.field), c.value) << c.field->name << " from:\n" << toml;
  }
}

TEST(QuireBuildSettings, TextsAndColourSets) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "data_extension = \"dat\"\nhelp_file = \"loan.hlp\"\n"
                                                    "[international]\ncurrency = \"EUR \"\n"));
  // The extension and the help file name are stored in capitals, while the currency symbol is kept
  // as written, with its trailing space.
  EXPECT_EQ(field_text(d.settings, settings_field::DefaultExtension), "DAT");
  EXPECT_EQ(field_text(d.settings, settings_field::HelpFile), "LOAN.HLP");
  EXPECT_EQ(field_text(d.settings, settings_field::CurrencySymbol), "EUR ");
  // The shipped colour tables, so that the application starts with the usual colours.
  auto set1 = field_bytes(d.settings, settings_field::ColourSet1);
  // The size is asserted first because the next lines index into the bytes.
  ASSERT_EQ(set1.size(), 34u);
  EXPECT_EQ(set1[0], 0x17);
  EXPECT_EQ(set1[2], 0x31);
  EXPECT_EQ(field_bytes(d.settings, settings_field::ColourSetMono)[0], 0x05);
  // The display-capability bytes stay zero.
  auto caps = field_bytes(d.settings, settings_field::DisplayCaps);
  EXPECT_TRUE(std::all_of(caps.begin(), caps.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(QuireBuildSettings, FieldsByNameIncludingArraysAndTheStateBlock) {
  ScratchDir dir;
  std::string set1 = "[";
  // The list holds 1 to 34, one more than each index, so that the checks of element 0 and element
  // 33 show both the order and that the last value was not dropped. The separator goes before
  // every number but the first.
  for (int i = 0; i < 34; ++i) set1 += (i ? ", " : "") + std::to_string(i + 1);
  set1 += "]";
  // A scalar, an array and a text are all set by layout name here. TableInput1 takes a list and is
  // read back word by word, and the negative values check that the sign survives the store and the
  // read.
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) + "[settings]\nColourSet1 = " + set1 +
                                                    "\nHelpFile = \"OTHER.HLP\"\n"
                                                    "[state]\nProtectedTopRows = 3\nIterationAllowed = -1\n"
                                                    "TableInput1 = [2, 5]\nStatusByte = -7\n"));
  auto set = field_bytes(d.settings, settings_field::ColourSet1);
  ASSERT_EQ(set.size(), 34u);
  EXPECT_EQ(set[0], 1);
  EXPECT_EQ(set[33], 34);
  EXPECT_EQ(field_text(d.settings, settings_field::HelpFile), "OTHER.HLP");
  EXPECT_EQ(state_get(d, state_field::ProtectedTopRows), 3);
  EXPECT_EQ(state_get(d, state_field::IterationAllowed), -1);
  EXPECT_EQ(state_word(d, state_field::TableInput1, 0), 2);
  EXPECT_EQ(state_word(d, state_field::TableInput1, 1), 5);
  EXPECT_EQ(state_get(d, state_field::StatusByte), -7);
}

// ---- menus -------------------------------------------------------------------------------

const char* kMenuSource = R"([application]
name = "APP"
[cells]
A20 = "{GOTO}B3~"
[names]
REPORT = "A20"
[[menu]]
name = "&Calculate"
description = "Recalculate the plan"
command = 1002
[[menu]]
name = "&Report"
macro = "report"
[[menu]]
name = "&File"
[[menu.items]]
name = "&Save"
command = "file-save"
[[menu.items]]
name = "&Quit"
command = 1138
[named_menus]
FER = [ { name = "&Overwrite", command = "answer-replace" }, { name = "&Keep", command = 1044 } ]
)";

TEST(QuireBuildMenus, HiddenStatesInTheRecordsAndTheStateSection) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "[[menu]]\nname = \"&A\"\ncommand = 1002\nhidden = \"macro\"\n"
                                                    "[[menu]]\nname = \"&B\"\ncommand = 1003\nhidden = \"never\"\n"
                                                    "[[menu]]\nname = \"&C\"\ncommand = 1004\nhidden = \"no\"\n"));
  // Record 0 is the root, so the three items are records 1 to 3 in source order. The words become
  // numbers: "macro" is 2, "never" is 3 and "no" is 0.
  ASSERT_GE(d.menus.size(), 4u);
  EXPECT_EQ(d.menus[1].state, 2);
  EXPECT_EQ(d.menus[2].state, 3);
  EXPECT_EQ(d.menus[3].state, 0);
  // The same state is stored a second time as one byte per record in the menu state section. The
  // two copies have to agree, and here the byte's position equals the record number.
  ASSERT_GE(d.menu_states.size(), 4u);
  EXPECT_EQ(d.menu_states[0], 0);
  EXPECT_EQ(d.menu_states[1], 2);
  EXPECT_EQ(d.menu_states[2], 3);
  EXPECT_EQ(d.menu_states[3], 0);
}

TEST(QuireBuildContainer, TheSameSourceGivesTheSameBytes) {
  ScratchDir dir;
  Bytes first = build_source(dir, kMenuSource, {}, "ONE.OVR");
  Bytes second = build_source(dir, kMenuSource, {}, "TWO.OVR");
  // Two empty results would compare equal, so this check gives the next one its meaning. The
  // builds differ in output name alone: neither that name nor the moment of the build may reach
  // the bytes.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// The names of a sibling list, following next links from first.
std::vector<std::string> list_names(const Decoded& d, int first) {
  std::vector<std::string> names;
  int i = first;
  // The links come from the file under test, so the walk is limited to 100 steps: a wrong link
  // gives a wrong list of names, not an endless loop.
  for (int guard = 0; guard < 100; ++guard) {
    names.push_back(test::pool_text(d, d.menus[static_cast<std::size_t>(i)].name));
    // Position 3 marks the last sibling. The second condition ends the walk when the next link
    // returns to the start without such a mark, as for a record that links to itself. The name is
    // added before the test, so the last sibling is part of the result.
    if (d.menus[static_cast<std::size_t>(i)].position == 3 || d.menus[static_cast<std::size_t>(i)].next == first) break;
    i = d.menus[static_cast<std::size_t>(i)].next;
  }
  return names;
}

// Searches the top list, which holds the root and the named menus, and returns the record number
// or -1. It starts at record 0 and does not go down into child lists, so the name of a menu item
// is not found this way.
int find_named(const Decoded& d, const std::string& name) {
  int i = 0;
  for (int guard = 0; guard < 100; ++guard) {
    if (test::pool_text(d, d.menus[static_cast<std::size_t>(i)].name) == name) return i;
    if (d.menus[static_cast<std::size_t>(i)].position == 3) break;
    i = d.menus[static_cast<std::size_t>(i)].next;
  }
  return -1;
}

TEST(QuireBuildMenus, MainMenuTreeRecordsAndLinks) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, kMenuSource));
  // The stored count n leaves out record 0, the root, so the table has n + 1 records.
  ASSERT_EQ(static_cast<int>(d.menus.size()), d.n + 1);
  ASSERT_EQ(d.pool.size(), static_cast<std::size_t>(d.p));
  EXPECT_EQ(d.pool[0], 0) << "pool offset 0 is the empty text";
  // The root and the named menus are the top list; the root's child list is the main menu.
  EXPECT_EQ(list_names(d, 0), (std::vector<std::string>{"&Main", "FER", "VQ", "RO", "RSL"}));
  // In these records type 0 is a menu with children, type 1 a command and type 2 a macro. Position
  // is 1 for the first sibling, 3 for the last and 2 for those between.
  const auto& root = d.menus[0];
  EXPECT_EQ(root.type, 0);
  EXPECT_EQ(root.position, 1);
  // Child 0 means no children, since record 0 is the root and cannot be anybody's child. The test
  // stops here because a walk from 0 would list the top level instead.
  ASSERT_NE(root.child, 0);
  EXPECT_EQ(list_names(d, root.child), (std::vector<std::string>{"&Calculate", "&Report", "&File"}));
  const auto& calc = d.menus[static_cast<std::size_t>(root.child)];
  EXPECT_EQ(calc.type, 1);
  EXPECT_EQ(calc.number, 1002);
  EXPECT_EQ(test::pool_text(d, calc.text), "Recalculate the plan");
  EXPECT_EQ(calc.position, 1);
  // The source says macro = "report" while the name is REPORT, so names are looked up without
  // regard to case. The name stands for A20, and the record keeps that address, column 1 and row
  // 20, rather than the name.
  const auto& report = d.menus[static_cast<std::size_t>(calc.next)];
  EXPECT_EQ(report.type, 2);
  EXPECT_EQ(report.number, 1) << "macro column";
  EXPECT_EQ(report.extra, 20) << "macro row";
  EXPECT_EQ(report.text, 0) << "no description";
  EXPECT_EQ(report.position, 2);
  const auto& file = d.menus[static_cast<std::size_t>(report.next)];
  EXPECT_EQ(file.type, 0);
  EXPECT_EQ(file.position, 3);
  EXPECT_EQ(file.next, root.child) << "sibling lists are circular";
  // The backward links close the circle too: the one before the first item is the last item, which
  // is the record that Report's next link leads to.
  EXPECT_EQ(calc.prev, report.next);
  EXPECT_EQ(list_names(d, file.child), (std::vector<std::string>{"&Save", "&Quit"}));
  // Depth-first numbering: each record, then its children, then its next sibling.
  EXPECT_EQ(root.child, 1);
  // The records run &Main 0, &Calculate 1, &Report 2, &File 3, &Save 4, &Quit 5, so the children
  // of &File begin at 4 and the named menus follow after 5.
  EXPECT_EQ(file.child, 4);
  // Running numbers of the types below 2, from 1 in record order.
  int running = 0;
  for (const auto& r : d.menus)
    if (r.type < 2) {
      // For types 0 and 1 the extra word is this running number, while a macro keeps its row
      // there. &Main gets 1 and &Calculate 2; &Report is passed over with its row 20, so &File
      // gets 3.
      EXPECT_EQ(r.extra, ++running);
    }
  // One state byte per record of type below 20 other than 8, all visible.
  EXPECT_EQ(d.menu_states.size(), d.menus.size());
  EXPECT_TRUE(std::all_of(d.menu_states.begin(), d.menu_states.end(), [](std::uint8_t s) { return s == 0; }));
}

TEST(QuireBuildMenus, NamedMenusFromTheSourceOrByDefault) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, kMenuSource));
  int fer = find_named(d, "FER");
  ASSERT_GE(fer, 0);
  // The default FER has three items. Finding just the two from the source shows that a named menu
  // replaces the default list and is not merged with it.
  EXPECT_EQ(list_names(d, d.menus[static_cast<std::size_t>(fer)].child), (std::vector<std::string>{"&Overwrite", "&Keep"}));
  ScratchDir plain;
  Decoded p = decode_resource(build_source(plain, kMinimalApp));
  EXPECT_EQ(p.menus[0].child, 0) << "no main menu";
  struct Expect {
    const char* menu;
    std::vector<int> commands;
    bool described;  // the questions say what they ask in their items' descriptions
  };
  // The defaults are listed by command number in the order of display, so exchanging two items
  // fails as surely as leaving one out.
  for (const auto& e : std::vector<Expect>{{"FER", {1044, 1045, 1046}, true},
                                           {"VQ", {1140, 1139}, true},
                                           {"RO", {1046, 1045}, true},
                                           {"RSL", {5096, 5097}, false}}) {
    int m = find_named(p, e.menu);
    ASSERT_GE(m, 0) << e.menu;
    std::vector<int> got;
    // The item list is circular and has no end mark that this loop looks at: it stops on returning
    // to the first item. The limit of ten entries ends the loop if a wrong link never leads back.
    int first = p.menus[static_cast<std::size_t>(m)].child, i = first;
    do {
      const test::MenuRec& item = p.menus[static_cast<std::size_t>(i)];
      got.push_back(item.number);
      if (e.described) {
        EXPECT_FALSE(test::pool_text(p, item.text).empty()) << e.menu << " " << item.number;
      } else {
        EXPECT_EQ(test::pool_text(p, item.text), "") << e.menu << " " << item.number;
      }
      i = item.next;
    } while (i != first && got.size() < 10);
    EXPECT_EQ(got, e.commands) << e.menu;
  }
  // The "RO" question comes for a reservation, a file without write permission and a
  // read-only file system alike: its descriptions name no single cause.
  int ro = find_named(p, "RO");
  // The child link leads to the first item of the menu, which the table above gives as command
  // 1046.
  const test::MenuRec& read_only = p.menus[static_cast<std::size_t>(p.menus[static_cast<std::size_t>(ro)].child)];
  EXPECT_EQ(test::pool_text(p, read_only.text), "The file can't be updated now (in use or read-only): open it read-only");
}

// ---- messages ----------------------------------------------------------------------------

TEST(QuireBuildMessages, CatalogueIndexAndTexts) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "[messages]\n19 = \"Protected cell\"\n500 = \"An application's own text\"\n"
                                                    "501 = { text = \"Kept in memory\", resident = true }\n"));
  // The count is compared before any lookup below, because operator[] on a map adds a missing
  // number and would change the size.
  EXPECT_EQ(static_cast<int>(d.messages.size()), d.a + d.b);
  // Resident entries first with state -1, then the others with state 0; offsets in 80s.
  for (std::size_t i = 0; i < d.index.size(); ++i) {
    // An index entry is a number, a state and an offset. The first a entries are the resident
    // ones, so residency follows from the position alone and can be checked against the state.
    auto [number, state, offset] = d.index[i];
    const bool resident = static_cast<int>(i) < d.a;
    EXPECT_EQ(state, resident ? -1 : 0) << number;
    // Offsets start again at 0 for the entries that are not resident, each group counting its own
    // 80-byte slots. With a = 3, entry 2 would have offset 160, entry 3 offset 0 and entry 4
    // offset 80.
    EXPECT_EQ(offset, static_cast<int>(resident ? i : i - static_cast<std::size_t>(d.a)) * 80) << number;
  }
  for (const auto& [number, m] : d.messages) {
    EXPECT_FALSE(m.text.empty()) << number;
    // A text of 79 characters leaves one byte of its 80-byte slot.
    EXPECT_LE(m.text.size(), 79u) << number;
    // Texts that the run-time carries itself must not appear in the file as well; the error cases
    // below show that a source giving such a number is refused.
    EXPECT_FALSE(builtin_message(number).has_value()) << "built-in message " << number << " in the file";
  }
  EXPECT_EQ(d.messages[19].text, "Protected cell");
  EXPECT_TRUE(d.messages[19].resident) << "an override keeps the catalogue's residency";
  // A new number given as a plain text is not resident. That takes the table form with resident =
  // true, as for message 501.
  EXPECT_EQ(d.messages[500].text, "An application's own text");
  EXPECT_FALSE(d.messages[500].resident);
  EXPECT_TRUE(d.messages[501].resident);
  // Numbers the run-time asks for: prompts, menu lines, error codes (349 + code).
  for (int n : {1, 3, 19, 21, 39, 124, 201, 278, 356, 358, 359, 381, 384, 400, 401})
    EXPECT_TRUE(d.messages.count(n)) << "message " << n << " has no text";
}

// ---- cells -------------------------------------------------------------------------------

struct CellCase {
  std::string toml;  // lines of [cells] (and a [worksheet] table before it when needed)
  // When both bits of 0x0600 are set, the whole word describes the cell and is compared in full.
  // Otherwise the low byte is an index into the attribute table, and only the high byte is
  // compared.
  std::uint16_t flags;
  std::array<std::uint16_t, 3> attr;  // for cells that use the attribute table
  std::string text;
};

TEST(QuireBuildCells, FlagWordsAttributesAndTexts) {
  // In the full form the alignment is in the low byte: 0x00 left, 0x10 right, 0x20 centred, 0x30
  // repeated. 0x0800 is protection and 0x8000 template. A format or input setting needs the
  // attribute table, so the label "^x" with "fixed 2" has 0x0C00 instead, and its centring moves
  // to 0x0020 in the first attribute word. Making a cell an input cell also clears 0x0800. Without
  // a format the second word is 0x0200.
  const std::vector<CellCase> cases = {
      {"A1 = \"Hello\"", 0x0E00, {}, "Hello"},
      {"A1 = \"'Hello\"", 0x0E00, {}, "Hello"},
      {"A1 = '\"Right'", 0x0E10, {}, "Right"},
      {"A1 = \"^Centre\"", 0x0E20, {}, "Centre"},
      {"A1 = \"\\\\-\"", 0x0E30, {}, "-"},
      {"A1 = \"|hidden row text\"", 0x0E40, {}, "hidden row text"},
      {"A1 = \"{GOTO}B3~\"", 0x0E00, {}, "{GOTO}B3~"},
      {"A1 = { label = \"x\", align = \"right\" }", 0x0E10, {}, "x"},
      {"A1 = { label = \"x\", hidden = true }", 0x0E80, {}, "x"},
      {"A1 = { label = \"x\", protect = false }", 0x0600, {}, "x"},
      {"A1 = { label = \"x\", template = true }", 0x8E00, {}, "x"},
      {"A1 = { label = \"x\", tab_stop = true }", 0x0E04, {}, "x"},
      {"B1 = { value = 3, input = true, tab_stop = true }", 0x1000, {0x2100, 0x0200, 0x0000}, ""},
      {"A1 = { label = \"^x\", format = \"fixed 2\" }", 0x0C00, {0x0020, 0x0000, 0x0022}, "x"},
      {"A1 = { label = \"x\", input = true }", 0x0400, {0x2000, 0x0200, 0x0000}, "x"},
      {"B1 = 5", 0x1800, {0x0000, 0x0200, 0x0000}, ""},
      {"B1 = { value = 1.5, format = \"currency 2\" }", 0x1800, {0x0000, 0x0000, 0x8232}, ""},
      {"B1 = { value = 1, input = true }", 0x1000, {0x2000, 0x0200, 0x0000}, ""},
      {"B1 = { input = \"underscores\" }", 0x1000, {0x4000, 0x0200, 0x0000}, ""},
      {"B1 = { input = \"periods\", format = \"fixed 0\" }", 0x1000, {0x6000, 0x0000, 0x0080}, ""},
      {"B1 = { value = 2, template = true, protect = false }", 0x9000, {0x0000, 0x0200, 0x0000}, ""},
      {"B1 = { value = 2, hidden = true }", 0x1800, {0x0080, 0x0200, 0x0000}, ""},
      {"[worksheet]\nlabel_prefix = \"^\"\n[cells]\nA1 = \"x\"", 0x0E20, {}, "x"},
      {"[worksheet]\nlabel_prefix = '\"'\n[cells]\nA1 = \"'x\"", 0x0E00, {}, "x"},
      {"[worksheet]\nlabel_prefix = '\"'\n[cells]\nA1 = \"x\"", 0x0E10, {}, "x"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // rfind with position 0 tests how the text begins. Cases that open with [worksheet] bring
    // their own [cells] line after it, and a heading added in front would define that table twice.
    std::string toml = std::string(kMinimalApp) + (c.toml.rfind("[worksheet]", 0) == 0 ? "" : "[cells]\n") + c.toml + "\n";
    Decoded d = decode_resource(build_source(dir, toml));
    // One source cell has to give one record; the pair below would otherwise describe some other
    // cell.
    ASSERT_EQ(d.images.size(), 1u) << toml;
    const auto [flags, row] = d.images[0];
    EXPECT_EQ(row, 1) << toml;
    // Both bits are needed: 0x0C00 has 0x0400 alone and belongs to a label with an attribute
    // index, while 0x1800 has neither bit and belongs to a number.
    const bool label = (c.flags & 0x0600) == 0x0600;
    EXPECT_EQ(flags & (label ? 0xFFFF : 0xFF00), c.flags) << toml;
    if (!label) {
      const int idx = flags & 0xFF;
      EXPECT_LE(idx, state_get(d, state_field::AttributeLast)) << toml;
      // The three words of a combination lie in three parallel arrays under the same index. They
      // are read as signed words, so the cast is needed for values such as 0x8232, which would
      // otherwise be negative.
      std::array<std::uint16_t, 3> attr{static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord1, static_cast<std::size_t>(idx))),
                                        static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord2, static_cast<std::size_t>(idx))),
                                        static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord3, static_cast<std::size_t>(idx)))};
      EXPECT_EQ(attr, c.attr) << toml;
    }
    if (c.text.empty()) {
      EXPECT_TRUE(d.texts.empty()) << toml;
    } else {
      // A text is found by the page and offset of its cell's record. The sheet has a single
      // record, so both are 0.
      ASSERT_EQ(d.texts.size(), 1u) << toml;
      EXPECT_EQ(d.texts[0].page, 0);
      EXPECT_EQ(d.texts[0].offset, 0);
      EXPECT_EQ(d.texts[0].text, c.text) << toml;
    }
  }
}

TEST(QuireBuildCells, FormatWordsAsTheFormatCommandsSetThem) {
  struct FormatCase {
    std::string format;
    std::array<std::uint16_t, 3> words;
  };
  // The third word is built from parts. "fixed 2" is 0x0020 + 2, but zero decimals is 0x0080
  // without 0x0020, and "point" puts that bit back: 0x00A0. "comma" adds 0x8010 and "currency"
  // 0x8210. "plus" removes 0x8000 and sets 0x0800 in the second word, "crdr" has 0x1000 in place
  // of 0x8000, and "parentheses" sets 0x8000. In "comma 0 plus parentheses" the later word wins,
  // giving 0x8090 and an empty second word.
  const std::vector<FormatCase> cases = {
      {"general", {0, 0x0100, 0x0100}},        {"fixed 0", {0, 0, 0x0080}},
      {"fixed 15", {0, 0, 0x002F}},            {"scientific 3", {0, 0, 0x0043}},
      {"currency 0", {0, 0, 0x8290}},          {"comma 2", {0, 0, 0x8032}},
      {"percent 1", {0, 0, 0x0421}},           {"bar", {0, 0x1000, 0}},
      {"logical", {0, 0x2000, 0}},             {"hidden", {0x0080, 0, 0}},
      {"date 1", {0, 0, 0x0801}},              {"date 5", {0, 0, 0x0805}},
      {"time 6", {0, 0, 0x0806}},              {"time 9", {0, 0, 0x0809}},
      {"fixed 2 plus", {0, 0x0800, 0x0022}},   {"currency 2 plus", {0, 0x0800, 0x0232}},
      {"currency 2 crdr", {0, 0, 0x1232}},     {"fixed 1 parentheses", {0, 0, 0x8021}},
      {"fixed 2 zero-blank", {0, 0, 0x4022}},  {"fixed 2 trim-zeros", {0, 0, 0x0122}},
      {"fixed 0 point", {0, 0, 0x00A0}},       {"comma 0 plus parentheses", {0, 0, 0x8090}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) + "[cells]\nB2 = { value = 1, format = \"" + c.format + "\" }\n"));
    ASSERT_EQ(d.images.size(), 1u);
    // B2 is the sole cell, and a number's low byte is its index into the attribute arrays.
    const std::size_t idx = d.images[0].first & 0xFF;
    std::array<std::uint16_t, 3> got{static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord1, idx)),
                                     static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord2, idx)),
                                     static_cast<std::uint16_t>(state_word(d, state_field::AttributeWord3, idx))};
    EXPECT_EQ(got, c.words) << c.format;
  }
}

TEST(QuireBuildCells, AreaPagesColumnIndexAndSharedAttributes) {
  ScratchDir dir;
  // 1400 formatted cells in column A fill page 0 (1365 records) and run into page 1.
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "[cells]\n\"A1..A1400\" = { format = \"fixed 2\" }\n"
                                                    "A7 = { format = \"percent 0\" }\nC3 = \"label\"\n"));
  // A7 lies inside the area and has a key of its own: it changes that one cell and adds no record,
  // so the total is 1400 cells of column A plus C3.
  ASSERT_EQ(d.images.size(), 1401u);
  for (std::size_t k = 0; k < 1400; ++k) ASSERT_EQ(d.images[k].second, static_cast<int>(k + 1));
  EXPECT_EQ(state_get(d, state_field::AttributeLast), 1) << "two distinct triples";
  EXPECT_EQ(d.images[0].first & 0xFF, 0);
  // A7 is record 6. Its neighbours on both sides use combination 0, so the area returns to the
  // combination it had before and does not get a new one after the exception.
  EXPECT_EQ(d.images[6].first & 0xFF, 1);
  EXPECT_EQ(d.images[7].first & 0xFF, 0);
  // A column starts where the records of all columns before it end. A page holds 1365 records of
  // 12 bytes, so record 1400, counted from 0, lies on page 1 at (1400 - 1365) * 12 = 420. Index 0
  // has an entry too, equal to that of column 1.
  auto start = [&](int col) {
    return std::pair<int, int>(state_word(d, state_field::ColumnIndexPages, static_cast<std::size_t>(col)),
                               state_word(d, state_field::ColumnIndexOffsets, static_cast<std::size_t>(col)));
  };
  EXPECT_EQ(start(0), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(start(1), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(start(2), (std::pair<int, int>{1, (1400 - 1365) * 12})) << "B is empty: it starts where C does";
  EXPECT_EQ(start(3), (std::pair<int, int>{1, (1400 - 1365) * 12}));
  EXPECT_EQ(start(4), (std::pair<int, int>{1, (1401 - 1365) * 12}));
  EXPECT_EQ(start(799), (std::pair<int, int>{1, (1401 - 1365) * 12})) << "799 marks the end";
  EXPECT_EQ(start(800), start(799));
  ASSERT_EQ(d.texts.size(), 1u);
  // The label's text carries the address of its record, page 1 offset 420, and not a count of
  // texts; a lookup by any other value would miss it.
  EXPECT_EQ(d.texts[0].page, 1);
  EXPECT_EQ(d.texts[0].offset, (1400 - 1365) * 12);
  EXPECT_EQ(d.texts[0].text, "label");
}

TEST(QuireBuildCells, RangeNamesAreLabelsOfColumn798InByteOrder) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "[names]\npayment = \"B7\"\n\"\\\\0\" = \"A20\"\nTABLE = \"$C$2..D10\"\nAB = \"D10..C2\"\n"));
  EXPECT_EQ(state_get(d, state_field::RangeNameCount), 4);
  ASSERT_EQ(d.images.size(), 4u);
  ASSERT_EQ(d.texts.size(), 4u);
  // The text of a name record is the name, the two zero-based columns and the two rows, each row
  // as two bytes with the low byte first. TABLE for C2..D10 ends in 2, 3, 2, 0, 10, 0.
  auto name_text = [](const std::string& n, int c1, int c2, int r1, int r2) {
    std::string s = n;
    for (int v : {c1 - 1, c2 - 1}) s.push_back(static_cast<char>(v));
    for (int v : {r1, r2}) {
      s.push_back(static_cast<char>(v & 0xFF));
      s.push_back(static_cast<char>(v >> 8));
    }
    return s;
  };
  // Names are stored in capitals and dollar signs are dropped. AB was given as D10..C2 and comes
  // out with its corners in order, as C2..D10. The backslash sorts behind the capital letters,
  // which puts \0 last.
  const std::vector<std::string> expected = {name_text("AB", 3, 4, 2, 10), name_text("PAYMENT", 2, 2, 7, 7),
                                             name_text("TABLE", 3, 4, 2, 10), name_text("\\0", 1, 1, 20, 20)};
  for (std::size_t i = 0; i < 4; ++i) {
    // Inside the column of names the row is simply the place in the sorted order, starting at 1.
    EXPECT_EQ(d.images[i].second, static_cast<int>(i + 1));
    EXPECT_EQ(d.images[i].first & 0x0600, 0x0600) << "a label record";
    EXPECT_EQ(d.texts[i].text, expected[i]) << i;
  }
  // Every column up to 798 starts at the first record; 799 after the names.
  EXPECT_EQ(state_word(d, state_field::ColumnIndexOffsets, 798), 0);
  // Four records of 12 bytes make 48.
  EXPECT_EQ(state_word(d, state_field::ColumnIndexOffsets, 799), 48);
}

TEST(QuireBuildCells, NamesBeyondEveryAddressAreNames) {
  // Column IW and row 32001 lie beyond the largest worksheet; a letter after the row ends an address.
  ScratchDir dir;
  Decoded d = decode_resource(
      build_source(dir, std::string(kMinimalApp) + "[names]\nIW1 = \"A1\"\nA32001 = \"A2\"\nCR1X = \"A3\"\n\"Q1.R\" = \"A4\"\n"));
  // All four are accepted, each just past a limit: the last column is IV and the last row 32000.
  // The error cases below hold the counterparts that are refused, such as IV100 and CR1.
  EXPECT_EQ(state_get(d, state_field::RangeNameCount), 4);
}

TEST(QuireBuildWorksheet, ViewStateLimitsAndPrefix) {
  ScratchDir dir;
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) +
                                                    "columns = 40\nrows = 500\n"
                                                    "[worksheet]\ndefault_width = 12\ndefault_format = \"comma 0\"\n"
                                                    "label_prefix = \"^\"\nrecalculation = \"manual\"\n"
                                                    "widths = { A = 18, AN = 3 }\npointer = \"$B$3\"\n"));
  EXPECT_EQ(state_get(d, state_field::ColumnLimit), 40);
  EXPECT_EQ(state_get(d, state_field::RowLimit), 500);
  EXPECT_EQ(state_get(d, state_field::LabelPrefix), '^');
  EXPECT_EQ(state_get(d, state_field::RecalcManual), -1);
  EXPECT_EQ(state_get(d, state_field::ViewDefaultWidth), 12);
  EXPECT_EQ(state_word(d, state_field::ViewDefaultFormat, 1), 0);
  // "comma 0" gives the same words as it does on a cell. They stand in the view state, so this
  // default takes no entry in the attribute table.
  EXPECT_EQ(static_cast<std::uint16_t>(state_word(d, state_field::ViewDefaultFormat, 2)), 0x8090);
  // Widths are indexed from 0: A is element 0, and AN, column 26 + 14 = 40, is element 39. A
  // column without a width of its own holds 0. The pointer below is different: its column and row
  // count from 1.
  EXPECT_EQ(state_word(d, state_field::ViewColumnWidths, 0), 18);
  EXPECT_EQ(state_word(d, state_field::ViewColumnWidths, 1), 0);
  EXPECT_EQ(state_word(d, state_field::ViewColumnWidths, 39), 3);
  EXPECT_EQ(state_get(d, state_field::ViewPointerColumn), 2);
  EXPECT_EQ(state_get(d, state_field::ViewPointerRow), 3);
  // The field is the last used index and not a count, so -1 means that no combination exists. This
  // sheet has no cells.
  EXPECT_EQ(state_get(d, state_field::AttributeLast), -1);
  EXPECT_EQ(d.strings, std::vector<std::string>(7, ""));
}

TEST(QuireBuildTitle, TwentyFiveLinesWithTheirColours) {
  ScratchDir dir;
  // Three lines are given and 25 are stored, the rest filled with empty ones. A colour word such
  // as {YELLOW} is kept in the line as text, and the character outside ASCII is converted to its
  // one-byte code.
  Decoded d = decode_resource(build_source(dir, std::string(kMinimalApp) + "title = [\"\", \"{YELLOW}  Loan planner\", \"plain \u00e9\"]\n"));
  ASSERT_EQ(d.title.size(), 25u);
  EXPECT_EQ(d.title[0], "");
  EXPECT_EQ(d.title[1], "{YELLOW}  Loan planner");
  EXPECT_EQ(d.title[2], "plain \x82") << "code page 437";
  for (std::size_t i = 3; i < 25; ++i) EXPECT_EQ(d.title[i], "");
}

// ---- linked interface file and bound executable ---------------------------------------------

TEST(QuireBuildInterface, LinkedFileHoldsTheInterfacePart) {
  ScratchDir dir;
  Bytes plain = build_source(dir, kMenuSource, {}, "PLAIN.OVR");
  // The directory for the interface file does not exist: nothing may be half written.
  auto r = run_tool(dir, {"--interface", "shared/Iface.qif", "-o", "LINKED.OVR", "app.toml"});
  EXPECT_EQ(r.status, 1);
  // The main file is missing too, although its own directory exists: a failure with the interface
  // file must not leave a resource that refers to something never written.
  EXPECT_TRUE(read_bytes(dir.file("LINKED.OVR")).empty());
  ::mkdir(dir.file("shared").c_str(), 0755);
  Bytes linked = build_source(dir, kMenuSource, {"--interface", "shared/Iface.qif"}, "LINKED.OVR");
  Bytes iface = read_bytes(dir.file("shared/Iface.qif"));
  ASSERT_GT(iface.size(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(iface.end() - 4, iface.end()), (std::vector<std::uint8_t>{0x22, 0x22, 0x22, 0x22}));
  // The interface file opens with three four-byte offsets, so its first section begins at byte 12.
  // The comparison at the end of this test skips these 12 bytes and the four closing bytes.
  EXPECT_EQ(test::u32_at(iface, 0), 12u);
  Decoded p = decode_resource(plain);
  Decoded l = decode_resource(linked, &iface);
  // In a linked resource the offsets of the settings and the menu states are 0. The remaining one,
  // offsets[1], leads to a record with the name of the interface file, a two-byte length followed
  // by the characters.
  EXPECT_EQ(l.offsets[0], 0u);
  EXPECT_EQ(l.offsets[2], 0u);
  const std::size_t rec = l.base + l.offsets[1];
  // The path on the command line was shared/Iface.qif; what is stored is the file name without its
  // directory and in capitals.
  const std::string name = "IFACE.QIF";
  ASSERT_EQ(test::u16_at(linked, rec), name.size());
  EXPECT_EQ(std::string(linked.begin() + static_cast<long>(rec + 2), linked.begin() + static_cast<long>(rec + 2 + name.size())), name);
  // The same sections, wherever they live.
  EXPECT_EQ(l.settings, p.settings);
  EXPECT_EQ(l.pool, p.pool);
  EXPECT_EQ(l.index, p.index);
  EXPECT_EQ(l.menu_states, p.menu_states);
  EXPECT_EQ(l.title, p.title);
  EXPECT_EQ(l.state, p.state);
  EXPECT_EQ(l.texts.size(), p.texts.size());
  // The interface sections of the plain file are byte for byte the linked file's.
  EXPECT_TRUE(std::equal(iface.begin() + 12, iface.end() - 4, plain.begin() + p.offsets[0]));
}

// The section names of a 64-bit ELF file and the end of its loaded part (program headers).
struct ElfView {
  std::vector<std::string> sections;
  std::size_t loaded_end = 0;
};
// Reads the ELF header fields by position: section headers at 0x28, program headers at 0x20, their
// counts at 0x3C and 0x38. Each 64-bit offset is put together from two 32-bit halves, low half
// first. The caller has to pass a complete 64-bit little-endian ELF file, since nothing here
// checks for that.
ElfView elf_view(const Bytes& f) {
  ElfView v;
  const std::uint64_t shoff = test::u32_at(f, 0x28) | (std::uint64_t{test::u32_at(f, 0x2C)} << 32);
  const std::uint64_t phoff = test::u32_at(f, 0x20) | (std::uint64_t{test::u32_at(f, 0x24)} << 32);
  const int shnum = test::u16_at(f, 0x3C), shstrndx = test::u16_at(f, 0x3E), phnum = test::u16_at(f, 0x38);
  // Section headers are 64 bytes each and have the file offset of their contents at byte 24. The
  // header numbered shstrndx describes the table of section names, which gives the base for the
  // names below.
  const std::size_t names = test::u32_at(f, shoff + shstrndx * 64u + 24);
  // The first word of a section header is the position of its name in that table; names end with a
  // zero byte, so each can be read as a C string.
  for (int i = 0; i < shnum; ++i)
    v.sections.push_back(reinterpret_cast<const char*>(f.data() + names + test::u32_at(f, shoff + i * 64u)));
  for (int i = 0; i < phnum; ++i) {
    const std::size_t h = phoff + i * 56u;
    // A program header has 56 bytes, with the file offset at byte 8 and the size in the file at
    // byte 32. The largest sum is the end of the loaded part. Headers of every type are included,
    // not just loadable segments.
    v.loaded_end = std::max<std::size_t>(v.loaded_end, test::u32_at(f, h + 8) + std::size_t{test::u32_at(f, h + 32)});
  }
  return v;
}

TEST(QuireBuildBind, RunTimeCopyWithStampAndBlock) {
  ScratchDir dir;
  Bytes plain = build_source(dir, kMenuSource, {}, "APP.OVR");
  Bytes bound = build_source(dir, kMenuSource, {"--bind", "--runtime", QUIRE_BINARY}, "APPX");
  Bytes runtime = read_bytes(QUIRE_BINARY);
  // This must stop the test, because the subtraction below is unsigned and would wrap to a huge
  // value if the bound file were the smaller one.
  ASSERT_GT(bound.size(), plain.size());
  // The block is appended unchanged; its trailer places the base right after the program.
  const std::size_t program = bound.size() - plain.size();
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bound.begin() + static_cast<long>(program)));
  Decoded d = decode_resource(bound);
  // The decoder finds the block from the end of the file, using the length in the trailer, so the
  // same bytes decode correctly behind a program of any size.
  EXPECT_EQ(d.base, program);
  // The copy carries no debug information and no symbol table, only what is loaded.
  Bytes image(bound.begin(), bound.begin() + static_cast<long>(program));
  // The copy is examined without the appended block, since both views are compared as plain
  // programs.
  const ElfView copy = elf_view(image), original = elf_view(runtime);
  for (const std::string& name : copy.sections) {
    EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
    EXPECT_NE(name, ".symtab");
  }
  EXPECT_NE(std::find(copy.sections.begin(), copy.sections.end(), ".text"), copy.sections.end());
  EXPECT_LE(program, runtime.size());
  // The stamp names the application in bound mode; nothing else of the loaded program changes
  // (past the file header, whose section-table fields follow the new table).
  ASSERT_EQ(copy.loaded_end, original.loaded_end);
  // The loop below reads the image up to loaded_end, which came from the file's own headers, so
  // the bound is checked before it is used.
  ASSERT_LE(copy.loaded_end, image.size());
  std::string text(image.begin(), image.end());
  std::string marker = stamp_marker();
  auto at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The nine characters after the marker are the name filled up with "+" to eight places and one
  // more for the mode: APP, five plus signs and 0.
  EXPECT_EQ(text.substr(at + marker.size(), 9), "APP+++++0");
  std::size_t differing = 0;
  // Counting starts at 64, the size of a 64-bit ELF header. At most nine bytes may differ, which
  // is the length of the stamp; more would mean that code or data was changed.
  for (std::size_t i = 64; i < copy.loaded_end; ++i) differing += runtime[i] != image[i];
  EXPECT_LE(differing, 9u);
  struct stat st{};
  ASSERT_EQ(::stat(dir.file("APPX").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // A run-time that is no ELF program is copied as it is.
  Bytes fake = runtime;
  // Byte 1 is the "E" of the ELF magic number. Changing it makes the file something other than
  // ELF, while the stamp marker further in stays, so the copy can still be stamped.
  fake[1] = 'X';
  dir.write("fake", std::string(fake.begin(), fake.end()));
  Bytes copied = build_source(dir, kMenuSource, {"--bind", "--runtime", dir.file("fake")}, "FAKEX");
  // Here the size is the sum of the two files: nothing was removed from the run-time as it is from
  // a real ELF program.
  EXPECT_EQ(copied.size(), fake.size() + plain.size());
}

TEST(QuireBuildBind, RuntimeWithoutStampIsRefused) {
  ScratchDir dir;
  // This text has no stamp marker, so there is no place to write the application's name, and the
  // build must end before an output appears.
  dir.write("fake", "no stamp in here");
  dir.write("app.toml", kMinimalApp);
  auto r = run_tool(dir, {"--bind", "--runtime", "fake", "-o", "OUT", "app.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "stamp")) << r.err;
  EXPECT_TRUE(read_bytes(dir.file("OUT")).empty());
}

// ---- source errors -------------------------------------------------------------------------

TEST(QuireBuildErrors, ReportedWithTheirLineAndNothingWritten) {
  struct ErrorCase {
    std::string toml;
    int line;
    std::string message;
  };
  const std::string app = kMinimalApp;  // two lines
  const std::vector<ErrorCase> cases = {
      {"[application\nname = \"X\"\n", 1, ""},
      {app + "colour = true\n", 3, "unknown key \"colour\" in [application]"},
      {app + "[cells]\nA1 = \"=B7*\"\n", 4, "does not compile"},
      {app + "[cells]\nB7 = { formula = \"@PMT(B3,B4/12\" }\n", 4, "does not compile"},
      {app + "[cells]\nA0 = 1\n", 4, "not a cell address"},
      {app + "columns = 10\n[cells]\nK1 = 1\n", 5, "outside the application"},
      {app + "[cells]\nA1 = { value = 1, colour = 3 }\n", 4, "unknown key \"colour\""},
      {app + "[cells]\nA1 = { format = \"fixed 16\" }\n", 4, "decimals from 0 to 15"},
      {app + "[cells]\nA1 = { format = \"money 2\" }\n", 4, "unknown format word"},
      {app + "[cells]\n\"A1..B2\" = \"text\"\n", 4, "range key"},
      // 8,192,000 cells: the page memory holds 3,494,400 records; the first cell past them is named.
      {app + "rows = 32000\n[cells]\n\"A1..IV32000\" = { format = \"fixed 0\" }\n", 5,
       "the cell DF6401 does not fit in the page memory (at most 3494400 cells)"},
      {app + "[worksheet]\nwidths = { A = 300 }\n", 4, "1 to 240"},
      {app + "[names]\nTOOLONGNAMEFORQUIRE = \"A1\"\n", 4, "1 to 15 characters"},
      // A name that reads as an address would mean the cells it spells in every formula.
      {app + "[names]\nCR1 = \"A1..B5\"\n", 4, "range name \"CR1\" reads as the cell CR1"},
      {app + "[names]\nDB = \"A1..C9\"\nab12 = \"A1\"\n", 5, "\"AB12\" reads as the cell AB12"},
      {app + "[names]\nIV100 = \"A1\"\n", 4, "reads as the cell IV100"},
      {app + "[names]\n\"$A$1\" = \"B2\"\n", 4, "reads as the cell A1"},
      {app + "[names]\n\"A1..B2\" = \"C3\"\n", 4, "reads as the range A1..B2"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 1002\nmacro = \"A1\"\n", 3, "needs one of command, macro and items"},
      {app + "[[menu]]\nname = \"&Go\"\nmacro = \"NOWHERE\"\n", 5, "macro: \"NOWHERE\" is neither a range name nor a cell address"},
      {app + "columns = 5\n[[menu]]\nname = \"&Go\"\nmacro = \"Z1\"\n", 6, "Z1 lies outside the application"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 999\n", 5, "1000 to 5999"},
      // Commands by number or name, and only those the run-time handles.
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 1100\n", 5, "the menu item \"&Go\": 1100 is no command of the run-time"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = \"file-sav\"\n", 5,
       "the menu item \"&Go\": \"file-sav\" is no command name (docs/authoring.md lists them)"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 5117\n", 5,
       "the menu item \"&Go\": the run-time does not handle command 5117 (print-5117) yet"},
      {app + "[named_menus]\nX = [ { name = \"&Nothing\", command = \"print-5117\" } ]\n", 4,
       "the menu item \"&Nothing\": the run-time does not handle command 5117 (print-5117) yet"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 1029.0\n", 5, "command must be a command number or name"},
      {app + "[messages]\n19 = \"" + std::string(80, 'x') + "\"\n", 4, "longer than 79"},
      {app + "[messages]\n375 = \"mine\"\n", 4, "built into the run-time"},
      {app + "[messages]\n19 = \"a\\u0000b\"\n", 4, "outside code page 437"},
      {app + "[settings]\nMenuStile = 1\n", 4, "no field named \"MenuStile\""},
      {app + "[settings]\nDataPassword = [0]\n", 4, "written by the tool itself"},
      {app + "[state]\nFormulaCount = 3\n", 4, "written by the tool itself"},
      {app + "[settings]\nColourSet1 = [1, 2]\n", 4, "a list of 34 bytes"},
      {app + "[settings]\nProtection = 300\n", 4, "0 to 255"},
      {app + "[[menu]]\nname = \"&Go\"\ncommand = 1002\nhidden = \"sometimes\"\n", 6, "\"no\", \"macro\", \"never\""},
      {"[application]\nname = \"TOO-LONG-NAME\"\n", 2, "1 to 8 letters or digits"},
      {app + "title = [\"" + std::string(81, 'x') + "\"]\n", 3, "80 screen columns"},
      {app + "title = [\"{YELOW}Loan\"]\n", 3, "no colour name or number"},
      {app + "title_hold = 1\n", 3, "title_hold must be true, false or a table"},
      {app + "title_hold = { row = 26 }\n", 3, "the title_hold row must be 1 to 25"},
      {app + "title_hold = { place = 1 }\n", 3, "unknown key \"place\" in title_hold"},
      {app + "title_hold = { message = \"Go\" }\n[messages]\n39 = \"Begin\"\n", 3, "message 39 is given twice"},
      {app + "[cells]\nA1 = \"'" + std::string(241, 'x') + "\"\n", 4, "longer than 240 characters"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("app.toml", c.toml);
    auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
    EXPECT_EQ(r.status, 1) << c.toml;
    EXPECT_TRUE(contains(r.err, "app.toml:" + std::to_string(c.line) + ": ")) << c.toml << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.toml << "\n" << r.err;
    // The directory held just app.toml before the run. One entry afterwards rules out the output,
    // a data file and any temporary file.
    EXPECT_EQ(dir.entries().size(), 1u) << "nothing but the source after:\n" << c.toml;
  }
}

TEST(QuireBuildErrors, FormulaErrorsSayWhyAndPointAtTheCharacter) {
  struct FormulaCase {
    std::string formula;
    std::string report;  // after "app.toml:4: the formula of A1 does not compile at character "
  };
  const std::string long_tail = std::string(30, '1');
  // "1+", seventy digits and a plus are 73 characters, so Q0 begins at character 74. The report
  // keeps 33 characters before it, 32 digits and the plus, and sets "..." in front. The caret line
  // therefore has 4 + 3 + 33 = 40 spaces.
  const std::string long_formula = "1+" + std::string(70, '2') + "+Q0+" + long_tail;
  // Characters count from 1, and the caret stands below that character behind an indent of four. A
  // missing ending is reported one past the text: "@PMT(B3,B4/12" has 13 characters and the error
  // is at 14.
  const std::vector<FormulaCase> cases = {
      {"@PMTX(B3,B4/12,B5*12)", "1: unknown function @PMTX\n    @PMTX(B3,B4/12,B5*12)\n    ^\n"},
      {"@PMT(B3,B4/12", "14: missing \")\" after the arguments of @PMT\n    @PMT(B3,B4/12\n                 ^\n"},
      {"(1+2", "5: missing \")\"\n    (1+2\n        ^\n"},
      {"@SUM(A1:B5)", "6: \"A1:B5\" is not a range: ranges are written A1..B5\n    @SUM(A1:B5)\n         ^\n"},
      {"2*SUM(B1..B4)", "3: functions begin with \"@\": write @SUM\n    2*SUM(B1..B4)\n      ^\n"},
      {"B7*", "4: the formula ends where a value is expected\n    B7*\n       ^\n"},
      // A long formula is cut to the part around the character.
      {long_formula, "74: \"Q0\" is not a cell address, range or range name\n    ..." + std::string(32, '2') + "+Q0+" +
                         long_tail + "\n       " + std::string(33, ' ') + "^\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("app.toml", std::string(kMinimalApp) + "[cells]\nA1 = { formula = \"" + c.formula + "\" }\n");
    auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so a second message caused by the first error would fail
    // the case.
    EXPECT_EQ(r.err, "app.toml:4: the formula of A1 does not compile at character " + c.report) << c.formula;
  }
}

TEST(QuireBuildWarnings, SharedHotKeysAndFormulaCyclesBuildWithAWarning) {
  ScratchDir dir;
  dir.write("app.toml", std::string(kMinimalApp) +  // lines 1-2
                            "[cells]\n"
                            "A1 = \"=A1+1\"\n"                  // 4: reads itself
                            "B1 = \"=B2+1\"\nB2 = \"=B3*2\"\nB3 = \"=@SUM(B1..B1)\"\n"  // 5-7: a cycle of three
                            "C1 = \"=B1\"\nC2 = \"=C1\"\n"          // reads the cycle: no cycle itself
                            "[[menu]]\nname = \"&Save\"\ncommand = 1029\n"   // 10
                            "[[menu]]\nname = \"&sort\"\ncommand = 1002\n"   // 13
                            "[[menu]]\nname = \"Sum\"\ncommand = 1003\n"     // 16: no marker, first letter
                            "[[menu]]\nname = \"&File\"\n"                    // 19
                            "[[menu.items]]\nname = \"&Save\"\ncommand = 1029\n"  // 21: another level
                            "[[menu.items]]\nname = \"Sa&ve\"\ncommand = 1029\n"  // 24
                            "[named_menus]\nVQ = [ { name = \"&No\", command = 1140 }, { name = \"&Nope\", command = 1140 } ]\n");
  // The sources of trouble are spread over one file on purpose: warnings must not stop the build,
  // so the status is 0 and the output exists.
  auto r = run_tool(dir, {"-o", "OUT.OVR", "--no-data", "app.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(read_bytes(dir.file("OUT.OVR")).empty());
  // The exact text also proves what gives no warning: C1 and C2, which read the cycle without
  // being part of it, and &Save in the File menu, which is on another level. Hot keys are compared
  // without regard to case, and an item without a marker uses its first letter. Menu warnings come
  // before those for formulas, so the lines are not in order of number.
  EXPECT_EQ(r.err,
            "app.toml:13: warning: [[menu]]: the items \"&Save\" (line 10) and \"&sort\" have the same hot key S; "
            "the key reaches only the first\n"
            "app.toml:16: warning: [[menu]]: the items \"&Save\" (line 10) and \"Sum\" have the same hot key S; "
            "the key reaches only the first\n"
            "app.toml:28: warning: [named_menus] VQ: the items \"&No\" (line 28) and \"&Nope\" have the same hot key N; "
            "the key reaches only the first\n"
            "app.toml:4: warning: the formula of A1 reads its own cell (a cycle)\n"
            "app.toml:5: warning: the formulas of B1, B2, B3 form a cycle (each reads another of them, directly or not)\n");
}

TEST(QuireBuildErrors, EchoedTextIsCutAndWriteFailuresSayWhy) {
  ScratchDir dir;
  // A key of a million characters is quoted by its first 40 and its length.
  dir.write("big.toml", std::string(kMinimalApp) + std::string(1000000, 'x') + " = 1\n[names]\n" +
                            "\"" + std::string(20, 'n') + "\u00e9\" = \"A1\"\n");
  auto big = run_tool(dir, {"big.toml"});
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err, "big.toml:3: unknown key \"" + std::string(40, 'x') + "... (1000000 characters)\" in [application]\n"
                     "big.toml:5: range name \"" + std::string(20, 'N') + "\u00e9\" must have 1 to 15 characters\n");
  // Outputs that cannot be written give the system's reason.
  dir.write("app.toml", kMinimalApp);
  auto missing = run_tool(dir, {"-o", "nodir/OUT.OVR", "app.toml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quire-build: cannot write nodir/OUT.OVR: No such file or directory\n");
  // A file that may not grow (as on a full disk): the write fails part way.
  auto limited = test::run_process({"/bin/sh", "-c", std::string("trap '' XFSZ; ulimit -f 8; exec ") + QUIRE_BUILD_TOOL +
                                                         " -o OUT.OVR --no-data app.toml"},
                                   {}, 20000, dir.path());
  // The file size limit normally ends a process with the signal XFSZ. The shell ignores it, and
  // the tool started by exec inherits that, so the write fails with an error the tool can report.
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err, "quire-build: cannot write OUT.OVR: File too large\n");
  // The part already written is gone as well: neither OUT.OVR nor a temporary file is in the list.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"app.toml", "big.toml"}));
}

TEST(QuireBuildErrors, TooManyDistinctAttributeCombinations) {
  ScratchDir dir;
  std::string toml = std::string(kMinimalApp) + "[cells]\n";
  // 16 decimal counts x 17 kinds of format ... 272 distinct triples.
  const char* kinds[] = {"fixed", "scientific", "currency", "comma", "percent"};
  // Each combination gets its own cell, counted by n. Five kinds, 16 decimal counts and four
  // endings make 320 cells, A1 to A320.
  int n = 0;
  for (const char* k : kinds)
    for (int dec = 0; dec <= 15; ++dec)
      for (const char* mod : {"", " zero-blank", " trim-zeros", " point"})
        toml += "A" + std::to_string(++n) + " = { format = \"" + k + " " + std::to_string(dec) + mod + "\" }\n";
  dir.write("app.toml", toml);
  auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
  EXPECT_EQ(r.status, 1);
  // A record has one byte for its attribute index, which gives the values 0 to 255 and so the
  // limit of 256 combinations. The build has to be refused, because a larger index could not be
  // stored.
  EXPECT_TRUE(contains(r.err, "more than 256 different")) << r.err;
  EXPECT_EQ(dir.entries().size(), 1u);
}

// ---- command line and dump -----------------------------------------------------------------

TEST(QuireBuildCommandLine, OptionsErrorsAndHelp) {
  ScratchDir dir;
  struct CliCase {
    std::vector<std::string> args;
    int status;
    std::string out_part, err_part;
  };
  // Mistakes on the command line end with status 2, and a source that cannot be read ends with 1.
  // An empty expected part matches any output, so each row checks just the stream it fills in.
  const std::vector<CliCase> cases = {
      {{"--help"}, 0, "usage: quire-build", ""},
      {{"--version"}, 0, "quire-build ", ""},
      {{"--frobnicate", "x.toml"}, 2, "", "unknown option --frobnicate"},
      {{"-o"}, 2, "", "-o needs a file name"},
      {{}, 2, "", "no source file"},
      {{"a.toml", "b.toml"}, 2, "", "more than one source"},
      // The whole file is missing: no line number.
      {{"missing.toml"}, 1, "", "quire-build: cannot read the source missing.toml: No such file or directory\n"},
      {{"."}, 1, "", "quire-build: cannot read the source .: it is a directory\n"},
  };
  for (const auto& c : cases) {
    auto r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_TRUE(contains(r.out, c.out_part)) << r.out;
    EXPECT_TRUE(contains(r.err, c.err_part)) << r.err;
    // The usage text goes to the error output for a wrong command line, whereas --help prints it
    // to the normal output.
    if (c.status == 2) {
      EXPECT_TRUE(contains(r.err, "usage: quire-build")) << r.err;
    }
  }
}

TEST(QuireBuildCommandLine, ASuccessfulBuildSaysWhatItWrote) {
  ScratchDir dir;
  // The five cells are A1, A2 and the three of the area, which have a format but no value. The
  // formula in A2 counts as a cell and again as a formula.
  dir.write("app.toml", std::string(kMinimalApp) + "[cells]\nA1 = 2\nA2 = \"=A1*2\"\n\"B1..B3\" = { format = \"fixed 2\" }\n"
                                                   "[messages]\n900 = \"Mine\"\n");
  auto r = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The number of messages is taken from the file that was written, so the expected line stays
  // right when the catalogue grows.
  const std::size_t messages = decode_resource(read_bytes(dir.file("OUT.OVR"))).messages.size();
  EXPECT_GT(messages, 100u);
  EXPECT_EQ(r.out, "quire-build: wrote OUT.OVR, OUT.WKQ: 5 cells, 1 formulas, " + std::to_string(messages) + " messages\n");
  EXPECT_EQ(r.err, "");
  // A second build keeps the data file and says only what it wrote.
  auto again = run_tool(dir, {"-o", "OUT.OVR", "app.toml"});
  EXPECT_EQ(again.out, "quire-build: wrote OUT.OVR: 5 cells, 1 formulas, " + std::to_string(messages) + " messages\n");
  // Errors about the whole file name the file without a line number.
  dir.write("bare.toml", "[cells]\nA1 = 1\n");
  auto bare = run_tool(dir, {"bare.toml"});
  EXPECT_EQ(bare.err, "bare.toml: the source needs an [application] table with the name\n");
}

TEST(QuireBuildCommandLine, OutputsBesideTheExamplesAreIgnoredByGit) {
  const std::vector<std::string> outputs = {"examples/demo/LOAN.OVR", "examples/demo/LOAN.WKQ", "examples/demo/LOAN",
                                            "examples/demo/LOANUI.QIF", "examples/demo/LOAN.OVR.qb-tmp42"};
  std::string git;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
  // Walks the entries of PATH up to the first directory with a git that can be run. When no colon
  // is left, find returns npos, and min turns that into the end of the text. For "/bin:/usr/bin"
  // the entries start at 0 and 5, and the next start, 14, is past the length 13 and ends the loop.
  for (std::size_t at = 0; git.empty() && at <= path.size();) {
    const std::size_t end = std::min(path.find(':', at), path.size());
    const std::string candidate = path.substr(at, end - at) + "/git";
    if (::access(candidate.c_str(), X_OK) == 0) git = candidate;
    at = end + 1;
  }
  if (git.empty()) GTEST_SKIP() << "no git";
  // With --no-index git applies the ignore rules without looking at which files are tracked. It
  // prints the paths that are ignored, so the source added at the end of the list must be absent
  // from the output.
  std::vector<std::string> argv{git, "-C", QUIRE_SOURCE_DIR, "check-ignore", "--no-index"};
  argv.insert(argv.end(), outputs.begin(), outputs.end());
  argv.push_back("examples/demo/loan.toml");
  auto r = test::run_process(argv);
  // git check-ignore ends with 0 when some path is ignored and with 1 when none is. Status 1 is
  // therefore a real result and goes on to the comparison, where it fails; other values mean that
  // git could not answer.
  if (r.status != 0 && r.status != 1) GTEST_SKIP() << "no git checkout here: " << r.err;
  std::string expected;
  for (const auto& o : outputs) expected += o + "\n";
  EXPECT_EQ(r.out, expected);  // the source itself is not ignored
}

TEST(QuireBuildDump, ShowsWhatTheSourceSaid) {
  ScratchDir dir;
  std::string source = kMenuSource;
  // The cell line has to stand inside [cells], which ends where [names] begins. The tables added
  // to the end of the source are new ones, so they can follow the last table.
  source.insert(source.find("[names]"), "C1 = \"=A20+1\"\n");
  build_source(dir, source + "[worksheet]\nwidths = { A = 18 }\npointer = \"B3\"\n[international]\ncurrency = \"DM\"\n",
               {}, "APP.OVR");
  auto r = run_tool(dir, {"--dump", "APP.OVR"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The dump shows what was stored, not what was typed: the command name "file-save" appears as
  // 1029 and "answer-replace" as 1045, and the macro "report" as A20.
  for (const char* line : {"interface: in the block", "CurrencySymbol @222 = \"DM\"",
                           "\"&Calculate\" command 1002 description \"Recalculate the plan\"", "\"&Report\" macro A20",
                           "\"&Save\" command 1029", "\"&Overwrite\" command 1045", "A20 flags 0E00 label left protected \"{GOTO}B3~\"",
                           "name \"REPORT\" = A20", "ViewColumnWidths @5382 = [0]=18", "ViewPointerColumn @5958 = 2",
                           "formula chain: 1 formulas", "C1: HEADER257(", " INT(01 00) +"})
    EXPECT_TRUE(contains(r.out, line)) << "missing: " << line << "\n" << r.out;
  // Bound executables and linked interface files dump the same cells and menus.
  build_source(dir, kMenuSource, {"--bind", "--runtime", QUIRE_BINARY}, "APPX");
  auto b = run_tool(dir, {"--dump", "APPX"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(contains(b.out, "\"&Report\" macro A20"));
  build_source(dir, kMenuSource, {"--interface", "APP.QIF"}, "LINKED.OVR");
  auto l = run_tool(dir, {"--dump", "LINKED.OVR"});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_TRUE(contains(l.out, "interface: linked file \"APP.QIF\""));
  EXPECT_TRUE(contains(l.out, "\"&Overwrite\" command 1045"));
}

TEST(QuireBuildDump, DamagedFilesGiveAMessage) {
  ScratchDir dir;
  // One good file serves every case. The damage functions take their bytes by value, so each
  // starts from the undamaged content.
  Bytes good = build_source(dir, kMenuSource, {}, "APP.OVR");
  auto write = [&](const std::string& name, const Bytes& b) { dir.write(name, std::string(b.begin(), b.end())); };
  struct DamageCase {
    std::string name;
    std::function<Bytes(Bytes)> damage;
    std::string message;
  };
  // Writes v at position at as four bytes, low byte first, and returns the changed copy:
  // 0xFFFFFF00 is stored as 00 FF FF FF. A position without room for four bytes leaves the content
  // as it was.
  auto set32 = [](Bytes b, std::size_t at, std::uint32_t v) {
    if (at + 4 <= b.size())
      for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  // The positions are fields of the header and trailer: byte 4 is the offset of the menus, byte 20
  // that of the worksheet, and size - 8 the length. A huge length puts the start of the block
  // before the file, and 1000000001 is one above the largest offset that is accepted.
  const std::vector<DamageCase> cases = {
      {"signature", [](Bytes b) { b.back() ^= 1; return b; }, "signature is wrong"},
      {"cut", [](Bytes b) { b.resize(b.size() / 2); return b; }, "damaged file"},
      {"length", [&](Bytes b) { return set32(b, b.size() - 8, 0xFFFFFF00u); }, "before the start"},
      {"offset", [&](Bytes b) { return set32(b, 20, 1000000001u); }, "out of range"},
      {"menus", [&](Bytes b) { return set32(b, 4, 0x7FFFFFF0u); }, "cut short"},
      {"stream", [&](Bytes b) {
         // Inside the menu tree's stream, after the section's four counts.
         const std::size_t menus = b[4] | b[5] << 8 | b[6] << 16;
         // Forty bytes are overwritten from 40 bytes into the section, so the counts at its front
         // stay valid and the error has to come from decoding the stream itself. The second
         // condition keeps the loop inside the file.
         for (std::size_t i = menus + 40; i < menus + 80 && i < b.size(); ++i) b[i] = 0xFF;
         return b;
       }, "damaged file"},
  };
  for (const auto& c : cases) {
    write(c.name, c.damage(good));
    auto r = run_tool(dir, {"--dump", c.name});
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << ": " << r.err;
  }
  // Offset 1 000 000 000 is still in range (the section is then missing, not refused).
  write("limit", set32(good, 20, 1000000000u));
  // The dump still fails, since the file has nothing at that offset, but with another message.
  // Together with the "offset" case this fixes the limit from both sides.
  auto r = run_tool(dir, {"--dump", "limit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(contains(r.err, "out of range")) << r.err;
}

}  // namespace
}  // namespace quire
