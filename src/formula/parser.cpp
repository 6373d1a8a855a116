// The formula parser (see parser.h). Each operand keeps its code separately, with its kind
// and the value-stack depth its code needs, until an operator or a function combines
// operands into one; the operator stack holds pending operators, functions and parentheses.
#include "formula/parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "formula/cell_access.h"
#include "formula/evaluator.h"
#include "format/format_state.h"
#include "formula/opcodes.h"
#include "formula/read_number.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

// Both hooks are optional: while one is null, names that would need it are refused. They are
// shared by all parsers and stay set until replaced or cleared by parser_reset.
AppFunctionLookup g_app_lookup = nullptr;
NameLookup g_name_lookup = nullptr;

constexpr int kMaxPending = 100;   // string-stack levels shared with the evaluator
constexpr int kMaxOperands = 120;
constexpr int kMaxDepth = kStackLevels;
constexpr int kParen = op::PAREN;
constexpr int kVarCounter = 32000;

// A reference is held as one RANGE instruction of 8 bytes, and text under @@ ends with the @@
// opcode. Both stay undecided until the operator or function using them asks for a value
// (make_value) or a range (make_range).
enum Kind : int { kValue = 0, kReference = -1, kAtText = -2 };

struct Operand {
  std::vector<uint8_t> code;
  int kind = kValue;
  int depth = 1;
};

struct Pending {
  int op;           // operator or function opcode, or kParen
  int counter;      // fixed functions: separators still expected; var: arguments so far; -1 paren
  bool function;
  int app_number;   // @APP: the function number
  std::size_t at = 0, length = 0;  // functions: where the "@" and the name stand
};

// Thrown by fail and turned into a ParseResult by compile_formula_body. Positions count from 1,
// and token is 0 when the fault concerns no particular token.
struct Failure {
  int position;
  ParseFault fault;
  int token, token_length;
};

// The low byte goes first, as the instruction format requires. Masking lets negative values
// through in two's complement: -2 becomes FE FF.
void put16(std::vector<uint8_t>& c, int v) {
  c.push_back(static_cast<uint8_t>(v & 0xFF));
  c.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void append(std::vector<uint8_t>& c, const std::vector<uint8_t>& more) { c.insert(c.end(), more.begin(), more.end()); }

// A higher number binds tighter. Negation stands above the power operator, so -2^2 is (-2)^2 and
// gives 4, while #NOT# stands below the comparisons and negates a whole comparison.
int precedence(int op) {
  switch (op) {
    case op::CAT: return 8;
    case op::NEG: return 7;
    case op::POW: return 6;
    case op::MUL: case op::DIV: return 5;
    case op::ADD: case op::SUB: return 4;
    case op::EQ: case op::NE: case op::LE: case op::GE: case op::LT: case op::GT: return 3;
    case op::NOT: return 2;
    case op::AND: case op::OR: return 1;
    default: return 0;
  }
}

bool is_unary(int op) { return op == op::NEG || op == op::NOT; }

// The operator with its operands exchanged (the right operand's code comes first).
int reversed(int op) {
  switch (op) {
    case op::SUB: return op::RSUB;
    case op::DIV: return op::RDIV;
    case op::POW: return op::RPOW;
    case op::LE: return op::GE;
    case op::GE: return op::LE;
    case op::LT: return op::GT;
    case op::GT: return op::LT;
    default: return op;  // + * = <> #AND# #OR#
  }
}

bool is_accumulated(int op) {
  // The range test relies on the opcodes from F_SUM to F_MAX being consecutive.
  return (op >= op::F_SUM && op <= op::F_MAX) || op == op::F_VAR || op == op::F_STD;
}

// Accumulator kind: 0 sum, 1 count, 2 maximum, 3 minimum, 4 variance.
int accumulator_kind(int op) {
  // These numbers are added to ACC_SUM_R and ACC_SUM_V to choose the step opcode, so they must
  // follow the order of those opcodes.
  switch (op) {
    case op::F_COUNT: return 1;
    case op::F_MAX: return 2;
    case op::F_MIN: return 3;
    case op::F_VAR: case op::F_STD: return 4;
    default: return 0;  // @SUM, @AVG
  }
}

// Only a is folded, so b must already be in upper case.
bool upper_equal(std::string_view a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) return false;
  return true;
}

// @function names: opcodes 31 to 255.
int function_opcode(std::string_view name) {
  if (name.empty()) return -1;
  for (int o = 31; o < 256; ++o) {
    const char* n = kOpcodes[o].name;
    // Opcodes without a name are passed over, and the lowest matching opcode wins.
    if (n[0] != '\0' && upper_equal(name, n)) return o;
  }
  return -1;
}

