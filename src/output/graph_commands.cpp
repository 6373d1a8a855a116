// Graph commands.
#include "output/graph_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/main_loop_actions.h"
#include "files/messages.h"
#include "formula/read_number.h"
#include "output/graph_display.h"
#include "output/graph_names.h"
#include "platform/dos_file.h"
#include "screen/keyboard.h"
#include "storage/cell_store.h"
#include "ui/dialog_variables.h"
#include "ui/file_prompt.h"
#include "ui/menu.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

namespace {

// Carries out the graph commands, binds the graph settings dialog and gives access to the number
// format of an axis. Nearly all of it edits the current graph's record through rec() and the field
// helpers; graph_command picks the edit, prompt or display by command number. g_cmd holds what one
// command leaves for later ones, so an axis, series or group range has to be chosen before the
// commands that rely on it. The dialog's own fields are a copy of the record that command 5174
// must fill before they are shown.
constexpr int kStay = 2;

// Choices that outlive a single command. They are not part of the graph's record, so command 5207,
// which resets the record, leaves them alone; graph_commands_reset restores the defaults.
struct CommandState {
  bool x_axis = false;            // 5232 Y (false), 5233 X (true)
  int series = -1;                // chosen last, -1 all
  GraphRange group;               // 5249
  GraphDialogFields dialog;
};
CommandState g_cmd;

std::span<std::uint8_t> rec() { return current_graph(); }
int get(const LayoutField& f) { return field_get(rec(), f); }
void set(const LayoutField& f, int v) { field_set(rec(), f, v); }
// Reads the field, changes only the given bits and writes it back, so that options sharing the
// field keep their values.
void set_bits(const LayoutField& f, int bits, bool on) { set(f, on ? (get(f) | bits) : (get(f) & ~bits)); }

// The series the series commands work on: 0..5, or -1 for all.
int chosen_series() {
  // For 1018 to 1024 the running command itself names the series and overrides the remembered one:
  // 1020 gives 2, and 1024 gives -1 for all.
  const int c = current_command();
  if (c >= 1018 && c <= 1023) return c - 1018;
  if (c == 1024) return -1;
  return g_cmd.series;
}

ViewRange view_of(const GraphRange& r) { return ViewRange{r.col1, r.row1, r.col2, r.row2}; }
GraphRange graph_of(const ViewRange& r) { return GraphRange{r.col1, r.row1, r.col2, r.row2}; }

// Asks for a range slot; Esc keeps it as it was.
int ask_range(int message, int slot) {
  const GraphRange old = graph_range(rec(), slot);
  ViewRange r;
  const ViewRange offered = view_of(old);
  // An empty slot offers no default, so the prompt gets a null pointer instead of an empty range.
  // The record is written only after a range has been accepted.
  if (!prompt_range(message, &r, old.empty() ? nullptr : &offered)) return kStay;
  set_graph_range(rec(), slot, graph_of(r));
  return kStay;
}

// A text of the record, asked with its prompt and offered as it is.
int ask_text(const std::string& prompt, const LayoutField& field, int max) {
  std::string text = field_text(rec(), field);
  // The prompt edits a local copy, so a cancelled prompt leaves the record's text unchanged.
  if (!prompt_line(prompt, &text, max)) return kStay;
  field_set_text(rec(), field, text);
  return kStay;
}

int ask_legend(int series) {
  std::string text = graph_legend(rec(), series);
  // Series 0 to 5 are shown as A to F: series 2 asks for legend C.
  const std::string prompt = message_text(260) + static_cast<char>('A' + series) + ":";
  if (!prompt_line(prompt, &text, kGraphLegendMax)) return kStay;
  set_graph_legend(rec(), series, text);
  return kStay;
}

// A limit of the chosen axis, offered in "%f" form; text that is not a number beeps and
// asks again.
int ask_limit(bool upper) {
  const LayoutField& f = g_cmd.x_axis ? (upper ? graph_field::XUpper : graph_field::XLower)
                                      : (upper ? graph_field::YUpper : graph_field::YLower);
  char offered[64];
  std::snprintf(offered, sizeof offered, "%f", graph_limit(rec(), f));
  std::string text = offered;
  // The text is kept between rounds, so a rejected entry is offered again for correction.
  for (;;) {
    if (!prompt_line(message_text(upper ? 267 : 266), &text, 30)) return kStay;
    const NumberRead n = read_number(text);
    if (n.kind != NumberRead::Err) {
      set_graph_limit(rec(), f, n.value);
      return kStay;
    }
    beep();
  }
}

// Group: the range's first column (by columns) or first row becomes the X range and each
// following column (row), at most six, a data range; the other ranges are cleared.
void group(const GraphRange& range, bool by_columns) {
  // Tested before anything is cleared, so an empty range leaves the existing ranges in place.
  if (range.empty()) return;
  // The corners may come in any order; the loops below need the smaller column and row first.
  const int c1 = std::min(range.col1, range.col2), c2 = std::max(range.col1, range.col2);
  const int r1 = std::min(range.row1, range.row2), r2 = std::max(range.row1, range.row2);
  // Slot 0 is the X range, slot 1 + i the data range of series i and slot 1 + kGraphSeries + i its
  // label range. Clearing first means that series beyond the new range keep nothing old.
  for (int slot = 0; slot < kGraphRangeSlots; ++slot) set_graph_range(rec(), slot, {});
  if (by_columns) {
    set_graph_range(rec(), 0, {c1, r1, c1, r2});
    // By columns, B2 to E10 makes B the X range and C, D and E the data of series A to C; D to F
    // stay empty.
    for (int i = 0; i < kGraphSeries && c1 + 1 + i <= c2; ++i) set_graph_range(rec(), 1 + i, {c1 + 1 + i, r1, c1 + 1 + i, r2});
  } else {
    set_graph_range(rec(), 0, {c1, r1, c2, r1});
    for (int i = 0; i < kGraphSeries && r1 + 1 + i <= r2; ++i) set_graph_range(rec(), 1 + i, {c1, r1 + 1 + i, c2, r1 + 1 + i});
  }
}

bool ask_group_range(GraphRange* out) {
  ViewRange r;
  const ViewRange offered = view_of(g_cmd.group);
  // The range remembered by 5249 is offered if there is one; the answer is not remembered here,
  // that is left to the caller.
  if (!prompt_range(270, &r, g_cmd.group.empty() ? nullptr : &offered)) return false;
  *out = graph_of(r);
  return true;
}

// Data-label ranges from one range: its columns (or, for a one-column range, its rows) in
// order become the label ranges of A..F.
void labels_from(const GraphRange& range) {
  const int c1 = std::min(range.col1, range.col2), c2 = std::max(range.col1, range.col2);
  const int r1 = std::min(range.row1, range.row2), r2 = std::max(range.row1, range.row2);
  for (int i = 0; i < kGraphSeries; ++i) {
    // g starts out empty, so series for which the range has no column or row left get their label
    // range cleared.
    GraphRange g;
    // A single cell counts as a one-column range and goes to series A alone. Three columns give A
    // to C one column each.
    if (c1 != c2 && c1 + i <= c2) g = {c1 + i, r1, c1 + i, r2};
    else if (c1 == c2 && r1 + i <= r2) g = {c1, r1 + i, c1, r1 + i};
    set_graph_range(rec(), 1 + kGraphSeries + i, g);
  }
}

// Legends from a range: its first six cells become references to them.
void legends_from(const GraphRange& range) {
  const int c1 = std::min(range.col1, range.col2), c2 = std::max(range.col1, range.col2);
  const int r1 = std::min(range.row1, range.row2), r2 = std::max(range.row1, range.row2);
  // Cells are taken down each column before the next one: a range of 2 by 2 gives the first column
  // to A and B and the second to C and D. The legends of E and F are then left as they were.
  int i = 0;
  for (int c = c1; c <= c2 && i < kGraphSeries; ++c)
    for (int r = r1; r <= r2 && i < kGraphSeries; ++r) set_graph_legend(rec(), i++, "\\" + format_address(c, r));
}

void for_series(const std::function<void(int)>& f) {
  // The choice is made once, before the loop, so one command works either on one series or on all
  // six.
  const int s = chosen_series();
  if (s >= 0) f(s);
  else
    for (int i = 0; i < kGraphSeries; ++i) f(i);
}

// A name from the list of named graphs (shown on panel row 3), typed or accepted; "" when
// cancelled. Beeps and returns "" when there are none.
std::string choose_named_graph(int message) {
  const std::vector<std::string> names = named_graph_names();
  if (names.empty()) {
    beep();
    return {};
  }
  std::string list;
  for (const std::string& n : names) {
    if (!list.empty()) list += "  ";
    list += n;
  }
  // Only the line shown is cut to 80 characters; names that do not fit can still be typed, as the
  // check below goes by the stored names.
  set_cell_line(list.substr(0, 80));
  std::string name = names.front();
  for (;;) {
    if (!prompt_line(message_text(message), &name, kGraphNameMax)) {
      // The list has overwritten a panel row, so both ways out of the loop ask for a redraw.
      request_full_redraw();
      return {};
    }
    if (named_graph(name)) break;
    beep();
  }
  request_full_redraw();
  return name;
}

int name_graph() {
  std::string name;
  for (;;) {
    // The prompt takes up to 40 characters, more than a name may have, so that a long name is
    // refused with a beep and can be corrected instead of being cut without notice. An empty name
    // cancels.
    if (!prompt_line(message_text(263), &name, 40) || name.empty()) return kStay;
    if (name.size() <= static_cast<std::size_t>(kGraphNameMax)) break;
    beep();  // 16 characters or more: asked again
  }
  save_named_graph(name, current_graph_copy());
  return kStay;
}

void fill_dialog_fields() {
  GraphDialogFields& d = g_cmd.dialog;
  const int o1 = get(graph_field::Options1), o2 = get(graph_field::Options2);
  d.type = get(graph_field::Type);
  d.orientation = (o2 & graph_bits::horizontal) ? 1 : 0;
  d.stacked = o2 & graph_bits::stacked;
  d.three_d = o2 & graph_bits::three_d;
  d.colour = o1 & graph_bits::colour;
  // The two lowest bits of Options1 hold the grid choice, 0 to 3, which is why the setters replace
  // them with a mask of 3.
  d.grid = o1 & 3;
  // Left counts 1 and right 2, so labels on both sides give 3 and none gives 0.
  d.tick_labels = ((o1 & graph_bits::labels_left) ? 1 : 0) | ((o1 & graph_bits::labels_right) ? 2 : 0);
  for (int i = 0; i < kGraphSeries; ++i) {
    int f = graph_series_format(rec(), i);
    // The record stores an area as format 3 with a separate fill flag, and the dialog shows that
    // pair as format 4. The setter in series_format splits it again, so the two must agree.
    if (f == 3 && graph_area_fill(rec(), i)) f = 4;
    d.formats[static_cast<std::size_t>(i)] = f;
    d.label_positions[static_cast<std::size_t>(i)] = graph_label_position(rec(), i);
  }
  const int manual = get(graph_field::ManualScale);
  // Bit 1 is the X axis and bit 2 the Y axis, as in manual_scale and commands 5257 and 5258.
  d.x_manual = manual & 1;
  d.y_manual = manual & 2;
  d.skip = get(graph_field::SkipFactor);
}

int export_command(bool svg) {
  std::string name = file_name_prompt(271, svg ? "SVG" : "PNG", "", false);
  if (name.empty()) return kStay;
  std::string error;
  // The exporters are given a host path, so the name typed in DOS form has to be converted first.
  const std::string host = dos_to_host(name);
  const GraphRecord r = current_graph_copy();
  const bool ok = svg ? export_graph_svg(r, host, &error) : export_graph_png(r, host, &error);
  if (!ok) {
    beep();
    start_message(0);
    append_text(error);
    acknowledge();
  }
  return kStay;
}

int picture_command() {
  ReplacingWrite file;
  std::string name;
  if (!prompt_open_write(271, "PIC", &file, &name)) return kStay;
  // The commit comes only after the picture has been written successfully; until then the target
  // is not replaced.
  if (save_graph_picture(file.handle())) file.commit();
  return kStay;
}

// ---- The graph-settings dialog's variables ----------------------------------------------
// Each reads its field (what 5174 filled, or the last edit) and an edit goes into the field
// and into the current graph at once.

using Fields = GraphDialogFields;
Fields& df() { return g_cmd.dialog; }
std::int16_t word(int v) { return static_cast<std::int16_t>(v); }

// Field and bit are template arguments, so one pattern serves each on/off option and the lambdas
// capture nothing. The setter changes the dialog's copy and the record together, which keeps them
// equal.
template <bool Fields::*Field, const LayoutField& Byte, int Bit>
DialogVariableBinding graph_switch() {
  return {[] { return word(df().*Field ? 1 : 0); },
          [](std::int16_t v) {
            df().*Field = v != 0;
            set_bits(Byte, Bit, v != 0);
          }};
}

template <int Series>
DialogVariableBinding series_format() {
  return {[] { return word(df().formats[Series]); },
          [](std::int16_t v) {
            // A value out of range is ignored altogether: neither the dialog's copy nor the record
            // changes.
            if (v < 0 || v > 4) return;
            df().formats[Series] = v;
            // Format 4 is stored as 3 with the fill flag on; any other choice turns the flag off,
            // so an old fill cannot linger.
            set_graph_series_format(rec(), Series, v == 4 ? 3 : v);
            set_graph_area_fill(rec(), Series, v == 4);
          }};
}

template <int Series>
DialogVariableBinding series_labels() {
  return {[] { return word(df().label_positions[Series]); },
          [](std::int16_t v) {
            if (v < 0 || v > 5) return;
            df().label_positions[Series] = v;
            set_graph_label_position(rec(), Series, v);
          }};
}

template <bool Fields::*Field, int Bit>
DialogVariableBinding manual_scale() {
  return {[] { return word(df().*Field ? 1 : 0); },
          [](std::int16_t v) {
            df().*Field = v != 0;
            set_bits(graph_field::ManualScale, Bit, v != 0);
          }};
}

template <const LayoutField& Field>
DialogVariableBinding graph_text() {
  // The two null entries are the number accessors, which a text variable does not have. Texts have
  // no copy in the dialog fields: they are read from the record and written to it, cut to
  // kGraphTitleMax - 1 characters.
  return {nullptr, nullptr, [] { return field_text(rec(), Field); },
          [](std::string_view t) { field_set_text(rec(), Field, t.substr(0, kGraphTitleMax - 1)); }};
}

void register_graph_dialog_variables() {
  namespace dv = dialog_variable;
  namespace gf = graph_field;
  const std::pair<int, DialogVariableBinding> bindings[] = {
      {dv::GraphType,
       {[] { return word(df().type); },
        [](std::int16_t v) {
          if (v < kGraphNone || v > kGraphMixed) return;
          df().type = v;
          set(gf::Type, v);
        }}},
      {dv::GraphOrientation,
       {[] { return word(df().orientation); },
        [](std::int16_t v) {
          df().orientation = v != 0 ? 1 : 0;
          set_bits(gf::Options2, graph_bits::horizontal, v != 0);
        }}},
      {dv::GraphStacked, graph_switch<&Fields::stacked, gf::Options2, graph_bits::stacked>()},
      {dv::Graph3D, graph_switch<&Fields::three_d, gf::Options2, graph_bits::three_d>()},
      {dv::GraphColour, graph_switch<&Fields::colour, gf::Options1, graph_bits::colour>()},
      {dv::GraphGrid,
       {[] { return word(df().grid); },
        [](std::int16_t v) {
          if (v < 0 || v > 3) return;
          df().grid = v;
          set(gf::Options1, (get(gf::Options1) & ~3) | v);
        }}},
      {dv::GraphTickLabels,
       {[] { return word(df().tick_labels); },
        [](std::int16_t v) {
          // The value is a set of two bits: 2 turns the right labels on and the left ones off.
          df().tick_labels = v & 3;
          set_bits(gf::Options1, graph_bits::labels_left, v & 1);
          set_bits(gf::Options1, graph_bits::labels_right, v & 2);
        }}},
      {dv::GraphFormatA, series_format<0>()},
      {dv::GraphFormatB, series_format<1>()},
      {dv::GraphFormatC, series_format<2>()},
      {dv::GraphFormatD, series_format<3>()},
      {dv::GraphFormatE, series_format<4>()},
      {dv::GraphFormatF, series_format<5>()},
      {dv::GraphLabelsA, series_labels<0>()},
      {dv::GraphLabelsB, series_labels<1>()},
      {dv::GraphLabelsC, series_labels<2>()},
      {dv::GraphLabelsD, series_labels<3>()},
      {dv::GraphLabelsE, series_labels<4>()},
      {dv::GraphLabelsF, series_labels<5>()},
      {dv::GraphXManual, manual_scale<&Fields::x_manual, 1>()},
      {dv::GraphYManual, manual_scale<&Fields::y_manual, 2>()},
      {dv::GraphSkip,
       {[] { return word(df().skip); },
        [](std::int16_t v) {
          // The same limits as the prompt of command 5234.
          if (v < 1 || v > 8192) return;
          df().skip = v;
          set(gf::SkipFactor, v);
        }}},
      {dv::GraphTitle1, graph_text<gf::Title1>()},
      {dv::GraphTitle2, graph_text<gf::Title2>()},
      {dv::GraphXTitle, graph_text<gf::XTitle>()},
      {dv::GraphYTitle, graph_text<gf::YTitle>()},
  };
  for (const auto& [number, binding] : bindings) register_dialog_variable(number, binding);
}

}  // namespace

