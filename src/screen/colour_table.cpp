// The screen colours: the three tables in use, the active table and the menu-and-dialog set
// derived from it.
#include "screen/colour_table.h"

#include <iterator>

namespace quire {
namespace {

// Table entries that feed the menu-and-dialog set, in the order of its bytes.
constexpr int kMenuDialogSources[] = {0, 4, 9, 10, 12, 13, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
static_assert(std::size(kMenuDialogSources) <= kMenuDialogEntries);

struct ColourState {
  std::array<ColourTable, 3> defaults{builtin_colour_table(ColourSet::Colour),
                                      builtin_colour_table(ColourSet::BlackWhite),
                                      builtin_colour_table(ColourSet::Monochrome)};
  ColourTable active = builtin_colour_table(ColourSet::Colour);
  ColourSet active_set = ColourSet::Colour;
  MenuDialogSet menu_dialog{};
};
ColourState g_colours;

int set_index(ColourSet set) {
  const int i = static_cast<int>(set);
  return i >= 0 && i < 3 ? i : 0;
}

}  // namespace

std::array<ColourTable, 3>& default_colour_tables() { return g_colours.defaults; }
ColourTable& active_colours() { return g_colours.active; }
ColourSet active_colour_set() { return g_colours.active_set; }

uint8_t colour(int entry) {
  return entry >= 0 && entry < kColourEntries ? g_colours.active[static_cast<size_t>(entry)] : 0;
}

void select_colour_set(ColourSet set) {
  const int i = set_index(set);
  g_colours.active_set = static_cast<ColourSet>(i);
  g_colours.active = g_colours.defaults[static_cast<size_t>(i)];
  refill_menu_dialog_colours();
}

ColourSet colour_set_for(bool monochrome_adapter, bool colour_setting) {
  if (monochrome_adapter) return ColourSet::Monochrome;
  return colour_setting ? ColourSet::Colour : ColourSet::BlackWhite;
}

MenuDialogSet& menu_dialog_colours() { return g_colours.menu_dialog; }

void refill_menu_dialog_colours() {
  MenuDialogSet set{};  // bytes past the derived ones stay 0
  for (size_t i = 0; i < std::size(kMenuDialogSources); ++i)
    set[i] = g_colours.active[static_cast<size_t>(kMenuDialogSources[i])];
  g_colours.menu_dialog = set;
}

void colour_reset() {
  g_colours = ColourState{};
  refill_menu_dialog_colours();
}

}  // namespace quire
