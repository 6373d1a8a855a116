// Dialogs and help in application sources: the control type names, the layout checks of
// dialogs (against the screen and their window), and the help compilation (topic numbers,
// links, the help table), all after the source is read.
//
// Global state: none.
#pragma once
#include <map>
#include <string_view>
#include <vector>

#include "app_source.h"

namespace quire::build {

struct ControlKind {
  std::string_view word;  // type = "..." in a source
  int type;               // the menu record type
};
// Every control type a source can write, in record type order.
inline constexpr ControlKind kControlKinds[] = {
    {"group", 3},           {"submenu", 5},     {"subdialog_options", 6}, {"subdialog", 7},
    {"button", 10},         {"option", 12},     {"option_menu", 13},      {"check", 14},
    {"check_inverted", 15}, {"text", 16},       {"text_bare", 17},        {"number", 18},
    {"custom", 19},         {"text_value", 20}, {"static", 21},           {"choice", 22},
    {"box", 23},            {"separator", 24},
};
std::string_view control_word(int type);  // "" for a type no source writes

constexpr int kDialogScreenColumns = 80;
constexpr int kDialogScreenRows = 25;   // dialogs must fit the smallest screen
constexpr int kMinDialogWidth = 24;     // room for OK and CANCEL
constexpr int kMinDialogHeight = 6;     // a row of controls, the separator and the buttons

// Checks every dialog of the menus: windows on the screen, controls inside their window and
// above its separator, variables of the right kind, callbacks of the right use, a choice
// display with options to show.
void check_dialogs(const AppSource& src, std::vector<SourceError>* errors);

// Numbers the help topics (topic 1 the first, the topics menu items name at those items'
// help contexts, the others after every help context), resolves links, writes the help
// table's cells and compiles src->help_topics.
void compile_help(AppSource* src, std::vector<SourceError>* errors);

}  // namespace quire::build
