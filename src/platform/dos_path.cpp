// DOS names over host paths: the drive map, case-insensitive resolution, the current drive
// and directory, directory listings with DOS patterns and temporary names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/dos_internal.h"

namespace quire {
namespace dos_detail {
namespace {

// Translates between DOS names and host paths on top of a drive map read from the environment. A
// DOS name goes through resolve, which picks the drive, folds the name into components below the
// drive's root and then searches the host directories for their real spelling. The opposite way
// runs through host_to_drive, which finds a drive root holding a host path, and dos_text, which
// writes the result in upper case. Both ways share g_names, and the current directory is mostly
// taken from the host process, so a chdir elsewhere shows up here. Listings, file queries and
// temporary names are built on these two paths.
constexpr int kDrives = 26;

// Process-wide state shared by the functions below, with no locking of its own. Drive numbers
// index the arrays directly, so slot 0 stays unused and C: is slot 3.
struct NameState {
  bool drives_loaded = false;                           // the map below was read
  std::array<std::string, kDrives + 1> roots;           // host root per drive (1 = A:), "" unmapped
  int current_drive = 0;                                // 0: not chosen yet (follows the host cwd)
  // Components below the drive's root; an empty vector means the root itself. The entry of the
  // current drive serves as a fallback when the host directory cannot be placed on that drive.
  std::array<std::vector<std::string>, kDrives + 1> remembered;  // directory of a drive not current
  unsigned temp_counter = 0;                            // varies successive temporary names
};
NameState g_names;

// Folds ASCII letters and leaves other bytes alone, independent of the locale. Bytes of multi-byte
// characters pass unchanged, so folding keeps the length, which same_folded relies on when it
// compares sizes first.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
  for (char& c : s) c = fold(c);
  return s;
}

bool same_folded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The root is a special case because joining with "/" would otherwise give "//name".
std::string host_join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Empty pieces are dropped, so repeated, leading and trailing separators do not matter: "/a//b/"
// gives a and b, and "/" gives no components at all. The root test in below_root depends on the
// latter.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Folds "." and ".." into parts; ".." at the root stays at the root.
void append_components(std::vector<std::string>* parts, const std::vector<std::string>& components) {
  for (const std::string& c : components) {
    if (c == ".") continue;
    if (c == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    parts->push_back(c);
  }
}

// Gives the path with symbolic links resolved, or "" when it is missing or no directory. Drive
// roots pass through here so that they can be compared component by component with real host
// paths.
std::string real_directory(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return "";
  return buffer;
}

// Reads the map once, on first use; later changes of the environment are not seen until
// names_reset clears the flag. A variable that names no existing directory leaves its drive
// unmapped.
void load_drives() {
  if (g_names.drives_loaded) return;
  g_names.drives_loaded = true;
  for (int d = 1; d <= kDrives; ++d) {
    std::string var = "QUIRE_DRIVE_";
    var.push_back(static_cast<char>('A' + d - 1));
    const char* value = std::getenv(var.c_str());
    g_names.roots[d] = value ? real_directory(value) : "";
  }
  // C: falls back to the host root, so that a setup without variables still has one usable drive,
  // and that drive holds every absolute host path.
  if (g_names.roots[3].empty()) g_names.roots[3] = "/";
}

// Returns "" on failure, for instance when the directory has been removed, and callers must test
// for that before using the result.
std::string host_cwd() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) {
    note_host_error(errno);
    return "";
  }
  return buffer;
}

// Components of the host path below root when root contains it.
bool below_root(const std::vector<std::string>& path, const std::string& root, std::vector<std::string>* rest) {
  // Comparing whole components keeps /srv/data from claiming /srv/database, which a plain text
  // prefix test would do. The root "/" splits into nothing and therefore holds any path.
  std::vector<std::string> r = split(root, '/');
  if (r.size() > path.size()) return false;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i] != path[i]) return false;
  rest->assign(path.begin() + static_cast<long>(r.size()), path.end());
  return true;
}

