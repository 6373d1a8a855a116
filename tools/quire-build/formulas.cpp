// Formula compilation and the chain order (see formulas.h).
#include "formulas.h"

#include <algorithm>
#include <map>
#include <queue>
#include <utility>

#include "format/format_settings.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "platform/cp437.h"

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first. Only the low 16 bits are kept, so a larger value wraps without notice: 537
// (0x0219) becomes 19 02.
void put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Range names of the source being compiled (the parser takes a plain function).
const std::vector<NameDef>* g_names = nullptr;

// The parser calls this through the hook that NameScope sets. Only ASCII a to z is folded, and
// only on the name looked up, so a definition stored with lower-case letters would not match. The
// four outputs are written on a match alone.
bool source_name(std::string_view name, int* c1, int* r1, int* c2, int* r2) {
  if (!g_names) return false;
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (const NameDef& n : *g_names) {
    if (n.name == upper) {
      *c1 = n.first_col;
      *r1 = n.first_row;
      *c2 = n.last_col;
      *r2 = n.last_row;
      return true;
    }
  }
  return false;
}

// Must stay alive while formulas are compiled, since the parser reaches the names through g_names.
// The destructor also covers the early returns of build_formula_chain. It clears the hook rather
// than restoring an earlier one, so two scopes must not overlap, and the vector is borrowed, not
// copied.
struct NameScope {
  explicit NameScope(const std::vector<NameDef>* names) {
    g_names = names;
    set_name_lookup(source_name);
  }
  ~NameScope() {
    set_name_lookup(nullptr);
    g_names = nullptr;
  }
};

// Header, folded first reference, body.
Bytes file_form(int col, int row, const Bytes& body, bool integer) {
  Bytes c;
  put16(c, integer ? op::HEADER_I : op::HEADER);
  // The column is stored from 0 in one byte, so it must be 1 to 256 here; the row is written as it
  // is.
  c.push_back(static_cast<std::uint8_t>(col - 1));
  put16(c, row);
  // A leading CELL instruction loses its two opcode bytes, and bit 0x8000 of the length word
  // records that. The length then counts only what follows the three operand bytes: a 12-byte body
  // gives 0x8007, three operand bytes and 7 more. The body must stay below 0x8000 bytes to leave
  // that bit free.
  if (body.size() >= 5 && rd16(body.data()) == op::CELL) {
    put16(c, static_cast<int>(0x8000 | (body.size() - 5)));
    c.insert(c.end(), body.begin() + 2, body.end());
  } else {
    put16(c, static_cast<int>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
  }
  return c;
}

// Tarjan's strongly connected components, without recursion (chains of 100,000 formulas
// reading each other are usual). comp[i] is the component of formula i.
std::vector<int> components(const std::vector<std::vector<int>>& reads, int* count) {
  const int n = static_cast<int>(reads.size());
  std::vector<int> index(static_cast<std::size_t>(n), -1), low(static_cast<std::size_t>(n), 0),
      comp(static_cast<std::size_t>(n), -1);
  std::vector<char> on_stack(static_cast<std::size_t>(n), 0);
  std::vector<int> stack;
  // Stands in for the call stack: each entry is a formula being visited and the position of the
  // next read to follow.
  std::vector<std::pair<int, std::size_t>> work;  // node, next edge
  int next_index = 0;
  *count = 0;
  for (int start = 0; start < n; ++start) {
    if (index[static_cast<std::size_t>(start)] >= 0) continue;
    work.emplace_back(start, 0);
    while (!work.empty()) {
      // These are references into the last entry of work, and emplace_back may move it. That is
      // why the edge is advanced before the push and the loop restarts right after it.
      auto& [v, e] = work.back();
      const auto uv = static_cast<std::size_t>(v);
      if (e == 0 && index[uv] < 0) {
        index[uv] = low[uv] = next_index++;
        stack.push_back(v);
        on_stack[uv] = 1;
      }
      if (e < reads[uv].size()) {
        const int w = reads[uv][e++];
        const auto uw = static_cast<std::size_t>(w);
        if (index[uw] < 0) {
          work.emplace_back(w, 0);
        } else if (on_stack[uw]) {
          // Only a formula still on the stack can share a component with v; one already popped
          // belongs to a finished component and must not lower the value.
          low[uv] = std::min(low[uv], index[uw]);
        }
        continue;
      }
      // No formula of this component was entered before v, so v and what lies above it on the
      // stack form the component. With 0 and 1 reading each other, low[1] becomes 0, nothing is
      // popped at 1, and both are popped at 0.
      if (low[uv] == index[uv]) {
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[static_cast<std::size_t>(w)] = 0;
          comp[static_cast<std::size_t>(w)] = *count;
        } while (w != v);
        ++*count;
      }
      // Copied because pop_back ends the life of the entry v refers to, while the parent below
      // still needs the number.
      const int done = v;
      work.pop_back();
      if (!work.empty()) {
        const auto up = static_cast<std::size_t>(work.back().first);
        low[up] = std::min(low[up], low[static_cast<std::size_t>(done)]);
      }
    }
  }
  return comp;
}

}  // namespace