// An operator precedence parser that writes code as it reads. Operands go on operands_ with their
// finished code; operators and open groups wait on pending_ until a weaker operator, a separator,
// a closing parenthesis or the end of the text applies them. An instance serves one run: its
// stacks and expect_ are not reset.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& o) : t_(text), o_(o) {}

  // The whole expression's code (without a terminator); throws Failure.
  std::vector<uint8_t> run();

 private:
  // The semicolon separates arguments whatever the options say.
  bool is_separator(char c) const { return c == ';' || c == o_.separator; }
  bool is_operator_char(char c) const {
    if (c == '\0') return true;  // a zero byte ends every token (and is refused)
    // A point does not end a token even when it is the chosen separator, because numbers and
    // ranges contain points.
    return std::strchr("+-*/^=<>&()#", c) != nullptr || (is_separator(c) && c != '.');
  }
  // Stops at index (0-based) for the reason given; the token is what the reason is about.
  [[noreturn]] void fail(std::size_t index, ParseFault why, std::size_t token = std::string_view::npos,
                         std::size_t length = 0) const {
    const bool has_token = token != std::string_view::npos;
    throw Failure{static_cast<int>(index) + 1, why, has_token ? static_cast<int>(token) + 1 : 0,
                  has_token ? static_cast<int>(length) : 0};
  }
  [[noreturn]] void fail_function(std::size_t index, ParseFault why, const Pending& f) const {
    fail(index, why, f.at, f.length);
  }

  void push_pending(const Pending& p, std::size_t at) {
    if (pending_.size() >= kMaxPending) fail(at, ParseFault::TooComplex);
    pending_.push_back(p);
  }
  // The limit is tested for new operands only. Results of operators and functions are pushed
  // directly, since they replace at least one operand already counted.
  void push_operand(Operand o, std::size_t at) {
    if (operands_.size() >= kMaxOperands) fail(at, ParseFault::TooComplex);
    check(o, at);
    operands_.push_back(std::move(o));
  }
  void check(const Operand& o, std::size_t at) const {
    // The size limit also keeps lengths inside one operand's code within 16-bit fields.
    if (o.depth > kMaxDepth || o.code.size() > 0xFFF0) fail(at, ParseFault::TooComplex);
  }
  // Why a token is no reference: a range written with ":", a function written without "@".
  ParseFault reference_fault(std::size_t start, std::size_t end) const;
  // There is no test for an empty stack: run() accepts an operator, separator or closing
  // parenthesis only after an operand, so each one applied finds what it needs.
  Operand pop_operand() {
    Operand o = std::move(operands_.back());
    operands_.pop_back();
    return o;
  }

  // Tokens that become operands.
  bool read_function(std::size_t& i);  // true when it became an operand
  void read_string(std::size_t& i);
  void read_number_or_reference(std::size_t& i);
  // A reference or a range name; one that is neither fails at fail_at (default: its start).
  void read_reference(std::size_t& i, std::size_t fail_at = std::string_view::npos);
  bool parse_address(std::string_view s, std::size_t& k, int* col, int* row) const;
  bool parse_reference(std::string_view s, int* c1, int* r1, int* c2, int* r2) const;
  int read_hash_word(std::size_t& i);

  // Operators.
  void incoming_binary(int op, std::size_t at);
  void apply_top(std::size_t at);
  void apply_down_to_group(std::size_t at);
  void separator(std::size_t at);
  void close(std::size_t at);
  void compile_function(const Pending& f, int count, std::size_t at);

  // Operand conversions.
  void make_value(Operand& o) const;
  void make_range(Operand& o, int range_opcode, int text_opcode, std::size_t at, const Pending& f) const;

  std::string_view t_;
  ParseOptions o_;
  std::vector<Pending> pending_;
  std::vector<Operand> operands_;
  // True while an operand must come next. It decides whether a minus is a sign or a subtraction,
  // and whether an opening parenthesis or "@" may stand here.
  bool expect_ = true;
};

// A range used where a value is needed shrinks to its first corner, so B2..D5 reads B2. Text under
// @@ keeps its code, because its last opcode already fetches the value.
void Parser::make_value(Operand& o) const {
  if (o.kind == kReference) {
    // opcode 2, col1, col2, row1, row2 → opcode 1, col1, row1
    std::vector<uint8_t> c;
    put16(c, op::CELL);
    c.push_back(o.code[2]);
    c.push_back(o.code[4]);
    c.push_back(o.code[5]);
    o.code = std::move(c);
  }
  o.kind = kValue;
}

