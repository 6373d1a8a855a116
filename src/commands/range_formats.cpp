// Display formats, the default label prefix, label alignment and tab stops.
#include "commands/range_formats.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "commands/range_cells.h"
#include "core/commands.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "output/graph_commands.h"
#include "ui/dialog_variables.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/dispatch.h"
#include "core/startup_state.h"

namespace quire {
namespace {

// Turns the format, alignment, tab stop and label prefix commands into changes of attribute bits
// and settings. apply_display_format works on a copy of three attribute words, and
// display_format_command sends the result to a window's default format, the graph axis or a range
// of cells, depending on the leading command. The range loops skip positions without a record and
// make each found cell current with cell_find, then change the flags of a label record or the
// attribute words of any other. The global settings dialog works through g_global, filled from the
// current window's format when the dialog command runs.
constexpr int kMsgDecimals = 170;
constexpr int kMsgRange = 201;
constexpr int kDefaultDecimals = 2;
constexpr int kWindowDefaultCommand = cmd::global_format;   // leads to the window's default format
constexpr int kGraphAxisCommand = cmd::graph_axis_format;    // leads to the chosen graph axis

// Attribute bits the formats change (word 0, word 1, word 2).
constexpr uint16_t kHidden = 0x0080;           // word 0
constexpr uint16_t kAlignMask = 0x0070;        // word 0
constexpr uint16_t kTabStop = 0x0100;          // word 0
constexpr uint16_t kGeneral = 0x0100;          // word 1
constexpr uint16_t kWindowDefault = 0x0200;    // word 1
constexpr uint16_t kPlusSign = 0x0800;         // word 1
constexpr uint16_t kBar = 0x1000;              // word 1
constexpr uint16_t kLogical = 0x2000;          // word 1
// kPlusSign and kWindowDefault lie outside this mask, so reset_words leaves both bits as they
// were.
constexpr uint16_t kResetWord1 = 0x3580;       // word 1 bits a reset clears
constexpr uint16_t kPointAlways = 0x0020;      // word 2
constexpr uint16_t kRound = 0x0080;            // word 2
constexpr uint16_t kSignMarks = 0x9000;        // word 2: parentheses, CR and DR
// Label flags of a label record.
constexpr uint16_t kLabelHidden = 0x80;
constexpr uint16_t kLabelTabStop = 0x04;

void reset_words(AttributeWords* w) {
  w->word0 &= static_cast<uint16_t>(~kHidden);
  w->word1 &= static_cast<uint16_t>(~kResetWord1);
  w->word2 = 0;
}

// Decimals with the point always shown, or rounding for none.
uint16_t decimal_part(int decimals) {
  // The count sits in the low four bits: 2 decimals give 0x0022, 0 decimals give 0x0080.
  return static_cast<uint16_t>(decimals | (decimals > 0 ? kPointAlways : kRound));
}

// Called before a sign style is set, so that the plus sign, 0x8000 and 0x1000 replace one another
// instead of adding up; 5018 calls it alone to remove them.
void clear_sign_marks(AttributeWords* w) {
  w->word1 &= static_cast<uint16_t>(~kPlusSign);
  w->word2 &= static_cast<uint16_t>(~kSignMarks);
}

}  // namespace

bool display_format_asks_decimals(int number) { return (number >= 5000 && number <= 5003) || number == 5006; }

AttributeWords apply_display_format(AttributeWords w, int number, int decimals, bool window_default) {
  // A count above 15 would spill out of the low four bits of word 2 into the format bits next to
  // them.
  decimals = decimals < 0 ? 0 : decimals > 15 ? 15 : decimals;
  if (!window_default) w.word1 &= static_cast<uint16_t>(~kWindowDefault);
  switch (number) {
    case 5000: reset_words(&w); w.word2 = decimal_part(decimals); break;
    // This format sets neither kPointAlways nor kRound: 2 decimals give 0x0042.
    case 5001: reset_words(&w); w.word2 = static_cast<uint16_t>(decimals + 0x0040); break;
    // With 2 decimals this gives 0x8232, and 5003 gives 0x8032. Bit 0x0200 is what separates the
    // two in format_choice_of, which ignores 0x8000.
    case 5002: reset_words(&w); w.word2 = static_cast<uint16_t>(0x8210 | decimal_part(decimals)); break;
    case 5003: reset_words(&w); w.word2 = static_cast<uint16_t>(0x8010 | decimal_part(decimals)); break;
    case 5004: reset_words(&w); w.word1 |= kGeneral; w.word2 = 0x0100; break;
    case 5005: reset_words(&w); w.word1 |= kBar; break;
    case 5006: reset_words(&w); w.word2 = static_cast<uint16_t>(0x0400 | decimal_part(decimals)); break;
    case 5016: reset_words(&w); w.word0 |= kHidden; break;
    case 5017: clear_sign_marks(&w); w.word1 |= kPlusSign; break;
    case 5018: clear_sign_marks(&w); break;
    case 5019: clear_sign_marks(&w); w.word2 |= 0x8000; break;
    case 5020: clear_sign_marks(&w); w.word2 |= 0x1000; break;
    // 5021, 5022 and 5024 add one bit without a reset, so they refine the format already present
    // instead of replacing it.
    case 5021: w.word2 |= kPointAlways; break;
    case 5022: w.word2 |= 0x0100; break;
    case 5023: reset_words(&w); w.word1 |= kLogical; break;
    case 5024: w.word2 |= 0x4000; break;
    // Word 1 is assigned whole, which drops the plus sign too. Word 0 loses only the hidden bit,
    // so alignment and tab stop survive.
    case 5025:
      w.word0 &= static_cast<uint16_t>(~kHidden);
      w.word1 = kWindowDefault;
      w.word2 = 0;
      break;
    default:
      // The nine formats differ only in the low digit of word 2: 5007 gives 0x0801 and 5015 gives
      // 0x0809.
      if (number >= 5007 && number <= 5015) {
        reset_words(&w);
        w.word2 = static_cast<uint16_t>(0x0800 + (number - 5006));
      }
      break;
  }
  return w;
}

void format_range(int col1, int row1, int col2, int row2, int number, int decimals) {
  for (const CellAddress& a : range_records(CellRange{col1, row1, col2, row2})) {
    if (!cell_find(a.col, a.row)) continue;
    const uint16_t flags = current_cell().flags;
    if (is_label_record(flags)) {
      // A label record has no attribute words: only its hidden mark follows the format.
      AttributeWords w;
      // The hidden flag makes a round trip through word 0, so the label obeys the same rules as a
      // cell: 5016 hides it, 5000 shows it again, and 5018 leaves it as it is.
      w.word0 = (flags & kLabelHidden) ? kHidden : 0;
      w = apply_display_format(w, number, decimals, false);
      set_label_flags(static_cast<uint16_t>((flags & ~kLabelHidden) | ((w.word0 & kHidden) ? kLabelHidden : 0)));
      continue;
    }
    const AttributeTriple& old = current_cell().attr;
    const AttributeWords w = apply_display_format(AttributeWords{old.w[0], old.w[1], old.w[2]}, number, decimals, false);
    set_cell_attributes(a.col, a.row, AttributeTriple{{w.word0, w.word1, w.word2}});
  }
}

void align_range(int col1, int row1, int col2, int row2, uint16_t alignment) {
  alignment &= kAlignMask;
  for (const CellAddress& a : range_records(CellRange{col1, row1, col2, row2})) {
    if (!cell_find(a.col, a.row)) continue;
    const uint16_t flags = current_cell().flags;
    // Numbers are passed over; only texts take an alignment.
    if (!is_text_cell(flags)) continue;
    if (is_label_record(flags)) {
      // The same alignment bits serve both stores, the flags of a label record here and word 0 of
      // other text cells below.
      set_label_flags(static_cast<uint16_t>((flags & ~kLabelAlignMask) | alignment));
      continue;
    }
    AttributeTriple t = current_cell().attr;
    t.w[0] = static_cast<uint16_t>((t.w[0] & ~kAlignMask) | alignment);
    set_cell_attributes(a.col, a.row, t);
  }
}

void set_tab_stops(int col1, int row1, int col2, int row2, bool on) {
  for (const CellAddress& a : range_records(CellRange{col1, row1, col2, row2})) {
    if (!cell_find(a.col, a.row)) continue;
    const uint16_t flags = current_cell().flags;
    if (is_label_record(flags)) {
      // Unlike alignment, a tab stop is set on cells of any kind; only the place of the bit
      // differs, 0x04 in label flags and 0x0100 in word 0.
      set_label_flags(static_cast<uint16_t>(on ? (flags | kLabelTabStop) : (flags & ~kLabelTabStop)));
      continue;
    }
    AttributeTriple t = current_cell().attr;
    t.w[0] = static_cast<uint16_t>(on ? (t.w[0] | kTabStop) : (t.w[0] & ~kTabStop));
    set_cell_attributes(a.col, a.row, t);
  }
}

int display_format_command(int number) {
  int decimals = kDefaultDecimals;
  // The decimals are asked before the target is known, so the one prompt serves all three targets,
  // and cancelling it changes nothing.
  if (display_format_asks_decimals(number) && !prompt_number(kMsgDecimals, 0, 15, &decimals)) return kCommandCancelled;
  const int lead = leading_command();
  if (lead == kWindowDefaultCommand) {
    ViewState& v = view();
    AttributeWords& d = v.win[static_cast<std::size_t>(v.current == 1 ? 1 : 0)].default_format;
    // Passing true keeps the kWindowDefault bit if the window's words already carry it.
    d = apply_display_format(d, number, decimals, true);
    redraw_changed_cells();
    return kCommandDone;
  }
  if (lead == kGraphAxisCommand) {
    set_graph_axis_format(apply_display_format(graph_axis_format(), number, decimals, false));
    // The axis format is not shown by worksheet cells, so no redraw is made before going back.
    return kCommandBack;
  }
  ViewRange r;
  if (!prompt_range(kMsgRange, &r)) return kCommandCancelled;
  format_range(r.col1, r.row1, r.col2, r.row2, number, decimals);
  redraw_changed_cells();
  return kCommandDone;
}

// ---- The global settings dialog (5026) ----------------------------------------------------

namespace {

// The default-format fields of the global settings dialog: the window's default format as the
// display format command that gives it (less 5000; -1 another format) and its decimals.
struct GlobalDialogFields {
  int format = 25;
  int decimals = kDefaultDecimals;
};
GlobalDialogFields g_global;

// 17 to 22 and 24 are absent because they modify a format and cannot stand as a choice of their
// own.
constexpr int kFormatChoices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23, 25};

AttributeWords& window_default() {
  ViewState& v = view();
  return v.win[static_cast<std::size_t>(v.current == 1 ? 1 : 0)].default_format;
}

// The format command whose change gives these words (the sign marks and the additions of
// 5021, 5022 and 5024 aside); -1 when none does.
int format_choice_of(const AttributeWords& w, int decimals) {
  // Strips the bits that do not decide the format: the plus sign in word 1 and 0xD000 in word 2.
  // Any other difference rules a choice out.
  auto core = [](AttributeWords a) {
    a.word1 &= static_cast<uint16_t>(~kPlusSign);
    a.word2 &= static_cast<uint16_t>(~(kSignMarks | 0x4000));
    return std::array<uint16_t, 3>{a.word0, a.word1, a.word2};
  };
  // A format is recognised by applying it and seeing no change. With word 2 at 0x0042 and 2
  // decimals, choice 0 gives 0x0022 and fails, then choice 1 gives 0x0042 and is returned.
  for (int choice : kFormatChoices)
    if (core(apply_display_format(w, 5000 + choice, decimals, true)) == core(w)) return choice;
  return -1;
}

void apply_global_format() {
  // An unrecognised format (-1) has no command to reapply, so the window's words stay untouched.
  if (g_global.format < 0) return;
  AttributeWords& d = window_default();
  d = apply_display_format(d, 5000 + g_global.format, g_global.decimals, true);
  redraw_changed_cells();
}

}  // namespace