// Accepts code with the header of file_form or a bare body. References come back in code order,
// repeats included, and range corners stay as written, so callers must order them.
std::vector<CodeReference> code_references(const Bytes& code) {
  std::vector<CodeReference> refs;
  const std::size_t n = code.size();
  std::size_t at = 0;
  auto cell = [&](std::size_t p) {
    const int col = code[p] + 1, row = rdi16(&code[p + 1]);
    refs.push_back({col, row, col, row});
  };
  if (n >= 7 && is_header_opcode(rd16(code.data()))) {
    const std::uint16_t w = rd16(&code[5]);
    at = 7;
    // The folded first reference has no opcode, so the instruction walk would misread it. Its
    // operand is taken from bytes 7 to 9 and the walk starts at 10.
    if ((w & 0x8000) && n >= 10) {
      cell(7);
      at = 10;
    }
  }
  while (at < n) {
    const std::size_t len = instruction_length(&code[at], n - at);
    // A zero length would keep the walk in place for good; the references found so far are still
    // returned.
    if (len == 0) break;
    const int o = rd16(&code[at]);
    const std::size_t a = at + 2;
    if (o == op::CELL) {
      cell(a);
    } else if (o == op::RANGE || o == op::RANGE_VAL || o == op::DBIN || o == op::DBCRIT) {
      // The operands are two column bytes followed by two row words, so the rows are at offsets 2
      // and 4.
      refs.push_back({code[a] + 1, rdi16(&code[a + 2]), code[a + 1] + 1, rdi16(&code[a + 4])});
    }
    at += len;
  }
  return refs;
}

