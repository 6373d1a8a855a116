// Expected screens of the real-terminal tests: a file with the text and the colours every
// cell of the emulated terminal should show, compared cell by cell. With QUIRE_UPDATE_SCREENS=1
// in the environment the comparison writes what the terminal shows into the file instead
// (rows marked "*" stay unchecked), so a changed application gets its screens again after a
// look at them.
//
// The file: comment lines ("#"), the legend of colour letters ("legend A ffffff/0000aa":
// foreground/background), then "text" and a line per terminal row, then "colours" and a
// line per row with a letter per cell. A row "*" is not compared; "." in a colour row leaves
// that cell unchecked. Text rows hold the row without its trailing blanks.
#pragma once
#ifdef QUIRE_HAVE_VTERM
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace quire::test {

struct ExpectedScreen {
  std::vector<std::string> comments;
  std::map<char, std::string> legend;  // letter -> "fg/bg"
  std::vector<std::string> text, colours;
};

inline std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

inline ExpectedScreen read_expected_screen(const std::string& path) {
  ExpectedScreen e;
  std::ifstream in(path);
  std::string line;
  std::vector<std::string>* part = nullptr;
  while (std::getline(in, line)) {
    if (!part && line.rfind("#", 0) == 0) e.comments.push_back(line);
    else if (!part && line.rfind("legend ", 0) == 0 && line.size() > 9) e.legend[line[7]] = line.substr(9);
    else if (line == "text") part = &e.text;
    else if (line == "colours") part = &e.colours;
    else if (part) part->push_back(line);
  }
  return e;
}

// The terminal's screen against the file: "" when they agree, else what differs.
inline std::string compare_screen(PtySession& pty, const std::string& path) {
  const ExpectedScreen e = read_expected_screen(path);
  const char* update = std::getenv("QUIRE_UPDATE_SCREENS");
  if (update && *update == '1') {
    std::map<std::string, char> letters;
    for (const auto& [letter, pair] : e.legend) letters[pair] = letter;
    const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> text, colours;
    for (int r = 0; r < pty.rows(); ++r) {
      const bool skip_text = r < static_cast<int>(e.text.size()) && e.text[static_cast<std::size_t>(r)] == "*";
      const bool skip_colours = r < static_cast<int>(e.colours.size()) && e.colours[static_cast<std::size_t>(r)] == "*";
      text.push_back(skip_text ? "*" : rtrim(pty.row_utf8(r)));
      std::string row;
      for (int c = 0; c < pty.cols() && !skip_colours; ++c) {
        const std::string pair = pty.shown_colours(r, c);
        auto it = letters.find(pair);
        if (it == letters.end()) {
          const char letter = pool[std::min(letters.size(), pool.size() - 1)];
          it = letters.emplace(pair, letter).first;
        }
        row += it->second;
      }
      colours.push_back(skip_colours ? "*" : row);
    }
    std::ofstream out(path);
    for (const auto& c : e.comments) out << c << "\n";
    std::map<char, std::string> legend;
    for (const auto& [pair, letter] : letters) legend[letter] = pair;
    for (const auto& [letter, pair] : legend) out << "legend " << letter << " " << pair << "\n";
    out << "text\n";
    for (const auto& t : text) out << t << "\n";
    out << "colours\n";
    for (const auto& c : colours) out << c << "\n";
    return "";
  }
  if (e.text.size() != static_cast<std::size_t>(pty.rows()) || e.colours.size() != static_cast<std::size_t>(pty.rows()))
    return path + ": not a screen of " + std::to_string(pty.rows()) + " rows (QUIRE_UPDATE_SCREENS=1 writes it)";
  std::ostringstream diff;
  for (int r = 0; r < pty.rows(); ++r) {
    const std::string& want = e.text[static_cast<std::size_t>(r)];
    const std::string got = rtrim(pty.row_utf8(r));
    if (want != "*" && want != got) diff << "row " << r << " text\n  want |" << want << "|\n  got  |" << got << "|\n";
    const std::string& letters = e.colours[static_cast<std::size_t>(r)];
    if (letters == "*") continue;
    for (int c = 0; c < pty.cols() && c < static_cast<int>(letters.size()); ++c) {
      const char letter = letters[static_cast<std::size_t>(c)];
      if (letter == '.') continue;
      const auto it = e.legend.find(letter);
      const std::string got_pair = pty.shown_colours(r, c);
      if (it == e.legend.end() || it->second != got_pair) {
        diff << "row " << r << " column " << c << " colours: want " << letter << " ("
             << (it == e.legend.end() ? "not in the legend" : it->second) << "), got " << got_pair << "\n";
        break;  // one cell a row says enough
      }
    }
  }
  const std::string d = diff.str();
  return d.empty() ? d : path + " differs:\n" + d;
}

}  // namespace quire::test

#endif  // QUIRE_HAVE_VTERM
