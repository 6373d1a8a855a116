// The program stamp and the command-line rules of start-up.
#include <gtest/gtest.h>

#include <set>

#include "core/dos_names.h"
#include "core/stamp.h"
#include "files/builtin_messages.h"
#include "files/messages.h"
#include "startup/command_line.h"

namespace quire {
namespace {

// Checks how the program learns its name and mode from the stamp and what it makes of its
// arguments under each mode. Mode 1 expects a program name first and an optional data file after
// it; mode 0 is bound to one application, so its first argument is already the data file. The
// built-in messages, the usage line and the DOS name helpers are tested on their own. The
// command-line tests run against a made-up environment, so no real files or PATH matter.
TEST(Stamp, ShippedStampIsGenericQuire) {
  ProgramStamp stamp = read_program_stamp();
  EXPECT_EQ(stamp.base_name, "QUIRE");
  EXPECT_EQ(stamp.mode, 1);
}

TEST(Stamp, DecodeNameField) {
  // A field is nine characters: eight for the name, filled up with +, then the mode digit.
  struct Case { const char* field; const char* name; int mode; } cases[] = {
      {"QUIRE+++1", "QUIRE", 1},
      {"RUN+++++1", "RUN", 1},
      {"LOANPLAN0", "LOANPLAN", 0},   // no "+": all eight characters
      {"A+B+++++0", "A", 0},          // the name ends at the first "+"
      {"++++++++1", "", 1},
  };
  for (const auto& c : cases) {
    ProgramStamp s = decode_stamp(c.field);
    EXPECT_EQ(s.base_name, c.name) << c.field;
    EXPECT_EQ(s.mode, c.mode) << c.field;
  }
}

TEST(Stamp, PatchFindsTheMarkerOnce) {
  std::string image = "binary prefix " + stamp_marker() + "QUIRE+++1 suffix";
  // The new name is upper-cased and padded to eight characters, so loan with mode 0 is written as
  // LOAN++++0 over the nine characters after the marker.
  ASSERT_TRUE(patch_stamp(&image, "loan", '0'));
  size_t at = image.find(stamp_marker());
  EXPECT_EQ(image.substr(at + kStampMarkerLength, 9), "LOAN++++0");
  // Names of 1–8 characters only; a second marker makes the place ambiguous.
  EXPECT_FALSE(patch_stamp(&image, "", '0'));
  EXPECT_FALSE(patch_stamp(&image, "NINECHARS", '0'));
  std::string twice = image + stamp_marker() + "QUIRE+++1";
  EXPECT_FALSE(patch_stamp(&twice, "X", '0'));
  std::string none = "no marker here";
  EXPECT_FALSE(patch_stamp(&none, "X", '0'));
}

TEST(BuiltinMessages, EighteenTextsAndTheReservedEntry) {
  const std::set<int> numbers{34, 35, 161, 364, 123, 43, 354, 104, 105, 261, 375, 370, 350, 351, 353, 382, 383, 410};
  for (int n : numbers) EXPECT_TRUE(builtin_message(n).has_value()) << n;
  EXPECT_EQ(builtin_message(0).value(), "");
  EXPECT_EQ(builtin_message(105).value(), "Found Improper Version of ");
  EXPECT_EQ(builtin_message(123).value(), " Loading. Please Wait... ");
  int count = 0;
  for (int n = 0; n < 1000; ++n) count += builtin_message(n).has_value();
  // The eighteen numbers above plus message 0, which is present with an empty text. Counting over
  // the whole range also catches a built-in text whose number is not in the set.
  EXPECT_EQ(count, 19);
}

TEST(BuiltinMessages, NeverAskTheResourceFile) {
  // The message source is shared state, so it is cleared first. The one set below holds a
  // reference to the local counter, and the reset at the end drops it before that counter goes
  // away.
  messages_reset();
  int asked = 0;
  set_message_source([&](int n) -> std::optional<std::string> {
    ++asked;
    return "file text " + std::to_string(n);
  });
  EXPECT_EQ(message_text(364), "File not found");
  EXPECT_EQ(asked, 0);
  // Number 19 is not built in, so the source is asked, exactly once; after the reset the same
  // number gives an empty text.
  EXPECT_EQ(message_text(19), "file text 19");
  EXPECT_EQ(asked, 1);
  messages_reset();
  EXPECT_EQ(message_text(19), "");
}

TEST(UsageLine, GenericAndBound) {
  EXPECT_EQ(usage_line({"QUIRE", 1}), "Correct Syntax is QUIRE ProgramName [DataFileName]");
  EXPECT_EQ(usage_line({"RUN", 1}), "Correct Syntax is RUN ProgramName [DataFileName]");
  EXPECT_EQ(usage_line({"LOAN", 0}), "Correct Syntax is LOAN [DataFileName]");
}

TEST(DosNames, ExtensionsAndAbsoluteNames) {
  // The last argument says whether an extension already present is replaced: with true BUDGET.APP
  // becomes BUDGET.OVR, with false DATA.TXT stays. A dot in a directory name does not count as an
  // extension.
  EXPECT_EQ(with_extension("BUDGET", "OVR", true), "BUDGET.OVR");
  EXPECT_EQ(with_extension("BUDGET.APP", "OVR", true), "BUDGET.OVR");
  EXPECT_EQ(with_extension("DIR.X\\BUDGET", "OVR", true), "DIR.X\\BUDGET.OVR");
  EXPECT_EQ(with_extension("DATA.TXT", "WKQ", false), "DATA.TXT");
  EXPECT_FALSE(has_extension("C:\\A.B\\NAME"));
  EXPECT_TRUE(has_extension("NAME.X"));
  // A name without a drive takes the one of the current directory, letters become upper case and
  // slashes backslashes. Going up stops at the root: three steps up from C:\A still give C:\X.
  struct Case { const char* name; const char* cwd; const char* full; } cases[] = {
      {"BUDGET.OVR", "C:\\HOME\\ANN", "C:\\HOME\\ANN\\BUDGET.OVR"},
      {"..\\X.OVR", "C:\\HOME\\ANN", "C:\\HOME\\X.OVR"},
      {"\\APPS\\X.OVR", "C:\\HOME", "C:\\APPS\\X.OVR"},
      {"D:\\X.OVR", "C:\\HOME", "D:\\X.OVR"},
      {"sub/x.ovr", "C:\\", "C:\\SUB\\X.OVR"},
      {"..\\..\\..\\X", "C:\\A", "C:\\X"},
      {".", "C:\\A", "C:\\A"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_dos_name(c.name, c.cwd), c.full) << c.name;
  EXPECT_EQ(dos_directory_of("C:\\HOME\\ANN\\X.WKQ"), "C:\\HOME\\ANN");
  // The root keeps its backslash, unlike other directories.
  EXPECT_EQ(dos_directory_of("C:\\X.WKQ"), "C:\\");
  // The colon after a drive letter must not split the list, while in a Unix list the colon is the
  // separator.
  EXPECT_EQ(split_path_list("C:\\BIN;D:\\TOOLS"), (std::vector<std::string>{"C:\\BIN", "D:\\TOOLS"}));
  EXPECT_EQ(split_path_list("/usr/bin:/bin"), (std::vector<std::string>{"/usr/bin", "/bin"}));
}

// The file system is a set of full names, held by value in the lambda so that it outlives this
// call. The match is exact, so a lookup succeeds only when the rules have built the very same
// upper-case absolute name.
CommandLineEnvironment env_with(std::set<std::string> files, std::string path = "") {
  CommandLineEnvironment env;
  env.starting_directory = "C:\\WORK";
  env.path = path;
  env.exists = [files](const std::string& n) { return files.count(n) > 0; };
  return env;
}

TEST(CommandLineRules, GenericMode) {
  ProgramStamp generic{"QUIRE", 1};
  auto env = env_with({"C:\\WORK\\BUDGET.OVR"});
  CommandLine none = interpret_command_line({}, generic, env);
  EXPECT_EQ(none.outcome, CommandLine::Usage);

  CommandLine ok = interpret_command_line({"budget"}, generic, env);
  EXPECT_EQ(ok.outcome, CommandLine::Ok);
  EXPECT_EQ(ok.resource_file_name, "C:\\WORK\\BUDGET.OVR");
  EXPECT_EQ(ok.data_file_name, "");

  // Another extension becomes OVR; the data file name is upper-cased; extra arguments ignored.
  CommandLine other = interpret_command_line({"budget.app", "mydata", "extra"}, generic, env);
  EXPECT_EQ(other.outcome, CommandLine::Ok);
  EXPECT_EQ(other.resource_file_name, "C:\\WORK\\BUDGET.OVR");
  EXPECT_EQ(other.data_file_name, "MYDATA");

  CommandLine missing = interpret_command_line({"nothere"}, generic, env);
  EXPECT_EQ(missing.outcome, CommandLine::NotFound);
  // The name reported is the one given, with its extension and in upper case, but without the
  // directory.
  EXPECT_EQ(missing.missing_name, "NOTHERE.OVR");
}

TEST(CommandLineRules, BoundMode) {
  ProgramStamp bound{"LOAN", 0};
  // Found through our own executable first.
  auto env = env_with({"C:\\OPT\\LOAN"});
  env.own_executable = "C:\\OPT\\LOAN";
  CommandLine self = interpret_command_line({}, bound, env);
  EXPECT_EQ(self.outcome, CommandLine::Ok);
  EXPECT_EQ(self.resource_file_name, "C:\\OPT\\LOAN");
  // Without an argument the data file takes the stamp's name in the starting directory, with no
  // extension added here.
  EXPECT_EQ(self.data_file_name, "C:\\WORK\\LOAN");

  // Then along the starting directory and PATH, ".EXE" first; the argument is the data file.
  auto search = env_with({"C:\\TOOLS\\LOAN.EXE"}, "C:\\BIN;C:\\TOOLS");
  // Neither C:\WORK nor C:\BIN holds the file, so the search goes on to the second PATH entry. The
  // data name is only upper-cased, not made absolute.
  CommandLine found = interpret_command_line({"figures"}, bound, search);
  EXPECT_EQ(found.outcome, CommandLine::Ok);
  EXPECT_EQ(found.resource_file_name, "C:\\TOOLS\\LOAN.EXE");
  EXPECT_EQ(found.data_file_name, "FIGURES");

  CommandLine missing = interpret_command_line({}, bound, env_with({}));
  EXPECT_EQ(missing.outcome, CommandLine::NotFound);
  EXPECT_EQ(missing.missing_name, "LOAN.EXE");
}

}  // namespace
}  // namespace quire
