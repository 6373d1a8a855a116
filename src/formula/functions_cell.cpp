// The cell @functions @CELL and @CELLPOINTER, and @APP (application functions of the macro
// interpreter).
#include <array>
#include <string>

#include "core/startup_state.h"
#include "format/format_state.h"
#include "formula/criteria.h"
#include "formula/functions_library.h"
#include "formula/library_internal.h"
#include "formula/opcodes.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

// Reports one property of a worksheet cell, or runs a macro function, and leaves the answer on the
// evaluator's stack. Both cell functions end in cell_report, which reads the range register
// s.current; the pointer variant first fills that register from the view. The view and the macro
// interpreter are reached only through the hooks kept here, and a function that needs a missing
// hook gives ERR. The hooks must be installed again after functions_library_reset, which clears
// them.
AppFunctionHook g_app_function = nullptr;
AppSubroutineHook g_app_subroutine = nullptr;
ColumnWidthHook g_column_width = nullptr;  // the view's width of a column (current window)
CellPointerHook g_cell_pointer = nullptr;  // the view's cell pointer

// The position is the case number in cell_report, and the spelling is upper case because the
// argument is raised to it first.
constexpr std::array<std::string_view, 9> kAttributes = {"CONTENTS", "TYPE", "PROTECT", "WIDTH", "PREFIX",
                                                         "ADDRESS", "ROW", "COL", "FILENAME"};
// On text that is not a formula, this bit makes TYPE give v and PREFIX an empty string.
constexpr uint16_t kTemplateBit = 0x8000;
constexpr uint16_t kProtectBit = 0x0800;

}  // namespace

void set_app_function_hook(AppFunctionHook hook) { g_app_function = hook; }
void set_app_subroutine_hook(AppSubroutineHook hook) { g_app_subroutine = hook; }
void set_cell_view_hooks(ColumnWidthHook width, CellPointerHook pointer) {
  g_column_width = width;
  g_cell_pointer = pointer;
}

void functions_library_reset() {
  g_app_function = nullptr;
  g_app_subroutine = nullptr;
  g_column_width = nullptr;
  g_cell_pointer = nullptr;
  criteria_reset();
}

namespace lib {
namespace {

// @CELL on the first cell of the current range; the attribute is the one argument.
void cell_report() {
  EvalState& s = eval_state();
  const StackValue& a = *arg(1, 0);
  if (a.type != kString || !s.current.valid()) return finish(1, make_type(kErr));
  std::string name(string_of(a));
  for (char& c : name) c = upper(c);
  int which = -1;
  for (std::size_t i = 0; i < kAttributes.size(); ++i)
    if (name == kAttributes[i]) which = static_cast<int>(i);
  if (which < 0) return finish(1, make_type(kErr));

  // The corners may come in either order; the report is about the lowest column and row.
  const int col = std::min(s.current.col1, s.current.col2), row = std::min(s.current.row1, s.current.row2);
  CellLocation where;
  const uint8_t* rec = ca_find(col, row, &where) ? ca_record_read(where) : nullptr;
  const uint16_t flags = rec ? rd16(rec) : 0;
  const bool text = rec && (flags & kCellText);
  const bool template_text = text && (flags & kTemplateBit) && !(flags & kCellFormula);
  switch (which) {
    case 0:  // CONTENTS
      // The argument goes first, because both pushes raise the level again.
      s.level -= 1;
      if (!rec) push_short(0);
      else push_cell_value(where);
      return;
    case 1: {  // TYPE
      const char* t = !rec || (flags & kCellStateMask) == kCellEmpty ? "b" : text && !template_text ? "l" : "v";
      return finish_string(1, t);
    }
    case 2: {  // PROTECT
      const bool label = (flags & kCellLabel) == kCellLabel;
      // 0 needs an existing cell that is not a label and lacks the bit; a missing cell reports 1.
      return finish(1, make_short(rec && !label && !(flags & kProtectBit) ? 0 : 1));
    }
    case 3:
      if (!g_column_width) return finish(1, make_type(kErr));
      return finish(1, make_short(g_column_width(col)));
    case 4: {  // PREFIX
      if (!text || template_text) return finish_string(1, "");
      const uint16_t align = (flags & kCellLabel) == kCellLabel ? flags & 0x70 : attribute_entry(flags & 0xFF).word0 & 0x70;
      static constexpr char kPrefixes[] = {'\'', '"', '^', '\\', '|'};
      // The alignment sits in bits 4 to 6: 0x20 selects index 2, the caret. Values above 0x40 have
      // no character.
      if (align > 0x40) return finish_string(1, "");
      return finish_string(1, std::string_view(&kPrefixes[align >> 4], 1));
    }
    case 5: return finish_string(1, "$" + column_name(col) + "$" + std::to_string(row));
    case 6: return finish(1, make_short(row));
    case 7: return finish(1, make_short(col));
    default: return finish_string(1, startup_state().data_file_name);
  }
}

// @APP: the operand holds the argument count and the function number.
void app(const uint8_t* operand) {
  EvalState& s = eval_state();
  const int argc = operand ? operand[0] : 0;
  const int number = operand ? operand[1] : 0;
  const int before = s.level;
  bool ran = false;
  if (number != 114) {
    if (g_app_function) {
      g_app_function(number, argc);
      ran = true;
    }
  } else if (argc >= 1 && arg(argc, 0)->type == kString && g_app_subroutine) {
    std::string name(string_of(*arg(argc, 0)));
    // Cut before the lookup, so names alike in their first 8 characters call the same subroutine.
    if (name.size() > 8) name.resize(8);
    for (char& c : name) c = upper(c);
    ran = g_app_subroutine(name, argc - 1);
  }
  // A hook must leave exactly one value above the arguments; otherwise the level is put back and
  // the result is ERR.
  if (!ran || s.level != before + 1) {
    s.level = before;
    return finish(argc, make_type(kErr));
  }
  const StackValue result = s.stack[s.level];
  s.level = before;
  if (result.type == kString) {
    // Copied out, since string_of only views the text and finish_string then writes a result to a
    // lower slot.
    const std::string text(string_of(result));
    return finish_string(argc, text);
  }
  finish(argc, result);
}

}  // namespace

void cell_function(int opcode, const uint8_t* operand) {
  EvalState& s = eval_state();
  switch (opcode) {
    case op::F_CELL: return cell_report();
    case op::F_CELLPOINTER: {
      if (!g_cell_pointer) return finish(1, make_type(kErr));
      int col = 0, row = 0;
      g_cell_pointer(&col, &row);
      // cell_report reads s.current, so it becomes the one-cell range at the pointer and whatever
      // it held is lost.
      s.current = RangeRegister{col, row, col, row};
      return cell_report();
    }
    case op::F_APP: return app(operand);
    default: return;
  }
}

}  // namespace lib
}  // namespace quire
