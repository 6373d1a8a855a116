// The whole-file reader over memory images: every section of a sample, bound and linked
// forms, and damaged files of every kind refused without a crash.
#include <gtest/gtest.h>

#include "resource/resource_fixture.h"

namespace quire::resource_test {
namespace {

ResourceImage read_ok(const Bytes& file, std::optional<Bytes> linked = std::nullopt) {
  ResourceRead r = linked ? read_resource_memory(file, std::span<const std::uint8_t>(*linked)) : read_resource_memory(file);
  EXPECT_FALSE(r.failure) << (r.failure ? describe_failure(*r.failure) : "");
  return r.image;
}

int failure_message(const Bytes& file, std::optional<Bytes> linked = std::nullopt) {
  ResourceRead r = linked ? read_resource_memory(file, std::span<const std::uint8_t>(*linked)) : read_resource_memory(file);
  return r.failure ? r.failure->message : 0;
}

TEST(ResourceReader, ReadsEverySectionOfTheSample) {
  Sample s;
  ResourceRead read = read_resource_memory(s.file());
  ASSERT_FALSE(read.failure) << describe_failure(*read.failure);
  const ResourceImage& img = read.image;
  EXPECT_FALSE(img.layout.linked);
  EXPECT_EQ(img.layout.block_base, 0);

  // Menu tree: links as record indexes, texts as pool offsets, running numbers for types 0, 1.
  ASSERT_EQ(img.menus.records.size(), 6u);
  const auto& root = img.menus.records[0];
  EXPECT_EQ(menu_pool_text(img.menus, root.name), "&Main");
  EXPECT_EQ(root.child, 1);
  EXPECT_EQ(root.text, -1);  // a description whose first byte is 0 is none
  const auto& calc = img.menus.records[1];
  EXPECT_EQ(calc.number, 1002);
  EXPECT_EQ(menu_pool_text(img.menus, calc.text), "Recalc now");
  EXPECT_EQ(calc.next, 2);
  EXPECT_EQ(calc.prev, 3);
  EXPECT_EQ(calc.child, -1);
  EXPECT_EQ(img.menus.records[2].child, 4);
  std::vector<int> extras;
  for (const auto& r : img.menus.records) extras.push_back(r.extra);
  EXPECT_EQ(extras, (std::vector<int>{1, 2, 3, 20, 4, 5}));  // the macro item keeps its row

  // Messages: the index as stored, resident records, the other texts after them.
  ASSERT_EQ(img.message_index.size(), 4u);
  EXPECT_EQ(img.message_index[0].state, -1);
  EXPECT_EQ(img.message_index[2].number, 39);
  EXPECT_EQ(img.message_index[2].state, 0);
  EXPECT_EQ(img.resident_texts.size(), 160u);
  std::vector<std::pair<int, std::string>> expected{
      {19, "Protected cell"}, {375, "FILE TEXT FOR 375"}, {39, "Press any key"}, {200, "Disk message two hundred"}};
  EXPECT_EQ(read.messages, expected);

  // Settings and menu states.
  EXPECT_EQ(img.settings_length, kSettingsRecordLength);
  EXPECT_EQ(field_text(img.settings, settings_field::DefaultExtension), "LNQ");
  EXPECT_EQ(field_get(img.settings, settings_field::MessageColumn), 30);
  ASSERT_TRUE(img.has_menu_states);
  EXPECT_EQ(img.menu_states.size(), 6u);

  // Title: colours taken off the lines that carry a valid one.
  EXPECT_EQ(img.title[1].text, "   Loan planner");
  EXPECT_EQ(img.title[1].foreground, 14);
  EXPECT_EQ(img.title[2].text, "Boxed");
  EXPECT_EQ(img.title[2].attribute, 30);
  EXPECT_EQ(img.title[3].text, "{NOPE}odd");
  EXPECT_EQ(img.title[3].attribute, -1);
  EXPECT_EQ(img.title_stored[1], "{YELLOW}   Loan planner");

  // Worksheet: state block, strings, cell images, texts with run counts.
  EXPECT_EQ(field_get(img.state, state_field::LabelPrefix), '^');
  EXPECT_EQ(img.strings[6], "display option two");
  EXPECT_EQ(img.cell_count, 3u);
  EXPECT_EQ(img.cell_pages, 1);
  ASSERT_EQ(img.cells.size(), 3u);
  EXPECT_EQ(img.cells[2].flags, 0x0602);
  EXPECT_EQ(img.cells[2].row, 3);
  ASSERT_EQ(img.cell_texts.size(), 2u);
  EXPECT_EQ(img.cell_texts[0].text, "Hello");
  EXPECT_EQ(img.cell_texts[0].run_count, 0);
  EXPECT_EQ(img.cell_texts[1].record, 2u);
  EXPECT_EQ(img.cell_texts[1].run_count, 3);
  EXPECT_EQ(img.formula_chain, (Bytes{0, 0, 0xFF, 0xFF}));
}

TEST(ResourceReader, MenuStatesFollowTheDepthFirstWalk) {
  Sample s;
  ResourceImage img = read_ok(s.file());
  EXPECT_EQ(menu_state_order(img.menus), (std::vector<int>{0, 1, 2, 4, 5, 3}));
  apply_menu_states(&img.menus, img.menu_states);
  std::vector<int> hidden;
  for (const auto& r : img.menus.records) hidden.push_back(r.hidden);
  // Bytes 0 1 3 2 0 0 in walk order; the 1 (removed) comes back as 0.
  EXPECT_EQ(hidden, (std::vector<int>{0, 0, 3, 0, 2, 0}));
}

TEST(ResourceReader, MenuWalkSurvivesCyclesAndSkipsButtonsAndDisplays) {
  LoadedMenus m;
  m.records.resize(5);
  // 0 → child 1; 1 ↔ 2 with no record marked last; 2's child points back at 1.
  m.records[0] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0};
  m.records[1] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 3, 2, 2};
  m.records[2] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 1};
  m.records[3] = {8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 4, 4};   // OK button: no state
  m.records[4] = {21, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 3, 3};  // static text: no state
  EXPECT_EQ(menu_state_order(m), (std::vector<int>{0, 1, 2}));
  apply_menu_states(&m, Bytes{1});  // a short string sets what it reaches
  EXPECT_EQ(m.records[0].hidden, 0);
}

