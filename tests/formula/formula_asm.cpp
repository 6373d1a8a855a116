// The test-only formula assembler (see formula_asm.h).
#include "formula/formula_asm.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "formula/cell_access.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

// Blank-separated tokens with a cursor that only moves forward. next() reads s[i] straight after
// skipping blanks, so it needs a token to be left, which done() tells.
struct Lexer {
  std::string_view s;
  size_t i = 0;
  void skip() { while (i < s.size() && s[i] == ' ') ++i; }
  bool done() { skip(); return i >= s.size(); }
  std::string next() {
    skip();
    size_t start = i;
    // A quoted token runs to its closing quote, so blanks inside it do not split it. The t prefix
    // marks string text that serves as an operand of an opcode given by number.
    if (s[i] == '"' || (s[i] == 't' && i + 1 < s.size() && s[i + 1] == '"')) {
      if (s[i] == 't') ++i;
      ++i;
      while (i < s.size()) {
        if (s[i] == '"') {
          // A doubled quote is stepped over as a pair; otherwise its first half would end the
          // string.
          if (i + 1 < s.size() && s[i + 1] == '"') { i += 2; continue; }
          ++i;
          break;
        }
        ++i;
      }
      // The quotes stay in the token: assemble_into tells strings by their first character, and
      // group() joins tokens back into text that is split a second time.
      return std::string(s.substr(start, i - start));
    }
    while (i < s.size() && s[i] != ' ') ++i;
    return std::string(s.substr(start, i - start));
  }
};

[[noreturn]] void bad(const std::string& t) { throw std::runtime_error("formula_asm: bad token " + t); }

// Starts after the opening quote and stops before the closing one. Of a doubled quote the first is
// copied and the second skipped, so "a""b" gives a"b.
std::string unquote(const std::string& t) {
  std::string out;
  size_t i = t[0] == 't' ? 2 : 1;
  for (; i + 1 < t.size(); ++i) {
    out += t[i];
    if (t[i] == '"') ++i;
  }
  return out;
}

// One or two capitals followed by digits only. Letters alone, digits alone or three letters are no
// cell.
bool is_cell(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && std::isupper(static_cast<unsigned char>(t[i]))) ++i;
  if (i == 0 || i > 2 || i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k) if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  return true;
}

// Three bytes: the column counted from 0, then the row as a 16-bit word. AB12 is column 28, so the
// bytes are 27, 12, 0.
void put_cell(Code& c, std::string_view t) {
  int col, row;
  parse_cell(t, &col, &row);
  c.push_back(static_cast<uint8_t>(col - 1));
  put16(c, static_cast<uint16_t>(row));
}

// Six bytes, both columns before both rows: B1..D3 gives 1, 3, then the words 1 and 3.
void put_range(Code& c, std::string_view t) {
  size_t dots = t.find("..");
  int c1, r1, c2, r2;
  parse_cell(t.substr(0, dots), &c1, &r1);
  parse_cell(t.substr(dots + 2), &c2, &r2);
  c.push_back(static_cast<uint8_t>(c1 - 1));
  c.push_back(static_cast<uint8_t>(c2 - 1));
  put16(c, static_cast<uint16_t>(r1));
  put16(c, static_cast<uint16_t>(r2));
}

// Splits the text after "NAME{" up to its matching "}" into "|"-separated parts.
std::vector<std::string> group(Lexer& lx) {
  // One part exists from the start, so an empty group still yields one empty part.
  std::vector<std::string> parts(1);
  int depth = 0;
  for (;;) {
    if (lx.done()) bad("unclosed {");
    std::string t = lx.next();
    if (t == "}" && depth == 0) break;
    // Only a bar at depth 0 separates parts; a bar of a nested group stays in the text for the
    // recursive call.
    if (t == "|" && depth == 0) { parts.emplace_back(); continue; }
    if (!t.empty() && t.back() == '{') ++depth;
    if (t == "}") --depth;
    // The blank restores the separator, since each part is split into tokens again later.
    parts.back() += t + " ";
  }
  return parts;
}

// Only opcodes 31 to 121 of the table are searched; the result is -1 when none has the name.
int function_opcode(std::string_view name) {
  for (int o = 31; o <= 121; ++o)
    if (name == kOpcodes[o].name) return o;
  return -1;
}

