// The record store: look-ups by name and hot-key path, macro items added and removed,
// hidden items, hints, freed trees, the menu bar text.
#include "menus/menu_fixture.h"

namespace quire::menu_test {
namespace {

// Exercises the menu record store on a freshly loaded tree, without opening a menu or reading a
// key. Each test starts from the same fifteen records, changes them through store calls or by
// writing record fields directly, and then reads the result back as names, positions or return
// values. Two helpers carry most list checks: one turns a list into plain names, the other
// verifies links and end marks after an edit. Handles are what the store calls take and return,
// while the link fields inside a record hold record indexes, so a test that writes a link divides
// the handle by the record size.
class StoreTest : public MenuTest {
 protected:
  // Macro items stand last both in File (Print) and in the main list (Report), so removing them
  // has to hand the end mark to the item before. Deep puts one list a level lower, to show that
  // edits reach nested lists.
  void SetUp() override {
    MenuTest::SetUp();
    TreeBuilder().load(
        {command("&Calculate", 1002, "Recalculate"),
         sub("&File", {command("&Save", 1029), command("&Retrieve", 1028), macro("&Print", 2, 20)}),
         sub("&Tools", {sub("&Deep", {command("&One", 1141)})}), macro("&Report", 3, 30)},
        {{"FER", {command("&Replace", 1045), command("&Backup", 1046)}}, {"VQ", {command("&No", 1140)}}});
  }
  // The callback returns true to go on; returning false would end the walk early.
  static std::vector<std::string> list_names(MenuHandle head) {
    std::vector<std::string> out;
    for_each_in_list(head, [&](MenuHandle h) {
      out.push_back(strip_hot_key(menu_name(h)));
      return true;
    });
    return out;
  }
  // Every list is circular both ways and its positions run 1, 2 …, 3.
  static void expect_sound_list(MenuHandle head) {
    std::vector<MenuHandle> members;
    for_each_in_list(head, [&](MenuHandle h) {
      members.push_back(h);
      return true;
    });
    ASSERT_FALSE(members.empty());
    // The modulo closes the circle: with three members, i = 2 compares the last record's next link
    // with member 0, and member 0's prev link with the last.
    for (std::size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(menu_next(members[i]), members[(i + 1) % members.size()]);
      EXPECT_EQ(menu_prev(members[(i + 1) % members.size()]), members[i]);
    }
    EXPECT_EQ(menu_record(members.front())->position, 1);
    if (members.size() > 1) {
      EXPECT_EQ(menu_record(members.back())->position, 3);
    }
  }
};

// The result is the first item of the named menu's list, not the record that bears the name: "FER"
// gives Replace. Neither another case nor a prefix matches, and the hot-key marker counts as part
// of the name, as in "&Main".
TEST_F(StoreTest, FindMenuComparesNamesExactly) {
  EXPECT_EQ(name_of(find_menu("FER")), "Replace");
  EXPECT_EQ(name_of(find_menu("VQ")), "No");
  EXPECT_EQ(find_menu("fer"), kNoMenu);
  EXPECT_EQ(find_menu("FE"), kNoMenu);
  EXPECT_EQ(find_menu("RSL"), kNoMenu);
  EXPECT_EQ(find_menu("&Main"), main_menu());
}

// The first letter chooses among the root and the named menus beside it, and each further letter
// descends one list: "MTDO" goes Main, Tools, Deep, One. "MCX" fails because Calculate has no list
// to descend into, and an empty path finds nothing.
TEST_F(StoreTest, FindByPathFollowsHotKeysIgnoringCase) {
  struct Case { const char* path; const char* found; } cases[] = {
      {"M", "Main"}, {"MF", "File"}, {"mfr", "Retrieve"}, {"MTDO", "One"}, {"MC", "Calculate"},
      {"FB", "Backup"}, {"VN", "No"}, {"MX", nullptr}, {"MFX", nullptr}, {"MCX", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    MenuHandle h = find_by_path(c.path);
    if (c.found == nullptr)
      EXPECT_EQ(h, kNoMenu) << c.path;
    else
      EXPECT_EQ(name_of(h), c.found) << c.path;
  }
}

TEST_F(StoreTest, FindByPathStepsOverDialogs) {
  MenuHandle file = find_by_path("MF");
  // Type 4 takes the record out of path look-ups both as the target and as a step on the way, so
  // Save below it can't be reached either.
  menu_record(file)->type = 4;
  EXPECT_EQ(find_by_path("MF"), kNoMenu);
  EXPECT_EQ(find_by_path("MFS"), kNoMenu);
}

// An unmarked name answers to its first character, yet the marker is placed before the first
// capital or digit. The two can differ: "zz Top" has the key 'z' but becomes "zz &Top". A doubled
// ampersand is a literal one and marks nothing, and a name with neither capital nor digit stays
// unmarked.
TEST_F(StoreTest, HotKeyMarkers) {
  struct Case { const char* name; char key; const char* stripped; const char* marked; } cases[] = {
      {"&Save", 'S', "Save", "&Save"},     {"Sa&ve", 'v', "Save", "Sa&ve"},
      {"save", 's', "save", "save"},       {"1st", '1', "1st", "&1st"},
      {"AT&&T", 'A', "AT&T", "&AT&&T"},    {"zz Top", 'z', "zz Top", "zz &Top"},
      {"", '\0', "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hot_key_of(c.name), c.key) << c.name;
    EXPECT_EQ(strip_hot_key(c.name), c.stripped) << c.name;
    EXPECT_EQ(with_hot_key(c.name), c.marked) << c.name;
  }
}

// The third argument is the record to link behind; kNoMenu starts a new circular list. The last
// two arguments land in number and extra. Positions must be repaired on both sides of an
// insertion, since list walks rely on the end mark.
TEST_F(StoreTest, NewItemLinksBehindItsPredecessor) {
  // Alone: a list of its own.
  MenuHandle a = new_item("Alpha", "first", kNoMenu, 5, 6);
  ASSERT_NE(a, kNoMenu);
  const MenuRecord* r = menu_record(a);
  EXPECT_EQ(r->type, 2);
  EXPECT_EQ(r->position, 1);
  EXPECT_EQ(menu_next(a), a);
  EXPECT_EQ(menu_prev(a), a);
  EXPECT_EQ(r->number, 5);
  EXPECT_EQ(r->extra, 6);
  EXPECT_EQ(menu_name(a), "&Alpha");
  EXPECT_EQ(menu_description(a), "first");
  // Behind the only record: last; behind the last: the old last becomes middle.
  MenuHandle b = new_item("&beta", "", a, 1, 1);
  EXPECT_EQ(menu_record(b)->position, 3);
  EXPECT_EQ(menu_record(a)->position, 1);
  MenuHandle c = new_item("gamma", "", b, 1, 1);
  EXPECT_EQ(menu_record(b)->position, 2);
  EXPECT_EQ(menu_record(c)->position, 3);
  // Behind a middle record: middle.
  MenuHandle d = new_item("delta", "", a, 1, 1);
  EXPECT_EQ(menu_record(d)->position, 2);
  EXPECT_EQ(list_names(a), (std::vector<std::string>{"Alpha", "delta", "beta", "gamma"}));
  expect_sound_list(a);
  EXPECT_EQ(menu_description(b), "");
  // An empty description is stored as -1, meaning no text at all, and not as an offset to an empty
  // string.
  EXPECT_EQ(menu_record(b)->text, -1);
}

TEST_F(StoreTest, NewItemCutsNameAndDescription) {
  MenuHandle h = new_item(std::string(30, 'N'), std::string(250, 'd'), kNoMenu, 1, 1);
  // The name is cut to 24 characters before the marker is added, so the stored text here is 25
  // long.
  EXPECT_EQ(menu_name(h), "&" + std::string(24, 'N'));
  EXPECT_EQ(menu_name(new_item("lower case", "", kNoMenu, 1, 1)), "lower case");  // no character to mark
  EXPECT_EQ(menu_description(h), std::string(200, 'd'));
  EXPECT_EQ(new_item("x", "", 12345 * 24, 1, 1), kNoMenu);  // no such predecessor
}

// The path names the parent, and the new item goes to the end of that parent's list. Export is
// passed without a marker but gets one on its capital, which is how "MFE" finds it afterwards.
TEST_F(StoreTest, AppendAndRemoveMacroItems) {
  EXPECT_TRUE(append_macro_item("MF", "Export", "Write a file", 4, 9));
  EXPECT_TRUE(append_macro_item("MTD", "&Two", "", 4, 10));
  EXPECT_FALSE(append_macro_item("MC", "x", "", 1, 1));   // no sub-list
  EXPECT_FALSE(append_macro_item("MQ", "x", "", 1, 1));   // not found
  EXPECT_EQ(list_names(menu_child(find_by_path("MF"))),
            (std::vector<std::string>{"Save", "Retrieve", "Print", "Export"}));
  expect_sound_list(menu_child(find_by_path("MF")));
  EXPECT_EQ(name_of(find_by_path("MFE")), "Export");

  // Removal goes by record type, not by who added the item: Print and Report came with the loaded
  // tree and vanish too. Tools then has to become the marked end of the main list.
  remove_macro_items();
  EXPECT_EQ(list_names(main_menu()), (std::vector<std::string>{"Calculate", "File", "Tools"}));
  EXPECT_EQ(list_names(menu_child(find_by_path("MF"))), (std::vector<std::string>{"Save", "Retrieve"}));
  EXPECT_EQ(list_names(menu_child(find_by_path("MTD"))), (std::vector<std::string>{"One"}));
  expect_sound_list(main_menu());
  expect_sound_list(menu_child(find_by_path("MF")));
  // The named menus are not the main menu's.
  EXPECT_EQ(list_names(find_menu("FER")), (std::vector<std::string>{"Replace", "Backup"}));
}

TEST_F(StoreTest, AppMenuItemsAreRemovedAloneAndForgottenOnLoad) {
  ASSERT_TRUE(append_app_menu_item("MF", "&Export", "", 4, 9));
  ASSERT_TRUE(append_app_menu_item("MTD", "&Two", "", 4, 10));
  ASSERT_TRUE(append_app_menu_item("F", "&Keep", "", 4, 11));  // a named menu's list
  ASSERT_TRUE(append_macro_item("MF", "&Other", "", 4, 12));    // not APPMENU's
  EXPECT_FALSE(append_app_menu_item("MC", "x", "", 1, 1));
  // Three, although five appends were tried: the refused one and the plain macro item are not
  // counted.
  EXPECT_EQ(app_menu_items(), 3);
  remove_app_menu_items();
  EXPECT_EQ(app_menu_items(), 0);
  EXPECT_EQ(list_names(menu_child(find_by_path("MF"))),
            (std::vector<std::string>{"Save", "Retrieve", "Print", "Other"}));
  EXPECT_EQ(list_names(menu_child(find_by_path("MTD"))), (std::vector<std::string>{"One"}));
  EXPECT_EQ(list_names(find_menu("FER")), (std::vector<std::string>{"Replace", "Backup"}));
  EXPECT_EQ(list_names(main_menu()), (std::vector<std::string>{"Calculate", "File", "Tools", "Report"}));
  expect_sound_list(menu_child(find_by_path("MF")));
  expect_sound_list(menu_child(find_by_path("MTD")));

  // A new tree: what APPMENU added to the old one is forgotten, the new tree is left whole.
  ASSERT_TRUE(append_app_menu_item("MF", "&Export", "", 4, 9));
  TreeBuilder().load({sub("&File", {command("&Save", 1029), macro("&Print", 2, 20)})});
  // This call must follow each load. Handles are derived from record positions, so one kept from
  // the old tree could name an unrelated record in the new one.
  menu_store_tree_loaded();
  EXPECT_EQ(app_menu_items(), 0);
  remove_app_menu_items();
  EXPECT_EQ(list_names(menu_child(find_by_path("MF"))), (std::vector<std::string>{"Save", "Print"}));
}

TEST_F(StoreTest, RemovingEveryItemOfAListLeavesItsParentEmpty) {
  MenuHandle head = menu_child(find_by_path("MF"));
  // The loop stops at the end mark, so it needs a list of at least two items; a single record is
  // marked 1 and would never end it. The type is set before the test so that the last item is
  // changed as well.
  for (MenuHandle h = head;;) {  // make every item of File a macro item
    menu_record(h)->type = 2;
    if (menu_record(h)->position == 3) break;
    h = menu_next(h);
  }
  remove_macro_items();
  // The parent must lose its child link with its last item, or it would point at a freed record.
  // Without a list it then refuses appends, just as a plain command does.
  EXPECT_EQ(menu_child(find_by_path("MF")), kNoMenu);
  EXPECT_FALSE(append_macro_item("MF", "x", "", 1, 1));
}

TEST_F(StoreTest, RepeatedAppendsReuseRecordsAndTexts) {
  // Clearing the loaded macro items first means each later round removes and adds just the one
  // Export item.
  remove_macro_items();
  const std::size_t pool = loaded_menus().pool.size();
  ASSERT_TRUE(append_macro_item("MF", "Export", "Write a file", 4, 9));
  const int in_use = menu_records_in_use();
  const std::size_t grown = loaded_menus().pool.size();
  for (int i = 0; i < 200; ++i) {
    remove_macro_items();
    ASSERT_TRUE(append_macro_item("MF", "Export", "Write a file", 4, 9)) << i;
  }
  EXPECT_EQ(menu_records_in_use(), in_use);
  EXPECT_EQ(loaded_menus().pool.size(), grown);
  // Shows that the first append did enlarge the pool, so the equal sizes after 200 rounds come
  // from reuse.
  EXPECT_GT(grown, pool);
}

// Hiding turns state 0 into 1 and unhiding turns 1 back into 0; state 3 passes through both
// untouched. Path look-up still finds hidden items, or they could not be inspected here.
TEST_F(StoreTest, HideAndUnhide) {
  EXPECT_TRUE(hide_item("MFS"));
  EXPECT_FALSE(hide_item("MFZ"));
  EXPECT_EQ(menu_record(find_by_path("MFS"))->hidden, 1);
  menu_record(find_by_path("MFR"))->hidden = 3;
  EXPECT_TRUE(hide_item("MFR"));  // found; a state other than 0 stays
  EXPECT_EQ(menu_record(find_by_path("MFR"))->hidden, 3);
  EXPECT_FALSE(menu_visible(find_by_path("MFS")));
  unhide_all();
  EXPECT_EQ(menu_record(find_by_path("MFS"))->hidden, 0);
  EXPECT_EQ(menu_record(find_by_path("MFR"))->hidden, 3);
}

// Stands in for the question whether a macro is supplying the input; the test flips the flag and
// the store asks through the function.
bool g_macro_driving = false;
bool macro_driving() { return g_macro_driving; }

// State 0 shows in both situations, 1 and 3 in neither, and 2 just while a macro is driving.
TEST_F(StoreTest, VisibilityByHiddenState) {
  set_macro_driving_test(macro_driving);
  MenuHandle h = find_by_path("MFS");
  struct Case { int state; bool macro; bool visible; } cases[] = {
      {0, false, true}, {0, true, true}, {1, false, false}, {1, true, false},
      {2, false, false}, {2, true, true}, {3, false, false}, {3, true, false},
  };
  for (const Case& c : cases) {
    menu_record(h)->hidden = static_cast<std::uint8_t>(c.state);
    g_macro_driving = c.macro;
    EXPECT_EQ(menu_visible(h), c.visible) << c.state << " " << c.macro;
  }
  g_macro_driving = false;
}

// Two hints in a row must restore "Recalculate", not "Hint one", so the original is saved on the
// first change and kept on the second. Hints are cut at 79 characters.
TEST_F(StoreTest, HintsRememberTheFirstDescription) {
  EXPECT_TRUE(set_hint("MC", "Hint one"));
  EXPECT_TRUE(set_hint("MC", "Hint two"));
  EXPECT_EQ(menu_description(find_by_path("MC")), "Hint two");
  EXPECT_TRUE(set_hint("MFS", std::string(100, 'h')));
  EXPECT_EQ(menu_description(find_by_path("MFS")), std::string(79, 'h'));
  EXPECT_TRUE(set_hint("MZ", "ignored"));  // an unknown path is ignored
  EXPECT_FALSE(set_hint("MC", ""));
  restore_hints();
  EXPECT_EQ(menu_description(find_by_path("MC")), "Recalculate");
  EXPECT_EQ(menu_description(find_by_path("MFS")), "");
  // An item that had no description goes back to having none, rather than keeping an empty text.
  EXPECT_EQ(menu_record(find_by_path("MFS"))->text, -1);
  EXPECT_EQ(menu_record(find_by_path("MC"))->callback, 0);
}

TEST_F(StoreTest, FreeTreeReleasesEveryRecord) {
  const int before = menu_records_in_use();
  MenuHandle a = new_item("one", "", kNoMenu, 1, 1);
  MenuHandle b = new_item("two", "", a, 1, 2);
  MenuHandle c = new_item("sub", "", kNoMenu, 1, 3);
  // Hangs the separate list under b. Freeing from a must then follow both the next link to b and
  // the child link to c, three records in all.
  menu_record(b)->child = c / kMenuRecordSize;
  EXPECT_EQ(menu_records_in_use(), before + 3);
  free_tree(a);
  EXPECT_EQ(menu_records_in_use(), before);
  EXPECT_EQ(menu_record(a), nullptr);
  EXPECT_EQ(menu_record(c), nullptr);
  free_tree(0);  // the root is never freed
  EXPECT_EQ(menu_records_in_use(), before);
}

TEST_F(StoreTest, MenuBarText) {
  EXPECT_EQ(menu_bar_text(), "Calculate File Tools Report ");
  hide_item("MT");
  EXPECT_EQ(menu_bar_text(), "Calculate File Report ");
  MenuHandle last = find_by_path("MR");
  // The kept part is 22 characters and each new name adds 10 with its blank, 122 in all, so the
  // text is cut at 79.
  for (int i = 0; i < 10; ++i) last = new_item("Longname" + std::to_string(i), "", last, 1, 1);
  std::string bar = menu_bar_text();
  EXPECT_EQ(bar.size(), 79u);
  EXPECT_EQ(bar.substr(0, 22), "Calculate File Report ");
}

TEST_F(StoreTest, DamagedLinksEndTheWalk) {
  MenuRecord* file = menu_record(find_by_path("MF"));
  // The walk ends at File instead of following the bad index, so Tools and Report drop out of
  // reach while everything before the break still works.
  file->next = 9999;  // beyond the store
  EXPECT_EQ(find_by_path("MT"), kNoMenu);
  std::vector<std::string> names = list_names(main_menu());
  EXPECT_EQ(names, (std::vector<std::string>{"Calculate", "File"}));
  // A list without a last mark that never comes back to its head stops after the limit.
  MenuHandle save = find_by_path("MFS");
  menu_record(save)->position = 2;
  menu_record(menu_next(save))->position = 2;
  menu_record(menu_next(menu_next(save)))->position = 2;
  // Print now leads back to Retrieve, giving a loop that misses Save, the head. With no end mark
  // either, just the step limit can stop the walk. The callback's own bound of 100000 makes a
  // missing limit a failed check instead of a hang.
  menu_record(menu_next(menu_next(save)))->next = menu_next(save) / kMenuRecordSize;
  int steps = 0;
  for_each_in_list(save, [&](MenuHandle) { return ++steps < 100000; });
  EXPECT_EQ(steps, kMaxMenuRecords);
}

TEST_F(StoreTest, EmptyStore) {
  loaded_menus_reset();
  EXPECT_EQ(menu_root(), kNoMenu);
  EXPECT_EQ(main_menu(), kNoMenu);
  EXPECT_EQ(find_menu("VQ"), kNoMenu);
  EXPECT_EQ(find_by_path("M"), kNoMenu);
  EXPECT_EQ(menu_bar_text(), "");
  MenuHandle h = new_item("x", "", kNoMenu, 1, 1);  // a macro-built menu needs no tree
  EXPECT_NE(h, kNoMenu);
  // Handle 0 belongs to the root, so a new record must not take it even when no tree is loaded;
  // otherwise the macro's menu would pass for the root.
  EXPECT_NE(h, 0);
  EXPECT_EQ(menu_root(), kNoMenu);
}

}  // namespace
}  // namespace quire::menu_test