void Parser::make_range(Operand& o, int range_opcode, int text_opcode, std::size_t at, const Pending& f) const {
  if (o.kind == kReference) {
    // Only the opcode is exchanged; the columns and rows behind it stay where they are.
    o.code[0] = static_cast<uint8_t>(range_opcode & 0xFF);
    o.code[1] = static_cast<uint8_t>(range_opcode >> 8);
  } else if (o.kind == kAtText) {
    o.code.resize(o.code.size() - 2);  // the @@ opcode goes; its text names the range
    put16(o.code, text_opcode);
  } else {
    fail_function(at, ParseFault::RangeExpected, f);
  }
  o.kind = kValue;
}

// Reads one address from s at k and moves k past it, so the caller must check what follows. col
// and row are written only on success, but k may have moved on failure too.
bool Parser::parse_address(std::string_view s, std::size_t& k, int* col, int* row) const {
  while (k < s.size() && s[k] == '$') ++k;
  int c = 0, letters = 0;
  while (k < s.size() && std::isalpha(static_cast<unsigned char>(s[k]))) {
    if (++letters > 2) return false;
    // Letters count in base 26 without a zero: A is 1, Z is 26, and AB is 1 * 26 + 2 = 28.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(s[k])) - 'A' + 1);
    ++k;
  }
  if (letters == 0 || c > 260) return false;
  while (k < s.size() && s[k] == '$') ++k;
  long r = 0;
  int digits = 0;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
    // Five digits at most keep r below 100000, so it cannot overflow before the row limit is
    // tested.
    if (++digits > 5) return false;
    r = r * 10 + (s[k] - '0');
    ++k;
  }
  if (digits == 0 || r < 1 || c > o_.last_column || r > o_.last_row) return false;
  *col = c;
  *row = static_cast<int>(r);
  return true;
}

bool Parser::parse_reference(std::string_view s, int* c1, int* r1, int* c2, int* r2) const {
  std::size_t k = 0;
  // Addresses are tried before names, so a name spelled like a valid address is read as the
  // address. A single address fills both corners, and any number of points may join two.
  if (parse_address(s, k, c1, r1)) {
    if (k == s.size()) {
      *c2 = *c1;
      *r2 = *r1;
      return true;
    }
    if (s[k] == '.') {
      while (k < s.size() && s[k] == '.') ++k;
      if (parse_address(s, k, c2, r2) && k == s.size()) return true;
    }
  }
  // The whole token is offered as a name. The hook's answer is checked because the columns, less
  // 1, must fit a byte in the RANGE instruction and the rows must fit 16 bits.
  return g_name_lookup && g_name_lookup(s, c1, r1, c2, r2) && *c1 >= 1 && *c2 >= 1 && *c1 <= 256 &&
         *c2 <= 256 && *r1 >= 1 && *r2 >= 1 && *r1 <= 32000 && *r2 <= 32000;
}

ParseFault Parser::reference_fault(std::size_t start, std::size_t end) const {
  const std::string_view token = t_.substr(start, end - start);
  const std::size_t colon = token.find(':');
  if (colon != std::string_view::npos) {
    int c, r;
    std::size_t k = 0;
    const std::string_view left = token.substr(0, colon), right = token.substr(colon + 1);
    // k is set back to 0 between the halves, since each is measured from its own start. Only two
    // complete addresses, as in A1:B2, are reported as a colon range.
    if (parse_address(left, k, &c, &r) && k == left.size() && (k = 0, parse_address(right, k, &c, &r)) && k == right.size())
      return ParseFault::ColonRange;
  }
  if (end < t_.size() && t_[end] == '(' && function_opcode(token) >= 0) return ParseFault::FunctionWithoutAt;
  return ParseFault::BadReference;
}

void Parser::read_reference(std::size_t& i, std::size_t fail_at) {
  const std::size_t start = i;
  while (i < t_.size() && !is_operator_char(t_[i])) ++i;
  int c1, r1, c2, r2;
  if (i == start) fail(start, ParseFault::OperandExpected);
  if (!parse_reference(t_.substr(start, i - start), &c1, &r1, &c2, &r2)) {
    // The number reader passes fail_at, so a token such as 12abc is reported as a bad number at
    // the point where the number ends, not as a bad reference at its start.
    if (fail_at != std::string_view::npos) fail(fail_at, ParseFault::BadNumber, start, i - start);
    fail(start, reference_fault(start, i), start, i - start);
  }
  Operand o;
  put16(o.code, op::RANGE);
  // Columns are stored from 0 in one byte each and rows from 1 in two bytes: B3..D10 is stored as
  // 1, 3, 3, 10.
  o.code.push_back(static_cast<uint8_t>(c1 - 1));
  o.code.push_back(static_cast<uint8_t>(c2 - 1));
  put16(o.code, r1);
  put16(o.code, r2);
  o.kind = kReference;
  push_operand(std::move(o), start);
}