void assemble_into(Code& c, std::string_view text) {
  Lexer lx{text};
  while (!lx.done()) {
    std::string t = lx.next();
    // Whole tokens are compared, so "-" is the operator while "-3" falls through to the numbers.
    static const struct { const char* text; uint16_t op; } ops[] = {
        {"+", 9}, {"-", 10}, {"*", 11}, {"/", 12}, {"^", 13}, {"=", 14}, {"<>", 15}, {"<=", 16}, {">=", 17},
        {"<", 18}, {">", 19}, {"#AND#", 20}, {"#OR#", 21}, {"#NOT#", 22}, {"&", 24}, {"NEG", 8}, {"UPLUS", 23}};
    bool done = false;
    for (auto& o : ops)
      if (t == o.text) { put16(c, o.op); done = true; break; }
    if (done) continue;
    if (t.size() > 1 && t.back() == '{') {
      std::string name = t.substr(0, t.size() - 1);
      auto parts = group(lx);
      if (name == "CHOOSE") {
        std::vector<Code> choices;
        // The choices are assembled on their own first, because the jump table in front of them
        // needs their lengths.
        for (auto& p : parts) { Code k; assemble_into(k, p); choices.push_back(k); }
        const size_t n = choices.size();
        put16(c, 48);
        put16(c, static_cast<uint16_t>(n));
        size_t at = 0;
        std::vector<size_t> starts;
        for (size_t k = 0; k < n; ++k) {
          starts.push_back(at);
          // The 4 bytes are the 452 and its distance. The last choice has no jump, as it already
          // ends where the others jump to.
          at += choices[k].size() + (k + 1 < n ? 4 : 0);
        }
        for (size_t k = 0; k < n; ++k) put16(c, static_cast<uint16_t>(starts[k]));
        // The table closes with the offset of the end. For two choices of 4 bytes each it reads 0,
        // 8, 12.
        put16(c, static_cast<uint16_t>(at));
        for (size_t k = 0; k < n; ++k) {
          c.insert(c.end(), choices[k].begin(), choices[k].end());
          if (k + 1 < n) {
            put16(c, 452);
            // The distance counts from just after the jump itself: with those two choices, 12 - (0
            // + 4 + 4) = 4, the length of the second choice.
            put16(c, static_cast<uint16_t>(at - (starts[k] + choices[k].size() + 4)));
          }
        }
        continue;
      }
      int fn = function_opcode(name);
      // Added to 462 for a range argument and to 467 for a value. SUM and AVG share an
      // accumulator, as do VAR and STD; only the closing function opcode differs.
      int kind;
      if (name == "SUM" || name == "AVG") kind = 0;
      else if (name == "COUNT") kind = 1;
      else if (name == "MAX") kind = 2;
      else if (name == "MIN") kind = 3;
      else if (name == "VAR" || name == "STD") kind = 4;
      else bad(t);
      put16(c, static_cast<uint16_t>(name == "MAX" ? 455 : name == "MIN" ? 456 : 454));
      for (auto& p : parts) {
        Lexer one{p};
        std::string first = one.next();
        // The range must be the whole argument; followed by more tokens, it is assembled as an
        // ordinary expression.
        if (one.done() && first.find("..") != std::string::npos) {
          put16(c, 2);
          put_range(c, first);
          put16(c, static_cast<uint16_t>(462 + kind));
        } else {
          assemble_into(c, p);
          put16(c, static_cast<uint16_t>(467 + kind));
        }
      }
      put16(c, static_cast<uint16_t>(fn));
      continue;
    }
    if (t[0] == '@') {
      int fn = function_opcode(t.substr(1));
      // Without this test the -1 would be written as opcode 0xFFFF.
      if (fn < 0) bad(t);
      put16(c, static_cast<uint16_t>(fn));
      continue;
    }
    if (t[0] == '"') {
      std::string s = unquote(t);
      put16(c, 6);
      put16(c, static_cast<uint16_t>(s.size()));
      c.insert(c.end(), s.begin(), s.end());
      continue;
    }
    // Must come before the lowercase operand letters, where "op" would end as a bad token.
    if (t.rfind("op", 0) == 0 && t.size() > 2 && std::isdigit(static_cast<unsigned char>(t[2]))) {
      // Nothing checks that fitting operands follow, which lets tests write malformed code on
      // purpose.
      put16(c, static_cast<uint16_t>(std::stoi(t.substr(2))));
      continue;
    }
    if (t.size() > 1 && std::islower(static_cast<unsigned char>(t[0])) && t[0] != 'e') {
      std::string v = t.substr(1);
      switch (t[0]) {
        case 's': put16(c, static_cast<uint16_t>(std::stoi(v))); continue;
        case 'l': put32(c, static_cast<uint32_t>(std::stol(v))); continue;
        case 'd': put_double(c, std::stod(v)); continue;
        case 'c': put_cell(c, v); continue;
        case 'r': put_range(c, v); continue;
        case 'j': put16(c, static_cast<uint16_t>(std::stoi(v))); continue;
        case 'p': put16(c, static_cast<uint16_t>(std::stoi(v))); continue;
        case 'b': {
          int col, row;
          parse_cell(v, &col, &row);
          CellLocation w;
          // The operand is built from where the record is now, so the cell must exist before the
          // text is assembled.
          if (!ca_find(col, row, &w)) bad(t);
          c.push_back(static_cast<uint8_t>(w.page & 0xFF));
          // Page bits 8 to 11 share this word with the offset times 4; they stay apart only when
          // the offset is a multiple of 4. Page 0x123 with offset 8 gives the byte 0x23 and the
          // word 0x21.
          put16(c, static_cast<uint16_t>(((w.page >> 8) & 0xF) | (w.offset * 4)));
          continue;
        }
        case 't': {
          std::string s = unquote(t);
          put16(c, static_cast<uint16_t>(s.size()));
          c.insert(c.end(), s.begin(), s.end());
          continue;
        }
        default: bad(t);
      }
    }
    if (t.find("..") != std::string::npos) {
      put16(c, 2);
      put_range(c, t);
      continue;
    }
    if (is_cell(t)) {
      put16(c, 1);
      put_cell(c, t);
      continue;
    }
    // numbers
    bool is_long = t.back() == 'L';
    std::string num = is_long ? t.substr(0, t.size() - 1) : t;
    // A point or an exponent makes a number constant, so "7." is a number while "7" is an integer.
    bool integral = num.find_first_of(".eE") == std::string::npos;
    size_t used = 0;
    if (integral) {
      long long v = std::stoll(num, &used);
      // stoll stops quietly at the first foreign character; comparing the length rejects "12x"
      // instead of taking it as 12.
      if (used != num.size()) bad(t);
      // 32767 still goes out as opcode 5 and 32768 as 7; an L forces 7 even for a small value.
      if (!is_long && v >= -32768 && v <= 32767) { put16(c, 5); put16(c, static_cast<uint16_t>(v)); }
      else { put16(c, 7); put32(c, static_cast<uint32_t>(v)); }
    } else {
      double v = std::stod(num, &used);
      if (used != num.size()) bad(t);
      put16(c, 0);
      put_double(c, v);
    }
  }
}

}  // namespace

