/*
 * Turns the program's arguments into a resource file and a data file name, or into an outcome
 * saying why there is none. A non-zero stamp mode takes the resource from the first argument; mode
 * 0 looks for the program's own executable. Files are checked through env.exists, and when that is
 * unset no file counts as found. Callers must look at the outcome before using the names.
 */
#include "startup/command_line.h"

#include "core/dos_names.h"
#include "files/messages.h"

namespace quire {

std::string usage_line(const ProgramStamp& stamp) {
  std::string line = message_text(34) + " " + stamp.base_name + " ";
  if (stamp.mode != 0) line += message_text(35) + " ";
  return line + message_text(161);
}

CommandLine interpret_command_line(const std::vector<std::string>& raw_args, const ProgramStamp& stamp,
                                   const CommandLineEnvironment& env) {
  CommandLine result;
  std::vector<std::string> args;
  // Arguments past the second are dropped without an error.
  for (size_t i = 0; i < raw_args.size() && i < 2; ++i) args.push_back(upper_case(raw_args[i]));

  if (stamp.mode != 0) {
    if (args.empty()) {
      result.outcome = CommandLine::Usage;
      return result;
    }
    std::string resource = with_extension(args[0], "OVR", true);
    if (args.size() > 1) result.data_file_name = args[1];
    std::string full = absolute_dos_name(resource, env.starting_directory);
    if (!env.exists || !env.exists(full)) {
      result.outcome = CommandLine::NotFound;
      result.missing_name = resource;
      return result;
    }
    result.resource_file_name = full;
    return result;
  }

  if (!args.empty()) result.data_file_name = args[0];
  // An empty argument counts as none here and gets the base name in the starting directory.
  if (result.data_file_name.empty()) result.data_file_name = join_dos_path(env.starting_directory, stamp.base_name);
  if (!env.own_executable.empty() && env.exists && env.exists(env.own_executable)) {
    result.resource_file_name = env.own_executable;
    return result;
  }
  // The search along the starting directory and PATH: the DOS name with ".EXE", then the
  // host form without an extension.
  std::string exe = stamp.base_name + ".EXE";
  std::vector<std::string> dirs{env.starting_directory};
  for (const std::string& d : split_path_list(env.path)) dirs.push_back(d);
  // The name is the outer loop, so the .EXE form is tried in every directory before the bare name
  // is tried in any. With two directories, the third try is the bare name in the first one.
  for (const std::string& candidate : {exe, stamp.base_name}) {
    for (const std::string& dir : dirs) {
      std::string full = absolute_dos_name(join_dos_path(dir, candidate), env.starting_directory);
      if (env.exists && env.exists(full)) {
        result.resource_file_name = full;
        return result;
      }
    }
  }
  result.outcome = CommandLine::NotFound;
  result.missing_name = exe;
  return result;
}

}  // namespace quire
