// Fuzzes worksheet_load over a real DOS file. Input: byte 0 chooses the load (bits 0-1:
// retrieve, combine copy, combine add, combine subtract; bit 2: the encipher option; bit 3:
// combine the named range "R"; bit 4: instead, the links of two cells to the file); byte 1 is
// the first character of the data-file password; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files/data_file.h"
#include "files/data_file_format.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "platform/dos_file.h"
#include "view/panel.h"
#include "core/shutdown.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"

namespace {

std::string g_dir;

struct Ended {};
[[noreturn]] void end_input(int) { throw Ended{}; }
bool swallow() { return true; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/quire_fuzz_datafile_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = pattern;
  setenv("QUIRE_DRIVE_C", g_dir.c_str(), 1);
  if (chdir(g_dir.c_str()) != 0) std::abort();
  quire::set_exit_hook(end_input);
  quire::set_acknowledge_hook(swallow);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  if (size < 2) return 0;
  std::ofstream(g_dir + "/F.WKQ", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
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
  field_set(loaded_settings_block(), settings_field::DataFileOptions, (data[0] & 4) ? kDataEncipher : 0);
  auto pw = scramble_password(std::string(1, static_cast<char>(data[1] | 1)) + "x");
  std::copy(pw.begin(), pw.end(), loaded_settings_block().begin() + settings_field::DataPassword.offset);
  const int kind = data[0] & 3;
  data_file_state().combine_mode = kind == 2 ? 1 : kind == 3 ? -1 : 0;
  data_file_hooks().pointer = [](int* col, int* row) {
    *col = 3;
    *row = 4;
  };
  try {
    if (data[0] & 16) {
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
      worksheet_load("C:\\F.WKQ", kind == 0 ? LoadPurpose::Retrieve : LoadPurpose::Combine,
                     (data[0] & 8) ? "R" : "");
    }
  } catch (const Ended&) {
  }
  data_file_reset();
  vm_exit();
  return 0;
}
