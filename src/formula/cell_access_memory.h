// The in-memory stand-in behind cell_access.h, used until the cell store of storage/ is
// connected: records never move, so binding stays valid, but creation and deletion still
// call the unbind hook as the cell store does.
//
// Global state (owned by cell_access_memory.cpp, reset with memory_cells_reset): the pages,
// the per-column sorted record lists, the texts, the data-page fill position, the page locks
// and the unbind hook.
#pragma once
#include "formula/cell_access.h"

namespace quire {

// Empties everything; `last_row` is the application's row limit.
void memory_cells_reset(int last_row = 8192);
// Removes the record at an address (calls the unbind hook first, as cells_delete does).
void memory_cells_delete(int column, int row);
// Lock depth of a page (tests check that the evaluator leaves no page locked).
int memory_page_lock_count(int page);
// Number of records that exist.
long memory_record_count();

}  // namespace quire
