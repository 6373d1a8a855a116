/*
 * Turns a source into the bytes of a data file: start record, dimensions, range names, cells, end
 * record. Each record passes through one DataRecordWriter into a byte vector, and finish must run
 * before that vector is returned. Formula results come from the caller's FormulaValues, looked up
 * by the same key as the cells.
 */
#include "data_writer.h"

#include <cmath>
#include <cstring>

#include "files/data_file_format.h"

namespace quire::build {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first: 300 gives 2C 01, and -1 gives FF FF. Bits above the sixteenth are dropped.
Bytes word(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}; }

}  // namespace

std::uint16_t data_file_options(const AppSource& source) {
  std::uint16_t options = 0;
  // The loop runs to the end, so the last DataFileOptions with a number wins; without one the
  // options stay 0.
  for (const auto& f : source.settings_fields)
    if (f.field == "DataFileOptions" && !f.numbers.empty()) options = static_cast<std::uint16_t>(f.numbers[0]);
  return options;
}

std::vector<std::uint8_t> write_data_file(const AppSource& source, const FormulaValues& formulas) {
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
  // The test is on magnitude: 32767 and -32767 become integer records, while 32768, -32768 and 2.5
  // become doubles. NaN fails the comparison and so is written as a double too.
  auto number = [&](int col, int row, double v) {
    if (std::fabs(v) < 32768 && v == std::floor(v)) {
      w.write_record(kRecInteger, cell_record_body(col, row, word(static_cast<int>(v))));
    } else {
      std::uint8_t raw[8];
      std::memcpy(raw, &v, 8);
      w.write_record(kRecNumber, cell_record_body(col, row, raw));
    }
  };
  for (const auto& [key, cell] : source.cells) {  // ordered by column, then row
    const int col = cell.col - 1, row = cell.row - 1;
    if (cell.has_value) {
      number(col, row, cell.value);
      continue;
    }
    // Cells with neither a value nor a formula, such as texts, get no record.
    if (!cell.has_formula) continue;
    // A formula cell as a save writes it: the marker, then its value.
    auto found = formulas.find(key);
    // Looked up before the marker is written, so that a marker is not left without a value record
    // after it.
    if (found == formulas.end()) continue;
    const FormulaValue& v = found->second;
    w.write_record(kRecFormulaMarker, cell_record_body(col, row));
    switch (v.kind) {
      case FormulaValue::Kind::Empty:
        w.write_record(kRecBlank, cell_record_body(col, row));
        break;
      case FormulaValue::Kind::Na:
        w.write_record(kRecNumber, cell_record_body(col, row, kNaPattern));
        break;
      case FormulaValue::Kind::Err:
        w.write_record(kRecNumber, cell_record_body(col, row, kErrPattern));
        break;
      case FormulaValue::Kind::Text: {
        // Six bytes of the record are kept back for the cell header and the closing zero; a longer
        // text is cut.
        std::string t = v.text.substr(0, kMaxRecordLength - 6);
        Bytes rest(t.begin(), t.end());
        rest.push_back(0);
        w.write_record(kRecLabel, cell_record_body(col, row, rest));
        break;
      }
      case FormulaValue::Kind::Number:
        number(col, row, v.number);
        break;
    }
  }
  w.write_record(kRecEndFile, {});
  w.finish();
  return out;
}

}  // namespace quire::build