// The drive holding an absolute, folded host path: the preferred drive when its root holds
// it, else the drive with the longest root (the lower letter on a tie).
bool drive_of(const std::vector<std::string>& path, int prefer, int* drive, std::vector<std::string>* rest) {
  load_drives();
  if (prefer >= 1 && prefer <= kDrives && !g_names.roots[prefer].empty() &&
      below_root(path, g_names.roots[prefer], rest)) {
    *drive = prefer;
    return true;
  }
  // With C: on / and D: on /srv/data, the path /srv/data/x matches C: with length 0 and D: with
  // length 2, so D: wins and the rest is x. A strict comparison keeps the lower letter when
  // lengths are equal.
  int best = 0;
  size_t best_length = 0;
  std::vector<std::string> best_rest, candidate;
  for (int d = 1; d <= kDrives; ++d) {
    if (g_names.roots[d].empty() || !below_root(path, g_names.roots[d], &candidate)) continue;
    size_t length = path.size() - candidate.size();
    if (best == 0 || length > best_length) {
      best = d;
      best_length = length;
      best_rest = candidate;
    }
  }
  if (best == 0) return false;
  *drive = best;
  *rest = best_rest;
  return true;
}

// Makes a host path absolute by putting the host directory in front of a relative one, then folds
// the dots textually. Symbolic links are not consulted at this stage.
std::vector<std::string> folded_host_path(const std::string& host_path) {
  std::vector<std::string> parts;
  if (host_path.empty() || host_path[0] != '/') append_components(&parts, split(host_cwd(), '/'));
  append_components(&parts, split(host_path, '/'));
  return parts;
}

// Drive and components of a host path; symbolic links are followed when the plain path lies
// outside every drive (the drive roots themselves are real paths).
bool host_to_drive(const std::string& host_path, int prefer, int* drive, std::vector<std::string>* rest) {
  std::vector<std::string> parts = folded_host_path(host_path);
  if (drive_of(parts, prefer, drive, rest)) return true;
  // The deepest existing ancestor, made real, with the remaining components.
  for (size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string prefix = "/";
    for (size_t i = 0; i < keep; ++i) prefix = host_join(prefix, parts[i]);
    char buffer[PATH_MAX];
    if (!realpath(prefix.c_str(), buffer)) continue;
    std::vector<std::string> real = split(buffer, '/');
    real.insert(real.end(), parts.begin() + static_cast<long>(keep), parts.end());
    return drive_of(real, prefer, drive, rest);
  }
  return false;
}

// The separator goes between components only, so no components give "C:\" with its backslash and
// usr, lib give "C:\USR\LIB". Code that appends to a result must check for the trailing backslash,
// as dos_temp_name does.
std::string dos_text(int drive, const std::vector<std::string>& parts) {
  std::string out;
  out.push_back(static_cast<char>('A' + drive - 1));
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "\\";
    out += parts[i];
  }
  return upper(out);
}

// Settles the current drive on first use. No drive is preferred then, so the longest root around
// the host directory decides; when none holds it, the choice falls back to C:. The answer is
// stored and later calls return it without looking at the host again.
int chosen_drive() {
  load_drives();
  if (g_names.current_drive != 0) return g_names.current_drive;
  int drive = 0;
  std::vector<std::string> rest;
  std::string cwd = host_cwd();
  if (!cwd.empty() && host_to_drive(cwd, 0, &drive, &rest)) return g_names.current_drive = drive;
  return g_names.current_drive = !g_names.roots[3].empty() ? 3 : 1;
}

// The current directory of a drive as components below its root.
std::vector<std::string> directory_of_drive(int drive) {
  // The host's own directory is authoritative for the current drive. Passing the drive as the
  // preferred one matters when roots are nested, as the search could otherwise place the same
  // directory on another drive with a longer root.
  if (drive == chosen_drive()) {
    int d = 0;
    std::vector<std::string> rest;
    std::string cwd = host_cwd();
    if (!cwd.empty() && host_to_drive(cwd, drive, &d, &rest) && d == drive) return rest;
  }
  return g_names.remembered[drive];
}

