// The live display settings and the attribute table lookup.
#include "format/format_state.h"

#include <array>

#include "core/settings_layout.h"
#include "core/sound.h"

namespace quire {
namespace {

// Keeps one process-wide record of display settings and cell attributes. Loading replaces the
// settings from a block image, and drawing code reads them through a reference, so changes made
// through it take effect at once. A cell's descriptor is built by finding its attribute entry and
// passing it on with the window default and the parentheses setting.
struct FormatState {
  FormatSettings settings;                      // the settings in force
  std::array<AttributeWords, 256> attributes{}; // the attribute table loaded from the state block
  AttributeLookup lookup = nullptr;             // the cell store's table when installed
};
FormatState g_format;

}  // namespace

FormatSettings& format_settings() { return g_format.settings; }

void load_format_settings(std::span<const uint8_t> block) {
  // Saved first because the record built from the block has an empty zero text and replaces the
  // whole old one.
  std::string zero_text = g_format.settings.zero_text;
  g_format.settings = format_settings_from_block(block);
  g_format.settings.zero_text = zero_text;
  // The block holds the characters but no setting number, so the number is worked out from them.
  g_format.settings.punctuation = punctuation_from_characters(g_format.settings);
  set_beep_enabled(!g_format.settings.beep_off);
}

void store_format_settings(std::span<uint8_t> block) { format_settings_to_block(g_format.settings, block); }

AttributeWords attribute_entry(int index) {
  if (index < 0 || index > 255) return {};
  // An installed lookup hides the loaded table; loads and single-entry changes still go to the
  // table but show only after the lookup is removed.
  if (g_format.lookup) return g_format.lookup(index);
  return g_format.attributes[static_cast<std::size_t>(index)];
}

void load_attribute_table(std::span<const uint8_t> state_block) {
  for (std::size_t i = 0; i < g_format.attributes.size(); ++i) {
    AttributeWords& w = g_format.attributes[i];
    w.word0 = static_cast<uint16_t>(field_word(state_block, state_field::AttributeWord1, i));
    w.word1 = static_cast<uint16_t>(field_word(state_block, state_field::AttributeWord2, i));
    w.word2 = static_cast<uint16_t>(field_word(state_block, state_field::AttributeWord3, i));
  }
}

void set_attribute_entry(int index, const AttributeWords& words) {
  if (index < 0 || index > 255) return;
  g_format.attributes[static_cast<std::size_t>(index)] = words;
}

void set_attribute_lookup(AttributeLookup lookup) { g_format.lookup = lookup; }

CellFormatDescriptor prepare_cell_format(bool has_record, uint16_t flag_word,
                                         const AttributeWords& window_default) {
  // A cell without a record takes an all-zero entry and causes no lookup.
  AttributeWords entry = has_record ? attribute_entry(flag_word & cell_flag_bits::low_byte) : AttributeWords{};
  return prepare_cell_format(has_record, flag_word, entry, window_default, g_format.settings.parentheses);
}

void format_state_reset() { g_format = FormatState(); }

}  // namespace quire