void Parser::read_number_or_reference(std::size_t& i) {
  const std::size_t start = i;
  std::size_t k = i;
  while (k < t_.size()) {
    const char c = t_[k];
    // Letters are taken too, so that exponents and names starting with a digit stay in one piece.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == o_.decimal || c == '.') {
      ++k;
      // A sign belongs to the number only right after an exponent letter: 2E-3 is one token, while
      // 2-3 ends at the 2.
      if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && k < t_.size() && (t_[k] == '+' || t_[k] == '-')) ++k;
    } else {
      break;
    }
  }
  NumberSyntax syn;
  // Currency signs and thousands marks are switched off, so the number reader accepts only the
  // decimal character from the options.
  syn.currency.clear();
  syn.thousands = '\0';
  syn.decimal = o_.decimal;
  const NumberRead n = read_number(t_.substr(start, k - start), syn);
  if (n.kind == NumberRead::Err) {
    // Not a number, and unless it is a name, reading stopped where its longest number
    // prefix ends ("12abc" at the "a", "5.5.5" at the second point).
    std::size_t valid = k - start;
    while (valid > 0 && read_number(t_.substr(start, valid), syn).kind == NumberRead::Err) --valid;
    // i still stands at the start, so the token gets its chance as a name. If that fails, 12abc at
    // the start of the text gives valid = 2 and is reported at position 3, counted from 1.
    read_reference(i, start + valid);
    return;
  }
  Operand o;
  // The number reader's kind picks the instruction: 4 bytes for a short, 6 for a long and 10 for a
  // double.
  if (n.kind == NumberRead::Short) {
    put16(o.code, op::SHORT);
    put16(o.code, static_cast<int16_t>(n.value));
  } else if (n.kind == NumberRead::Long) {
    put16(o.code, op::LONG);
    const int32_t v = static_cast<int32_t>(n.value);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    o.code.insert(o.code.end(), b, b + 4);
  } else {
    put16(o.code, op::NUMBER);
    uint8_t b[8];
    std::memcpy(b, &n.value, 8);
    o.code.insert(o.code.end(), b, b + 8);
  }
  i = k;
  push_operand(std::move(o), start);
}

void Parser::read_string(std::size_t& i) {
  const std::size_t start = i;
  std::string s;
  std::size_t k = i + 1;
  for (;;) {
    // The fault is placed just past the end, where the closing quote is missing, and the token
    // covers the text from the opening quote.
    if (k >= t_.size()) fail(t_.size(), ParseFault::UnclosedString, start, t_.size() - start);
    if (t_[k] == '"') {
      // Two quotes in a row stand for one inside the string, so "a""b" holds three characters.
      if (k + 1 < t_.size() && t_[k + 1] == '"') {
        s += '"';
        k += 2;
        continue;
      }
      ++k;
      break;
    }
    s += t_[k++];
  }
  Operand o;
  put16(o.code, op::STRING);
  // A text too long for the 16-bit length would be cut here, but push_operand then refuses the
  // operand because its code is over the size limit.
  put16(o.code, static_cast<int>(s.size()));
  o.code.insert(o.code.end(), s.begin(), s.end());
  i = k;
  push_operand(std::move(o), start);
}

bool Parser::read_function(std::size_t& i) {
  const std::size_t start = i;
  std::size_t k = i + 1;
  while (k < t_.size() && !is_operator_char(t_[k])) ++k;
  // "@@": the name is the second "@" (which the loop above takes as a name character).
  const std::string_view name = t_.substr(i + 1, k - i - 1);
  int opcode = function_opcode(name);
  int app_number = 0;
  if (opcode < 0) {
    // The hook is asked only for names that are not built in. Its number must fit the single byte
    // that ends the F_APP instruction.
    const int n = g_app_lookup ? g_app_lookup(name) : -1;
    if (n < 0 || n > 255) fail(start, ParseFault::UnknownFunction, start, k - start);
    opcode = op::F_APP;
    app_number = n;
  } else if (opcode == op::F_APP) {
    // A name written out as @APP carries its own opcode as the function number.
    app_number = op::F_APP;
  }
  const int args = kOpcodes[opcode].args;
  const bool paren = k < t_.size() && t_[k] == '(';
  if (args == 0) {
    if (paren) fail(k, ParseFault::TakesNoArguments, start, k - start);
    Operand o;
    put16(o.code, opcode);
    i = k;
    push_operand(std::move(o), start);
    return true;
  }
  if (!paren) fail(k, ParseFault::NeedsArguments, start, k - start);
  // A fixed function counts down: with 3 arguments it starts at 2 separators still to come. One
  // with any number of arguments starts at 0 and counts up.
  push_pending(Pending{opcode, args > 0 ? args - 1 : 0, true, app_number, start, k - start}, start);
  i = k + 1;
  // False leaves expect_ true in run(), so the first argument is read next.
  return false;
}

