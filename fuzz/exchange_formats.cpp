// Fuzzes the readers of the exchange formats with arbitrary files: DIF, CSV, the lines of a
// text import with their numbers and strings, and data parse lines under a format line. A
// fault must lie on a line of the input and a stored text within the import's limit; a file
// the reader accepts must give the same values when read again (the import reads twice).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/data_parse.h"
#include "output/csv_format.h"
#include "output/dif_format.h"
#include "output/exchange_text.h"

namespace {

using namespace quire;

long lines_of(std::string_view s) {
  long n = 1;
  for (char c : s) n += c == '\n' || c == '\r';
  return n;
}

void check_text(const ExchangeValue& v) {
  if (v.kind == ExchangeValue::Text && v.text.size() > static_cast<std::size_t>(kExchangeTextLimit)) std::abort();
}

void fuzz_dif(std::string_view s) {
  MemoryStream in(s);
  std::vector<std::string> first, second;
  auto collect = [](std::vector<std::string>* out) {
    return [out](int g, int i, const ExchangeValue& v) {
      check_text(v);
      if (g < 0 || i < 0) std::abort();
      out->push_back(std::to_string(g) + "," + std::to_string(i) + ":" + std::to_string(v.kind) + v.text);
    };
  };
  const DifResult a = read_dif(in, collect(&first));
  if (a.line < 0 || a.line > lines_of(s)) std::abort();
  if (!in.rewind()) std::abort();
  const DifResult b = read_dif(in, collect(&second));
  if (a.status != b.status || a.line != b.line || first != second) std::abort();
}

void fuzz_csv(std::string_view s) {
  MemoryStream in(s);
  long fields = 0;
  const CsvResult r = read_csv(in, [&](int row, int column, const ExchangeValue& v) {
    check_text(v);
    if (row < 0 || column < 0 || v.line < 1 || v.line > lines_of(s)) std::abort();
    ++fields;
  });
  if (r.status != CsvResult::Ok && (r.line < 1 || r.line > lines_of(s) || r.row < 1 || r.column < 1)) std::abort();
  if (fields > static_cast<long>(s.size()) + 1) std::abort();  // one field per separator at most
}

void fuzz_text(std::string_view s) {
  MemoryStream in(s);
  TextLineReader lines(in);
  std::string line, format;
  bool cut = false;
  while (lines.next(&line, &cut)) {
    if (line.size() > static_cast<std::size_t>(kExchangeTextLimit)) std::abort();
    for (char c : line)
      if (static_cast<unsigned char>(c) < 32) std::abort();
    for (const TextItem& item : scan_numbers_and_strings(line, lines.line_number() % 2 ? '.' : ','))
      if (item.text.size() > line.size()) std::abort();
    // The first line is the format line of the lines after it.
    if (lines.line_number() == 1) {
      format = line;
      for (char& c : format)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!format_line_valid(format)) format.clear();
      continue;
    }
    std::size_t total = 0;
    for (const ParseField& f : split_data_line(format, line)) total += f.text.size();
    if (total > line.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  fuzz_dif(s);
  fuzz_csv(s);
  fuzz_text(s);
  return 0;
}
