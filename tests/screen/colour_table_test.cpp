// The default colour tables, the active table and the menu-and-dialog set.
#include "screen_fixture.h"

namespace quire::screen_test {
namespace {

// The shipped values, entry by entry: colour, then black and white (= monochrome).
constexpr uint8_t kExpected[kColourEntries][2] = {
    {0x17, 0x05}, {0x1F, 0x0F}, {0x31, 0x70}, {0x3F, 0x70}, {0x07, 0x07}, {0x71, 0x70},
    {0x71, 0x70}, {0x31, 0x70}, {0x71, 0x70}, {0x47, 0x70}, {0x74, 0x74}, {0xCF, 0xF0},
    {0x70, 0x70}, {0x71, 0x70}, {0x1E, 0x8F}, {0x1C, 0x0F}, {0x13, 0x0F}, {0x3F, 0x74},
    {0xCF, 0xF0}, {0x70, 0x70}, {0x74, 0x74}, {0x07, 0x07}, {0x07, 0x17}, {0x0E, 0x08},
    {0x30, 0x30}, {0x17, 0x18}, {0x3E, 0x3E}, {0x1E, 0x1E}, {0x07, 0x08}, {0x0E, 0x0E},
    {0x30, 0x70}, {0x3E, 0x08}, {0x00, 0x00}, {0x00, 0x00},
};

class Colours : public ScreenTest {};

TEST_F(Colours, EveryEntryOfTheDefaultTables) {
  for (int e = 0; e < kColourEntries; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(builtin_colour_table(ColourSet::Colour)[e], kExpected[e][0]);
    EXPECT_EQ(builtin_colour_table(ColourSet::BlackWhite)[e], kExpected[e][1]);
    EXPECT_EQ(builtin_colour_table(ColourSet::Monochrome)[e], kExpected[e][1]);
    for (int set = 0; set < 3; ++set) {
      select_colour_set(static_cast<ColourSet>(set));
      EXPECT_EQ(colour(e), kExpected[e][set == 0 ? 0 : 1]) << "set " << set;
    }
  }
}

TEST_F(Colours, ChoiceOfTheSet) {
  EXPECT_EQ(colour_set_for(false, true), ColourSet::Colour);
  EXPECT_EQ(colour_set_for(false, false), ColourSet::BlackWhite);
  EXPECT_EQ(colour_set_for(true, true), ColourSet::Monochrome);
  EXPECT_EQ(colour_set_for(true, false), ColourSet::Monochrome);
}

TEST_F(Colours, ActiveTableIsACopyOfTheChosenDefault) {
  EXPECT_EQ(active_colour_set(), ColourSet::Colour);
  EXPECT_EQ(colour(0), 0x17);
  default_colour_tables()[1][0] = 0x2A;  // an edited black-and-white table (a VID file)
  EXPECT_EQ(colour(0), 0x17);           // not active yet
  select_colour_set(ColourSet::BlackWhite);
  EXPECT_EQ(active_colour_set(), ColourSet::BlackWhite);
  EXPECT_EQ(colour(0), 0x2A);
  EXPECT_EQ(default_colour_tables()[2][0], 0x05);  // the monochrome table is separate
  active_colours()[0] = 0x3B;            // editing the active table leaves the default
  EXPECT_EQ(default_colour_tables()[1][0], 0x2A);
  EXPECT_EQ(builtin_colour_table(ColourSet::BlackWhite)[0], 0x05);
  colour_reset();
  EXPECT_EQ(default_colour_tables()[1][0], 0x05);
  EXPECT_EQ(colour(0), 0x17);
}

TEST_F(Colours, OutsideTheTableIsZero) {
  for (int e : {-1, 34, 35, 1000, -32768}) EXPECT_EQ(colour(e), 0) << e;
}

TEST_F(Colours, MenuAndDialogSetIsRefilledInOrder) {
  // Every entry of the edited colour table is distinct, so the order shows.
  for (int e = 0; e < kColourEntries; ++e) default_colour_tables()[0][e] = static_cast<uint8_t>(0x80 + e);
  select_colour_set(ColourSet::Colour);
  const int sources[] = {0, 4, 9, 10, 12, 13, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  const MenuDialogSet& set = menu_dialog_colours();
  for (int i = 0; i < kMenuDialogEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set[i], i < 17 ? 0x80 + sources[i] : 0);
  }
  // Changing the active table takes effect at the next refill.
  active_colours()[9] = 0x5C;
  EXPECT_EQ(menu_dialog_colours()[2], 0x89);
  refill_menu_dialog_colours();
  EXPECT_EQ(menu_dialog_colours()[2], 0x5C);
  select_colour_set(ColourSet::Monochrome);
  EXPECT_EQ(menu_dialog_colours()[0], 0x05);
  EXPECT_EQ(menu_dialog_colours()[15], 0x70);  // entry 30
}

}  // namespace
}  // namespace quire::screen_test