int global_settings_command(int) {
  const AttributeWords& d = window_default();
  const int decimals = d.word2 & 0x000F;
  g_global.format = format_choice_of(d, decimals);
  // The low four bits are a decimal count only for formats that ask for one. For 5007, word 2 is
  // 0x0801 and its 1 is part of the format, so the field shows the default of 2 instead.
  g_global.decimals = g_global.format >= 0 && display_format_asks_decimals(5000 + g_global.format) ? decimals
                                                                                                   : kDefaultDecimals;
  return kCommandCancelled;  // 2: the menu stays
}

void register_global_settings_variables() {
  register_dialog_variable(dialog_variable::DefaultFormat,
                           {[] { return static_cast<std::int16_t>(g_global.format); },
                            [](std::int16_t v) {
                              // Values outside the list are ignored, including the -1 that the
                              // getter may have handed out.
                              if (std::find(std::begin(kFormatChoices), std::end(kFormatChoices), v) == std::end(kFormatChoices))
                                return;
                              g_global.format = v;
                              apply_global_format();
                            }});
  register_dialog_variable(dialog_variable::DefaultDecimals,
                           {[] { return static_cast<std::int16_t>(g_global.decimals); },
                            [](std::int16_t v) {
                              // The clamped count is stored even when the present format has no
                              // decimals; a later choice of format then uses it.
                              g_global.decimals = std::clamp<int>(v, 0, 15);
                              if (g_global.format >= 0 && display_format_asks_decimals(5000 + g_global.format))
                                apply_global_format();
                            }});
}

