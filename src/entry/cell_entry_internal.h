// The steps of a cell entry between the accepted text and store_entry, shared by the entry
// loop and its tests: classification, the template condition and the type check.
//
// Global state: none beyond cell_entry.h's.
#pragma once
#include <string>

#include "entry/cell_entry.h"

namespace quire {

struct EntryContext {
  int col = 1, row = 1;
  EntryTemplate tmpl;
  EntryMask mask;
  bool edit_key = false;         // begun with F2
  bool prefix_kept_off = false;  // F2 on a text cell: its text is on the line without a prefix
};
// The context of an entry on a cell (template, mask).
EntryContext entry_context(int col, int row, bool edit_key);

struct Classified {
  bool reopen = false;   // the editor reopens with the cursor at `cursor` (0-based)
  int cursor = 0;
  EntryValue value;
};
Classified classify_entry(const std::string& text, const EntryContext& ctx);

enum class ConditionResult { Pass, Reopen, Refuse };
// Stores the value into the work cell and tests the template's condition; shows messages
// 331 and 332, beeps and shows the help topic as a refusal asks.
ConditionResult check_template_condition(const EntryContext& ctx, const EntryValue& v);
// Without a template and with type changes locked: false (beep) for a value of the other type.
bool type_check(const EntryContext& ctx, const EntryValue& v);

// The cell holds a formula of the chain (the formula bit and its code; a template cell's
// formula bit without code only marks an entered value).
bool cell_has_chain_formula(int col, int row);

HelpTopicHook entry_help_hook();
void set_last_entry_outcome(EntryOutcome outcome);

}  // namespace quire
