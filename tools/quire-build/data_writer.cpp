#include "data_writer.h"

#include <cmath>
#include <cstring>

#include "files/lzw.h"

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void record(Bytes& out, int type, const Bytes& body) {
  put16(out, type);
  put16(out, static_cast<int>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

Bytes cell_body(int col, int row) {
  Bytes b{0x7F};
  put16(b, col - 1);
  put16(b, row - 1);
  return b;
}

}  // namespace

std::uint16_t data_file_options(const AppSource& source) {
  std::uint16_t options = 0;
  for (const auto& f : source.settings_fields)
    if (f.field == "DataFileOptions" && !f.numbers.empty()) options = static_cast<std::uint16_t>(f.numbers[0]);
  return options;
}

std::vector<std::uint8_t> write_data_file(const AppSource& source) {
  const std::uint16_t options = data_file_options(source);
  Bytes records;
  if (options & 2) {
    // Enciphered: the first record in the clear as 204, 115, 619; key byte 0 for the rest.
    put16(records, 204);
    put16(records, 115);
    put16(records, 619);
  } else {
    Bytes begin;
    put16(begin, 0x0404);
    record(records, 0, begin);
  }
  Bytes dims;
  for (int v : {0, 0, source.columns - 1, source.rows - 1}) put16(dims, v);
  record(records, 6, dims);
  for (const auto& n : source.names) {
    Bytes body(16, 0);
    std::memcpy(body.data(), n.name.data(), std::min<std::size_t>(n.name.size(), 16));
    for (int v : {n.first_col - 1, n.first_row - 1, n.last_col - 1, n.last_row - 1}) put16(body, v);
    record(records, 11, body);
  }
  for (const auto& [key, cell] : source.cells) {  // ordered by column, then row
    if (!cell.has_value) continue;
    Bytes body = cell_body(cell.col, cell.row);
    const double v = cell.value;
    if (std::fabs(v) < 32768 && v == std::floor(v)) {
      put16(body, static_cast<int>(v));
      record(records, 13, body);
    } else {
      std::uint8_t raw[8];
      std::memcpy(raw, &v, 8);
      body.insert(body.end(), raw, raw + 8);
      record(records, 14, body);
    }
  }
  record(records, 1, {});
  if (!(options & 1)) return records;
  Bytes out{0x73, 0x73, 0x49, 0x50};
  VectorSink sink(out);
  LzwWriter writer(sink);
  writer.write(records.data(), records.size());
  writer.finish();
  return out;
}

}  // namespace quire::build
