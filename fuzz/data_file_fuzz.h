// What the data-file targets share: a drive C: in a temporary directory, the cell store and
// settings a load needs, and one load of C:\F.WKQ as a retrieve, a combine or two links.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/settings_layout.h"
#include "core/shutdown.h"
#include "files/data_file.h"
#include "files/data_file_format.h"
#include "files/resource.h"
#include "platform/dos_file.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "view/panel.h"
#include "fuzz_temp.h"

namespace quire::fuzz {

inline std::string& data_dir() {
  static std::string dir;
  return dir;
}

struct Ended {};
[[noreturn]] inline void end_input(int) { throw Ended{}; }
inline bool swallow() { return true; }

inline void data_file_fuzz_init(const char* pattern_prefix) {
  const std::string pattern = fuzz_temp_dir(pattern_prefix);
  data_dir() = pattern;
  setenv("QUIRE_DRIVE_C", pattern.c_str(), 1);
  if (chdir(pattern.c_str()) != 0) std::abort();
  set_exit_hook(end_input);
  set_acknowledge_hook(swallow);
}

inline void write_data_file(const std::uint8_t* data, std::size_t size) {
  std::ofstream(data_dir() + "/F.WKQ", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The stored password: none (key byte 0) for 0, else first and a second character "x".
inline std::array<std::uint8_t, kPasswordBytes> fuzz_password(std::uint8_t first) {
  return scramble_password(first == 0 ? std::string() : std::string(1, static_cast<char>(first)) + "x");
}

// One load of C:\F.WKQ. load bits 0-1: retrieve, combine copy, add, subtract; bit 2: the
// encipher option; bit 3: combine the named range "R"; bit 4: instead, the links of two
// cells to the file.
inline void load_data_file(int load, std::uint8_t password_first) {
  dos_reset();
  vm_reset();
  cell_store_reset();
  data_file_reset();
  VmConfig c;
  c.conv_kb = 256;
  c.ems_pages = 0;
  c.swap_file_name = "C:\\QSC00001.TMP";
  cell_store_init(c);
  cell_store_state().column_limit = 64;
  cell_store_state().row_limit = 2048;
  name_define("R", CellRange{2, 2, 5, 9});
  field_set(loaded_settings_block(), settings_field::DataFileOptions, (load & 4) ? kDataEncipher : 0);
  const auto pw = fuzz_password(password_first);
  std::copy(pw.begin(), pw.end(), loaded_settings_block().begin() + settings_field::DataPassword.offset);
  const int kind = load & 3;
  data_file_state().combine_mode = kind == 2 ? 1 : kind == 3 ? -1 : 0;
  data_file_hooks().pointer = [](int* col, int* row) {
    *col = 3;
    *row = 4;
  };
  try {
    if (load & 16) {
      // Two links to F.WKQ: source cells (0,0) and (1,2) into B2 and C3.
      for (int i = 0; i < 2; ++i) {
        std::string t;
        for (int v : {i, 2 * i, 2 + i, 2 + i}) {
          t.push_back(static_cast<char>(v));
          t.push_back(0);
        }
        t += "F.WKQ";
        t.push_back(5);
        t.push_back(0);
        cells_create(kLinkColumn, kFirstLinkRow + i, kLinkColumn, kFirstLinkRow + i, kFlagText);
        if (cell_find(kLinkColumn, kFirstLinkRow + i)) cell_set_text(t.data(), static_cast<int>(t.size()));
      }
      count_links();
      links_load();
    } else {
      worksheet_load("C:\\F.WKQ", kind == 0 ? LoadPurpose::Retrieve : LoadPurpose::Combine, (load & 8) ? "R" : "");
    }
  } catch (const Ended&) {
  }
  shutdown_reset();
  set_exit_hook(end_input);
  data_file_reset();
  vm_exit();
}

}  // namespace quire::fuzz
