// Fuzzes the cell store with arbitrary operation sequences (block create and delete, texts,
// runs, row shifts, names, address parsing) over pools small enough to use EMS and the swap
// file, and checks that every column stays sorted by row and every created cell is found.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "view/panel.h"
#include "core/shutdown.h"
#include "storage/cell_store.h"
#include "fuzz_temp.h"

namespace {

using namespace quire;

struct Terminated {};
[[noreturn]] void throw_on_exit(int) { throw Terminated{}; }
bool swallow_message() { return true; }

void check_sorted() {
  for (int c = 0; c <= 12; ++c) {
    ColumnCursor cur;
    cell_seek(&cur, c, 1);
    int last = 0;
    while (cell_next(&cur)) {
      if (current_cell().row <= last) std::abort();
      last = current_cell().row;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool prepared = false;
  if (!prepared) {
    setenv("QUIRE_DRIVE_C", fuzz::fuzz_temp_dir("quire_fuzz_cells").c_str(), 1);
    dos_reset();
    prepared = true;
  }
  shutdown_reset();
  set_exit_hook(throw_on_exit);
  set_acknowledge_hook(swallow_message);
  vm_reset();
  VmConfig config;
  config.conv_kb = 64;
  config.ems_pages = 4;
  config.swap_file_name = "C:\\QSCFUZZ.TMP";
  try {
    cell_store_init(config);
    cell_store_state().column_limit = 12;
    cell_store_state().row_limit = 400;
    std::size_t i = 0;
    auto byte = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i + 6 <= size) {
      const int op = byte() % 9;
      const int c1 = byte() % 13, r1 = 1 + byte() * 2, c2 = byte() % 13, r2 = 1 + byte() * 2;
      const int arg = byte();
      switch (op) {
        case 0: {
          static const uint16_t kinds[] = {0, kFlagEmpty, kFlagLabel, kFlagLabel | kLabelFlagLongText, kFlagText | 1};
          cells_create(c1, r1, c2, r2, kinds[arg % 5]);
          if (!cell_find(c1, r1) || !cell_find(c2, r2)) std::abort();
          break;
        }
        case 1:
          cells_delete(c1, r1, c2, r2);
          break;
        case 2:
          if (cell_find(c1, r1) && (current_cell().flags & kFlagText)) {
            const std::string text(static_cast<std::size_t>(arg), static_cast<char>('a' + arg % 26));
            const int first = current_cell().row;
            const int run = c2 % 4 == 0 ? 2 + r2 % 5 : 0;
            if (run) cells_delete(c1, first + 1, c1, first + run - 1);   // a run covers rows without records
            if (!cell_find(c1, first)) std::abort();
            cell_set_text(text.data(), static_cast<int>(text.size()), run);
            if (cell_text() != text) std::abort();
          }
          break;
        case 3:
          if (cell_find(c1, r1) && (current_cell().flags & kFlagText)) cell_free_text();
          break;
        case 4:
          // Inserts when r2 > r1; else deletes rows r2 … r1 − 1, whose cells go first as
          // the row commands do.
          if (r2 < r1) cells_delete(c1, r2, c1, r1 - 1);
          cells_shift_rows(c1, r2, r1 - 1);
          break;
        case 5: {
          const std::string name(1 + arg % 3, static_cast<char>('A' + c1 % 4));
          if (arg & 0x80) name_delete(name);
          else name_define(name, {c1, r1, c2, r2});
          break;
        }
        case 6: {
          const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(arg % 16), size - i);
          CellRange range;
          int flag = 0;
          parse_range(std::string_view(reinterpret_cast<const char*>(data + i), n), &range,
                      kParseSilent | (arg & 1 ? kParseAnyAddress : 0u), &flag);
          i += n;
          break;
        }
        case 7: {
          RangeCursor cur;
          range_first(&cur, {c1, r1, c2, r2});
          int c = 0, r = 0;
          while (range_next(&cur, &c, &r))
            if (c < std::min(c1, c2) || c > std::max(c1, c2)) std::abort();
          break;
        }
        default:
          if (cell_find(c1, r1)) cell_value_as_double();
          break;
      }
    }
    check_sorted();
  } catch (const Terminated&) {
    std::abort();   // nothing in these sizes may end the program
  }
  vm_exit();
  return 0;
}
