// Layout of the two records of application state that travel in the resource file: the
// settings block and the worksheet state block. One definition of every field, shared by the
// run-time's loader and write-back and by quire-build; small little-endian accessors.
//
// Settings block (492 bytes; written as the length 494 and the 492 bytes; a shorter block
// read from a file leaves the initial values of the fields it does not reach)
//   off  size  field
//     0   10   reserved: the run-time's display-capability flags (written as zeros)
//    10    2   colour-set choice: non-zero first set, 0 second set
//    36    2   screen width in characters
//    38    2   screen rows wanted (last-row index 24, 42 or 49)
//    46    2   data-file options: bit 0 compress saved files, bit 1 encipher them
//    48    1   protection settings byte (always / restricted bit pairs)
//    60   34   first colour set (colour)
//    94   34   second colour set (black and white)
//   128   34   monochrome colour set
//   162    2   start-message mode (2 = show message 39 after loading)
//   164    2   message column (1..80, 0 = none)      166  2  message row (1..25)
//   170    2   edit box left column   172 top row   174 right edge   176 bottom row
//   182    2   menu style (non-zero = pull-down)
//   184    2   pop-up menus for MENUBRANCH/MENUCALL (bit 0; 2 = frameless boxes)
//   190    2   breaks disabled
//   192    2   status at the top: the mode indicator on row 1 (non-zero)
//   194    2   messages at the bottom: acknowledged messages on the status line (non-zero)
//   206    2   confirm on quitting
//   208    2   last POPUPMENU column               210  2  last POPUPMENU row
//   212    2   in-cell editing                     214  2  borders hidden (-1)
//   216    2   dialogs on (menu option, 1/0)       218  2  dialogs shown (menu option, 1/0)
//   220    2   shared resource file: close after loading, reopen per message, never write back
//   222   16   currency symbol, zero padded ("$")
//   238    4   default data-file extension (text)
//   244   20   data-file password, scrambled
//   266   20   application password, scrambled
//   288    2   mouse: repeat delay in ms, -1 = no mouse
//   294    2   menu option: Left/Right move between pull-down bar items with the box open
//   300    2   currency position (-1 before, 0 after)
//   302    2   thousands character (",")           304  2  decimal character (".")
//   306    2   parentheses setting                 308  2  beep off
//   310    2   zero display (0 normal, 1 blank, 2 zero text)
//   312    2   date setting (1..4)                 314  2  time setting (1..4)
//   316   10   printer defaults: left, right, top, bottom margin, page length (4 76 2 2 66)
//   326    2   print line feed (non-zero: LF after CR)  328  2  wait between pages
//   330    1   argument separator (",")
//   332    1   application option byte (0x40 cell macros)   340  80  help file name
//   420   40   default printer setup string        460  2  print destination 0..7
//   462    8   serial printer: speed (baud), parity 0..4, data bits 5..8, stop bits 1..2
//   470    2   print mode (0 text, 1 external program)   472  2  external print options
//
// Worksheet state block (6510 bytes, copied whole)
//   off   size  field
//      0     2  number of range names
//      2  1602  column index: 801 page numbers
//   1604  1602  column index: 801 offsets
//   3206     2  rows reserved in the file-name list column
//   3208     2  number of named graphs
//   3210     2  attribute table: last index in use (-1 empty)
//   3212   512  attribute table: first words (256)
//   3724   512  attribute table: second words
//   4236   512  attribute table: third words
//   4748     2  column limit (256)                 4750  2  row limit (32000)
//   -- placed here by this layout (their owners give no position) --
//   4752     2  protected top rows
//   4754   112  data-table list: count, selected, five arrays of 10, two input cells
//   4866    32  matrix prompts: inversion source and output, two factors, product output
//   4898    22  regression: X range, Y range, output cell, intercept mode
//   4920    12  data parse: input column range, output cell
//   4932    24  print range, border columns, border rows (4 words each, first column 0 = none)
//   4956    14  print margins left, right, top, bottom, page length, column gap, flags
//   4970   240  print strings: setup, page start, after header, before footer, emphasis on, off
//   5210    40  data sort: data range, primary and secondary key columns and orders, the two
//               key texts
//   -- fixed positions --
//   5268     2  break allowed (0 = Ctrl-Break never interrupts macros)
//   -- placed here by this layout --
//   5270    32  data fill: range, start, step, stop (doubles)
//   5302    16  frequency distribution: values range, bin range
//   5318    24  data query: input, criteria and output ranges
//   5342     8  help table range (column 0 = none)
//   5372     2  GETDEFAULT on (-1)                  5380  2  Esc disabled (-1)
//   5982     2  bottom line hidden (-1)
//   5990     2  default label prefix (' ^ ")      5992  2  iteration allowed
//   5994     2  mark cell column                   5996  2  mark cell row (0 = none)
//   -- view state of window 1 and recalculation mode (placed here by this layout) --
//   5382   512  column widths (256)               5894  64  hidden-column set (32 words)
//   5958     2  pointer column   5960  2  pointer row   5962  2  default column width
//   5964     6  default format (3 attribute words)      5970  2  manual recalculation (-1)
//   5998     2  menu key disabled (-1)
//   6000   466  the current graph's settings record (files/graph_record.h)
//   6466    32  dialog cell table: 8 cells (column, row) of the variables Cell1..Cell8
//   6500     1  status-screen byte (signed; shown with message 113)
//   6502     4  number of formulas in the chain
//   6506     2  iteration on (-1 when count > 1)   6508  2  iteration count
//   Free for the view state: 5250..5267, 5350..5371, 5374..5379, 5972..5981, 6498..6499
//   (see docs/resource-layout.md).
//
// Global state: none.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quire {

