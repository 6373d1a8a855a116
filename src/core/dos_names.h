// Text and DOS-name helpers: upper-casing, extensions, joining a directory and a name, absolute
// names with "." and ".." folded, the directory of a name, and PATH-style lists.
//
// Global state: none.
#pragma once
#include <string>
#include <vector>

namespace quire {

std::string upper_case(std::string text);
std::string with_extension(const std::string& name, const std::string& extension, bool replace);
bool has_extension(const std::string& name);
std::string join_dos_path(const std::string& directory, const std::string& name);
std::string absolute_dos_name(const std::string& name, const std::string& current_directory);
std::string dos_directory_of(const std::string& name);  // "C:\DIR" of "C:\DIR\FILE.EXT"
std::vector<std::string> split_path_list(const std::string& path);

}  // namespace quire
