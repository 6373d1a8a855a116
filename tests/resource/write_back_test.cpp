// The resource file update: what a save writes back (labels, names, widths, menu states;
// scratch columns and drill marks left out) found again by a new start, for a plain resource
// file, a bound program and a linked interface file; failures that leave the old file byte
// for byte; the shared setting; command 5041's settings alone.
#include <sys/stat.h>

#include <filesystem>

#include "files/resource_update.h"
#include "format/format_state.h"
#include "resource/resource_fixture.h"

namespace quire::resource_test {
namespace {

class WriteBackTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    resource_update_reset();
    resource_update_hooks().report = [this](int message, const std::string& text) {
      reports.push_back(std::to_string(message) + " " + text);
    };
  }
  void TearDown() override {
    resource_update_reset();
    ResourceTest::TearDown();
  }

  void load(const std::string& name) {
    ASSERT_TRUE(resource_open(name)) << report();
    ASSERT_TRUE(resource_load()) << report();
  }
  // A new start of the program over the same files.
  void start_again(const std::string& name) {
    reset_all();
    resource_update_reset();
    load(name);
  }

  // What a user changes: a label, a range name, a width, a menu state; and what must not
  // come back: a cell in the scratch column 257, a drill-down mark.
  static void change_things() {
    ASSERT_TRUE(cell_find(1, 1));
    cell_set_text("Howdy", 5);
    name_define("TOTAL", CellRange{2, 5, 3, 6});
    field_set_word(loaded_state_block(), state_field::ViewColumnWidths, 0, 17);
    loaded_menus().records[1].hidden = 2;
    cells_create(257, 1, 257, 1, kFlagLabel);
    ASSERT_TRUE(cell_find(257, 1));
    cell_set_text("scratch", 7);
    ASSERT_TRUE(cell_find(1, 2));
    cell_set_flags(static_cast<uint16_t>(current_cell().flags | kFlagDrill));
  }
  static void expect_changes_found() {
    ASSERT_TRUE(cell_find(1, 1));
    EXPECT_EQ(cell_text(), "Howdy");
    CellRange r;
    ASSERT_TRUE(name_range("TOTAL", &r));
    EXPECT_EQ(r, (CellRange{2, 5, 3, 6}));
    EXPECT_EQ(field_word(loaded_state_block(), state_field::ViewColumnWidths, 0), 17);
    EXPECT_EQ(loaded_menus().records[1].hidden, 2);
    EXPECT_FALSE(cell_find(257, 1));
    ASSERT_TRUE(cell_find(1, 2));
    EXPECT_EQ(current_cell().flags & kFlagDrill, 0);
    ASSERT_TRUE(cell_find(1, 4));  // the run of three rows
    EXPECT_EQ(cell_text(), "---");
    // The on-disk messages are found where the rebuilt file has them.
    EXPECT_EQ(message_text(200), "Disk message two hundred");
    EXPECT_EQ(message_text(39), "Press any key");
  }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(host("")))
      if (is_update_temporary_name(e.path().filename().string())) out.push_back(e.path().filename().string());
    return out;
  }

  std::vector<std::string> reports;
};