// The host spelling of component in the existing directory dir: the exact name, else the
// first case-insensitive match in byte order. A directory that cannot be read for want of
// descriptors or memory sets *error to the errno (the name is then unknown, not missing).
bool lookup(const std::string& dir, const std::string& component, std::string* found, int* error) {
  struct stat st;
  // The exact name is tried first, which avoids a directory scan in the common case and lets a
  // caller reach a precise spelling. lstat is used so that a dangling link still counts as an
  // existing name.
  if (lstat(host_join(dir, component).c_str(), &st) == 0) {
    *found = component;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) *error = errno;
    return false;
  }
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // readdir gives names in no useful order, so the smallest match is kept to make the choice
    // repeatable: with Readme and README present, "readme" finds README.
    if (same_folded(name, component) && (!any || name < *found)) {
      *found = name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

bool is_writable_directory(const std::string& dos_name) {
  Resolved r;
  if (resolve(dos_name, &r) != kDosOk || !r.found) return false;
  struct stat st;
  // Creating an entry in a directory needs both write and search permission, hence the two access
  // bits.
  return stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(r.host.c_str(), W_OK | X_OK) == 0;
}

// A directory named by the environment or a caller: a value beginning with "/" that names an
// existing host directory is a host path, anything else a DOS name.
std::string directory_as_dos(const std::string& value) {
  if (value.empty()) return "";
  // The existence test separates the two meanings of a leading slash: an existing /tmp is taken as
  // a host directory, while a value such as /WORK with no such host directory is read as \WORK on
  // the current drive. The result can be "" when no drive holds the host directory.
  if (value[0] == '/' && !real_directory(value).empty()) return host_to_dos(value);
  return dos_absolute_name(value);
}

// Matches with a single point of return instead of recursion: on a mismatch the latest star takes
// one more character and matching resumes after it. For "*.TXT" and "A.B.TXT" the first dot
// matches, T fails against B, and the star grows until it covers "A.B". Earlier stars need no
// retry, since the latest one can absorb whatever they could.
bool wild_match(const std::string& pattern, const std::string& name) {
  size_t p = 0, s = 0, star = std::string::npos, mark = 0;
  while (s < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[s]))) {
      ++p;
      ++s;
    } else if (star != std::string::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Also true for an empty string, so dos_pattern_match deals with an empty pattern beforehand.
bool all_dots(const std::string& s) { return s.find_first_not_of('.') == std::string::npos; }

}  // namespace

std::string drive_root(int drive) {
  load_drives();
  if (drive < 1 || drive > kDrives) return "";
  return g_names.roots[drive];
}

// Turns a DOS name into drive, components, DOS text and host path. A missing file is still a
// success: found and parent_found tell how much exists, and host says where the name would be
// created. A different code comes back for an unusable name, an unmapped drive or a directory
// search that failed for lack of resources.
int resolve(const std::string& dos_name, Resolved* out) {
  *out = Resolved{};
  if (dos_name.empty() || dos_name.find('\0') != std::string::npos) return kDosPathNotFound;
  std::string name = dos_name;
  std::replace(name.begin(), name.end(), '/', '\\');
  size_t pos = 0;
  int drive = 0;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    drive = fold(name[0]) - 'A' + 1;
    pos = 2;
  } else {
    drive = chosen_drive();
  }
  std::string root = drive_root(drive);
  if (root.empty()) return kDosInvalidDrive;
  out->drive = drive;
  // Without a backslash after the drive, the name is relative to that drive's own directory. "D:X"
  // starts from the directory of D:, "D:\X" from its root, and "D:" alone means the directory
  // itself.
  if (pos >= name.size() || name[pos] != '\\') out->parts = directory_of_drive(drive);
  append_components(&out->parts, split(name.substr(pos), '\\'));
  out->dos = dos_text(drive, out->parts);

  std::string host = root;
  // Index of the first component that does not exist; the full count means none is missing. Once
  // it is set, the remaining components are appended as typed without further searches.
  size_t missing = out->parts.size();
  for (size_t i = 0; i < out->parts.size(); ++i) {
    std::string spelled;
    int error = 0;
    if (missing == out->parts.size() && lookup(host, out->parts[i], &spelled, &error)) {
      host = host_join(host, spelled);
    } else {
      if (error != 0) return host_error(error, out->dos, false);
      if (missing == out->parts.size()) missing = i;
      host = host_join(host, out->parts[i]);
    }
  }
  out->host = host;
  out->found = missing == out->parts.size();
  // True when at most the last component is missing. For A\B\C, a missing C gives 2 + 1 >= 3,
  // which holds, while a missing B gives 1 + 1 >= 3, which does not.
  out->parent_found = missing + 1 >= out->parts.size();
  return kDosOk;
}

