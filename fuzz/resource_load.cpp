// Fuzzes resource_open + resource_load over real DOS files, and the whole-file reader over
// memory. Input: byte 0 bit 0 set → bytes 1..2 give the length of a linked interface file
// "L" (in the current directory) that follows; the rest is the resource file.
// After a successful load the first messages of the index are asked for twice (the cache).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/shutdown.h"
#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_menus.h"
#include "files/resource_title.h"
#include "formula/chain.h"
#include "platform/dos_file.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "view/panel.h"
#include "view/title_screen.h"
#include "fuzz_temp.h"

namespace {

std::string g_dir;

void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(g_dir + "/" + name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                              static_cast<std::streamsize>(size));
}

// The orderly shutdown (a fatal report such as running out of pages) ends one input only.
struct Ended {};
[[noreturn]] void end_input(int) { throw Ended{}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = quire::fuzz::fuzz_temp_dir("quire_fuzz_resource");
  setenv("QUIRE_DRIVE_C", g_dir.c_str(), 1);
  setenv("QUIRE_EMS_PAGES", "0", 1);
  setenv("QUIRE_CONV_KB", "256", 1);
  setenv("PATH", "", 1);
  if (chdir(g_dir.c_str()) != 0) std::abort();
  quire::set_exit_hook(end_input);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire;
  if (size < 1) return 0;
  const std::uint8_t* file = data + 1;
  std::size_t file_size = size - 1;
  std::optional<std::span<const std::uint8_t>> linked;
  if ((data[0] & 1) && size >= 3) {
    std::size_t n = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    linked = std::span<const std::uint8_t>(data + 3, n);
    file = data + 3 + n;
    file_size = size - 3 - n;
  }
  // The memory reader; the first message numbers of its index are asked for below.
  std::vector<int> numbers{0, 1, 19, 39, 123, 375};
  {
    ResourceRead r = read_resource_memory(std::span<const std::uint8_t>(file, file_size), linked);
    if (!r.failure && r.image.cells.size() != r.image.cell_count) std::abort();
    for (std::size_t i = 0; i < r.image.message_index.size() && i < 60; ++i)
      numbers.push_back(r.image.message_index[i].number);
  }
  // The run-time hooks over files.
  dos_reset();
  write_file("F.OVR", file, file_size);
  if (linked) write_file("L", linked->data(), linked->size());
  else std::filesystem::remove(g_dir + "/L");
  try {
    if (resource_open("C:\\F.OVR") && resource_load()) {
      resource_show_title_screen();
      for (int pass = 0; pass < 2; ++pass)
        for (int n : numbers)
          if (message_text(n).size() > static_cast<std::size_t>(kMessageMaxLength)) std::abort();
      (void)menu_state_order(loaded_menus());
    }
  } catch (const Ended&) {
  }
  shutdown_reset();
  quire::set_exit_hook(end_input);
  resource_reset();
  messages_reset();
  loaded_menus_reset();
  title_screen_reset();
  chain_reset();
  cell_store_reset();
  vm_reset();
  panel_reset();
  dos_reset();
  return 0;
}
