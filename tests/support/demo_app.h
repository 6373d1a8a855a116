// Test support: the demo application built from examples/demo/loan.toml into a scratch
// directory, and headless runs of it there on a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire::test {

class DemoApp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml", std::ios::binary);
    dir_.write("loan.toml", std::string(std::istreambuf_iterator<char>(in), {}));
    auto r = run_process({QUIRE_BUILD_TOOL, dir_.file("loan.toml")}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Runs the built demo headless with the keys; the snapshots they took.
  std::vector<Snapshot> run(const std::string& keys) {
    auto r = run_process({QUIRE_BINARY, "--headless", "--timeout", "20", "--screen", dir_.file("screen.txt"), "--keys",
                          keys, "LOAN"},
                         {"TMP=" + dir_.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 30000, dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_snapshots(dir_.read("screen.txt"));
  }
  ScratchDir dir_;
};

}  // namespace quire::test
