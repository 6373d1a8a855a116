// The dialog variables of the data commands (docs/dialogs.md, numbers 400-424): the ranges,
// keys, orders and values of sort, fill, frequency distribution and query, and the ranges and
// cells of parse, matrix and regression, all bound to their fields in the loaded state block,
// so that an application's dialog edits the settings the commands use.
//
// Global state: none (the settings live in the loaded state block).
#pragma once

namespace quire {

void register_data_dialog_variables();

}  // namespace quire
