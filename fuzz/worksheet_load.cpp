// Fuzzes worksheet_load over a real DOS file of arbitrary bytes (any of the four encodings the
// seeds hold). Input: byte 0 chooses the load (bits 0-1: retrieve, combine copy, combine add,
// combine subtract; bit 2: the encipher option; bit 3: combine the named range "R"; bit 4:
// instead, the links of two cells to the file); byte 1 is the first character of the
// data-file password (0: none); the rest is the file.
#include "data_file_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quire::fuzz::data_file_fuzz_init("quire_fuzz_datafile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  quire::fuzz::write_data_file(data + 2, size - 2);
  quire::fuzz::load_data_file(data[0], data[1]);
  return 0;
}
