// The print settings bound to dialog variables, and the print-settings dialog's destination.
#include "output/print_dialog.h"

#include <algorithm>
#include <utility>

#include "files/dialog_tables.h"
#include "output/print_commands.h"
#include "output/print_destination.h"
#include "output/print_settings.h"
#include "storage/cell_store.h"
#include "ui/dialog.h"
#include "ui/dialog_variables.h"

namespace quire {
namespace {

namespace dv = dialog_variable;

// Changed only by watch() and print_dialog_reset(). While it is 0, a change of the dialog's
// destination or print file closes nothing.
int g_open_dialogs = 0;  // print-settings dialogs open for editing

PrintSettings& ps() { return print_settings(); }

// A whole number setting of the record with its limits.
template <int PrintSettings::*Field, int Low, int High>
DialogVariableBinding number_binding() {
  // Out-of-range input is clamped, not refused: with limits 5 and 8 for the data bits, 9 is stored
  // as 8 and 4 as 5. The field is a template argument, so the lambdas need no capture and look the
  // record up on each call.
  return {[] { return static_cast<std::int16_t>(ps().*Field); },
          [](std::int16_t v) { ps().*Field = std::clamp<int>(v, Low, High); }};
}
template <bool PrintSettings::*Field>
DialogVariableBinding switch_binding() {
  // Any nonzero number switches the setting on and reads back as 1, so writing 5 returns 1.
  return {[] { return static_cast<std::int16_t>(ps().*Field ? 1 : 0); }, [](std::int16_t v) { ps().*Field = v != 0; }};
}
template <std::string PrintSettings::*Field, std::size_t Max>
DialogVariableBinding text_binding() {
  // The two number accessors stay null because the setting exists only as text. Text longer than
  // Max bytes is cut without a message.
  return {nullptr, nullptr, [] { return ps().*Field; },
          [](std::string_view t) { ps().*Field = std::string(t.substr(0, Max)); }};
}

// A range edited as text: empty clears it, a range (or range name) sets it, anything else
// leaves it.
bool range_from_text(std::string_view t, ViewRange* r) {
  // A field holding only spaces counts as empty too.
  if (t.find_first_not_of(' ') == std::string_view::npos) {
    *r = ViewRange();
    // True means the text was understood, so clearing counts as success just like setting a range.
    return true;
  }
  // Parsed into a local first, so a failed parse leaves the caller's range untouched. The corners
  // are then put in order: columns 4 to 1 and rows 20 to 3 are stored as columns 1 to 4 and rows 3
  // to 20.
  CellRange c;
  if (!parse_range(t, &c, kParseSilent)) return false;
  *r = ViewRange{std::min(c.col1, c.col2), std::min(c.row1, c.row2), std::max(c.col1, c.col2), std::max(c.row1, c.row2)};
  return true;
}

// The border fields hold what 5114 filled or what was typed; a typed range is taken.
template <std::string PrintSettings::*Text, ViewRange PrintSettings::*Range>
DialogVariableBinding border_binding() {
  return {nullptr, nullptr, [] { return ps().*Text; },
          [](std::string_view t) {
            // The text is kept even when it does not parse. The range then keeps its previous
            // value, so the two can differ; blank text clears the range as well.
            ps().*Text = std::string(t);
            range_from_text(t, &(ps().*Range));
          }};
}

// Another destination chosen in the dialog: the one open goes, the next print opens the new.
void destination_changed() {
  // Without an open dialog the destination belongs to the print commands, and a change of the
  // dialog's fields must not end their job.
  if (print_dialog_is_open() && print_destination_open()) print_close();
}

// Most entries only store a value. The destination and print file entries are written out because
// a change there can also close the open job. The external options keep their low five bits: 47
// (0x2F) is stored as 15 (0x0F).
const std::pair<int, DialogVariableBinding> kBindings[] = {
    {dv::PrintLeftMargin, number_binding<&PrintSettings::left_margin, 0, kMarginMax>()},
    {dv::PrintRightMargin, number_binding<&PrintSettings::right_margin, 0, kMarginMax>()},
    {dv::PrintTopMargin, number_binding<&PrintSettings::top_margin, 0, kVerticalMarginMax>()},
    {dv::PrintBottomMargin, number_binding<&PrintSettings::bottom_margin, 0, kVerticalMarginMax>()},
    {dv::PrintPageLength, number_binding<&PrintSettings::page_length, kPageLengthMin, kPageLengthMax>()},
    {dv::PrintColumnGap, number_binding<&PrintSettings::column_gap, 0, kMarginMax>()},
    {dv::PrintHeader, text_binding<&PrintSettings::header, kHeaderMax>()},
    {dv::PrintFooter, text_binding<&PrintSettings::footer, kHeaderMax>()},
    {dv::PrintSetup, text_binding<&PrintSettings::setup, kPrinterStringMax>()},
    {dv::PrintFormatted, switch_binding<&PrintSettings::formatted>()},
    {dv::PrintDoubleSpacing, switch_binding<&PrintSettings::double_spacing>()},
    {dv::PrintLineFeed, switch_binding<&PrintSettings::line_feed>()},
    {dv::PrintWait, switch_binding<&PrintSettings::wait_between_pages>()},
    {dv::PrintMode, number_binding<&PrintSettings::mode, 0, 1>()},
    {dv::PrintDestination,
     {[] { return static_cast<std::int16_t>(ps().destination); },
      [](std::int16_t v) {
        // Unlike the clamped numbers, an index outside 0 to 7 is ignored. The current value is
        // ignored too, so writing it back unchanged does not close a job in progress.
        if (v < 0 || v > 7 || v == ps().destination) return;
        ps().destination = v;
        if (print_destination_open()) print_close();  // as commands 5031-5038 do
      }}},
    {dv::PrintSerialSpeed, number_binding<&PrintSettings::serial_speed, 0, 32767>()},
    {dv::PrintSerialParity, number_binding<&PrintSettings::serial_parity, 0, 4>()},
    {dv::PrintSerialDataBits, number_binding<&PrintSettings::serial_data_bits, 5, 8>()},
    {dv::PrintSerialStopBits, number_binding<&PrintSettings::serial_stop_bits, 1, 2>()},
    {dv::PrintExternalOptions,
     {[] { return static_cast<std::int16_t>(ps().external_options); },
      [](std::int16_t v) { ps().external_options = static_cast<std::uint16_t>(v & 0x1F); }}},
    {dv::PrintDialogDestination,
     {[] { return static_cast<std::int16_t>(ps().dialog_destination); },
      [](std::int16_t v) {
        // The same tests as for PrintDestination, but the close below happens only while a
        // print-settings dialog is open.
        if (v < 0 || v > 7 || v == ps().dialog_destination) return;
        ps().dialog_destination = v;
        destination_changed();
      }}},
    {dv::PrintFile,
     {nullptr, nullptr, [] { return ps().dialog_print_file; },
      [](std::string_view t) {
        // Unchanged text returns early; otherwise storing the field again would hand over a job
        // that should stay open for more output.
        if (t == ps().dialog_print_file) return;
        ps().dialog_print_file = std::string(t);
        destination_changed();
      }}},
    {dv::PrintBorderRows, border_binding<&PrintSettings::dialog_border_rows, &PrintSettings::border_rows>()},
    {dv::PrintBorderColumns, border_binding<&PrintSettings::dialog_border_columns, &PrintSettings::border_columns>()},
    {dv::PrintRange,
     {nullptr, nullptr, [] { return print_range_text(ps().range, has_print_range(ps())); },
      [](std::string_view t) { range_from_text(t, &ps().range); }}},
    {dv::PrintDefaultLeftMargin, number_binding<&PrintSettings::default_left_margin, 0, kMarginMax>()},
    {dv::PrintDefaultRightMargin, number_binding<&PrintSettings::default_right_margin, 0, kMarginMax>()},
    {dv::PrintDefaultTopMargin, number_binding<&PrintSettings::default_top_margin, 0, kVerticalMarginMax>()},
    {dv::PrintDefaultBottomMargin, number_binding<&PrintSettings::default_bottom_margin, 0, kVerticalMarginMax>()},
    {dv::PrintDefaultPageLength, number_binding<&PrintSettings::default_page_length, kPageLengthMin, kPageLengthMax>()},
    {dv::PrintDefaultSetup, text_binding<&PrintSettings::default_setup, kPrinterStringMax>()},
    {dv::PrintEmphasisOn, text_binding<&PrintSettings::emphasis_on, kPrinterStringMax>()},
    {dv::PrintEmphasisOff, text_binding<&PrintSettings::emphasis_off, kPrinterStringMax>()},
    {dv::PrintPageStart, text_binding<&PrintSettings::page_start, kPrinterStringMax>()},
    {dv::PrintAfterHeader, text_binding<&PrintSettings::after_header, kPrinterStringMax>()},
    {dv::PrintBeforeFooter, text_binding<&PrintSettings::before_footer, kPrinterStringMax>()},
};

// One of the two controls is enough, so a dialog offering only the print file field counts as
// well.
bool is_print_dialog(MenuHandle dialog) {
  return dialog_uses_variable(dialog, dv::PrintDialogDestination) || dialog_uses_variable(dialog, dv::PrintFile);
}

// Runs for every dialog opened or closed and must count both by the same test, or the count would
// drift.
void watch(MenuHandle dialog, bool opened) {
  if (!is_print_dialog(dialog)) return;
  if (opened) {
    ++g_open_dialogs;
    return;
  }
  // Only the last close ends the job: with two nested dialogs the count goes 2, 1, 0 and
  // print_dialog_closed() runs at 0. The test for a positive count ignores a close that arrives
  // after a reset.
  if (g_open_dialogs > 0 && --g_open_dialogs == 0) print_dialog_closed();
}

}  // namespace

// The watcher matters as much as the bindings: without it the count stays 0 and neither closing
// the dialog nor changing its fields would close the destination.
void register_print_dialog() {
  for (const auto& [number, binding] : kBindings) register_dialog_variable(number, binding);
  add_dialog_watcher(watch);
}

bool print_dialog_is_open() { return g_open_dialogs > 0; }

// The caller decides whether the range is set, since the coordinates alone are not examined here.
std::string print_range_text(const ViewRange& r, bool set) {
  return set ? format_range(CellRange{r.col1, r.row1, r.col2, r.row2}) : "";
}

// Only forgets the dialogs; an open destination is not closed here.
void print_dialog_reset() { g_open_dialogs = 0; }

}  // namespace quire
