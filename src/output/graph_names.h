// The current graph and the named graphs. The current graph's settings record lives in the
// worksheet state block; each named graph is a label record in column 797 (rows 1..count in
// name order, the count in the state block), holding its name and its record
// (files/graph_record.h).
//
// Global state: none of its own (the records live in the state block and the cell store).
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/graph_record.h"

namespace quire {

// The current graph's record, in place in the state block.
std::span<std::uint8_t, kGraphRecordSize> current_graph();
GraphRecord current_graph_copy();
void set_current_graph(const GraphRecord& record);

int named_graph_count();
// The names in order.
std::vector<std::string> named_graph_names();
// The record of a name (upper-cased before the search); nullopt when there is none.
std::optional<GraphRecord> named_graph(std::string_view name);
// Stores a record under a name (1..15 characters; upper-cased), replacing one of that name.
// False for a name that is empty or too long.
bool save_named_graph(std::string_view name, const GraphRecord& record);
bool delete_named_graph(std::string_view name);
void delete_all_named_graphs();
// Makes a named graph current; false when the name is not found.
bool use_named_graph(std::string_view name);

}  // namespace quire
