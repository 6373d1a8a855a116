// Printing through the external print program: the data file's bytes, the command line, the
// run through the program runner and the message of each exit code.
#include "output/print_external.h"

#include "output/print_fixture.h"
#include "view/panel.h"
#include "core/startup_state.h"

namespace quire::print_test {
namespace {

// Fixture that gives the external printing code a start-up state with two different directories:
// the scratch directory as the starting one and C:\APPS for the resource file. An expected path
// that mixes them up therefore fails.
class External : public PrintTest {
 protected:
  // The base set-up goes first, so that its resets cannot touch the start-up values set after it;
  // TearDown undoes the layers in reverse order.
  void SetUp() override {
    PrintTest::SetUp();
    startup_state_reset();
    startup_state().starting_directory = host_to_dos(dir_.path());
    startup_state().resource_file_name = "C:\\APPS\\LOAN.OVR";
  }
  void TearDown() override {
    print_external_reset();
    startup_state_reset();
    PrintTest::TearDown();
  }
  // Common stem of the expected files: the directory comes from the starting directory, the name
  // from the resource file without its extension.
  std::string base() const { return host_to_dos(dir_.path()) + "\\LOAN"; }
};

// Two bytes, low byte first: 300 becomes 2C 01. Values must lie within 0 to 65535.
std::string u16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Row comes before column here, the reverse of the label and number helpers, and the length counts
// the text bytes alone.
std::string record(int row, int col, char kind, const std::string& text) {
  return u16(row) + u16(col) + kind + u16(static_cast<int>(text.size())) + text;
}

// Row 4 yields no record in any column because its first cell starts with a bar; hidden column 2
// keeps its place as width 0 but yields no record either. The repeating label "\-" arrives already
// filled to its column width, six dashes.
TEST_F(External, TheDataFileHoldsWidthsAndTheCellsColumnByColumn) {
  label(1, 1, "'ab");
  label(1, 2, "\"r");
  label(1, 3, "^c");
  label(1, 4, "|skipped row");
  label(2, 1, "'in a hidden column");
  number(3, 1, 12);
  label(3, 2, "\\-");
  label(3, 3, "'|x");
  label(3, 4, "'on the skipped row");
  set_column_hidden(2, true);
  width(3, 6);
  range(1, 1, 3, 4);
  const std::vector<char> data = external_data_file();
  const std::string expected = std::string("VXGd", 4) + '\0' + u16(1) + u16(4) + u16(1) + u16(3) + "\x09" + '\0' +
                               "\x06" + record(1, 1, 'L', "ab") + record(2, 1, 'R', "r") + record(3, 1, 'C', "c") +
                               record(1, 3, 'R', "12") + record(2, 3, 'D', "------") + record(3, 3, 'B', "x") +
                               std::string(7, '\0');
  // Comparing whole strings by size matters, since the data is full of zero bytes.
  EXPECT_EQ(std::string(data.begin(), data.end()), expected);
}

TEST_F(External, TheCommandLineCarriesTheDestinationAndTheOptions) {
  PrintSettings& s = print_settings();
  struct Case {
    uint16_t options;
    int destination;
    const char* tail;
  };
  // Horizontal and vertical together give the single switch /FIT, not both switches.
  const Case cases[] = {
      {0, 0, "  /P:LPT1:"},
      {kExternalPortrait | kExternalNoFormFeed, 3, "  /P:COM2: /PORT /NFD"},
      {kExternalLandscape | kExternalHorizontal, 5, "  /P:LPT2 /LAND /HORZ"},
      {kExternalVertical, 0, "  /P:LPT1: /VERT"},
      {kExternalHorizontal | kExternalVertical, 0, "  /P:LPT1: /FIT"},
  };
  for (const Case& c : cases) {
    s.external_options = c.options;
    s.destination = c.destination;
    EXPECT_EQ(external_command_line(), base() + c.tail);
  }
  EXPECT_EQ(external_data_file_name(), base() + ".vxg");
}

TEST_F(External, ExitCodesAndTheirMessages) {
  struct Case {
    int result, message;
    bool format_file;
  };
  const Case cases[] = {{0, 0, false},    {9, 0, false},    {10, 364, true}, {53, 364, true}, {76, 364, true},
                        {11, 340, true},  {12, 340, true},  {57, 378, true}, {68, 378, true}, {75, 373, true},
                        {77, 0, false},   {255, 0, false},  {256, 371, false}};
  // The name starts empty for each case, so one left by an earlier case cannot pass.
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(external_result_message(c.result, &name), c.message) << c.result;
    EXPECT_EQ(name, c.format_file ? base() + ".FMT" : "") << c.result;
  }
  // 512 stands apart from the table: it shares message 364 with code 10 but names the program, not
  // the format file.
  std::string name;
  EXPECT_EQ(external_result_message(512, &name), 364);
  EXPECT_EQ(name, "vxg.EXE");
}

struct ProgramRun {
  std::string program, args, data;
  int result = 0;
};
// The runner lambda captures nothing, so it reports through this global; the test resets it before
// use.
ProgramRun g_run;

TEST_F(External, GoWritesTheFileRunsTheProgramAndDeletesTheFile) {
  label(1, 1, "'hello");
  range(1, 1, 1, 1);
  print_settings().mode = 1;
  g_run = ProgramRun();
  g_run.result = 10;
  set_print_program_runner([](const std::string& program, const std::string& args) {
    g_run.program = program;
    g_run.args = args;
    // The file has to be read during the run, as it is gone once print_external_go returns.
    g_run.data = PrintTest::test_read(dos_to_host(external_data_file_name()));
    return g_run.result;
  });
  // The Enter key is queued before the call, because the call runs to its end before the test
  // could type anything.
  test::screen::type_keys({13});
  print_external_go();
  EXPECT_EQ(g_run.program, "VXG");
  EXPECT_EQ(g_run.args, base() + "  /P:LPT1:");
  EXPECT_EQ(g_run.data.substr(0, 4), "VXGd");
  EXPECT_NE(g_run.data.find("hello"), std::string::npos);
  EXPECT_FALSE(dos_exists(external_data_file_name())) << "the data file never stays behind";
  EXPECT_EQ(message_being_built(), message_text(364) + ": " + base() + ".FMT");  // built in: "File not found"
  // No program at all: 512, the program's name.
  set_print_program_runner(nullptr);
  test::screen::type_keys({13});
  print_external_go();
  EXPECT_EQ(message_being_built(), message_text(364) + ": vxg.EXE");
  EXPECT_FALSE(dos_exists(external_data_file_name()));
}

}  // namespace
}  // namespace quire::print_test