TEST(ResourceReader, BoundAndLinkedFormsLoadTheSame) {
  Sample s;
  ResourceImage plain = read_ok(s.file());
  s.prefix = Bytes(1000, 0x4D);  // a run-time's bytes before the block
  ResourceImage bound = read_ok(s.file());
  EXPECT_EQ(bound.layout.block_base, 1000);
  ResourceRead linked = read_resource_memory(s.linked_block("LOAN.INT"), std::span<const std::uint8_t>(s.interface_file()));
  ASSERT_FALSE(linked.failure) << describe_failure(*linked.failure);
  EXPECT_TRUE(linked.image.layout.linked);
  EXPECT_EQ(linked.image.layout.linked_name, "LOAN.INT");
  for (const ResourceImage* img : {&bound, &linked.image}) {
    EXPECT_EQ(img->settings, plain.settings);
    EXPECT_EQ(img->state, plain.state);
    EXPECT_EQ(img->menus.pool, plain.menus.pool);
    EXPECT_EQ(img->menus.records.size(), plain.menus.records.size());
    EXPECT_EQ(img->menu_states, plain.menu_states);
    EXPECT_EQ(img->title_stored, plain.title_stored);
    EXPECT_EQ(img->cell_texts.size(), plain.cell_texts.size());
  }
  EXPECT_EQ(linked.messages.size(), 4u);
  EXPECT_EQ(linked.messages[3].second, "Disk message two hundred");
}

TEST(ResourceReader, HeaderOffsetsUpToOneBillion) {
  struct Case { int index; std::uint32_t value; int message; } cases[] = {
      {4, 1000000000, 0},       // accepted when opening (the load then finds no title there)
      {4, 1000000001, 375},
      {3, 1000000001, 375},
      {5, 1000000001, 375},
      {0, 0x80000000u, 375},    // negative
      {6, 0xFFFFFFFFu, 0},      // index 6 is not used
  };
  for (const Case& c : cases) {
    Sample s;
    Block b = s.block();
    b.offset_override[c.index] = c.value;
    Bytes file = b.build();
    MemoryInput in(file);
    ResourceLayout layout;
    std::unique_ptr<ResourceInput> linked;
    ResourceFailure f;
    bool ok = read_resource_layout(in, "LOAN.OVR", nullptr, &layout, &linked, &f);
    EXPECT_EQ(ok, c.message == 0) << c.index << " " << c.value;
    if (!ok) {
      EXPECT_EQ(f.message, c.message);
      EXPECT_TRUE(f.fatal);
    }
  }
}

TEST(ResourceReader, TrailerAndLinkedFileChecks) {
  Sample s;
  Bytes good = s.file();
  Bytes bad_signature = good;
  bad_signature.back() = 0x1C;
  Bytes too_long = good;  // the stored length reaches before the start of the file
  too_long[too_long.size() - 8] = 0xFF;
  too_long[too_long.size() - 5] = 0x7F;
  EXPECT_EQ(failure_message(bad_signature), 105);
  EXPECT_EQ(failure_message(Bytes{1, 2, 3}), 105);
  EXPECT_EQ(failure_message(Bytes{}), 105);
  EXPECT_EQ(failure_message(too_long), 383);

  Bytes interface = s.interface_file();
  Bytes bad_marks = interface;
  bad_marks.back() = 0x21;
  Bytes zero_first = interface;
  zero_first[0] = zero_first[1] = zero_first[2] = zero_first[3] = 0;
  const Bytes block = s.linked_block("LOAN.INT");
  EXPECT_EQ(failure_message(block, interface), 0);
  EXPECT_EQ(failure_message(block, bad_marks), 105);
  EXPECT_EQ(failure_message(block, zero_first), 105);
  EXPECT_EQ(failure_message(block, Bytes{0x22, 0x22, 0x22}), 105);
  EXPECT_EQ(failure_message(block), 364);  // not found

  // The name record: 143 characters are allowed, 144 are not; an empty name is damaged.
  EXPECT_EQ(failure_message(s.linked_block(std::string(143, 'A')), interface), 0);
  EXPECT_EQ(failure_message(s.linked_block(std::string(144, 'A')), interface), 375);
  EXPECT_EQ(failure_message(s.linked_block(""), interface), 375);
  // No settings and no name record.
  Block none = s.block();
  none.sections[0].clear();
  none.sections[1].clear();
  EXPECT_EQ(failure_message(none.build()), 375);
}