GraphDialogFields& graph_dialog_fields() { return g_cmd.dialog; }

int graph_command(int number) {
  switch (number) {
    case 1026: return picture_command();
    case 1027: {
      const std::string name = choose_named_graph(264);
      if (!name.empty() && use_named_graph(name)) show_graph();
      // Unlike 5247, which also shows a chosen named graph, this command returns 1 and not kStay.
      return 1;
    }
    case 4000: show_graph(); return kStay;
    case 4001: return export_command(false);
    case 4002: return export_command(true);
    case 4003: {
      const std::string name = choose_named_graph(262);
      if (!name.empty()) delete_named_graph(name);
      return kStay;
    }
    case 5174: fill_dialog_fields(); return kStay;
    // In these pairs the number that turns the bit on is not always the second: 5183 sets
    // horizontal, but 5184 sets stacked and 5185 clears it.
    case 5182: case 5183: set_bits(graph_field::Options2, graph_bits::horizontal, number == 5183); return kStay;
    case 5184: case 5185: set_bits(graph_field::Options2, graph_bits::stacked, number == 5184); return kStay;
    case 5186: case 5187: set_bits(graph_field::Options2, graph_bits::three_d, number == 5186); return kStay;
    case 5188: set_bits(graph_field::Options2, 0xF0, false); return kStay;
    case 5189: case 5190: case 5191: case 5192:
      // The four commands set neighbouring bits from no_left upwards: 5191 sets no_left << 2. Bits
      // set earlier stay, so sides can be combined.
      set_bits(graph_field::Options2, graph_bits::no_left << (number - 5189), true);
      return kStay;
    case 5193: set_bits(graph_field::Options2, 0xF0, true); return kStay;
    case 5194: case 5195: set_bits(graph_field::Options3, graph_bits::display_switch, number == 5194); return kStay;
    case 5196: case 5197: set_bits(graph_field::Options3, graph_bits::no_zero_line, number == 5197); return kStay;
    case 5198: case 5199: set_bits(graph_field::Options3, graph_bits::no_margin, number == 5199); return kStay;
    case 5200: return ask_range(259, 0);
    case 5207: set_current_graph(graph_reset_record()); return kStay;
    case 5208: set_graph_range(rec(), 0, {}); return kStay;
    case 5215:
      // Clears the data ranges alone; the X range and the label ranges have commands of their own,
      // 5208 and 5216.
      for (int i = 0; i < kGraphSeries; ++i) set_graph_range(rec(), 1 + i, {});
      return kStay;
    case 5216:
      for (int i = 0; i < kGraphSeries; ++i) set_graph_range(rec(), 1 + kGraphSeries + i, {});
      return kStay;
    case 5223: {
      ViewRange r;
      if (prompt_range(message_text(260) + "range:", &r)) legends_from(graph_of(r));
      return kStay;
    }
    case 5224: return ask_text(message_text(269) + "1:", graph_field::Title1, kGraphTitleMax);
    case 5225: return ask_text(message_text(269) + "2:", graph_field::Title2, kGraphTitleMax);
    case 5226: return ask_text(message_text(269) + "X:", graph_field::XTitle, kGraphTitleMax);
    case 5227: return ask_text(message_text(269) + "Y:", graph_field::YTitle, kGraphTitleMax);
    // 5228, 5229 and 5230 give 1, 2 and 3, and 5231 gives 0; the other bits of Options1 are kept.
    case 5228: case 5229: case 5230: case 5231:
      set(graph_field::Options1, (get(graph_field::Options1) & ~3) | (number == 5231 ? 0 : number - 5227));
      return kStay;
    case 5232: case 5233: g_cmd.x_axis = number == 5233; return kStay;
    case 5234: {
      // The stored factor is brought into 1 to 8192 before it is offered, so a 0 in the record
      // appears as 1.
      int skip = std::clamp(get(graph_field::SkipFactor), 1, 8192);
      if (prompt_number(268, 1, 8192, &skip)) set(graph_field::SkipFactor, skip);
      return kStay;
    }
    case 5235: case 5236: set_bits(graph_field::Options1, graph_bits::colour, number == 5235); return kStay;
    case 5243: {
      ViewRange r;
      if (prompt_range(275, &r)) labels_from(graph_of(r));
      return kStay;
    }
    case 5244: case 5245: {
      GraphRange r;
      // Groups at once and leaves the range remembered by 5249 as it is; 5250 and 5251 use that
      // one without asking.
      if (ask_group_range(&r)) group(r, number == 5244);
      return kStay;
    }
    case 5246: return name_graph();
    case 5247: {
      const std::string name = choose_named_graph(262);
      if (!name.empty() && use_named_graph(name)) show_graph();
      return kStay;
    }
    case 5248: delete_all_named_graphs(); return kStay;
    case 5249: {
      GraphRange r;
      if (ask_group_range(&r)) g_cmd.group = r;
      return kStay;
    }
    case 5250: case 5251:
      if (g_cmd.group.empty()) {
        beep();
        return kStay;
      }
      group(g_cmd.group, number == 5250);
      return kStay;
    case 5257: case 5258:
      set_bits(graph_field::ManualScale, g_cmd.x_axis ? 1 : 2, number == 5258);
      return kStay;
    case 5259: case 5260: return ask_limit(number == 5260);
    case 5261: case 5262:
      set(g_cmd.x_axis ? graph_field::XIndicator : graph_field::YIndicator, number == 5261 ? 1 : 0);
      return kStay;
    case 5263: case 5264: case 5265: case 5266: {
      // Both label bits are cleared before the new ones go in, so choosing one side after the
      // other does not add up: 5263 is left, 5264 right, 5265 both and 5266 none.
      static constexpr int kBits[] = {graph_bits::labels_left, graph_bits::labels_right,
                                      graph_bits::labels_left | graph_bits::labels_right, 0};
      set(graph_field::Options1, (get(graph_field::Options1) & ~(graph_bits::labels_left | graph_bits::labels_right)) |
                                     kBits[number - 5263]);
      return kStay;
    }
    default: break;
  }
  if (number >= 5175 && number <= 5181) {
    set(graph_field::Type, number - 5174);
    return kStay;
  }
  if (number >= 5201 && number <= 5206) {
    // The series is remembered even if the prompt is cancelled, so that later format and label
    // commands apply to it. For 5203 it is 2, with message 293 and slot 3.
    g_cmd.series = number - 5201;
    return ask_range(291 + g_cmd.series, 1 + g_cmd.series);
  }
  if (number >= 5209 && number <= 5214) {
    // Data and label ranges of the series go together; its legend stays, and so does the
    // remembered series.
    const int s = number - 5209;
    set_graph_range(rec(), 1 + s, {});
    set_graph_range(rec(), 1 + kGraphSeries + s, {});
    return kStay;
  }
  if (number >= 5217 && number <= 5222) {
    g_cmd.series = number - 5217;
    return ask_legend(g_cmd.series);
  }
  if (number >= 5237 && number <= 5242) {
    g_cmd.series = number - 5237;
    // The label ranges follow the data ranges: 5239 is series 2, message 299 and slot 9.
    return ask_range(297 + g_cmd.series, 1 + kGraphSeries + g_cmd.series);
  }
  if (number >= 5252 && number <= 5256) {
    // 5252 to 5255 give formats 0 to 3 and 5256 gives 3 again; only the fill flag, written every
    // time, tells the last two apart.
    const int format = number == 5256 ? 3 : number - 5252;
    for_series([&](int s) {
      set_graph_series_format(rec(), s, format);
      set_graph_area_fill(rec(), s, number == 5256);
    });
    return kStay;
  }
  if (number >= 5267 && number <= 5272) {
    for_series([&](int s) { set_graph_label_position(rec(), s, number - 5267); });
    return kStay;
  }
  // 0 tells the caller that the number was not one of those handled above.
  return 0;
}