// Forgets the map, the chosen drive and the remembered directories, so the next use reads the
// environment again. The host's working directory is left as it is.
void names_reset() { g_names = NameState{}; }

}  // namespace dos_detail

using namespace dos_detail;

// Gives a path for a name that does not exist yet as well, so a non-empty result is no proof that
// the file is there.
std::string dos_to_host(const std::string& dos_name) {
  Resolved r;
  return resolve(dos_name, &r) == kDosOk ? r.host : "";
}

std::string dos_absolute_name(const std::string& dos_name) {
  Resolved r;
  return resolve(dos_name, &r) == kDosOk ? r.dos : "";
}

std::string host_to_dos(const std::string& host_path) {
  if (host_path.empty() || host_path.find('\0') != std::string::npos) return "";
  int drive = 0;
  std::vector<std::string> rest;
  // The current drive is preferred, so a path held by two nested roots comes back on the drive the
  // user is working on.
  if (!host_to_drive(host_path, chosen_drive(), &drive, &rest)) return "";
  for (const std::string& part : rest)
    if (part.find('\\') != std::string::npos) return "";  // no DOS spelling for it
  return dos_text(drive, rest);
}

std::string dos_current_directory() {
  std::string cwd = host_cwd();
  int drive = 0;
  std::vector<std::string> rest;
  if (cwd.empty() || !host_to_drive(cwd, chosen_drive(), &drive, &rest)) return "";
  for (const std::string& part : rest)
    if (part.find('\\') != std::string::npos) return "";  // no DOS spelling for it
  // Adopts the drive that holds the host directory now. If a chdir elsewhere left the current
  // drive's root, the chosen drive moves along; when the lookup fails above, the old choice stays.
  g_names.current_drive = drive;
  return dos_text(drive, rest);
}

std::string host_current_directory() { return host_cwd(); }

int dos_current_drive() {
  dos_current_directory();  // follows a host directory change made behind our back
  return chosen_drive();
}

int dos_change_directory(const std::string& dos_name) {
  Resolved r;
  if (int e = resolve(dos_name, &r); e != kDosOk) return e;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return host_error(errno, r.dos, false);
  if (!S_ISDIR(st.st_mode)) {
    note_host_error(ENOTDIR);
    return kDosPathNotFound;
  }
  int old_drive = chosen_drive();
  // Must be read before chdir, because the directory of the current drive is derived from the
  // host's working directory and would afterwards describe the new place.
  std::vector<std::string> old_dir = directory_of_drive(old_drive);
  if (chdir(r.host.c_str()) != 0) return host_error(errno, r.dos, false);
  // State changes only after chdir has succeeded, so a failed call leaves drive and directories as
  // they were. Naming another drive also makes it current, and the old drive keeps its directory
  // for later names such as "C:X".
  if (old_drive != r.drive) g_names.remembered[old_drive] = old_dir;
  g_names.current_drive = r.drive;
  g_names.remembered[r.drive] = r.parts;
  return kDosOk;
}

// A dangling symbolic link counts as existing here, since the search looks at the name and not at
// its target.
bool dos_exists(const std::string& dos_name) {
  Resolved r;
  return resolve(dos_name, &r) == kDosOk && r.found;
}