constexpr std::size_t kSettingsBlockSize = 492;
constexpr std::uint16_t kSettingsRecordLength = 494;  // the 16-bit length stored before the block
constexpr std::size_t kStateBlockSize = 6510;
using SettingsBlock = std::array<std::uint8_t, kSettingsBlockSize>;
using StateBlock = std::array<std::uint8_t, kStateBlockSize>;

enum class FieldKind : std::uint8_t {
  U8,     // unsigned byte
  I8,     // signed byte
  I16,    // signed 16-bit word
  U16,    // unsigned 16-bit word (bit sets)
  I32,    // signed 32-bit
  Text,   // bytes up to the first zero, zero padded
  Bytes,  // raw bytes (colour sets, scrambled passwords, reserved areas)
  Words,  // array of signed 16-bit words
  F64,    // IEEE double (its initial value is the whole number in `initial`)
};

struct LayoutField {
  const char* name;
  std::uint16_t offset;
  std::uint16_t size;
  FieldKind kind;
  std::int32_t initial;  // numeric initial value (Text and Bytes: see settings_initial_block)
  const char* meaning;
  const char* users;     // the modules that read or change it
};

// clang-format off
#define QUIRE_SETTINGS_FIELDS(X) \
  X(DisplayCaps,       0, 10, Bytes, 0, "reserved: display-capability flags of the run-time, written as zeros", "start-up, write-back") \
  X(ColourChoice,     10,  2, I16,   0, "non-zero: first colour set, 0: second set", "start-up, screen settings") \
  X(ScreenWidth,      36,  2, I16,   0, "screen width in characters", "start-up, video") \
  X(ScreenRows,       38,  2, I16,   0, "screen rows wanted, as the last-row index 24, 42 or 49", "start-up, video, screen settings") \
  X(DataFileOptions,  46,  2, U16,   0, "bit 0 compress saved data files, bit 1 encipher them", "worksheet data file, macro commands") \
  X(Protection,       48,  1, U8,    0, "protection settings byte: pairs of always / restricted bits", "cell entry") \
  X(ColourSet1,       60, 34, Bytes, 0, "first colour set (colour displays)", "start-up, video, screen settings") \
  X(ColourSet2,       94, 34, Bytes, 0, "second colour set (black and white)", "start-up, video, screen settings") \
  X(ColourSetMono,   128, 34, Bytes, 0, "monochrome colour set", "start-up, video, screen settings") \
  X(StartMessageMode,162,  2, I16,   0, "2 = show message 39 after loading", "start-up") \
  X(MessageColumn,   164,  2, I16,   0, "column of the loading message, 1..80; 0 = none", "resource loader, start-up") \
  X(MessageRow,      166,  2, I16,   0, "row of the loading message, 1..25", "resource loader, start-up") \
  X(EditBoxLeft,     170,  2, I16,   0, "edit box left column", "EDITBOX, prompts") \
  X(EditBoxTop,      172,  2, I16,   0, "edit box top row", "EDITBOX, prompts") \
  X(EditBoxRight,    174,  2, I16,   0, "edit box right edge (menu width)", "EDITBOX, prompts") \
  X(EditBoxBottom,   176,  2, I16,   0, "edit box bottom row (top + 3)", "EDITBOX, prompts") \
  X(MenuStyle,       182,  2, I16,   0, "non-zero = pull-down menus", "menu engine, start-up, macro commands") \
  X(PopupMenus,      184,  2, I16,   0, "bit 0: MENUBRANCH/MENUCALL menus are pop-ups; 2 also frameless", "menu engine, macro commands") \
  X(BreakDisabled,   190,  2, I16,   0, "non-zero: Ctrl-Break ignored; start-up macros run even inside a macro", "macro engine, start-up") \
  X(StatusAtTop,     192,  2, I16,   0, "non-zero: the mode indicator stands on row 1 instead of the status line", "control panel, start-up") \
  X(MessagesAtBottom,194,  2, I16,   0, "non-zero: acknowledged messages use the status line instead of row 1", "control panel, start-up") \
  X(ConfirmQuit,     206,  2, I16,   0, "ask for confirmation on quitting", "quit command") \
  X(PopupColumn,     208,  2, I16,   0, "column of the last POPUPMENU", "macro commands, menu engine") \
  X(PopupRow,        210,  2, I16,   0, "row of the last POPUPMENU", "macro commands, menu engine") \
  X(InCellEditing,   212,  2, I16,   0, "non-zero = in-cell editing", "cell entry, macro commands") \
  X(BordersHidden,   214,  2, I16,   0, "-1 worksheet borders hidden, 0 shown", "worksheet view, macro commands") \
  X(DialogsOn,       216,  2, I16,   0, "menu option 1/0 (commands 3050/3051, DIALOGSON)", "menu engine, screen settings") \
  X(DialogsShow,     218,  2, I16,   0, "menu option 1/0 (commands 3052/3053)", "menu engine, screen settings") \
  X(SharedResource,  220,  2, I16,   0, "non-zero: close the resource file after loading, reopen it per message, never write back", "resource loader, write-back, SAVEOVRON/OFF") \
  X(CurrencySymbol,  222, 16, Text,  0, "currency symbol, 1..16 characters", "display formats") \
  X(DefaultExtension,238,  4, Text,  0, "default data-file extension", "start-up, file-name prompt") \
  X(DataPassword,    244, 20, Bytes, 0, "data-file password, scrambled with the fixed table", "worksheet data file") \
  X(AppPassword,     266, 20, Bytes, 0, "application password, scrambled like the data-file password", "GETPASSWORD") \
  X(Mouse,           288,  2, I16,  80, "mouse repeat delay in ms; -1 = do not use the mouse", "mouse, screen settings") \
  X(MenuLeftRight,   294,  2, I16,   0, "non-zero: Left/Right in an open pull-down box move to the next bar item", "menu engine") \
  X(CurrencyPosition,300,  2, I16,   0, "-1 currency symbol before the number, 0 after", "display formats") \
  X(ThousandsChar,   302,  2, I16, ',', "thousands character", "display formats, number reader") \
  X(DecimalChar,     304,  2, I16, '.', "decimal character", "display formats, number reader") \
  X(Parentheses,     306,  2, I16,   0, "1: attribute bit 0x8000 shows negatives in parentheses", "display formats") \
  X(BeepOff,         308,  2, I16,   0, "1: no error beep", "keyboard, display settings") \
  X(ZeroDisplay,     310,  2, I16,   0, "0 normal, 1 zeros blank, 2 zeros shown as the zero text", "display formats") \
  X(DateSetting,     312,  2, I16,   0, "date form 1..4", "display formats, cell entry") \
  X(TimeSetting,     314,  2, I16,   0, "time form 1..4", "display formats, cell entry") \
  X(PrintDefaultLeft,    316, 2, I16,  4, "default left margin 0..240 (print commands 5106, 5173)", "printing") \
  X(PrintDefaultRight,   318, 2, I16, 76, "default right margin 0..240", "printing") \
  X(PrintDefaultTop,     320, 2, I16,  2, "default top margin 0..32", "printing") \
  X(PrintDefaultBottom,  322, 2, I16,  2, "default bottom margin 0..32", "printing") \
  X(PrintDefaultPageLength,324,2, I16, 66, "default page length 1..100; outside it every printer default is the built-in one", "printing") \
  X(PrintLineFeed,       326, 2, I16, -1, "non-zero: a line feed follows every carriage return (5104, 5105)", "printing") \
  X(PrintWait,           328, 2, I16,  0, "non-zero: wait for a new sheet after every page (5111, 5112)", "printing") \
  X(ArgumentSeparator,330, 1, U8,  ',', "argument separator of formulas and macro arguments", "formula parser, macro engine") \
  X(AppOptions,      332,  1, U8,    0, "application option byte: bit 0x40 Enter and PgDn start cell macros", "main loop, start-up") \
  X(HelpFile,        340, 80, Text,  0, "help file name; empty = no help", "help, start-up") \
  X(PrintDefaultSetup,   420, 40, Text, 0, "default printer setup string (5113)", "printing") \
  X(PrintDestination,    460, 2, I16,  0, "print destination 0..7: LPT1: COM1: LPT2: COM2: LPT1 LPT2 LPT3 LPT4", "printing") \
  X(PrintSerialSpeed,    462, 2, I16, 9600, "serial printer speed in baud (5118-5126)", "printing") \
  X(PrintSerialParity,   464, 2, I16,  0, "serial parity: 0 none, 1 odd, 2 even, 3 mark, 4 space (5127-5131)", "printing") \
  X(PrintSerialDataBits, 466, 2, I16,  8, "serial data bits 5..8 (5132-5135)", "printing") \
  X(PrintSerialStopBits, 468, 2, I16,  1, "serial stop bits 1 or 2 (5136-5138)", "printing") \
  X(PrintMode,           470, 2, I16,  0, "0 print text, 1 through the external print program (5167, 5168)", "printing") \
  X(PrintExternalOptions,472, 2, U16,  0, "external print program options: 1 /PORT, 2 /LAND, 4 /NFD, 8 /HORZ, 16 /VERT", "printing")

