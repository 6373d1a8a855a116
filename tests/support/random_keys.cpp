/*
 * Builds a key script by joining pieces drawn from fixed tables, with one seeded generator behind
 * every choice. Each piece is chosen without regard to the ones before it, so a script can type a
 * formula, a menu letter or a file answer in whatever state the earlier keys left. Within one
 * build, the same seed, count and extra names give the same script, so a failing seed can be
 * replayed.
 */
#include "support/random_keys.h"

#include <random>

namespace quire::test {

std::string random_script(std::uint32_t seed, int n, const std::vector<std::string>& more_names) {
  static const std::vector<std::string> nav = {"{UP}", "{DOWN}", "{LEFT}", "{RIGHT}", "{PGUP}", "{PGDN}",
                                               "{HOME}", "{END}{DOWN}", "{TAB}", "{BTAB}", "{DOWN 40}",
                                               "{RIGHT 30}", "{UP 300}", "{END}{HOME}"};
  static const std::vector<std::string> entries = {
      "123~", "-1.5e300~", "1e999~", "1.2.3~", "'a label~", "^centre~", "\\-~", "12%~", "$1,000~",
      "+B4*2~", "@SUM(A1..Z200)~", "(((~", "@PMT(~", "+B4/0~", "@NOSUCH(1)~", "+PRINCIPAL*RATE~",
      "@IF(1,2)~", "@REPEAT(\"ab\",500)~", "@DATE(200,1,1)~", "+ZZ1~", "{ESC}"};
  static const std::vector<std::string> edits = {"{LEFT}", "{RIGHT}", "{BS}", "{DEL}", "{HOME}", "{END}",
                                                 "x", "1", "+", "(", "{ABS}", "{CALC}", "{ESC}"};
  static const std::vector<std::string> addresses = {"A1", "ZZZZ99999", "A0", "IV8192", "Z200", "AA1",
                                                     "PRINCIPAL", "NOSUCH", "", "A1..B2", "$B$4", "-1",
                                                     "A32768"};
  static const std::vector<std::string> fixed_names = {"PLAN", "", "..\\UP", "NODIR\\SUB\\F", "*.*", "X.Y.Z",
                                                 "LOAN", "LONGLONGLONGLONGLONGLONGLONGLONGLONGLONGLONGLONG",
                                                 "A B", "CON", "\\"};
  static const std::vector<std::string> files = {"/FS", "/FR", "/FC", "/FE"};
  static const std::vector<std::string> answers = {"~", "~R", "~B", "~Y", "~N", "{ESC}"};
  static const std::vector<std::string> keys = {"{WINDOW}", "{CALC}", "{DEL}", "{GRAPH}", "{NAME}", "{HELP}",
                                                "{KEY 506}", "{KEY 3}", "{ESC}", "~", "{INS}", "<",
                                                "{MOUSE 2,20,6}", "{MOUSE 4,20,6}", "{MOUSE 2,5,1}"};
  // Copied on each call, since the static table must not collect the extra names of earlier calls.
  // The fixed names also keep the list from being empty, as pick divides by its size.
  std::vector<std::string> names = fixed_names;
  names.insert(names.end(), more_names.begin(), more_names.end());
  // Adding, removing or reordering a draw or a table entry changes the scripts that existing seeds
  // produce.
  std::mt19937 gen(seed);
  auto pick = [&gen](const std::vector<std::string>& v) -> const std::string& { return v[gen() % v.size()]; };
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Of ten equally likely values, three give navigation and two (8 and 9) give a special key;
    // the other kinds get one each.
    switch (gen() % 10) {
      case 0: case 1: case 2: out += pick(nav); break;
      case 3: out += pick(entries); break;
      case 4: {
        out += "{EDIT}";
        // Zero to seven edit keys, so the edit may be closed at once, by ~ or {ESC} with equal
        // chance.
        for (unsigned k = gen() % 8; k > 0; --k) out += pick(edits);
        out += gen() % 2 ? "~" : "{ESC}";
        break;
      }
      case 5: {
        out += "/";
        // One to three picks from the 11 characters; the index runs from 0 to 10 and never reaches
        // the closing null.
        for (unsigned k = 1 + gen() % 3; k > 0; --k) out += std::string(1, "LSRFQACEMN~"[gen() % 11]);
        out += gen() % 2 ? "{ESC}{ESC}" : "";
        break;
      }
      case 6: out += "{GOTO}" + pick(addresses) + "~"; break;
      // "/FS", "PLAN" and "~R" give "/FSPLAN~R"; the empty name gives "/FS~R".
      case 7: out += pick(files) + pick(names) + pick(answers); break;
      default: out += pick(keys); break;
    }
  }
  return out;
}

}  // namespace quire::test