DosFileKind dos_file_kind(const std::string& dos_name) {
  Resolved r;
  // A lookup that failed for another reason than a missing name (no descriptor left for the
  // directory search) is no missing file: the caller reports the host's reason.
  if (const int e = resolve(dos_name, &r); e != kDosOk)
    return e == kDosFileNotFound || e == kDosPathNotFound ? DosFileKind::Missing : DosFileKind::Unreachable;
  struct stat st;
  // stat follows links, so a link reports the kind of its target and a dangling one is Missing.
  if (stat(r.host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return DosFileKind::Missing;
    note_host_error(errno);
    return DosFileKind::Unreachable;
  }
  if (S_ISREG(st.st_mode)) return DosFileKind::Regular;
  if (S_ISDIR(st.st_mode)) return DosFileKind::Directory;
  if (S_ISFIFO(st.st_mode)) return DosFileKind::Fifo;
  if (S_ISCHR(st.st_mode)) return DosFileKind::CharDevice;
  if (S_ISBLK(st.st_mode)) return DosFileKind::BlockDevice;
  return DosFileKind::Socket;
}

// Identifies a file's state by device, inode, time and size, so two stamps can be compared to
// notice a replaced or rewritten file. When the name cannot be resolved or examined, the stamp is
// returned without found being set.
DosFileStamp dos_file_stamp(const std::string& dos_name) {
  DosFileStamp stamp;
  Resolved r;
  struct stat st;
  if (resolve(dos_name, &r) != kDosOk || stat(r.host.c_str(), &st) != 0) return stamp;
  stamp.found = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  // The seconds are widened before the multiplication so that it runs in 64 bits; 2 s and 5 ns
  // become 2000000005.
  stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.size = static_cast<int64_t>(st.st_size);
  return stamp;
}

const char* dos_file_kind_text(DosFileKind kind) {
  switch (kind) {
    case DosFileKind::Directory: return "a directory";
    case DosFileKind::Fifo: return "a FIFO (named pipe)";
    case DosFileKind::CharDevice:
    case DosFileKind::BlockDevice: return "a device";
    case DosFileKind::Socket: return "a socket";
    // Regular, Missing and Unreachable have no text and give "".
    default: return "";
  }
}

// Follows the chain of links at the end of the name one step at a time. A dangling link yields the
// name it points to, which realpath could not deliver because it needs an existing file.
std::string dos_link_target(const std::string& dos_name) {
  Resolved r;
  if (resolve(dos_name, &r) != kDosOk) return "";
  std::string host = r.host;
  // The limit ends a cycle of links, which is then reported as ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      if (hops == 0) return r.dos;
      std::string dos = host_to_dos(host);
      if (dos.empty()) note_host_error(EXDEV);  // the link leads outside every drive
      return dos;
    }
    char target[4096];
    const ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    // readlink does not terminate its result; the size passed above leaves one byte for this.
    target[n] = 0;
    if (target[0] == '/') {
      host = target;
    } else {
      // A relative target counts from the directory of the link, not from the working directory:
      // /a/b pointing to c/d becomes /a/c/d.
      const size_t slash = host.find_last_of('/');
      host = (slash == std::string::npos ? std::string(".") : host.substr(0, slash)) + "/" + target;
    }
  }
  note_host_error(ELOOP);
  return "";
}

int dos_sync_directory(const std::string& dos_dir) {
  Resolved r;
  if (int e = resolve(dos_dir, &r); e != kDosOk) return e;
  const int fd = host_open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host_error(errno, r.dos, r.parent_found);
  const int rc = host_fsync(fd);
  // Saved before the close, which may change errno.
  const int err = errno;
  host_close(fd);
  // EINVAL and EROFS are accepted because some file systems cannot sync a directory; the call then
  // counts as done.
  if (rc != 0 && err != EINVAL && err != EROFS) return host_error(err, r.dos, true);
  return kDosOk;
}

