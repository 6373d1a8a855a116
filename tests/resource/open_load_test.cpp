// The run-time hooks over DOS files: opening failures with their reports, loading and
// installing, the message cache, the shared-file mode, linked files along PATH, the title.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/startup_hooks.h"
#include "resource/resource_fixture.h"
#include "startup/subsystems.h"
#include "view/title_screen.h"

namespace quire::resource_test {
namespace {

TEST_F(ResourceTest, OpeningFailuresAreReportedWithTheirMessages) {
  Sample s;
  Bytes bad = s.file();
  bad[bad.size() - 1] = 0;
  write_bytes("BAD.OVR", bad);
  Block big = s.block();
  big.offset_override[5] = 1000000001;
  write_bytes("BIG.OVR", big.build());
  Block edge = s.block();
  edge.offset_override[4] = 1000000000;
  write_bytes("EDGE.OVR", edge.build());
  Bytes seek = s.file();
  seek[seek.size() - 5] = 0x40;  // L far beyond the start of the file
  write_bytes("SEEK.OVR", seek);
  write_bytes("LINKED.OVR", s.linked_block("MISSING.INT"));
  write_bytes("MARKS.OVR", s.linked_block("MARKS.INT"));
  Bytes marks = s.interface_file();
  marks.back() = 0;
  write_bytes("MARKS.INT", marks);

  struct Case { const char* file; bool ok; std::string report; } cases[] = {
      {"C:\\NONE.OVR", false, "Can't open file C:\\NONE.OVR"},
      {"C:\\BAD.OVR", false, "Found Improper Version of  C:\\BAD.OVR"},
      {"C:\\BIG.OVR", false, "Not a valid input file"},
      {"C:\\EDGE.OVR", true, ""},
      {"C:\\SEEK.OVR", false, "File seek error C:\\SEEK.OVR"},
      {"C:\\LINKED.OVR", false, "File not found MISSING.INT"},
      {"C:\\MARKS.OVR", false, "Found Improper Version of  C:\\MARKS.INT"},
  };
  for (const Case& c : cases) {
    panel_reset();
    EXPECT_EQ(resource_open(c.file), c.ok) << c.file;
    EXPECT_EQ(report(), c.report) << c.file;
    EXPECT_EQ(resource_is_open(), c.ok);
    resource_close();
  }
}

TEST_F(ResourceTest, LoadInstallsTheApplication) {
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load()) << report();
  // Menus with their states applied.
  const LoadedMenus& m = loaded_menus();
  ASSERT_EQ(m.records.size(), 6u);
  EXPECT_EQ(m.records[2].hidden, 3);
  EXPECT_EQ(m.records[1].hidden, 0);
  EXPECT_EQ(menu_pool_text(m, m.records[5].name), "&Quit");
  // Settings: the application settings start-up reads, and the display flags kept.
  const ApplicationSettings& app = application_settings();
  EXPECT_TRUE(app.colour);
  EXPECT_TRUE(app.pulldown_menus);
  EXPECT_TRUE(app.confirm_quit);
  EXPECT_EQ(app.data_extension, "LNQ");
  EXPECT_EQ(app.message_column, 30);
  EXPECT_EQ(app.label_prefix, '^');
  EXPECT_EQ(field_text(loaded_settings_block(), settings_field::DefaultExtension), "LNQ");
  EXPECT_EQ(worksheet_strings()[6], "display option two");
  // Messages: resident, on disk, unknown.
  EXPECT_EQ(message_text(19), "Protected cell");
  EXPECT_EQ(message_text(200), "Disk message two hundred");
  EXPECT_EQ(message_text(201), "");
  EXPECT_FALSE(find_message(201));
}

TEST_F(ResourceTest, CellImagesAndTextsGoIntoTheCellStore) {
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load()) << report();
  EXPECT_EQ(cell_store_state().index_offset[2], 36);
  ASSERT_TRUE(cell_find(1, 1));
  EXPECT_EQ(current_cell().flags, 0x0600);
  EXPECT_EQ(cell_text(), "Hello");
  ASSERT_TRUE(cell_find(1, 2));
  EXPECT_EQ(current_cell().flags, 0x0800);
  EXPECT_EQ(cell_value_as_double(), 0.0);  // value fields are not stored
  ASSERT_TRUE(cell_find(1, 5));            // inside the run of rows 3..5
  EXPECT_EQ(current_cell().run_distance, 2);
  EXPECT_EQ(cell_text(), "---");
  EXPECT_FALSE(cell_find(1, 6));
  EXPECT_FALSE(cell_find(2, 1));
}