TEST(ResourceReader, DamagedSectionsAreNotValidInput) {
  auto with = [](auto change) {
    Sample s;
    change(s);
    return s.file();
  };
  struct Case { const char* what; Bytes file; } cases[] = {
      {"menu link beyond the tree", with([](Sample& s) { s.records[1].next = 6; })},
      {"child beyond the tree", with([](Sample& s) { s.records[2].child = 60; })},
      {"name beyond the pool", with([](Sample& s) { s.records[3].name = static_cast<std::uint16_t>(s.pool.size()); })},
      {"column index out of order", with([](Sample& s) { field_set_word(s.state, state_field::ColumnIndexOffsets, 3, 12); })},
      {"column index off a record boundary", with([](Sample& s) {
         for (int c = 2; c <= 800; ++c) field_set_word(s.state, state_field::ColumnIndexOffsets, c, 35);
       })},
      {"column index beyond the last page", with([](Sample& s) { field_set_word(s.state, state_field::ColumnIndexPages, 800, 2561); })},
      {"attribute index out of range", with([](Sample& s) { field_set(s.state, state_field::AttributeLast, 256); })},
      {"row limit out of range", with([](Sample& s) { field_set(s.state, state_field::RowLimit, 0); })},
      {"text beyond the cell area", with([](Sample& s) { s.texts[0].offset = 36; })},
      {"text on a number record", with([](Sample& s) { s.texts[0].offset = 12; })},
      {"text off a record boundary", with([](Sample& s) { s.texts[0].offset = 6; })},
      {"run count 0", with([](Sample& s) { s.texts[1].run_count = 0; })},
      {"cell images cut short", with([](Sample& s) { s.cells.pop_back(); })},
      {"formula chain not a stream", with([](Sample& s) { s.chain = Bytes(16, 0xFF); })},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_message(c.file), 375) << c.what;
  // A title stream with one line instead of 25.
  Sample s;
  Block b = s.block();
  b.sections[4] = stream([](LzwWriter& w) { w.write_string("only one line"); });
  EXPECT_EQ(failure_message(b.build()), 375);
}

TEST(ResourceReader, TruncatedFilesNeverCrash) {
  Sample s;
  Bytes file = s.file();
  // Cut anywhere: the trailer is gone (105), or the block is short (375 / 383).
  for (std::size_t cut = 0; cut < file.size(); cut += 7) {
    Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    int m = failure_message(part);
    EXPECT_NE(m, 0) << cut;
  }
  // Sections cut short behind a valid trailer.
  const std::size_t block_size = file.size() - 8;
  for (std::size_t keep = 28; keep + 8 <= block_size; keep += 5) {
    Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
    put32(part, static_cast<std::uint32_t>(keep + 1));
    put32(part, kResourceSignature);
    EXPECT_EQ(failure_message(part), 375) << keep;
  }
}

TEST(ResourceReader, MessageIndexStopsAtTheEndOfTheFile) {
  // The menu section last in the block, its resident text cut: what is missing reads as zero.
  Sample s;
  s.others.clear();
  s.resident = {{19, "Protected cell"}};
  Block b = s.block();
  for (int i = 2; i <= 5; ++i) b.sections[i].clear();
  Bytes file = b.build();
  file.resize(file.size() - 8 - 60);
  put32(file, static_cast<std::uint32_t>(file.size() + 1));
  put32(file, kResourceSignature);
  ResourceRead r = read_resource_memory(file);
  ASSERT_FALSE(r.failure) << describe_failure(*r.failure);
  ASSERT_EQ(r.image.message_index.size(), 1u);
  EXPECT_EQ(r.image.message_index[0].number, 19);
  EXPECT_EQ(message_record_text(r.image.resident_texts), "Protected cell");
  EXPECT_EQ(r.image.resident_texts[79], 0);
}

TEST(ResourceReader, AbsentSectionsLeaveTheirDefaults) {
  Sample s;
  Block b = s.block();
  b.sections[3].clear();
  b.sections[4].clear();
  b.sections[5].clear();
  b.sections[2].clear();
  ResourceImage img = read_ok(b.build());
  EXPECT_TRUE(img.formula_chain.empty());
  EXPECT_FALSE(img.has_menu_states);
  EXPECT_EQ(img.state, state_initial_block());
  EXPECT_TRUE(img.cells.empty());
  EXPECT_EQ(img.title[0].text, "");
}

}  // namespace
}  // namespace quire::resource_test