namespace {

// Both check_formulas and build_formula_chain take their options from here, so a formula is parsed
// under the same punctuation and sheet limits in either.
ParseOptions source_options(const AppSource& s) {
  FormatSettings fs;
  apply_punctuation(fs, s.punctuation);
  ParseOptions options;
  options.separator = fs.argument_separator;
  options.decimal = fs.decimal;
  options.thousands = fs.thousands;
  options.last_column = s.columns;
  options.last_row = s.rows;
  return options;
}

// What stopped the parser, in words; `token` is the text the fault is about.
std::string fault_text(ParseFault fault, const std::string& token, char separator) {
  switch (fault) {
    case ParseFault::UnknownFunction: return "unknown function " + token;
    case ParseFault::NeedsArguments: return token + " needs its arguments in parentheses";
    case ParseFault::TakesNoArguments: return token + " takes no arguments: leave out the \"(\"";
    case ParseFault::TooFewArguments: return token + " needs more arguments";
    case ParseFault::TooManyArguments: return "too many arguments for " + token;
    case ParseFault::RangeExpected: return token + " needs a range (A1..B5 or a range name) as this argument";
    case ParseFault::OperandExpected: return "a value is expected here";
    case ParseFault::OperatorExpected: return "an operator is missing here";
    case ParseFault::MissingOperand: return "the formula ends where a value is expected";
    case ParseFault::MissingParen: return token.empty() ? "missing \")\"" : "missing \")\" after the arguments of " + token;
    case ParseFault::UnmatchedParen: return "\")\" without its \"(\"";
    case ParseFault::SeparatorOutside:
      return std::string("the argument separator \"") + separator + "\" outside a function's arguments";
    case ParseFault::UnclosedString: return "a text without its closing double quote";
    case ParseFault::UnknownOperator: return "unknown operator " + token + " (#AND#, #OR# and #NOT# are known)";
    case ParseFault::BadReference: return "\"" + token + "\" is not a cell address, range or range name";
    case ParseFault::BadNumber: return "\"" + token + "\" is not a number";
    // Shows the token as it should be typed: A1:B5 gives A1..B5. Only the first colon is replaced.
    case ParseFault::ColonRange: {
      std::string dots = token;
      if (const std::size_t colon = dots.find(':'); colon != std::string::npos) dots.replace(colon, 1, "..");
      return "\"" + token + "\" is not a range: ranges are written " + dots;
    }
    case ParseFault::FunctionWithoutAt: return "functions begin with \"@\": write @" + token;
    case ParseFault::TooComplex: return "the formula nests too deeply or has too many operands";
    case ParseFault::TooLong: return "the compiled formula is too long";
    case ParseFault::None: break;
  }
  return "it is not a formula";
}

// The formula under the message, with a caret under the character where reading stopped;
// a long formula is cut to the part around it.
std::string pointer_lines(const std::string& formula, int position) {
  constexpr std::size_t kWindow = 66;  // formula characters shown around the position
  // Positions count from 1; zero or less is treated as the first character.
  const std::size_t at = static_cast<std::size_t>(std::max(position, 1) - 1);
  std::size_t first = at > kWindow / 2 ? at - kWindow / 2 : 0;
  // Near the end the window slides back to stay full. For 100 characters and position 91, at is 90
  // and first goes from 57 to 34, so the caret follows 3 + 90 - 34 = 59 spaces.
  if (first + kWindow > formula.size()) first = formula.size() > kWindow ? formula.size() - kWindow : 0;
  const std::string lead = first > 0 ? "..." : "";
  std::string shown = lead + formula.substr(first, kWindow);
  if (first + kWindow < formula.size()) shown += "...";
  return "\n    " + cp437_to_utf8(shown) + "\n    " + std::string(lead.size() + at - first, ' ') + "^";
}

std::string compile_failure(const CellDef& c, const ParseResult& r, char separator) {
  // The token start counts from 1, and 0 means the parser named none, which leaves the text empty.
  const std::string token =
      r.token > 0 ? c.formula.substr(static_cast<std::size_t>(r.token - 1), static_cast<std::size_t>(r.token_length)) : "";
  return "the formula of " + column_letters(c.col) + std::to_string(c.row) + " does not compile at character " +
         std::to_string(r.error) + ": " + fault_text(r.fault, echoed(cp437_to_utf8(token)), separator) +
         pointer_lines(c.formula, r.error);
}

}  // namespace

// Goes on after a failure, so one run reports each formula that does not compile, with its source
// line. The compiled bodies are discarded.
void check_formulas(const AppSource& s, std::vector<SourceError>* errors) {
  const ParseOptions options = source_options(s);
  NameScope names(&s.names);
  Bytes body;
  for (const auto& [key, c] : s.cells) {
    if (!c.has_formula) continue;
    const ParseResult r = compile_formula_body(c.formula, options, &body, 16000);
    if (r.error != 0) errors->push_back({c.line, compile_failure(c, r, options.separator)});
  }
}

