// Fixture of the storage tests: drive C: mapped to a scratch directory for the swap file,
// every storage module reset, the fatal reports caught (terminate throws Terminated and the
// acknowledged message is recorded instead of waited for).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_file.h"
#include "view/panel.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "storage/cell_store.h"
#include "storage/conventional.h"
#include "storage/ems.h"
#include "storage/page_memory.h"

namespace quire::storage_test {

struct Terminated {};
[[noreturn]] inline void throw_on_exit(int) { throw Terminated{}; }

inline std::string& acknowledged() {
  static std::string text;
  return text;
}
inline bool record_acknowledge() {
  acknowledged() = message_being_built();
  return true;
}

constexpr const char* kSwapName = "C:\\QSC00001.TMP";

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quire-storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("QUIRE_DRIVE_C", root_.c_str(), 1);
    dos_reset();
    vm_reset();
    cell_store_reset();
    errors_reset();
    shutdown_reset();
    panel_reset();
    register_panel();  // the panel shows the reports
    set_exit_hook(throw_on_exit);
    set_acknowledge_hook(record_acknowledge);
    acknowledged().clear();
  }
  void TearDown() override {
    vm_exit();
    set_acknowledge_hook(nullptr);
    shutdown_reset();
    dos_reset();
    unsetenv("QUIRE_DRIVE_C");
    std::filesystem::remove_all(root_);
  }

  static VmConfig config(int conv_kb, int ems_pages, bool no_ems = false) {
    VmConfig c;
    c.conv_kb = conv_kb;
    c.ems_pages = ems_pages;
    c.no_ems = no_ems;
    c.swap_file_name = kSwapName;
    return c;
  }
  bool swap_file_exists() const { return std::filesystem::exists(root_ + "/QSC00001.TMP"); }
  const std::string& root() const { return root_; }

  std::string root_;
};

// Runs f, which must end the program through a fatal report with the given error code.
#define EXPECT_FATAL(code, statement)                 \
  do {                                                \
    EXPECT_THROW(statement, ::quire::storage_test::Terminated); \
    EXPECT_EQ(::quire::error_code(), (code));         \
  } while (0)

}  // namespace quire::storage_test
