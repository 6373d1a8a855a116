// Checks of macro text (see macro_check.h), over the run-time's own reading of brace items.
#include "macro_check.h"

#include "app_source.h"
#include "core/keywords.h"
#include "core/macro_text.h"

namespace quire::build {

// Walks the line left to right, so issues come out in column order. "ab}" gives an error at column
// 3. An empty line gives no issues.
std::vector<MacroIssue> check_macro_line(std::string_view line, const std::function<bool(const std::string&)>& is_name) {
  std::vector<MacroIssue> out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    if (line[i] == '}') {
      out.push_back({true, column, "\"}\" closes no brace item (the character itself is written {}})"});
      continue;
    }
    if (line[i] != '{') continue;
    BraceItem item;
    BraceError why = BraceError::None;
    if (!scan_brace_item(line, i, &item, &why)) {
      out.push_back({true, column,
                     why == BraceError::OpenQuote ? "the brace item has an unclosed double quote, so its \"}\" is quoted"
                                                  : "the brace item has no closing \"}\""});
      return out;  // the rest of the line is part of the unclosed item
    }
    // The range-name and cell-address lookups run only for a Spelled item that the keyword table
    // lacks. A miss is only a warning, because the text still has a meaning at run time.
    if (item.kind == BraceItem::Spelled && find_keyword(item.keyword) == nullptr) {
      int col = 0, row = 0;
      if (!is_name(item.keyword) && !parse_cell_address(item.keyword, &col, &row))
        out.push_back({false, column, "{" + item.keyword + "} is no keyword and no range name: it runs as a subroutine "
                                      "call that fails (message 278)"});
    }
    // Jumping to the item's end keeps a "}" that belongs to the item from being reported by the
    // test at the top of the loop.
    i = item.end;
  }
  return out;
}

}  // namespace quire::build