bool dos_is_directory(const std::string& dos_name) {
  Resolved r;
  if (resolve(dos_name, &r) != kDosOk || !r.found) return false;
  struct stat st;
  return stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool dos_pattern_match(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return true;
  // Has to come before the trailing-dot rule, which would cut "." down to an empty pattern. Here
  // "." matches only the entry "." and ".." only "..".
  if (all_dots(pattern)) return pattern == name;
  // A trailing dot asks for a name without extension: "README." matches README but not README.TXT.
  if (pattern.back() == '.')
    return name.find('.') == std::string::npos && wild_match(pattern.substr(0, pattern.size() - 1), name);
  if (wild_match(pattern, name)) return true;
  // The extension part may be absent, as in DOS: "*.*" against README fails at the dot, is
  // shortened to "*" and then matches.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return wild_match(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

int dos_list(const std::string& dos_dir, const std::string& pattern, std::vector<DosDirEntry>* out) {
  out->clear();
  Resolved r;
  if (int e = resolve(dos_dir, &r); e != kDosOk) return e;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return host_error(errno, r.dos, false);
  if (!S_ISDIR(st.st_mode)) {
    note_host_error(ENOTDIR);
    return kDosPathNotFound;
  }
  DIR* d = opendir(r.host.c_str());
  if (!d) return host_error(errno, r.dos, false);
  bool root = r.parts.empty();
  bool dot_pattern = !pattern.empty() && pattern[0] == '.';
  struct Found {
    std::string dos, host;
    DosDirEntry entry;
  };
  std::vector<Found> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    bool dots = name == "." || name == "..";
    if (dots && root) continue;
    // Host dot files are left out unless the pattern itself starts with a dot. The entries "." and
    // ".." are exempt and remain subject to the pattern.
    if (!dots && name[0] == '.' && !dot_pattern) continue;
    if (name.find('\\') != std::string::npos || !dos_pattern_match(pattern, name)) continue;
    struct stat es;
    // Looks the name up relative to the open directory and follows links, so a link to a directory
    // is listed as a directory.
    if (fstatat(dirfd(d), name.c_str(), &es, 0) != 0) continue;  // a dangling link
    Found f;
    f.dos = upper(name);
    f.host = name;
    f.entry.name = f.dos;
    f.entry.directory = S_ISDIR(es.st_mode);
    f.entry.size = f.entry.directory ? 0 : static_cast<int64_t>(es.st_size);
    found.push_back(std::move(f));
  }
  closedir(d);
  // One entry per DOS name: the host file that resolving the name would pick.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.dos != b.dos) return a.dos < b.dos;
    bool ea = a.host == a.dos, eb = b.host == b.dos;
    if (ea != eb) return ea;
    return a.host < b.host;
  });
  for (size_t i = 0; i < found.size(); ++i)
    if (i == 0 || found[i].dos != found[i - 1].dos) out->push_back(found[i].entry);
  return kDosOk;
}

// Collects candidates in order of preference: TMP, the caller's directory, TMPDIR, /tmp, the root
// of the current drive and the current directory. Unusable ones and repeats are dropped at the
// end, so the result may be empty and its first element is the best choice.
std::vector<std::string> dos_temp_directories(const std::string& dir) {
  std::vector<std::string> candidates;
  if (const char* tmp = std::getenv("TMP")) candidates.push_back(directory_as_dos(tmp));
  candidates.push_back(directory_as_dos(dir));
  if (const char* tmpdir = std::getenv("TMPDIR")) candidates.push_back(directory_as_dos(tmpdir));
  candidates.push_back(directory_as_dos("/tmp"));
  int drive = dos_current_drive();
  if (!drive_root(drive).empty()) candidates.push_back(dos_text(drive, {}));
  candidates.push_back(dos_current_directory());
  std::vector<std::string> out;
  for (const std::string& c : candidates)
    if (!c.empty() && is_writable_directory(c) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

std::string dos_temp_name(const std::string& dir, const std::string& prefix) {
  const std::vector<std::string> dirs = dos_temp_directories(dir);
  std::string chosen = dirs.empty() ? dos_current_directory() : dirs.front();
  if (chosen.empty()) return "";
  if (chosen.back() != '\\') chosen += "\\";

  std::string stem;
  // Keeps at most seven characters so that at least one of the eight places is left for a digit;
  // "quire-report" gives QUIRE-R.
  for (char c : upper(prefix))
    if (c > ' ' && !std::strchr("\\/:.*?\"<>|", c) && stem.size() < 7) stem.push_back(c);
  unsigned digits = 8 - static_cast<unsigned>(stem.size());
  uint64_t space = 1;
  for (unsigned i = 0; i < digits; ++i) space *= 10;
  --space;  // numbers 1 .. 10^digits - 1
  // Process id and counter spread the starting points of different processes and successive calls.
  // With the stem QU there are six digits and 999999 numbers; process 1234 with counter 0 starts
  // at 1234000 % 999999 = 234001, so the first name tried is QU234002.
  uint64_t start = (static_cast<uint64_t>(getpid()) * 1000 + g_names.temp_counter++) % space;
  // A short number space is tried completely, for example 9 names after a seven-character stem,
  // and a large one is cut off at 10000 so that a crowded directory cannot hold up the caller for
  // long.
  uint64_t tries = std::min<uint64_t>(space, 10000);
  for (uint64_t k = 0; k < tries; ++k) {
    std::string name = chosen + stem + std::to_string((start + k) % space + 1);
    Resolved r;
    if (resolve(name, &r) != kDosOk) return "";
    struct stat st;
    if (!r.found && lstat(r.host.c_str(), &st) != 0) return r.dos;
  }
  return "";
}

}  // namespace quire
