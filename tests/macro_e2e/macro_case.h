// Test support for the macro tables: a case is the source of a small application (its macro
// text), the files it finds, the keys typed, and what the cells, the screen and the files show
// afterwards. macro_cases_test.cpp runs every table (the test is one, the tables many).
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace quire::macro_test {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

// Text a snapshot row must hold: shot counts from 1 (0 is the final snapshot), row from 0
// (-1: any row).
struct Shows {
  int shot;
  int row;
  std::string text;
};

using Files = std::vector<std::pair<std::string, std::string>>;  // name (a "/" at the end: a directory), content

struct MacroCase {
  const char* name;
  std::string source;   // the application after its [application] table
  std::string keys;     // typed at the start
  std::vector<std::pair<std::string, std::string>> cells;  // cell, its cell line after "A1: " ("...*": its start)
  std::vector<Shows> shows;
  int beeps = -1;       // the final snapshot's beep count, when not -1
  std::string application = "";  // more [application] keys
  Files files = {};     // written into the run's directory first
  Files written = {};   // what files of the run's directory hold afterwards
  std::vector<std::string> env = {};  // more environment ("NAME=value")
  std::vector<Shows> absent = {};     // text those snapshot rows must not hold
};

inline void PrintTo(const MacroCase& c, std::ostream* os) { *os << c.name; }

class MacroCases : public ::testing::TestWithParam<MacroCase> {};

struct AppRun {
  int status = -1;
  std::string err;
  std::vector<Snapshot> shots;
  Files written;  // the case's written files as found
};

// Builds the application and runs it headless with the keys, then with a {GOTO} and a
// snapshot for each cell to look at. prepared, when given, is called once the case's files are
// in the directory and before the run (to hold a file open from this process, say).
AppRun run_case(const MacroCase& c, const std::vector<std::string>& extra_args = {},
                void (*prepared)(const ScratchDir& dir) = nullptr);

inline std::string case_name(const ::testing::TestParamInfo<MacroCase>& p) { return std::string(p.param.name); }

}  // namespace quire::macro_test