AttributeWords graph_axis_format() {
  const LayoutField& f = g_cmd.x_axis ? graph_field::XFormat : graph_field::YFormat;
  // The words are stored signed and handed out unsigned. The casts keep all 16 bits, so a stored
  // -1 reads as 65535 and set_graph_axis_format writes it back as -1.
  return AttributeWords{static_cast<std::uint16_t>(field_word(rec(), f, 0)), static_cast<std::uint16_t>(field_word(rec(), f, 1)),
                        static_cast<std::uint16_t>(field_word(rec(), f, 2))};
}

void set_graph_axis_format(const AttributeWords& words) {
  // Picks the axis by the same flag as graph_axis_format, so a change of axis between reading and
  // writing would put the format on the other axis.
  const LayoutField& f = g_cmd.x_axis ? graph_field::XFormat : graph_field::YFormat;
  field_set_word(rec(), f, 0, static_cast<std::int16_t>(words.word0));
  field_set_word(rec(), f, 1, static_cast<std::int16_t>(words.word1));
  field_set_word(rec(), f, 2, static_cast<std::int16_t>(words.word2));
}

void register_graph_commands() {
  register_commands(cmd::graph_save_picture, cmd::graph_named_show, graph_command);
  register_commands(cmd::graph, cmd::graph_name_delete, graph_command);
  register_commands(cmd::graph_settings_fill, cmd::graph_label_position_5, graph_command);
  main_loop_actions().show_graph = [] { show_graph(); };
  // While a graph covers the screen the menu engine draws nothing.
  set_graph_shown_test([] { return graph_displayed(); });
  register_graph_dialog_variables();
}

// Forgets the chosen axis, series, group range and dialog fields; the current graph's record is
// not touched.
void graph_commands_reset() { g_cmd = CommandState(); }

}  // namespace quire