// The word between two "#": 20 AND, 21 OR, 22 NOT; fails on anything else.
int Parser::read_hash_word(std::size_t& i) {
  const std::size_t start = i;
  const std::size_t close = t_.find('#', i + 1);
  if (close == std::string_view::npos) fail(start, ParseFault::UnknownOperator, start, 1);
  const std::string_view w = t_.substr(i + 1, close - i - 1);
  int op;
  if (upper_equal(w, "AND")) op = op::AND;
  else if (upper_equal(w, "OR")) op = op::OR;
  else if (upper_equal(w, "NOT")) op = op::NOT;
  else fail(start, ParseFault::UnknownOperator, start, close + 1 - start);
  i = close + 1;
  return op;
}

void Parser::apply_top(std::size_t at) {
  const Pending p = pending_.back();
  pending_.pop_back();
  if (is_unary(p.op)) {
    Operand a = pop_operand();
    make_value(a);
    put16(a.code, p.op);
    check(a, at);
    operands_.push_back(std::move(a));
    return;
  }
  Operand right = pop_operand();
  Operand left = pop_operand();
  make_value(left);
  make_value(right);
  Operand r;
  int op = p.op;
  // The operand needing more stack runs first, while nothing else is held. In A1-B1*C1 the product
  // needs 2 levels and A1 needs 1, so the product comes first and RSUB follows, using 2 levels
  // where the written order would use 3. Concatenation is left out because it has no reversed
  // form.
  if (op != op::CAT && left.depth < right.depth) {
    r.code = std::move(right.code);
    append(r.code, left.code);
    op = reversed(op);
  } else {
    r.code = std::move(left.code);
    append(r.code, right.code);
  }
  // Equal depths cost one more level, since the first result is held while the second is worked
  // out: 2 and 2 give 3, but 3 and 2 give 3. Moving the code away has left the depth fields
  // intact.
  r.depth = std::max(left.depth, right.depth) + (left.depth == right.depth ? 1 : 0);
  // The flags are looked up for the opcode actually written, which may be the reversed one.
  if (kOpcodes[op].flags & kFlagNormalizeBefore) put16(r.code, op::NORMALIZE);
  put16(r.code, op);
  check(r, at);
  operands_.push_back(std::move(r));
}

void Parser::incoming_binary(int op, std::size_t at) {
  const int level = precedence(op);
  // Applying operators of equal level first makes them group from the left: 8-3-2 is (8-3)-2. In
  // 2+3*4 the addition is weaker than the incoming product and waits. Functions and parentheses
  // stop the loop, because their contents are not yet complete.
  while (!pending_.empty() && !pending_.back().function && pending_.back().op != kParen &&
         precedence(pending_.back().op) >= level)
    apply_top(at);
  push_pending(Pending{op, 0, false, 0}, at);
  expect_ = true;
}

void Parser::apply_down_to_group(std::size_t at) {
  while (!pending_.empty() && !pending_.back().function && pending_.back().op != kParen) apply_top(at);
}

void Parser::separator(std::size_t at) {
  apply_down_to_group(at);
  // After the pending operators are applied, the innermost open group must be a function. A
  // separator inside a plain parenthesis is refused even when a function surrounds it.
  if (pending_.empty() || !pending_.back().function) fail(at, ParseFault::SeparatorOutside);
  Pending& f = pending_.back();
  if (kOpcodes[f.op].args > 0) {
    if (f.counter <= 0) fail_function(at, ParseFault::TooManyArguments, f);
    --f.counter;
  } else {
    if (f.counter + 1 >= kVarCounter) fail_function(at, ParseFault::TooManyArguments, f);
    ++f.counter;
  }
  expect_ = true;
}

void Parser::close(std::size_t at) {
  apply_down_to_group(at);
  if (pending_.empty()) fail(at, ParseFault::UnmatchedParen);
  const Pending p = pending_.back();
  pending_.pop_back();
  // Since the kind of the operand is kept as well, a range in its own parentheses can still serve
  // as a range argument.
  if (!p.function) {  // a parenthesis: its operand stays as it is
    expect_ = false;
    return;
  }
  const int args = kOpcodes[p.op].args;
  int count;
  if (args > 0) {
    // Any separator still expected means an argument is missing. For functions with any number of
    // arguments, the separators counted plus 1 give the arguments.
    if (p.counter != 0) fail_function(at, ParseFault::TooFewArguments, p);
    count = args;
  } else {
    count = p.counter + 1;
  }
  compile_function(p, count, at);
  expect_ = false;
}