TEST_F(WriteBackTest, ASaveWritesTheChangesBackForTheNextStart) {
  Sample s;
  write_bytes("LOAN.OVR", s.file());
  load("C:\\LOAN.OVR");
  change_things();
  ASSERT_EQ(resource_write_back(), UpdateResult::Done) << (reports.empty() ? "" : reports[0]);
  // The running program reads its messages from the new file.
  EXPECT_EQ(message_text(200), "Disk message two hundred");
  const std::size_t first = read("LOAN.OVR").size();
  ASSERT_EQ(resource_write_back(), UpdateResult::Done);
  EXPECT_EQ(read("LOAN.OVR").size(), first) << "a second write-back keeps the size";
  const ResourceRead back = read_resource_file("C:\\LOAN.OVR");
  ASSERT_FALSE(back.failure) << describe_failure(*back.failure);
  EXPECT_TRUE(std::all_of(back.image.settings.begin(), back.image.settings.begin() + 10, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(temporaries().empty());
  start_again("C:\\LOAN.OVR");
  expect_changes_found();
}

TEST_F(WriteBackTest, ABoundProgramKeepsItsProgramPartAndItsMode) {
  Sample s;
  for (int i = 0; i < 5000; ++i) s.prefix.push_back(static_cast<std::uint8_t>(i * 7));
  write_bytes("LOAN", s.file());
  ASSERT_EQ(chmod(host("LOAN").c_str(), 0755), 0);
  load("C:\\LOAN");
  change_things();
  ASSERT_EQ(resource_write_back(), UpdateResult::Done) << (reports.empty() ? "" : reports[0]);
  const std::string after = read("LOAN");
  EXPECT_EQ(after.substr(0, 5000), std::string(s.prefix.begin(), s.prefix.end()));
  struct stat st;
  ASSERT_EQ(stat(host("LOAN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  start_again("C:\\LOAN");
  expect_changes_found();
}

TEST_F(WriteBackTest, ALinkedInterfaceFileGetsTheSettingsAndMenuStates) {
  Sample s;
  write_bytes("LOAN.OVR", s.linked_block("LOAN.INT"));
  write_bytes("LOAN.INT", s.interface_file());
  load("C:\\LOAN.OVR");
  change_things();
  format_settings().currency = "EUR";
  ASSERT_EQ(resource_write_back(), UpdateResult::Done) << (reports.empty() ? "" : reports[0]);
  const ResourceRead back = read_resource_file("C:\\LOAN.OVR");
  ASSERT_FALSE(back.failure) << describe_failure(*back.failure);
  EXPECT_TRUE(back.image.layout.linked);
  EXPECT_EQ(back.image.layout.header[0], 0u);
  EXPECT_EQ(back.image.layout.header[2], 0u);
  EXPECT_EQ(field_text(back.image.settings, settings_field::CurrencySymbol), "EUR");
  EXPECT_TRUE(temporaries().empty());
  start_again("C:\\LOAN.OVR");
  expect_changes_found();
  EXPECT_EQ(format_settings().currency, "EUR");
}

TEST_F(WriteBackTest, AFailureLeavesTheOldFilesByteForByte) {
  Sample s;
  const Bytes original = s.file();
  const Bytes linked = s.linked_block("LOAN.INT"), iface = s.interface_file();
  auto set_up = [&](bool with_link) {
    reset_all();
    reports.clear();
    write_bytes("LOAN.OVR", with_link ? linked : original);
    if (with_link) write_bytes("LOAN.INT", iface);
    load("C:\\LOAN.OVR");
    change_things();
  };
  for (bool with_link : {false, true}) {
    // What a complete update writes: the new files together.
    set_up(with_link);
    ASSERT_EQ(resource_write_back(), UpdateResult::Done);
    const long total = static_cast<long>(read("LOAN.OVR").size() + (with_link ? read("LOAN.INT").size() : 0));
    // Disk full at the first byte, inside the header, in the middle and at the last byte.
    for (long fault : {0L, 20L, total / 2, total - 1}) {
      SCOPED_TRACE((with_link ? "linked, fault at " : "plain, fault at ") + std::to_string(fault));
      set_up(with_link);
      resource_inject_write_fault(fault);
      EXPECT_EQ(resource_write_back(), UpdateResult::Failed);
      resource_inject_write_fault(-1);
      const Bytes& before = with_link ? linked : original;
      EXPECT_EQ(read("LOAN.OVR"), std::string(before.begin(), before.end()));
      if (with_link) {
        EXPECT_EQ(read("LOAN.INT"), std::string(iface.begin(), iface.end()));
      }
      EXPECT_TRUE(temporaries().empty());
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].rfind("153 No space left on device (writing C:\\QL", 0), 0u) << reports[0];
      // The program goes on with the old file.
      EXPECT_TRUE(resource_is_open());
      EXPECT_EQ(message_text(39), "Press any key");
    }
  }
}

TEST_F(WriteBackTest, AFileHeldByAnotherProgramIsNotTouched) {
  Sample s;
  const Bytes original = s.file();
  write_bytes("LOAN.OVR", original);
  DosHandle other = 0;
  ASSERT_EQ(dos_open("C:\\LOAN.OVR", DosOpen::UpdateDenyWrite, &other), kDosOk);
  load("C:\\LOAN.OVR");
  change_things();
  EXPECT_EQ(resource_write_back(), UpdateResult::Failed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "153 another program is using C:\\LOAN.OVR");
  EXPECT_EQ(read("LOAN.OVR"), std::string(original.begin(), original.end()));
  dos_close(other);
}

TEST_F(WriteBackTest, AFormulaChainBehindTheWorksheetStopsTheUpdate) {
  // The chain placed last (as index 6 would be): a rebuild from the worksheet on would lose it.
  Sample s;
  Block b = s.block();
  b.sections[6] = b.sections[3];
  b.sections[3].clear();
  Bytes probe = b.build();
  const std::uint32_t last = probe[24] | probe[25] << 8 | probe[26] << 16 | static_cast<std::uint32_t>(probe[27]) << 24;
  b.offset_override[3] = last;
  b.offset_override[6] = 0;
  const Bytes original = b.build();
  write_bytes("LOAN.OVR", original);
  load("C:\\LOAN.OVR");
  change_things();
  EXPECT_EQ(resource_write_back(), UpdateResult::Failed);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("cannot be rebuilt"), std::string::npos) << reports[0];
  EXPECT_EQ(read("LOAN.OVR"), std::string(original.begin(), original.end()));
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(WriteBackTest, ASharedResourceFileIsNeverWritten) {
  Sample s;
  field_set(s.settings, settings_field::SharedResource, -1);
  const Bytes original = s.file();
  write_bytes("LOAN.OVR", original);
  load("C:\\LOAN.OVR");
  change_things();
  EXPECT_EQ(resource_write_back(), UpdateResult::Skipped);
  EXPECT_EQ(resource_write_settings(), UpdateResult::Skipped);
  EXPECT_EQ(reports, (std::vector<std::string>{"393 "}));
  EXPECT_EQ(read("LOAN.OVR"), std::string(original.begin(), original.end()));
}

TEST_F(WriteBackTest, CommandFiveThousandFortyOneWritesTheSettingsAlone) {
  Sample s;
  const Bytes original = s.file();
  write_bytes("LOAN.OVR", original);
  load("C:\\LOAN.OVR");
  change_things();
  format_settings().currency = "EUR";
  ASSERT_EQ(resource_write_settings(), UpdateResult::Done) << (reports.empty() ? "" : reports[0]);
  const std::string after = read("LOAN.OVR");
  ASSERT_EQ(after.size(), original.size());
  const std::size_t at = 28;  // the sample's settings section comes first
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i < at || i >= at + 494) {
      ASSERT_EQ(static_cast<std::uint8_t>(after[i]), original[i]) << i;
    }
  start_again("C:\\LOAN.OVR");
  EXPECT_EQ(format_settings().currency, "EUR");
  ASSERT_TRUE(cell_find(1, 1));
  EXPECT_EQ(cell_text(), "Hello");  // the worksheet was not written
}

}  // namespace
}  // namespace quire::resource_test
