/*
 * Splits stored title lines into text and colour, and holds the one title screen, handed out by
 * reference. The line parser passes the word between the braces to the colour parser and keeps the
 * line whole when that finds no colour.
 */
#include "files/resource_title.h"

#include <cctype>

namespace quire {
namespace {

TitleScreen g_title;  // the loaded application's title screen

struct NamedColour { const char* name; int value; };
// Entries must be upper case, because the word is raised to upper case before the comparison.
constexpr NamedColour kColourNames[] = {
    {"BLACK", 0},     {"BLUE", 1},       {"GREEN", 2},       {"CYAN", 3},         {"RED", 4},
    {"MAGENTA", 5},   {"BROWN", 6},      {"LIGHTGRAY", 7},   {"LIGHTGREY", 7},    {"GRAY", 8},
    {"GREY", 8},      {"DARKGRAY", 8},   {"DARKGREY", 8},    {"LIGHTBLUE", 9},    {"LIGHTGREEN", 10},
    {"LIGHTCYAN", 11}, {"LIGHTRED", 12}, {"LIGHTMAGENTA", 13}, {"YELLOW", 14},    {"WHITE", 15},
};

}  // namespace

std::optional<TitleColour> parse_title_colour(std::string_view word) {
  if (word.empty()) return std::nullopt;
  bool digits = true;
  for (char c : word) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    // At most three digits, so the sum below cannot overflow; "0030" is refused too.
    if (word.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : word) value = value * 10 + (c - '0');
    if (value > 255) return std::nullopt;
    return TitleColour{value, -1};
  }
  std::string upper;
  for (char c : word) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (const NamedColour& n : kColourNames)
    if (upper == n.name) return TitleColour{-1, n.value};
  return std::nullopt;
}

TitleLine parse_title_line(std::string_view stored) {
  TitleLine line;
  line.text = std::string(stored);
  if (stored.empty() || stored[0] != '{') return line;
  std::size_t close = stored.find('}');
  if (close == std::string_view::npos) return line;
  // In "{30}Loan" close is 3, giving the word "30" and the text "Loan"; "{}" gives an empty word,
  // which is refused.
  auto colour = parse_title_colour(stored.substr(1, close - 1));
  if (!colour) return line;
  line.text = std::string(stored.substr(close + 1));
  line.attribute = colour->attribute;
  line.foreground = colour->foreground;
  return line;
}

TitleScreen& loaded_title_screen() { return g_title; }

// Assigns in place, so references already handed out stay valid.
void title_screen_reset() { g_title = TitleScreen{}; }

}  // namespace quire
