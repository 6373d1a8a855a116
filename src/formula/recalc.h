// Recalculation: the changed-cell list fed by every store of a value, the automatic and the
// requested recalculation (selective or full passes over the formula chain, with iteration),
// evaluation from one formula to the end of the chain, the iteration setting, and the range
// work of the recalculation group's commands (protect, unprotect, clear formulas).
//
// The settings live where the resource file carries them: the recalculation switch of
// commands 1002/1003 (core/resident_state.h), kept with the state block's mode field (5970), and,
// in the loaded worksheet state block, iteration allowed (5992), iteration on (6506) and the
// iteration count (6508).
//
// Global state (owned here, reset with recalc_reset): the pass counter of the last
// recalculation, the link hooks of command 2004, the recalculation mark of macro commands,
// the display hooks. The changed-cell lists are changed_cells.h's. The commands with their
// prompts are commands/recalc_commands.h's.
#pragma once

namespace quire {

// Records a cell (1-based column) whose value was stored by an entry, a macro command or a
// worksheet command. Past 31 cells the list overflows and the next recalculation is full.
void note_changed_cell(int col, int row);

// Macro commands that store values mark the worksheet: the pending-recalculation value the
// main loop reads becomes negative, so the next Enter recalculates even while a macro runs.
// The next recalculation clears the mark.
void mark_recalculation();
// The main loop's pending-recalculation value: −1 after a mark, else the changed cells listed.
int recalculation_pending();

// Automatic mode: recalculate. Manual mode: only turn the CALC indicator on.
void recalculate_if_automatic();

// Shows WAIT, binds the chain, runs one pass (selective for up to 31 changed cells, full when
// the list overflowed, volatile formulas and those after the mark for an empty list), repeats
// while iteration asks for more passes, then restores the mode and turns CALC off.
void recalculate();

// Notes the cell as changed and runs the evaluator from the cell's own formula to the end of
// the chain in the current mode; false when the cell has no code record.
bool evaluate_from(int col, int row);

// After the chain is loaded from the resource file: formula cells have no values yet, so the
// first recalculation must be a full pass (the list counts as overflowed).
void recalc_after_chain_load();

// The settings. The recalculation mode is read from the loaded state block (5970: 0 automatic,
// -1 manual) into the recalculation switch, which commands 1002 and 1003 set and store back.
void recalc_load_settings();
int recalculation_mode_command(int number);
bool recalculation_automatic();
bool iteration_allowed();
int iteration_count();            // 1..50
void set_iteration_count(int n);  // clamps to 1..50, sets iteration on when above 1

// What the screen shows of a recalculation, installed from above (recalc_register); each may
// be empty. begin shows WAIT and gives the mode to restore; end restores it after the CALC
// indicator went off, redraws the status line and the worksheet once it has been drawn;
// status_changed redraws the status line after the CALC indicator went on (manual mode).
struct RecalcDisplay {
  int (*begin)() = nullptr;
  void (*end)(int saved_mode) = nullptr;
  void (*status_changed)() = nullptr;
};
void set_recalc_display(const RecalcDisplay& display);

// Passes run by the last recalculation (tests and diagnostics).
int recalc_last_passes();

// Command 2004 asks these about worksheet links (the data-file subsystem installs them).
using LinkTargetTest = bool (*)(int col, int row);
using LinkReload = void (*)();
void set_link_hooks(LinkTargetTest is_target, LinkReload reload);

// The range work of commands 1049, 1050 (protect, unprotect) and 2004 (clear formulas),
// without their prompts (1-based corners).
void protect_range(int col1, int row1, int col2, int row2, bool protect);
void clear_formulas(int col1, int row1, int col2, int row2);

void recalc_reset();

}  // namespace quire
