// Damaged DIF, CSV and text files: valid files cut, with bytes dropped, doubled and replaced,
// go through the checks of the fuzz target (fuzz/exchange_formats.cpp), which abort on a
// fault off the input's lines, a text over the limit, or a second reading that differs. The
// suite runs them under the sanitizers too, where the fuzz target itself is not run.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../fuzz/exchange_formats.cpp"

namespace quire {
namespace {

const char* const kSeeds[] = {
    "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"a\"\n0,1.5\nV\n"
    "-1,0\nBOT\n0,-2\nV\n1,0\n\"\"\n-1,0\nEOD\n",
    "\xEF\xBB\xBF\"Name\",\"say \"\"hi\"\"\",1.5\r\n\"caf\xC3\xA9\",,#N/A\r\n\"multi\r\nline\",2e5,\r\n",
    "V>>>**L>>>>\n123 x\n12, 3.5e2, \"word\", x\n\tL\xDB\r\n",
};

TEST(DamagedInput, MutatedFilesNeverCrashAndReportALineOfTheFile) {
  std::mt19937 random(28);
  for (const char* seed : kSeeds) {
    for (int round = 0; round < 1500; ++round) {
      std::string s = seed;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < edits && !s.empty(); ++k) {
        const std::size_t at = random() % s.size();
        switch (random() % 5) {
          case 0: s.erase(at, 1 + random() % 3); break;
          case 1: s.insert(at, 1, static_cast<char>(random() % 256)); break;
          case 2: s[at] = "\",\n\r-01V\x80\xC3\xE2"[random() % 12]; break;
          case 3: s.resize(at); break;
          default: s.insert(at, s.substr(at, 1 + random() % 8)); break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
  }
}

}  // namespace
}  // namespace quire
