// Text and DOS-name helpers (see dos_names.h).
#include "core/dos_names.h"

#include <cctype>

namespace quire {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// characters above 127 can be where char is signed.
std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

namespace {
// Index of the first character after the last separator or drive colon. Searching for a dot from
// here keeps one in a directory, as in "C:\A.B\FILE", from passing for an extension.
size_t name_start(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

bool has_extension(const std::string& name) {
  return name.find('.', name_start(name)) != std::string::npos;
}

// The extension is passed without its dot and starts at the first dot of the file name, so
// replacing in "A.B.C" with "TXT" gives "A.TXT".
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

// With the current directory "C:\WORK", "..\a.txt" becomes "C:\A.TXT", "\a.txt" also becomes
// "C:\A.TXT", and "D:a.txt" becomes "D:\A.TXT".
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
    // Reached for a relative name with no drive or with the current directory's own drive, the one
    // case where the current directory applies.
    base = current_directory;
    rest = "\\" + rest;
  } else {
    // Only one current directory is known, so a relative name on another drive is taken from that
    // drive's root.
    base = drive;
    rest = "\\" + rest;
  }
  // Fold "." and ".." components.
  std::vector<std::string> parts;
  // The drive is left out of the path here and put back at the end, so ".." can't remove it.
  std::string path = (base.size() > 2 ? base.substr(2) : std::string()) + rest;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root is dropped, so the result never climbs above it.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = upper_case(drive);
  // The root keeps its backslash, "C:\", since "C:" alone would mean the drive's current
  // directory.
  if (parts.empty()) return out + "\\";
  for (const std::string& p : parts) out += "\\" + p;
  return upper_case(out);
}

std::string dos_directory_of(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  // "C:FILE" gives "C:", and a plain name gives an empty string.
  if (slash == std::string::npos) return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : "";
  // The root keeps its backslash: "C:\FILE" gives "C:\".
  if (slash == 2 && name[1] == ':') return name.substr(0, 3);
  return name.substr(0, slash);
}

// Both ';' and ':' separate entries, and empty entries are dropped.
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

}  // namespace quire
