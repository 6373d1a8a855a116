// The parser tests' fixture, shared by this program.
#include "parser/parser_fixture.cpp"