#define QUIRE_STATE_FIELDS(X) \
  X(RangeNameCount,      0,    2, I16,     0, "number of range names", "cell store") \
  X(ColumnIndexPages,    2, 1602, Words,   0, "column index: page of each column's first record (801)", "cell store") \
  X(ColumnIndexOffsets,1604,1602, Words,   0, "column index: offset of each column's first record (801)", "cell store") \
  X(FileListRows,     3206,    2, I16,     0, "rows reserved in the file-name list column", "file-name prompt") \
  X(NamedGraphCount,  3208,    2, I16,     0, "number of named graphs", "graphs") \
  X(AttributeLast,    3210,    2, I16,    -1, "attribute table: last index in use, -1 empty", "cell store") \
  X(AttributeWord1,   3212,  512, Words,   0, "attribute table: first word of each entry (256)", "cell store, worksheet view, cell entry") \
  X(AttributeWord2,   3724,  512, Words,   0, "attribute table: second word of each entry", "cell store, worksheet view, cell entry") \
  X(AttributeWord3,   4236,  512, Words,   0, "attribute table: third word of each entry", "cell store, worksheet view, cell entry") \
  X(ColumnLimit,      4748,    2, I16,   256, "the application's last column", "worksheet view, cell store, data file") \
  X(RowLimit,         4750,    2, I16, 32000, "the application's last row", "worksheet view, cell store, data file") \
  X(ProtectedTopRows, 4752,    2, I16,     0, "rows 1..n can be neither inserted before nor deleted", "row insertion and deletion") \
  X(TableCount,       4754,    2, I16,     0, "data tables: slots in use, counting the main table", "data tables") \
  X(TableSelected,    4756,    2, I16,     0, "data tables: slot chosen last, 0 = none", "data tables") \
  X(TableFirstColumn, 4758,   20, Words,   0, "data tables: first column per slot 1..10", "data tables, row insertion") \
  X(TableFirstRow,    4778,   20, Words,   0, "data tables: first row per slot", "data tables, row insertion") \
  X(TableLastColumn,  4798,   20, Words,   0, "data tables: last column per slot", "data tables, row insertion") \
  X(TableLastRow,     4818,   20, Words,   0, "data tables: last row per slot", "data tables, row insertion") \
  X(TableKind,        4838,   20, Words,   0, "data tables: 1 or 2 input cells per slot; slot 1: 0 = no main table", "data tables") \
  X(TableInput1,      4858,    4, Words,   0, "data tables: main input cell 1, column and row; (0,0) = not set", "data tables") \
  X(TableInput2,      4862,    4, Words,   0, "data tables: main input cell 2, column and row", "data tables") \
  X(MatrixInvertSource,4866,   8, Words,   0, "matrix inversion source range (4 words)", "matrix commands") \
  X(MatrixInvertOutput,4874,   4, Words,   0, "matrix inversion output cell (column, row)", "matrix commands") \
  X(MatrixFactor1,    4878,    8, Words,   0, "matrix multiplication first factor range", "matrix commands") \
  X(MatrixFactor2,    4886,    8, Words,   0, "matrix multiplication second factor range", "matrix commands") \
  X(MatrixProduct,    4894,    4, Words,   0, "matrix multiplication output cell", "matrix commands") \
  X(RegressionX,      4898,    8, Words,   0, "regression X range; first column 0 = not set", "regression") \
  X(RegressionY,      4906,    8, Words,   0, "regression Y range (one column)", "regression") \
  X(RegressionOutput, 4914,    4, Words,   0, "regression output cell; column 0 = not set", "regression") \
  X(RegressionZeroIntercept,4918,2, I16,   0, "0 compute the constant, 1 force it to zero", "regression") \
  X(ParseInput,       4920,    8, Words,   0, "data parse input column range; column 0 = not set", "data parse") \
  X(ParseOutput,      4928,    4, Words,   0, "data parse first output cell", "data parse") \
  X(PrintRange,       4932,    8, Words,   0, "print range: first column, first row, last column, last row; column 0 = none", "printing") \
  X(PrintBorderColumns,4940,   8, Words,   0, "border columns, as a range; column 0 = none", "printing") \
  X(PrintBorderRows,  4948,    8, Words,   0, "border rows, as a range; row 0 = none", "printing") \
  X(PrintLeftMargin,  4956,    2, I16,     4, "left margin 0..240", "printing") \
  X(PrintRightMargin, 4958,    2, I16,    76, "right margin 0..240", "printing") \
  X(PrintTopMargin,   4960,    2, I16,     2, "top margin 0..32", "printing") \
  X(PrintBottomMargin,4962,    2, I16,     2, "bottom margin 0..32", "printing") \
  X(PrintPageLength,  4964,    2, I16,    66, "page length 1..100; outside it the margins and length are the defaults", "printing") \
  X(PrintColumnGap,   4966,    2, I16,     0, "blanks between printed columns 0..240", "printing") \
  X(PrintFlags,       4968,    2, U16,     0, "bit 0 unformatted, bit 1 double spacing", "printing") \
  X(PrintSetup,       4970,   40, Text,    0, "printer setup string", "printing") \
  X(PrintPageStart,   5010,   40, Text,    0, "string sent at the top of every page", "printing") \
  X(PrintAfterHeader, 5050,   40, Text,    0, "string sent after the header", "printing") \
  X(PrintBeforeFooter,5090,   40, Text,    0, "string sent before the footer", "printing") \
  X(PrintEmphasisOn,  5130,   40, Text,    0, "string sent where a run of unprotected cells begins", "printing") \
  X(PrintEmphasisOff, 5170,   40, Text,    0, "string sent where it ends", "printing") \
  X(SortRange,        5210,    8, Words,   0, "data sort range: first column, first row, last column, last row; first column 0 = none", "data sort, row insertion") \
  X(SortPrimaryColumn,5218,    2, I16,     0, "data sort primary key column, 0 = none", "data sort") \
  X(SortPrimaryOrder, 5220,    2, I16,     2, "data sort primary order: 2 ascending (A), 1 descending (D)", "data sort") \
  X(SortSecondaryColumn,5222,  2, I16,     0, "data sort secondary key column, 0 = none", "data sort") \
  X(SortSecondaryOrder,5224,   2, I16,     2, "data sort secondary order: 2 ascending, 1 descending", "data sort") \
  X(SortPrimaryText,  5226,   12, Text,    0, "primary key as a range of row 1 of its column (B1..B1), empty = none; rebuilt by command 3002", "data sort, dialogs") \
  X(SortSecondaryText,5238,   12, Text,    0, "secondary key as a range text, like the primary", "data sort, dialogs") \
  X(BreakAllowed,     5268,    2, I16,    -1, "0 = Ctrl-Break never interrupts macros", "macro engine") \
  X(FillRange,        5270,    8, Words,   0, "data fill range; first column 0 = none", "data fill, row insertion") \
  X(FillStart,        5278,    8, F64,     1, "data fill start value", "data fill") \
  X(FillStep,         5286,    8, F64,     1, "data fill step", "data fill") \
  X(FillStop,         5294,    8, F64,  8192, "data fill stop value", "data fill") \
  X(DistributionValues,5302,   8, Words,   0, "frequency distribution values range; first column 0 = none", "frequency distribution, row insertion") \
  X(DistributionBins, 5310,    8, Words,   0, "frequency distribution bin range (its first column)", "frequency distribution, row insertion") \
  X(QueryInput,       5318,    8, Words,   0, "data query input range (field names and records); first column 0 = none", "data query, row insertion") \
  X(QueryCriteria,    5326,    8, Words,   0, "data query criteria range", "data query, row insertion") \
  X(QueryOutput,      5334,    8, Words,   0, "data query output range (its first row holds the field names)", "data query, row insertion") \
  X(HelpTable,        5342,    8, Words,   0, "help table range at load: first column, first row, last column, last row; column 0 = none", "help, HELPTABLE") \
  X(GetDefault,       5372,    2, I16,     0, "-1 GETDEFAULTON, 0 off", "macro commands") \
  X(EscapeDisabled,   5380,    2, I16,     0, "-1 Esc disabled, 0 enabled", "macro commands, key source") \
  X(ViewColumnWidths, 5382,  512, Words,   0, "view: width of columns 1..256 in screen columns, 0 = window default", "worksheet view, column-width commands") \
  X(ViewHiddenColumns,5894,   64, Words,   0, "view: hidden-column set, column c is bit (c-1)%8 of word (c-1)/8", "worksheet view") \
  X(ViewPointerColumn,5958,    2, I16,     1, "view: cell pointer column", "worksheet view") \
  X(ViewPointerRow,   5960,    2, I16,     1, "view: cell pointer row", "worksheet view") \
  X(ViewDefaultWidth, 5962,    2, I16,     9, "view: default column width of window 1", "worksheet view, display formats") \
  X(ViewDefaultFormat,5964,    6, Words,   0, "view: default format of window 1, three attribute words", "worksheet view, display formats") \
  X(RecalcManual,     5970,    2, I16,     0, "recalculation mode: 0 automatic, -1 manual", "recalculation") \
  X(BottomLineHidden, 5982,    2, I16,     0, "-1 bottom line hidden, 0 shown", "control panel, macro commands") \
  X(LabelPrefix,      5990,    2, I16,  '\'', "default label prefix: ' ^ or \"; others count as '", "cell entry, start-up") \
  X(IterationAllowed, 5992,    2, I16,     0, "non-zero = iteration allowed", "recalculation") \
  X(MarkCellColumn,   5994,    2, I16,     0, "mark cell column", "recalculation") \
  X(MarkCellRow,      5996,    2, I16,     0, "mark cell row, 0 = no mark cell", "recalculation") \
  X(MenuKeyDisabled,  5998,    2, I16,     0, "-1 the menu key is disabled, 0 enabled", "main loop, macro commands") \
  X(GraphSettings,    6000,  466, Bytes,   0, "the current graph's settings record (files/graph_record.h)", "graphs") \
  X(DialogCells,      6466,   32, Words,   0, "dialog cell table: column and row of the cells of variables Cell1..Cell8; column 0 = none", "dialog boxes, quire-build") \
  X(StatusByte,       6500,    1, I8,      0, "signed byte shown on the status screen with message 113", "status screen") \
  X(FormulaCount,     6502,    4, I32,     0, "number of formulas in the chain", "formula chain, recalculation") \
  X(IterationOn,      6506,    2, I16,     0, "-1 when the iteration count is above 1, else 0", "recalculation") \
  X(IterationCount,   6508,    2, I16,     1, "iteration count, 1..50", "recalculation")
