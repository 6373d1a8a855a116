// The command line of the run-time (after the harness options are removed): generic mode
// "ProgramName [DataFileName]", bound mode "[DataFileName]", and the usage line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/stamp.h"

namespace quire {

struct CommandLine {
  enum Outcome { Ok, Usage, NotFound } outcome = Ok;
  std::string resource_file_name;  // full DOS name (Ok)
  std::string data_file_name;      // as given, upper-cased ("" when none)
  std::string missing_name;        // the name reported with message 364 (NotFound)
};

struct CommandLineEnvironment {
  std::string starting_directory;                        // "C:\DIR"
  std::function<bool(const std::string&)> exists;        // a DOS file name exists
  std::string path;                                      // PATH
  std::string own_executable;                            // bound mode: our executable, DOS name ("" unknown)
};

// args are the arguments after the program name.
CommandLine interpret_command_line(const std::vector<std::string>& args, const ProgramStamp& stamp,
                                   const CommandLineEnvironment& env);

// "Correct Syntax is QUIRE ProgramName [DataFileName]" (bound mode leaves out ProgramName).
std::string usage_line(const ProgramStamp& stamp);

}  // namespace quire
