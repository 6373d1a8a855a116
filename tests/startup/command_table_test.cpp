// The command table that the dispatch registration and quire-build share: its marks say
// exactly which numbers the installed subsystems handle, and its names are unique.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/startup_hooks.h"
#include "startup/subsystems.h"

namespace quire {
namespace {

TEST(CommandTable, HandledMarksAreTheRegisteredHandlers) {
  dispatch_reset();
  install_subsystems();
  for (int n = 1000; n <= 5999; ++n) {
    const CommandInfo* c = find_command(n);
    const bool registered = command_handler(n) != nullptr;
    EXPECT_EQ(registered, c != nullptr && c->handled) << n << (c ? " " + std::string(c->name) : " (no command)");
  }
  dispatch_reset();
  startup_hooks() = StartupHooks{};
}

TEST(CommandTable, NamesAreUniqueAndLookUpBothWays) {
  std::set<std::string> names;
  int last = 999;
  for (const CommandInfo& c : command_table()) {
    EXPECT_GT(c.number, last);
    EXPECT_LE(c.number, 5999);
    last = c.number;
    EXPECT_TRUE(names.insert(std::string(c.name)).second) << c.name;
    for (char ch : c.name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) || ch == '-') << c.name;
    EXPECT_FALSE(c.text.empty()) << c.name;
    ASSERT_EQ(find_command(c.name), &c);
    ASSERT_EQ(find_command(c.number), &c);
  }
  EXPECT_EQ(find_command(1029)->name, "file-save");
  EXPECT_EQ(find_command("file-save")->number, 1029);
  EXPECT_EQ(find_command(999), nullptr);
  EXPECT_EQ(find_command(1100), nullptr);  // an empty entry of the resident table
  EXPECT_EQ(find_command("File-Save"), nullptr);
}

// docs/authoring.md lists every command with its number, name and whether it is handled.
TEST(CommandTable, TheAuthoringGuideListsEveryCommand) {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/docs/authoring.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  for (const CommandInfo& c : command_table()) {
    const std::string row = "| " + std::to_string(c.number) + " | `" + std::string(c.name) + "` | " +
                            (c.handled ? "yes" : "not yet") + " | ";
    EXPECT_NE(doc.find(row), std::string::npos) << "docs/authoring.md lacks: " << row;
  }
}

}  // namespace
}  // namespace quire