void Parser::compile_function(const Pending& f, int count, std::size_t at) {
  std::vector<Operand> a(static_cast<std::size_t>(count));
  // Operands come off the stack last first, so filling from the end restores the order of the
  // text.
  for (int k = count - 1; k >= 0; --k) a[static_cast<std::size_t>(k)] = pop_operand();
  const int op = f.op;
  Operand r;
  auto value = [&](Operand& o) { make_value(o); return o.depth; };
  auto range = [&](Operand& o, int range_opcode = op::RANGE, int text_opcode = op::RANGE_TXT) {
    make_range(o, range_opcode, text_opcode, at, f);
  };
  // The selector code is followed by F_CHOOSE, the count, the start of each choice, the end of all
  // choices, and then the choices themselves. Only one choice runs, so the depth is the largest
  // needed, not a sum.
  if (op == op::F_CHOOSE) {
    r.depth = value(a[0]);
    r.code = a[0].code;
    const int n = count - 1;
    std::vector<std::size_t> starts;
    std::size_t pos = 0;
    for (int k = 1; k <= n; ++k) {
      r.depth = std::max(r.depth, value(a[static_cast<std::size_t>(k)]));
      starts.push_back(pos);
      // Each choice but the last is followed by a 4-byte jump. A cell (5 bytes) and a short
      // constant (4 bytes) start at 0 and 9 and end at 13.
      pos += a[static_cast<std::size_t>(k)].code.size() + (k < n ? 4 : 0);
    }
    if (pos > 0xFFFF) fail(at, ParseFault::TooComplex);
    put16(r.code, op::F_CHOOSE);
    put16(r.code, n);
    for (std::size_t s : starts) put16(r.code, static_cast<int>(s));
    put16(r.code, static_cast<int>(pos));
    for (int k = 1; k <= n; ++k) {
      const Operand& c = a[static_cast<std::size_t>(k)];
      append(r.code, c.code);
      if (k < n) {
        put16(r.code, op::JUMP);
        // The distance counts from just after the jump to the end of all choices. In the example
        // above it is 13 - (0 + 5 + 4) = 4, the size of the second choice.
        put16(r.code, static_cast<int>(pos - (starts[static_cast<std::size_t>(k - 1)] + c.code.size() + 4)));
      }
    }
  } else if (is_accumulated(op)) {
    const int kind = accumulator_kind(op);
    // Each argument's code is followed at once by a step opcode that adds it to the accumulator,
    // so values do not pile up on the stack. @SUM(A1..A3,5) becomes ACC_START, the range, its
    // step, the constant, its step, F_SUM.
    put16(r.code, op == op::F_MAX ? op::ACC_MAXSTART : op == op::F_MIN ? op::ACC_MINSTART : op::ACC_START);
    int deepest = 0;
    for (Operand& o : a) {
      if (o.kind == kReference || o.kind == kAtText) {
        const bool text = o.kind == kAtText;
        range(o);
        append(r.code, o.code);
        put16(r.code, op::ACC_SUM_R + kind);
        // A plain range only loads the range register, but a range given as text needs stack for
        // that text.
        if (text) deepest = std::max(deepest, o.depth);
      } else {
        deepest = std::max(deepest, o.depth);
        append(r.code, o.code);
        put16(r.code, op::ACC_SUM_V + kind);
      }
    }
    put16(r.code, op);
    // One level holds the accumulator beneath whichever argument is being worked out.
    r.depth = 1 + deepest;
  } else if (op == op::F_VLOOKUP || op == op::F_HLOOKUP) {
    // text order: key, range, offset
    const int dk = value(a[0]);
    const int doff = value(a[2]);
    // The kind must be read before range() is called, because the conversion sets it to kValue.
    const bool text = a[1].kind == kAtText;
    const int dr = a[1].depth;
    range(a[1]);
    r.code = a[0].code;
    append(r.code, a[2].code);
    // The range comes last so that a lookup nested in the key or offset cannot replace the range
    // register before this function uses it.
    append(r.code, a[1].code);
    put16(r.code, op);
    // The key is held while the offset is worked out, and both are held under a range text, hence
    // the 1 and the 2 added.
    r.depth = std::max({dk, doff + 1, text ? dr + 2 : 0});
  } else if (op == op::F_NPV || op == op::F_IRR || op == op::F_CELL) {
    const int d0 = value(a[0]);
    const bool text = a[1].kind == kAtText;
    const int dr = a[1].depth;
    range(a[1]);
    r.code = a[0].code;
    append(r.code, a[1].code);
    put16(r.code, op);
    r.depth = std::max(d0, text ? dr + 1 : 0);
  } else if (op >= op::F_DSUM && op <= op::F_DSTD) {
    // text order: input range, offset, criteria range
    const int doff = value(a[1]);
    const int din = a[0].kind == kAtText ? a[0].depth + 1 : 0;
    const int dcr = a[2].kind == kAtText ? a[2].depth + 1 : 0;
    // The input and criteria ranges get opcodes of their own, as both must be available when the
    // function runs. The offset is computed before them and stays on the stack beneath any range
    // text.
    range(a[0], op::DBIN, op::DBIN_TXT);
    range(a[2], op::DBCRIT, op::DBCRIT_TXT);
    r.code = a[1].code;
    append(r.code, a[0].code);
    append(r.code, a[2].code);
    put16(r.code, op);
    r.depth = std::max({doff, din, dcr});
  } else if (op == op::F_INDEX) {
    // text order: range, column offset, row offset
    const int dc = value(a[1]);
    const int drow = value(a[2]);
    const int drange = a[0].kind == kAtText ? a[0].depth + 2 : 0;
    range(a[0]);
    r.code = a[1].code;
    append(r.code, a[2].code);
    append(r.code, a[0].code);
    put16(r.code, op);
    // The same sum as for the lookups: the column offset lies under the row offset, and both lie
    // under a range text.
    r.depth = std::max({dc, drow + 1, drange});
  } else if (op == op::F_COLS || op == op::F_ROWS || op == op::F_S || op == op::F_N) {
    // Even a plain range needs one level, since the function pushes its result without taking an
    // argument.
    const int d = a[0].kind == kAtText ? a[0].depth : 1;
    range(a[0]);
    r.code = a[0].code;
    put16(r.code, op);
    r.depth = d;
  } else if (op == op::F_APP) {
    if (count > 255) fail_function(at, ParseFault::TooManyArguments, f);
    int k = 0;
    for (Operand& o : a) {
      // Bytes 2 and 3 are the columns, 4 to 7 the two rows. Only a range of more than one cell is
      // passed as a range; a single cell is passed as its value.
      if (o.kind == kReference && (o.code[2] != o.code[3] || std::memcmp(&o.code[4], &o.code[6], 2) != 0)) {
        o.code[0] = static_cast<uint8_t>(op::RANGE_VAL & 0xFF);
        o.code[1] = static_cast<uint8_t>(op::RANGE_VAL >> 8);
        o.kind = kValue;
      } else {
        make_value(o);
      }
      // Argument k is worked out above the k results before it: depths 1, 1 and 2 need 1, 2 and 4
      // levels, so the call needs 4.
      r.depth = std::max(r.depth, o.depth + k++);
      append(r.code, o.code);
    }
    put16(r.code, op);
    r.code.push_back(static_cast<uint8_t>(count));
    r.code.push_back(static_cast<uint8_t>(f.app_number));
  } else {
    const uint8_t flags = kOpcodes[op].flags;
    int k = 0;
    for (Operand& o : a) {
      if (flags & kFlagNormalizeArgs) put16(r.code, op::NORMALIZE);
      r.depth = std::max(r.depth, value(o) + k++);
      append(r.code, o.code);
    }
    if (flags & kFlagNormalizeBefore) put16(r.code, op::NORMALIZE);
    put16(r.code, op);
    // Marks the result so that a function wanting a range can take the text without the final @@
    // opcode.
    if (op == op::F_AT) r.kind = kAtText;
  }
  check(r, at);
  operands_.push_back(std::move(r));
}