// clang-format on

#define QUIRE_LAYOUT_FIELD(name, off, size, kind, initial, meaning, users) \
  inline constexpr LayoutField name{#name, off, size, FieldKind::kind, initial, meaning, users};
#define QUIRE_LAYOUT_ENTRY(name, off, size, kind, initial, meaning, users) \
  LayoutField{#name, off, size, FieldKind::kind, initial, meaning, users},

namespace settings_field {
QUIRE_SETTINGS_FIELDS(QUIRE_LAYOUT_FIELD)
}
namespace state_field {
QUIRE_STATE_FIELDS(QUIRE_LAYOUT_FIELD)
}
inline constexpr LayoutField kSettingsFields[] = {QUIRE_SETTINGS_FIELDS(QUIRE_LAYOUT_ENTRY)};
inline constexpr LayoutField kStateFields[] = {QUIRE_STATE_FIELDS(QUIRE_LAYOUT_ENTRY)};

#undef QUIRE_LAYOUT_FIELD
#undef QUIRE_LAYOUT_ENTRY

// Fields in ascending order, none overlapping the next, all inside the block, and each
// size right for its kind.
constexpr bool layout_is_sound(std::span<const LayoutField> fields, std::size_t block_size) {
  std::size_t end = 0;
  for (const auto& f : fields) {
    if (f.offset < end || f.size == 0 || std::size_t{f.offset} + f.size > block_size) return false;
    switch (f.kind) {
      case FieldKind::U8:
      case FieldKind::I8: if (f.size != 1) return false; break;
      case FieldKind::I16:
      case FieldKind::U16: if (f.size != 2) return false; break;
      case FieldKind::I32: if (f.size != 4) return false; break;
      case FieldKind::F64: if (f.size != 8) return false; break;
      case FieldKind::Words: if (f.size % 2) return false; break;
      case FieldKind::Text:
      case FieldKind::Bytes: break;
    }
    end = std::size_t{f.offset} + f.size;
  }
  return true;
}
static_assert(layout_is_sound(kSettingsFields, kSettingsBlockSize));
static_assert(layout_is_sound(kStateFields, kStateBlockSize));
static_assert(state_field::ColumnIndexPages.size == 801 * 2 && state_field::AttributeWord1.size == 256 * 2);
static_assert(state_field::IterationCount.offset + state_field::IterationCount.size == kStateBlockSize);

// Little-endian access at a byte offset; reads beyond the data give 0, writes beyond it are
// dropped (a short settings block read from a file is the usual case).
std::uint8_t le_u8(std::span<const std::uint8_t> data, std::size_t offset);
std::uint16_t le_u16(std::span<const std::uint8_t> data, std::size_t offset);
std::uint32_t le_u32(std::span<const std::uint8_t> data, std::size_t offset);
double le_f64(std::span<const std::uint8_t> data, std::size_t offset);
void le_put_u8(std::span<std::uint8_t> data, std::size_t offset, std::uint8_t value);
void le_put_u16(std::span<std::uint8_t> data, std::size_t offset, std::uint16_t value);
void le_put_u32(std::span<std::uint8_t> data, std::size_t offset, std::uint32_t value);
void le_put_f64(std::span<std::uint8_t> data, std::size_t offset, double value);

// Typed field access. field_get reads U8, I8, I16, U16 and I32 fields with their sign.
std::int32_t field_get(std::span<const std::uint8_t> block, const LayoutField& field);
void field_set(std::span<std::uint8_t> block, const LayoutField& field, std::int32_t value);
// An F64 field (0 when the block does not reach it).
double field_number(std::span<const std::uint8_t> block, const LayoutField& field);
void field_set_number(std::span<std::uint8_t> block, const LayoutField& field, double value);
// Word i of a Words field (0 when i is outside the field).
std::int16_t field_word(std::span<const std::uint8_t> block, const LayoutField& field, std::size_t i);
void field_set_word(std::span<std::uint8_t> block, const LayoutField& field, std::size_t i, std::int16_t value);
// A Text field: the bytes up to the first zero; setting cuts to the field and pads with zeros.
std::string field_text(std::span<const std::uint8_t> block, const LayoutField& field);
void field_set_text(std::span<std::uint8_t> block, const LayoutField& field, std::string_view text);
// The field's bytes (empty when the block does not reach it).
std::span<const std::uint8_t> field_bytes(std::span<const std::uint8_t> block, const LayoutField& field);

// Blocks holding the initial value of every field (what stays where a file's block is short,
// and what quire-build starts from): numeric initials from the tables above, the currency
// symbol "$", everything else zero.
SettingsBlock settings_initial_block();
StateBlock state_initial_block();

// Field lookup by name, for dumps and tools; nullptr when unknown.
const LayoutField* find_settings_field(std::string_view name);
const LayoutField* find_state_field(std::string_view name);

}  // namespace quire
