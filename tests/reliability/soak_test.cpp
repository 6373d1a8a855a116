// The short form of the soak (scripts/monkey/soak.py runs the long one): a fixed-seed random
// key script over every example application, in the ring and in the pull-down style, with
// small conventional memory, no EMS, a damaged copy of the data file loaded at start-up and
// the other damaged copies among the names the script retrieves and combines. Each run must get through its whole script, exit 0 and
// leave no swap file or temporary; under the sanitizers (CI) a report fails the run too.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/random_keys.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The source in the given menu style, with Quit disarmed (command 1140 stays) so that only
// the end of the script ends the run.
std::string prepared(std::string text, const std::string& style) {
  const std::string line = "menu_style = \"" + style + "\"";
  const std::regex existing(R"(^menu_style\s*=.*$)", std::regex::multiline);
  if (std::regex_search(text, existing))
    text = std::regex_replace(text, existing, line, std::regex_constants::format_first_only);
  else
    text = std::regex_replace(text, std::regex(R"(^\[application\]\s*$)", std::regex::multiline),
                              "[application]\n" + line, std::regex_constants::format_first_only);
  return std::regex_replace(text, std::regex(R"(command\s*=\s*(1138\b|"quit"))"), "command = 1140");
}

// Truncated and flipped copies of a data file.
std::vector<std::pair<std::string, std::string>> damaged(const std::string& data) {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("DHALF", data.substr(0, data.size() / 2));
  out.emplace_back("DCUT", data.substr(0, data.size() > 7 ? data.size() - 7 : 0));
  std::string flipped = data;
  for (std::size_t i = 3; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  out.emplace_back("DFLIP", flipped);
  std::string header = data;
  if (header.size() > 3) header[2] = header[3] = static_cast<char>(0xFF);  // a length past every limit
  out.emplace_back("DHEAD", header);
  return out;
}

bool leftover(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool numbered = name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[3]));
  return ((name.rfind("QSC", 0) == 0 || name.rfind("QSV", 0) == 0) && numbered) ||
         (name.rfind("QL", 0) == 0 && name.size() == 8) || (name.size() > 4 && name.substr(name.size() - 4) == ".TMP");
}

TEST(SoakShortForm, EveryExampleInBothStylesWithSmallMemoryAndDamagedFiles) {
  std::vector<fs::path> sources;
  for (const auto& dir : fs::directory_iterator(fs::path(QUIRE_SOURCE_DIR) / "examples"))
    if (dir.is_directory())
      for (const auto& f : fs::directory_iterator(dir.path()))
        if (f.path().extension() == ".toml") sources.push_back(f.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  std::uint32_t seed = 30;
  for (const fs::path& source : sources) {
    for (const char* style : {"ring", "pulldown"}) {
      SCOPED_TRACE(source.string() + " in the " + style + " style");
      test::ScratchDir dir;
      const std::string work = dir.file("WORK");
      fs::create_directories(work);
      fs::create_directories(dir.file("TMPD"));
      // Files beside the source (print setups and the like) come along.
      for (const auto& f : fs::directory_iterator(source.parent_path()))
        if (f.is_regular_file() && f.path().extension() != ".toml") fs::copy_file(f.path(), fs::path(work) / f.path().filename());
      dir.write("WORK/app.toml", prepared(read_file(source), style));
      auto built = test::run_process({QUIRE_BUILD_TOOL, "app.toml"}, {}, 60000, work);
      ASSERT_EQ(built.status, 0) << built.err;
      std::string app, data;
      for (const auto& f : fs::directory_iterator(work)) {
        if (f.path().extension() == ".OVR") app = f.path().stem().string();
        if (f.path().extension() == ".WKQ") data = read_file(f.path());
      }
      ASSERT_FALSE(app.empty());
      std::vector<std::string> names;
      for (const auto& [name, bytes] : damaged(data)) {
        dir.write("WORK/" + name + ".WKQ", bytes);
        names.push_back(name);
      }
      // Two runs over the application's own data file, then one over each damaged file
      // (start-up may refuse it and end when its question for another name gets no answer);
      // the memory alternates between 64 and 128 KB.
      std::vector<std::string> data_files = {"", ""};
      data_files.insert(data_files.end(), names.begin(), names.end());
      for (std::size_t run = 0; run < data_files.size(); ++run) {
        const std::string memory = run % 2 ? "128" : "64";
        const std::string& data_file = data_files[run];
        SCOPED_TRACE((data_file.empty() ? "its data file" : data_file + ".WKQ") + ", QUIRE_CONV_KB=" + memory);
        const std::string script = "~" + test::random_script(++seed, 200, names) + "{SNAP}";
        dir.write("keys.txt", script);
        fs::remove(dir.file("screen.txt"));
        std::vector<std::string> argv = {QUIRE_BINARY, "--headless", "--keys-file", dir.file("keys.txt"),
                                         "--screen", dir.file("screen.txt"), app};
        if (!data_file.empty()) argv.push_back(data_file);
        auto r = test::run_process(argv,
                                   {"QUIRE_DRIVE_C=" + dir.path(), "TMP=C:\\TMPD", "QUIRE_NOW=2026-12-22T10:00:00",
                                    "NOEMS=", "QUIRE_CONV_KB=" + memory, "QUIRE_LPT1=/dev/null"},
                                   120000, work);
        ASSERT_FALSE(r.timed_out) << script;
        EXPECT_EQ(r.status, 0) << r.err << "\n" << script;
        // The script's own snapshot and the final one: the whole script was used.
        const std::size_t shots = test::read_snapshots(dir.read("screen.txt")).size();
        if (data_file.empty()) {
          EXPECT_EQ(shots, 2u) << script;
        } else {
          EXPECT_GE(shots, 1u);
        }
        dir.write("WORK/" + app + ".WKQ", data);  // the scripts may have saved over it
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
          EXPECT_FALSE(leftover(e.path().filename().string())) << e.path() << "\n" << script;
      }
    }
  }
}

}  // namespace
}  // namespace quire