// Resets the dialog's fields only; the window's default format is not changed.
void global_settings_reset() { g_global = GlobalDialogFields(); }

int label_prefix_command(int number) {
  static constexpr char kPrefixes[] = {'\'', '"', '^'};
  const char prefix = kPrefixes[number == 5028 ? 1 : number == 5029 ? 2 : 0];
  // The prefix is kept in two places, the loaded state block and the application settings, and
  // both must be written together.
  field_set(loaded_state_block(), state_field::LabelPrefix, prefix);
  application_settings().label_prefix = prefix;
  return kCommandDone;
}

int label_alignment_command(int number) {
  ViewRange r;
  if (!prompt_range(kMsgRange, &r)) return kCommandCancelled;
  static constexpr uint16_t kAlign[] = {0x00, 0x10, 0x20};
  // 5081 gives 0x10, 5082 gives 0x20, and any other number falls back to 0x00.
  align_range(r.col1, r.row1, r.col2, r.row2, kAlign[number == 5081 ? 1 : number == 5082 ? 2 : 0]);
  redraw_changed_cells();
  return kCommandDone;
}

int tab_stop_command(int number) {
  // Set before the prompt, so it holds for 5098 and 5099 alike, even when the range is cancelled.
  view().no_tab_stops = false;
  ViewRange r;
  if (!prompt_range(kMsgRange, &r)) return kCommandCancelled;
  set_tab_stops(r.col1, r.row1, r.col2, r.row2, number == 5098);
  redraw_changed_cells();
  return kCommandDone;
}

}  // namespace quire
