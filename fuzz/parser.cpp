// Random expression texts: compiled by the parser (with a one-letter application function and
// a range name known), the code run as a scratch expression over a small worksheet, and the
// same text read by the number reader. The parser must accept or refuse every text with a
// position inside it, leave code the evaluator runs without a guard firing, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formula/cell_access.h"
#include "formula/evaluator.h"
#include "formula/parser.h"
#include "formula/read_number.h"

namespace {

using namespace quire;

int app_function(std::string_view name) { return name == "F" ? 3 : -1; }

bool range_name(std::string_view name, int* c1, int* r1, int* c2, int* r2) {
  if (name != "R") return false;
  *c1 = 1; *r1 = 1; *c2 = 2; *r2 = 3;
  return true;
}

void make_sheet() {
  ca_reset_for_tests(64);
  evaluator_reset();
  for (int r = 1; r <= 4; ++r) {
    CellLocation w;
    if (!ca_create(1, r, &w)) continue;
    uint8_t* rec = ca_record(w);
    const double v = r * 1.5;
    std::memcpy(rec + 4, &v, 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    make_sheet();
    set_app_function_lookup(app_function);
    set_name_lookup(range_name);
    return true;
  }();
  (void)once;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseOptions o;
  o.last_row = 64;
  if (size > 0 && data[0] == ';') o.separator = ';';
  const ParseResult r = compile_expression(text, o);
  if (r.error < 0 || r.error > static_cast<int>(size) + 1) std::abort();
  EvalState& s = eval_state();
  const long guarded = s.guarded;
  s.level = 0;
  evaluate_scratch();
  if (s.level != 1) std::abort();
  if (r.error == 0 && s.guarded != guarded) std::abort();  // parsed code is never refused
  s.level = 0;
  (void)read_number(text);
  return 0;
}