// Stops at the first formula that fails, with *error set. The result puts a formula after those it
// reads, except inside a cycle, where cell order decides. A cycle is not an error; it is reported
// only when cycles is given.
std::optional<std::vector<CompiledFormula>> build_formula_chain(const AppSource& s, std::string* error,
                                                                std::vector<FormulaCycle>* cycles) {
  const ParseOptions options = source_options(s);
  NameScope names(&s.names);

  // Compile in cell order.
  std::vector<CompiledFormula> compiled;
  // Two levels let a range visit only the formulas inside it, however many cells it spans.
  std::map<int, std::map<int, int>> by_column;  // column → row → formula index
  for (const auto& [key, c] : s.cells) {
    if (!c.has_formula) continue;
    Bytes body;
    const ParseResult r = compile_formula_body(c.formula, options, &body, 16000);
    if (r.error != 0) {
      *error = compile_failure(c, r, options.separator);
      return std::nullopt;
    }
    by_column[c.col][c.row] = static_cast<int>(compiled.size());
    compiled.push_back({c.col, c.row, file_form(c.col, c.row, body, c.integer_formula)});
  }
  const int n = static_cast<int>(compiled.size());
  // Row 0 means no mark is set; otherwise the marked cell must hold a formula.
  if (s.mark_row != 0) {
    auto col = by_column.find(s.mark_col);
    if (col == by_column.end() || !col->second.count(s.mark_row)) {
      *error = "full_evaluation_from: " + column_letters(s.mark_col) + std::to_string(s.mark_row) + " is not a formula cell";
      return std::nullopt;
    }
  }

  // reads[i]: the formulas that formula i reads.
  std::vector<std::vector<int>> reads(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& out = reads[static_cast<std::size_t>(i)];
    for (const CodeReference& ref : code_references(compiled[static_cast<std::size_t>(i)].code)) {
      const int c1 = std::min(ref.col1, ref.col2), c2 = std::max(ref.col1, ref.col2);
      const int r1 = std::min(ref.row1, ref.row2), r2 = std::max(ref.row1, ref.row2);
      for (auto col = by_column.lower_bound(c1); col != by_column.end() && col->first <= c2; ++col)
        for (auto row = col->second.lower_bound(r1); row != col->second.end() && row->first <= r2; ++row) out.push_back(row->second);
    }
    // The self-reference test below uses binary_search, which needs this order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // Components of the reference graph; then Kahn's order over them, taking among the ready
  // components the one whose first formula comes first in cell order.
  int count = 0;
  const std::vector<int> comp = components(reads, &count);
  std::vector<std::vector<int>> members(static_cast<std::size_t>(count));
  // Indices are added in rising order, so front() is the member that comes first in cell order;
  // the ready queue relies on this.
  for (int i = 0; i < n; ++i) members[static_cast<std::size_t>(comp[static_cast<std::size_t>(i)])].push_back(i);
  if (cycles) {
    for (const auto& m : members) {
      const auto& own = reads[static_cast<std::size_t>(m.front())];
      // A component of one formula is a cycle only if that formula reads its own cell.
      if (m.size() == 1 && !std::binary_search(own.begin(), own.end(), m.front())) continue;
      FormulaCycle cycle;
      for (int i : m) cycle.emplace_back(compiled[static_cast<std::size_t>(i)].col, compiled[static_cast<std::size_t>(i)].row);
      cycles->push_back(std::move(cycle));
    }
    std::sort(cycles->begin(), cycles->end());
  }
  std::vector<std::vector<int>> readers(static_cast<std::size_t>(count));
  std::vector<int> waiting(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < n; ++i) {
    const int ci = comp[static_cast<std::size_t>(i)];
    for (int j : reads[static_cast<std::size_t>(i)]) {
      const int cj = comp[static_cast<std::size_t>(j)];
      if (cj == ci) continue;
      // The same pair of components may be entered several times. Each entry adds one reader and
      // one wait, so the counts still reach zero: two members reading one outside formula wait for
      // 2 and are released twice.
      readers[static_cast<std::size_t>(cj)].push_back(ci);
      ++waiting[static_cast<std::size_t>(ci)];
    }
  }
  using Ready = std::pair<int, int>;  // first member, component
  // std::greater puts the smallest first member on top, which makes the order repeatable.
  std::priority_queue<Ready, std::vector<Ready>, std::greater<>> ready;
  for (int c = 0; c < count; ++c)
    if (waiting[static_cast<std::size_t>(c)] == 0) ready.emplace(members[static_cast<std::size_t>(c)].front(), c);
  std::vector<CompiledFormula> chain;
  chain.reserve(compiled.size());
  while (!ready.empty()) {
    const int c = ready.top().second;
    ready.pop();
    // Each formula is in exactly one component, so it is moved out once. If A1 reads B1, A1 waits
    // with a count of 1, B1 is emitted, and then A1 follows.
    for (int i : members[static_cast<std::size_t>(c)]) chain.push_back(std::move(compiled[static_cast<std::size_t>(i)]));
    for (int r : readers[static_cast<std::size_t>(c)])
      if (--waiting[static_cast<std::size_t>(r)] == 0) ready.emplace(members[static_cast<std::size_t>(r)].front(), r);
  }
  return chain;
}

// Adds to the end of out without clearing it. A record is three words (column plus 536, row, code
// length) and then the code, so column 1 is written as 537. The length includes the header from
// file_form and must fit in 16 bits.
void append_chain_records(const std::vector<CompiledFormula>& chain, Bytes* out) {
  for (const CompiledFormula& f : chain) {
    put16(*out, f.col + 536);
    put16(*out, f.row);
    put16(*out, static_cast<int>(f.code.size()));
    out->insert(out->end(), f.code.begin(), f.code.end());
  }
}

}  // namespace quire::build