// Low byte first: 258 is written as 2, 1.
void put16(Code& c, uint16_t v) { c.push_back(v & 0xFF); c.push_back(v >> 8); }
void put32(Code& c, uint32_t v) { for (int k = 0; k < 4; ++k) c.push_back((v >> (8 * k)) & 0xFF); }
void put_double(Code& c, double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  c.insert(c.end(), b, b + 8);
}

void parse_cell(std::string_view t, int* col, int* row) {
  size_t i = 0;
  int c = 0;
  while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
    // Letters are digits from 1 to 26, not from 0, so Z is 26 and AA is 27.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
    ++i;
  }
  if (i == 0 || i == t.size()) bad(std::string(t));
  *col = c;
  *row = std::stoi(std::string(t.substr(i)));
}

Code assemble(std::string_view text) {
  Code c;
  assemble_into(c, text);
  return c;
}

Code assemble_scratch(std::string_view text) {
  Code c = assemble(text);
  put16(c, 508);
  return c;
}

Code formula(std::string_view cell, const Code& body, bool integer, bool fold_first) {
  Code c;
  put16(c, integer ? 258 : 257);
  put_cell(c, cell);
  // Five bytes are opcode 1 and its three-byte address; a shorter body cannot start with a whole
  // reference.
  if (fold_first && body.size() >= 5 && body[0] == 1 && body[1] == 0) {
    const size_t rest = body.size() - 5;
    // The length leaves out the folded reference. "A1 2 +" has 11 bytes, so the word is 0x8006,
    // followed by the address and the remaining 6 bytes.
    put16(c, static_cast<uint16_t>(0x8000 | rest));
    c.insert(c.end(), body.begin() + 2, body.begin() + 5);
    c.insert(c.end(), body.begin() + 5, body.end());
    return c;
  }
  put16(c, static_cast<uint16_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

Code chain_section(const std::vector<SectionFormula>& formulas) {
  Code s;
  for (auto& f : formulas) {
    int col, row;
    parse_cell(f.cell, &col, &row);
    put16(s, static_cast<uint16_t>(col + kCodeColumnOffset));
    put16(s, static_cast<uint16_t>(row));
    put16(s, static_cast<uint16_t>(f.code.size()));
    s.insert(s.end(), f.code.begin(), f.code.end());
  }
  // The closing record is only these two words, with no length or code.
  put16(s, 0);
  put16(s, 0xFFFF);
  return s;
}

}  // namespace quire::test
