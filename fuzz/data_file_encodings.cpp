// Fuzzes the data-file load through each of its four encodings: the input is a list of
// records, which the target writes with the run-time's record writer as a plain, compressed,
// enciphered or compressed and enciphered file (the key byte from the password) and then
// loads, so that damaged records reach the loader behind valid compression and cipher
// layers. Input: byte 0 the load (as fuzz_worksheet_load's byte 0, bits 0-4); bit 5
// compresses, bit 6 enciphers, bit 7 damages the written file (the next two bytes give a
// position: below 0x8000 one byte there is flipped, else the file is cut there); byte 1 the
// first character of the password (0: none); then records: a type byte (below 0xF0 one of the known
// types in turn, else the byte itself minus 0xF0 times 16), a length byte (255: a 16-bit
// length follows) and the body.
#include <vector>

#include "data_file_fuzz.h"

namespace {

using namespace quire;

constexpr std::uint16_t kTypes[] = {kRecBeginFile,  kRecEndFile,     kRecDimensions, kRecRangeName,
                                    kRecBlank,      kRecInteger,     kRecNumber,     kRecLabel,
                                    kRecFormula,    kRecString,      kRecRangeNameAlt, kRecFormulaMarker,
                                    2,              kMaxRecordType};

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  int byte() {
    if (!n) return -1;
    --n;
    return *p++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quire::fuzz::data_file_fuzz_init("quire_fuzz_encodings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int load = data[0];
  Input in{data + 2, size - 2};
  int damage = -1;
  if (load & 0x80) damage = (std::max(in.byte(), 0) | std::max(in.byte(), 0) << 8);
  const std::uint16_t options = static_cast<std::uint16_t>(((load & 0x20) ? kDataCompress : 0) |
                                                          ((load & 0x40) ? kDataEncipher : 0));
  const auto password = fuzz::fuzz_password(data[1]);
  std::vector<std::uint8_t> file;
  {
    VectorSink sink(file);
    DataRecordWriter writer(sink, options, data_file_key_byte(password));
    for (;;) {
      const int t = in.byte();
      if (t < 0) break;
      const std::uint16_t type = t < 0xF0 ? kTypes[static_cast<std::size_t>(t) % std::size(kTypes)]
                                          : static_cast<std::uint16_t>((t - 0xF0) * 16 + 3);
      int length = std::max(in.byte(), 0);
      if (length == 255) length = (std::max(in.byte(), 0) | std::max(in.byte(), 0) << 8) % (kMaxRecordLength + 64);
      std::vector<std::uint8_t> body;
      for (int k = 0; k < length; ++k) {
        const int b = in.byte();
        if (b < 0) break;
        body.push_back(static_cast<std::uint8_t>(b));
      }
      writer.write_record(type, body);
    }
    writer.finish();
  }
  if (damage >= 0 && !file.empty()) {
    if (damage < 0x8000) file[static_cast<std::size_t>(damage) % file.size()] ^= static_cast<std::uint8_t>(1 + (damage >> 8) % 255);
    else file.resize(static_cast<std::size_t>(damage - 0x8000) % file.size());
  }
  fuzz::write_data_file(file.data(), file.size());
  fuzz::load_data_file(load & 0x1F, data[1]);
  return 0;
}