TEST_F(ResourceTest, BuiltInNumbersAreNeverReadFromTheFile) {
  Sample s;
  s.others.push_back({123, "FILE TEXT FOR 123"});
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load());
  EXPECT_EQ(message_text(375), "Not a valid input file");  // the file has it resident
  EXPECT_EQ(message_text(123), " Loading. Please Wait... ");  // and on disk
  EXPECT_EQ(message_text(0), "");
  EXPECT_EQ(message_cache_reads(), 0);
  EXPECT_EQ(message_state(123), 0);
}

TEST_F(ResourceTest, FortyOneDiskMessagesCycleTheCache) {
  Sample s;
  s.others.clear();
  auto text = [](int n) { return "Disk text number " + std::to_string(n); };
  for (int n = 1000; n <= 1040; ++n) s.others.push_back({n, text(n)});
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load());

  // 40 different messages fill the 40 slots in order, one read each.
  for (int n = 1000; n < 1040; ++n) ASSERT_EQ(message_text(n), text(n));
  EXPECT_EQ(message_cache_reads(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(message_cache_counter(i), 1) << i;
  EXPECT_EQ(message_state(1000), 1);
  EXPECT_EQ(message_state(1039), 40);

  // Hits count up without reading.
  EXPECT_EQ(message_text(1000), text(1000));
  EXPECT_EQ(message_text(1000), text(1000));
  EXPECT_EQ(message_cache_reads(), 40);
  EXPECT_EQ(message_cache_counter(0), 3);

  // The 41st takes the first least-used slot (slot 2, message 1001's): 1001 is on disk again.
  EXPECT_EQ(message_text(1040), text(1040));
  EXPECT_EQ(message_cache_reads(), 41);
  EXPECT_EQ(message_state(1040), 2);
  EXPECT_EQ(message_state(1001), 0);
  EXPECT_EQ(message_cache_counter(1), 1);

  // 1001 is read again and takes the first least-used slot, which is 1040's now.
  EXPECT_EQ(message_text(1001), text(1001));
  EXPECT_EQ(message_cache_reads(), 42);
  EXPECT_EQ(message_state(1001), 2);
  EXPECT_EQ(message_state(1040), 0);
  EXPECT_EQ(message_state(1002), 3);
  // Every text stays right however the slots move.
  for (int n = 1000; n <= 1040; ++n) EXPECT_EQ(message_text(n), text(n)) << n;
}

TEST_F(ResourceTest, UsageCountersStopAt32767) {
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load());
  for (int i = 0; i < 32800; ++i) message_text(39);
  EXPECT_EQ(message_cache_counter(0), 32767);
  EXPECT_EQ(message_text(39), "Press any key");
}

TEST_F(ResourceTest, SharedFileIsClosedAndReopenedForEachMessage) {
  for (bool shared : {false, true}) {
    Sample s;
    field_set(s.settings, settings_field::SharedResource, shared ? -1 : 0);
    write_bytes("LOAN.OVR", s.file());
    ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
    ASSERT_TRUE(resource_load());
    // While the run-time holds the file, another deny-write open is refused.
    DosHandle h = 0;
    int e = dos_open("C:\\LOAN.OVR", DosOpen::UpdateDenyWrite, &h);
    EXPECT_EQ(e == kDosOk, shared);
    if (e == kDosOk) dos_close(h);
    EXPECT_EQ(message_text(200), "Disk message two hundred");
    // A failed read (the file is gone) gives an empty text in the shared mode.
    if (shared) {
      ASSERT_EQ(dos_delete("C:\\LOAN.OVR"), kDosOk);
      EXPECT_EQ(message_text(39), "");
      EXPECT_EQ(message_text(200), "Disk message two hundred");  // still in its slot
    }
    resource_reset();
    messages_reset();
  }
}

TEST_F(ResourceTest, LinkedFileIsFoundAlongPath) {
  Sample s;
  make_dir("LIB");
  write_bytes("APP/LOAN.OVR", s.linked_block("LOAN.INT"));
  s.others[1].text = "From the linked file";
  write_bytes("LIB/LOAN.INT", s.interface_file());
  set_env("PATH", (root_ + "/NOWHERE:" + root_ + "/LIB").c_str());
  ASSERT_TRUE(resource_open("C:\\APP\\LOAN.OVR")) << report();
  EXPECT_EQ(open_resource_layout().linked_file, "C:\\LIB\\LOAN.INT");
  ASSERT_TRUE(resource_load()) << report();
  EXPECT_EQ(message_text(200), "From the linked file");
  EXPECT_EQ(loaded_menus().records.size(), 6u);
  EXPECT_EQ(field_text(loaded_settings_block(), settings_field::DefaultExtension), "LNQ");
}

