// The file commands' modes, indicators and action codes, and the start-up hooks they install.
#include "datafile_fixture.h"
#include "core/dispatch.h"
#include "core/startup_hooks.h"

namespace quire::datafile_test {
namespace {

// Sends the file commands by number through dispatch_command and compares the returned action code
// with the modes held in data_file_state and shown in panel_indicators. The start-up hooks are
// called directly, first with a missing file and then with a good one. Both need SetUp's order:
// the resets come first, then the registration that installs what is tested.
class FileCommands : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    dispatch_reset();
    startup_hooks_reset();
    register_data_file_subsystem();
  }
  void TearDown() override {
    dispatch_reset();
    startup_hooks_reset();
    DataFileTest::TearDown();
  }
};

TEST_F(FileCommands, CombineAndSaveContentsModesSetTheirIndicators) {
  struct Case {
    int command, action, combine, save_contents;
  } cases[] = {
      {1031, 2, 1, 0}, {1032, 2, -1, 0}, {1030, 2, 0, 0},
      {1040, 1, 0, 1}, {1041, 1, 0, -1}, {1039, 1, 0, 0},
  };
  // The rows share one state and run in order: 1030 has to bring the -1 left by 1032 back to 0,
  // and the save rows then expect combine to stay 0.
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(dispatch_command(c.command), c.action);
    EXPECT_EQ(data_file_state().combine_mode, c.combine);
    EXPECT_EQ(panel_indicators().combine, c.combine);
    EXPECT_EQ(data_file_state().save_contents, c.save_contents);
    EXPECT_EQ(panel_indicators().save_contents, c.save_contents);
  }
}

TEST_F(FileCommands, ReserveReleaseAndLinksRedrawTheReadOnlyIndicator) {
  write("W.WKQ", raw_records({{0, bof()}, {1, {}}}));
  startup_state().data_file_name = "C:\\W.WKQ";
  EXPECT_EQ(dispatch_command(2001), 0);
  EXPECT_FALSE(panel_indicators().read_only);
  EXPECT_EQ(dispatch_command(2002), 0);
  EXPECT_TRUE(panel_indicators().read_only);
  EXPECT_EQ(dispatch_command(2003), 0);
}

TEST_F(FileCommands, StartupHooksLoadTheDataFileAndItsLinks) {
  StartupHooks& h = startup_hooks();
  // An assertion, because the calls below go through these hooks.
  ASSERT_TRUE(h.load_data_file && h.load_links && h.prompt_file_name);
  write("START.WKQ", raw_records({{0, bof()}, {13, int_body(0, 0, 42)}, {1, {}}}));
  EXPECT_FALSE(h.load_data_file("C:\\MISSING.WKQ"));
  EXPECT_EQ(message(), message_text(384) + " C:\\MISSING.WKQ");
  ASSERT_TRUE(h.load_data_file("C:\\START.WKQ"));
  // int_body counts column and row from 0 and cell_at from 1, so (0, 0) is read back as (1, 1).
  EXPECT_EQ(cell_at(1, 1).value, 42);
  EXPECT_TRUE(data_file_state().reserved);
  EXPECT_EQ(startup_state().data_file_name, "C:\\START.WKQ");
  h.load_links();  // no links: nothing happens
  EXPECT_EQ(data_file_state().link_count, 0);
}

}  // namespace
}  // namespace quire::datafile_test
