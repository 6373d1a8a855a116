#include "data_writer.h"

#include <cmath>
#include <cstring>

#include "files/data_file_format.h"

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes word(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}; }

}  // namespace

std::uint16_t data_file_options(const AppSource& source) {
  std::uint16_t options = 0;
  for (const auto& f : source.settings_fields)
    if (f.field == "DataFileOptions" && !f.numbers.empty()) options = static_cast<std::uint16_t>(f.numbers[0]);
  return options;
}

std::vector<std::uint8_t> write_data_file(const AppSource& source) {
  Bytes out;
  VectorSink sink(out);
  // Sources carry no password, so the key byte is 0.
  DataRecordWriter w(sink, data_file_options(source), 0);
  w.write_record(kRecBeginFile, word(kBeginFileValue));
  Bytes dims;
  for (int v : {0, 0, source.columns - 1, source.rows - 1}) {
    Bytes b = word(v);
    dims.insert(dims.end(), b.begin(), b.end());
  }
  w.write_record(kRecDimensions, dims);
  for (const auto& n : source.names)
    w.write_record(kRecRangeName, range_name_body(n.name, n.first_col - 1, n.first_row - 1, n.last_col - 1, n.last_row - 1));
  for (const auto& [key, cell] : source.cells) {  // ordered by column, then row
    if (!cell.has_value) continue;
    const double v = cell.value;
    if (std::fabs(v) < 32768 && v == std::floor(v)) {
      w.write_record(kRecInteger, cell_record_body(cell.col - 1, cell.row - 1, word(static_cast<int>(v))));
    } else {
      std::uint8_t raw[8];
      std::memcpy(raw, &v, 8);
      w.write_record(kRecNumber, cell_record_body(cell.col - 1, cell.row - 1, raw));
    }
  }
  w.write_record(kRecEndFile, {});
  w.finish();
  return out;
}

}  // namespace quire::build
