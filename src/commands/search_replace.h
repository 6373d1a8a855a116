// Search and replace (commands 5095–5097): the search range (message 59) and text (message
// 60), then the application's menu "RSL" whose items find (5096) and replace (5097) choose the
// work; the chosen item's first sub-menu is the question asked at each occurrence. The search
// goes column by column through the range, down each column, over the cells holding a text
// in the value-present state, letters compared without regard to case.
//
// Answers of the question menu: find — Next (1053) goes on one character after the start of
// the occurrence, anything else ends; replace — Replace (1051) replaces and goes on after the
// replacement, Next (1053) goes on one character after the start, Quit (1054) or Esc ends,
// any other answer replaces this and every following occurrence without asking.
//
// Global state (owned here, reset with search_replace_reset): the search range and the
// search and replacement texts, offered again by the next search.
#pragma once
#include <string>

#include "storage/cell_store.h"

namespace quire {

constexpr int kMaxReplacedText = 240;   // a text longer than an entry line is refused

// Where the search starts looking for text in a cell's text, letters without regard to case;
// npos when it does not occur from `from` on.
std::size_t find_without_case(const std::string& text, const std::string& what, std::size_t from);

int search_command(int number);         // 5095
int search_choice_command(int number);  // 5096, 5097: end the "RSL" menu with the choice

void search_replace_reset();

}  // namespace quire
