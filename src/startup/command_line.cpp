#include "startup/command_line.h"

#include <cctype>

#include "files/messages.h"

namespace quire {

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {
size_t name_start(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

bool has_extension(const std::string& name) {
  return name.find('.', name_start(name)) != std::string::npos;
}

std::string with_extension(const std::string& name, const std::string& extension, bool replace) {
  size_t start = name_start(name);
  size_t dot = name.find('.', start);
  if (dot != std::string::npos) {
    if (!replace) return name;
    return name.substr(0, dot) + "." + extension;
  }
  return name + "." + extension;
}

std::string join_dos_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  if (last == '\\' || last == '/') return directory + name;
  return directory + "\\" + name;
}

std::string absolute_dos_name(const std::string& name, const std::string& current_directory) {
  std::string n = name;
  for (char& c : n)
    if (c == '/') c = '\\';
  bool has_drive = n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':';
  std::string drive = has_drive ? n.substr(0, 2) : current_directory.substr(0, 2);
  std::string rest = has_drive ? n.substr(2) : n;
  std::string base;
  if (!rest.empty() && rest[0] == '\\') {
    base = drive;
  } else if (!has_drive || (current_directory.size() >= 2 &&
                            std::toupper(static_cast<unsigned char>(current_directory[0])) ==
                                std::toupper(static_cast<unsigned char>(n[0])))) {
    base = current_directory;
    rest = "\\" + rest;
  } else {
    base = drive;
    rest = "\\" + rest;
  }
  // Fold "." and ".." components.
  std::vector<std::string> parts;
  std::string path = (base.size() > 2 ? base.substr(2) : std::string()) + rest;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = upper_case(drive);
  if (parts.empty()) return out + "\\";
  for (const std::string& p : parts) out += "\\" + p;
  return upper_case(out);
}

std::string dos_directory_of(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  if (slash == std::string::npos) return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : "";
  if (slash == 2 && name[1] == ':') return name.substr(0, 3);
  return name.substr(0, slash);
}

std::vector<std::string> split_path_list(const std::string& path) {
  std::vector<std::string> dirs;
  std::string current;
  for (char c : path) {
    if (c == ';' || c == ':') {
      // A drive letter's colon belongs to the directory ("C:\BIN;D:\TOOLS").
      if (c == ':' && current.size() == 1 && std::isalpha(static_cast<unsigned char>(current[0]))) {
        current.push_back(c);
        continue;
      }
      if (!current.empty()) dirs.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) dirs.push_back(current);
  return dirs;
}

std::string usage_line(const ProgramStamp& stamp) {
  std::string line = message_text(34) + " " + stamp.base_name + " ";
  if (stamp.mode != 0) line += message_text(35) + " ";
  return line + message_text(161);
}

CommandLine interpret_command_line(const std::vector<std::string>& raw_args, const ProgramStamp& stamp,
                                   const CommandLineEnvironment& env) {
  CommandLine result;
  std::vector<std::string> args;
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
