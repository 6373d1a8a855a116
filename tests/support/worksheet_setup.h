// Test support: an empty worksheet in the cell store, over page memory set up the way the
// tests use it.
//
// Global state: none of its own.
#pragma once
#include <string>

#include "storage/cell_store.h"
#include "storage/page_memory.h"

namespace quire::test {

// Page memory and the cell store cleared, then a new store over 448 KB of conventional
// pages and no EMS, with the given swap file ("" makes the swap file fail when needed).
inline void empty_worksheet(const std::string& swap_file_name = "") {
  vm_reset();
  cell_store_reset();
  VmConfig config;
  config.conv_kb = 448;
  config.ems_pages = 0;
  config.swap_file_name = swap_file_name;
  cell_store_init(config);
}

}  // namespace quire::test