std::vector<uint8_t> Parser::run() {
  std::size_t i = 0;
  const std::size_t n = t_.size();
  while (i < n) {
    const char c = t_[i];
    if (expect_) {
      // A leading plus produces no code, and an operand is still expected.
      if (c == '+') { ++i; continue; }
      if (c == '-') { push_pending(Pending{op::NEG, 0, false, 0}, i); ++i; continue; }
      if (c == '(') { push_pending(Pending{kParen, -1, false, 0}, i); ++i; continue; }
      if (c == '#') {
        const std::size_t at = i;
        if (read_hash_word(i) != op::NOT) fail(at, ParseFault::OperandExpected);
        push_pending(Pending{op::NOT, 0, false, 0}, at);
        continue;
      }
      if (c == '@') {
        if (!read_function(i)) continue;  // "@F(": its arguments follow
      } else if (c == '"') {
        read_string(i);
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == o_.decimal) {
        read_number_or_reference(i);
      } else if (is_operator_char(c)) {
        fail(i, ParseFault::OperandExpected);
      } else {
        read_reference(i);
      }
      expect_ = false;
      continue;
    }
    // Keeps the start of the operator for error positions, because two-character operators move i
    // before the fault is raised.
    const std::size_t at = i;
    int op = -1;
    switch (c) {
      case '+': op = op::ADD; break;
      case '-': op = op::SUB; break;
      case '*': op = op::MUL; break;
      case '/': op = op::DIV; break;
      case '^': op = op::POW; break;
      case '=': op = op::EQ; break;
      case '&': op = op::CAT; break;
      case '<':
        // The longer operators are tried first; otherwise "<>" would be read as "<" followed by a
        // stray character.
        if (i + 1 < n && t_[i + 1] == '>') { op = op::NE; ++i; }
        else if (i + 1 < n && t_[i + 1] == '=') { op = op::LE; ++i; }
        else op = op::LT;
        break;
      case '>':
        if (i + 1 < n && t_[i + 1] == '=') { op = op::GE; ++i; }
        else op = op::GT;
        break;
      case '#': {
        op = read_hash_word(i);
        if (op == op::NOT) fail(at, ParseFault::OperatorExpected);
        incoming_binary(op, at);
        continue;
      }
      case ')': close(at); ++i; continue;
      default:
        // The separator depends on the options, so it cannot be a case label.
        if (is_separator(c)) { separator(at); ++i; continue; }
        fail(at, ParseFault::OperatorExpected);
    }
    ++i;
    incoming_binary(op, at);
  }
  // Text ending right after an opening parenthesis lacks its close; other endings here lack an
  // operand, so "1+" is reported at position 3, one past the end.
  if (expect_) fail(n, pending_.empty() || pending_.back().op != kParen ? ParseFault::MissingOperand : ParseFault::MissingParen);
  apply_down_to_group(n);
  if (!pending_.empty()) {
    // Only open groups can remain once the operators are applied. For a function, the fault also
    // points back to its name.
    const Pending& open = pending_.back();
    if (open.function) fail(n, ParseFault::MissingParen, open.at, open.length);
    fail(n, ParseFault::MissingParen);
  }
  if (operands_.size() != 1) fail(n, ParseFault::MissingOperand);
  Operand result = pop_operand();
  // A formula that is just a range gives the value of its first corner.
  make_value(result);
  return std::move(result.code);
}

}  // namespace