TEST_F(ResourceTest, BoundExecutableLoadsLikeThePlainFile) {
  Sample s;
  s.prefix = Bytes(5000, 0x90);
  write_bytes("LOAN.EXE", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.EXE"));
  EXPECT_EQ(open_resource_layout().block_base, 5000);
  ASSERT_TRUE(resource_load());
  EXPECT_EQ(message_text(200), "Disk message two hundred");
  EXPECT_EQ(loaded_menus().records.size(), 6u);
}

TEST_F(ResourceTest, DamagedLoadReportsNotValid) {
  Sample s;
  s.records[1].next = 40;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  EXPECT_FALSE(resource_load());
  EXPECT_EQ(report(), "Not a valid input file C:\\LOAN.OVR");
  EXPECT_FALSE(message_catalogue_installed());
}

TEST_F(ResourceTest, TitleScreenWithColoursAndLoadingMessage) {
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(resource_load());
  ColourTable& t = active_colours();
  t[0] = 0x17;
  t[kColourLoading] = 0x4F;
  resource_show_title_screen();
  auto text_at = [](int row, int col, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(text_screen_get(row - 1, col - 1 + i) & 0xFF));
    return out;
  };
  auto attr_at = [](int row, int col) { return text_screen_get(row - 1, col - 1) >> 8; };
  EXPECT_EQ(text_at(2, 1, 16), "   Loan planner ");
  EXPECT_EQ(attr_at(2, 1), 0x1E);   // yellow on the first colour's background
  EXPECT_EQ(attr_at(2, 80), 0x1E);  // the line is padded in its colour
  EXPECT_EQ(text_at(3, 1, 5), "Boxed");
  EXPECT_EQ(attr_at(3, 1), 30);
  EXPECT_EQ(text_at(4, 1, 9), "{NOPE}odd");
  EXPECT_EQ(attr_at(4, 1), 0x17);
  EXPECT_EQ(text_at(20, 30, 25), " Loading. Please Wait... ");
  EXPECT_EQ(attr_at(20, 30), 0x4F);
}

TEST_F(ResourceTest, HooksAreRegistered) {
  startup_hooks_reset();
  resource_register_startup_hooks();
  StartupHooks& h = startup_hooks();
  EXPECT_TRUE(h.resource_open && h.resource_load && h.show_title_screen && h.resource_free && h.resource_close);
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  ASSERT_TRUE(h.resource_open("C:\\LOAN.OVR"));
  ASSERT_TRUE(h.resource_load());
  h.resource_free();
  EXPECT_TRUE(loaded_menus().records.empty());
  EXPECT_EQ(message_text(19), "");
  h.resource_close();
  EXPECT_FALSE(resource_is_open());
  startup_hooks_reset();
}

// SAVEOVRON keeps the resource file open, so messages are still read after its name has gone
// (the open file stays); SAVEOVROFF closes it, and the next read, which opens it by name,
// finds nothing. A shared application (closed after loading) is opened again by SAVEOVRON.
TEST_F(ResourceTest, KeepOpenReadsThroughTheOpenFileAndClosedReadsByName) {
  for (int shared : {0, -1}) {
    Sample s;
    s.others.push_back({201, "Disk message two hundred and one"});
    s.others.push_back({202, "Disk message two hundred and two"});
    field_set(s.settings, settings_field::SharedResource, shared);
    write_bytes("LOAN.OVR", s.file());
    ASSERT_TRUE(resource_open("C:\\LOAN.OVR"));
    ASSERT_TRUE(resource_load()) << report();
    ASSERT_TRUE(resource_keep_open(true));
    std::filesystem::rename(host("LOAN.OVR"), host("MOVED.OVR"));
    EXPECT_EQ(message_text(200), "Disk message two hundred") << shared;
    EXPECT_EQ(message_text(201), "Disk message two hundred and one") << shared;
    ASSERT_TRUE(resource_keep_open(false));
    EXPECT_EQ(message_text(202), "") << shared;
    EXPECT_FALSE(resource_keep_open(true));  // nothing to open again under the name
    std::filesystem::rename(host("MOVED.OVR"), host("LOAN.OVR"));
    resource_close();
    reset_all();
  }
}

}  // namespace
}  // namespace quire::resource_test
