// The parser tests' helpers (formula code and chain sections), shared by this program.
#include "parser/parser_fixture.cpp"