void set_app_function_lookup(AppFunctionLookup lookup) { g_app_lookup = lookup; }
void set_name_lookup(NameLookup lookup) { g_name_lookup = lookup; }

bool cell_store_name_lookup(std::string_view name, int* col1, int* row1, int* col2, int* row2) {
  // The four outputs are written only when a name is found.
  if (name.empty() || name.size() > 15) return false;
  // parse_range keeps the caller's current cell across the name table's lookup.
  // Names are kept as defined (upper case from the authoring tool): as written, then upper-cased.
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  CellRange r;
  if (!parse_range(name, &r, kParseSilent) && !parse_range(upper, &r, kParseSilent)) return false;
  *col1 = r.col1;
  *row1 = r.row1;
  *col2 = r.col2;
  *row2 = r.row2;
  return true;
}

void parser_reset() {
  g_app_lookup = nullptr;
  g_name_lookup = nullptr;
}

// The settings are copied at the time of the call, so later changes to them do not affect these
// options. Fields not set here keep the defaults of ParseOptions.
ParseOptions current_parse_options() {
  const FormatSettings& f = format_settings();
  ParseOptions o;
  o.separator = f.argument_separator;
  o.decimal = f.decimal;
  o.thousands = f.thousands;
  o.last_row = ca_last_row();
  return o;
}

ParseResult compile_formula_body(std::string_view text, const ParseOptions& options, std::vector<uint8_t>* code,
                                 std::size_t max_length) {
  // The output is emptied first and filled only on success, so a failed parse leaves no partial
  // code behind.
  code->clear();
  try {
    Parser p(text, options);
    std::vector<uint8_t> c = p.run();
    // This can only be judged once the whole code exists, so the position given is just past the
    // last character.
    if (c.size() > max_length) return ParseResult{static_cast<int>(text.size()) + 1, 0, ParseFault::TooLong};
    *code = std::move(c);
    return ParseResult{0, code->size()};
  } catch (const Failure& f) {
    return ParseResult{f.position, 0, f.fault, f.token, f.token_length};
  }
}

ParseResult compile_expression(std::string_view text) { return compile_expression(text, current_parse_options()); }

ParseResult compile_expression(std::string_view text, const ParseOptions& options) {
  EvalState& s = eval_state();
  std::vector<uint8_t> code;
  // Two bytes of the scratch area are held back for the closing opcode written after the code.
  ParseResult r = compile_formula_body(text, options, &code, kScratchSize - 2);
  std::memset(s.scratch, 0, sizeof s.scratch);
  if (r.error != 0) {
    // After a failure the scratch area holds only the closing opcode, so nothing of an earlier
    // expression is left to run.
    wr16(s.scratch, op::END_SCRATCH);
    return r;
  }
  std::memcpy(s.scratch, code.data(), code.size());
  wr16(s.scratch + code.size(), op::END_SCRATCH);
  // Unlike compile_formula_body, the length reported here includes the closing opcode.
  r.length = code.size() + 2;
  return r;
}

}  // namespace quire
