// Fixture of the data file tests: drive C: mapped to a scratch directory that is also the
// current directory, a fresh cell store, messages as "M<number>", the fatal exit caught, and
// the system menus ("FER", "RO") answered from a queue.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/data_file_format.h"
#include "files/file_helpers.h"
#include "ui/file_prompt.h"
#include "files/messages.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "platform/dos_file.h"
#include "view/panel.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "core/startup_state.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "support/child_checks.h"
#include "support/process.h"
#include "support/worksheet_setup.h"

namespace quire::datafile_test {

// Thrown in place of the process exit, so a fatal exit unwinds to the test, which can catch it and
// go on to inspect the state left behind.
struct Terminated {};
// Has to leave by exception, since a [[noreturn]] function may not return to its caller. The exit
// code is dropped, so tests can see that an exit happened but not with which code.
[[noreturn]] inline void throw_on_exit(int) { throw Terminated{}; }

// The function-local static gives one list shared by all tests of the process, which is why
// reset_all() empties it.
inline std::vector<std::string>& acknowledged() {
  static std::vector<std::string> list;
  return list;
}
// Copies the text at the moment of acknowledgement, so it stays in the list after a later message
// replaces it. Answers true at once instead of waiting for a user.
inline bool record_acknowledge() {
  acknowledged().push_back(message_being_built());
  return true;
}

// A cell as the tests compare it.
struct Cell {
  uint16_t flags = 0;
  double value = 0;
  std::string text;
  // Tells a missing cell from an existing one whose flags and value are zero.
  bool found = false;
};

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    // Resolves symbolic links, so root_ matches the path the system reports once this is the
    // current directory.
    root_ = std::filesystem::canonical(scratch_.path()).string();
    setenv("QUIRE_DRIVE_C", root_.c_str(), 1);
    unsetenv("QUIRE_DRIVE_D");
    unsetenv("TMP");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    reset_all();
    fresh_worksheet();
    // The callback holds `this`, so it is tied to the queue of the running test. Answers are used
    // first in, first out, and an empty queue yields 0: with {2, 1} queued, three menus get 2, 1,
    // 0.
    set_system_menu_runner([this](const std::string& menu) {
      menus_asked.push_back(menu);
      if (menu_answers.empty()) return 0;
      int a = menu_answers.front();
      menu_answers.pop_front();
      return a;
    });
  }
  void TearDown() override {
    data_file_reset();
    vm_exit();
    set_message_source(nullptr);
    set_acknowledge_hook(nullptr);
    shutdown_reset();
    dos_reset();
    // Leaves the scratch directory while it still exists, as scratch_ is destroyed only after
    // TearDown. EXPECT rather than ASSERT lets the environment cleanup below run even if this
    // fails.
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    unsetenv("QUIRE_DRIVE_C");
  }

  static void reset_all() {
    dos_reset();
    vm_reset();
    cell_store_reset();
    errors_reset();
    shutdown_reset();
    panel_reset();
    register_panel();  // the panel shows the reports
    resource_reset();
    startup_state_reset();
    data_file_reset();
    file_helpers_reset();
    file_prompt_reset();
    set_exit_hook(throw_on_exit);
    set_acknowledge_hook(record_acknowledge);
    acknowledged().clear();
    // Numbers replace the real wording, so tests compare "M27" for message 27. Number 0 has no
    // text.
    set_message_source([](int n) -> std::optional<std::string> {
      if (n == 0) return std::nullopt;
      return "M" + std::to_string(n);
    });
  }

  // An empty worksheet (a new cell store over new page memory).
  static void fresh_worksheet() {
    // The old page memory is ended before the new store is built, so cells put earlier in the test
    // are gone.
    vm_exit();
    test::empty_worksheet("C:\\QSC00001.TMP");
  }

  // Settings of the loaded application.
  static void set_options(uint16_t options, const std::string& password = "") {
    // Both fields are written on each call, so leaving out the password replaces one set by an
    // earlier call.
    field_set(loaded_settings_block(), settings_field::DataFileOptions, options);
    auto stored = scramble_password(password);
    std::copy(stored.begin(), stored.end(), loaded_settings_block().begin() + settings_field::DataPassword.offset);
  }

  // Cells.
  static void put_number(int c, int r, double v, uint16_t extra = 0) {
    // The range has the same cell at both corners, so a single cell is created. cell_find then
    // makes it the current cell, on which the setters work. A failed ASSERT here returns from this
    // helper only; the test itself carries on.
    cells_create(c, r, c, r, extra);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_flags(static_cast<uint16_t>(current_cell().flags | extra));
    cell_set_double(v);
  }
  static void put_long(int c, int r, int32_t v) {
    cells_create(c, r, c, r, kFlagLong);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_long(v);
  }
  // Sets flags only and stores no value, for states that are defined by their flag bits.
  static void put_state(int c, int r, uint16_t state, uint16_t extra = 0) {
    cells_create(c, r, c, r, static_cast<uint16_t>(state | extra));
  }
  // A text cell (0x0400) with the prefix turned into its alignment.
  static void put_text(int c, int r, const std::string& text, uint16_t extra = 0) {
    cells_create(c, r, c, r, static_cast<uint16_t>(kFlagText | extra));
    ASSERT_TRUE(cell_find(c, r));
    cell_set_label(text.data(), static_cast<int>(text.size()));
  }
  // A label record (0x0600), a run when run > 1.
  static void put_label(int c, int r, const std::string& text, int run = 0) {
    cells_create(c, r, c, r, kFlagLabel);
    ASSERT_TRUE(cell_find(c, r));
    cell_set_label(text.data(), static_cast<int>(text.size()), run);
  }
  static Cell cell_at(int c, int r) {
    Cell out;
    // A missing cell comes back with the defaults and found == false. The lookup also moves the
    // current cell.
    if (!cell_find(c, r)) return out;
    out.found = true;
    out.flags = current_cell().flags;
    out.value = cell_value_as_double();
    // A label's 0x0600 contains the text bit 0x0400, so the text is fetched for labels as well as
    // text cells.
    if (out.flags & kFlagText) out.text = cell_text();
    return out;
  }
  // 0xFFFF is the answer for a cell that does not exist.
  static uint16_t state_of(int c, int r) { return cell_find(c, r) ? current_cell().flags & kFlagStateMask : 0xFFFF; }

  // Files.
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  // A file that cannot be opened reads as an empty string, so use exists() to tell a missing file
  // from an empty one.
  std::string read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = host(relative);
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on file before
    // the code under test opens it. Existing content is replaced.
    std::ofstream(p, std::ios::binary) << content;
  }
  bool exists(const std::string& relative) const { return std::filesystem::exists(host(relative)); }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(root_)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting makes the list comparable. Subdirectories
    // are listed by name but not entered.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The records of a data file as the run-time reads them.
  std::vector<DataRecord> records_of(const std::string& relative, bool decipher = true, uint8_t key = 0) const {
    std::string bytes = read(relative);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    SpanSource src(data);
    // The size is tested first so that the signature comparison does not run past the end of a
    // very short file.
    bool compressed = data.size() >= 4 && std::equal(kCompressedSignature.begin(), kCompressedSignature.end(), data.begin());
    DataRecordReader reader(src, compressed, decipher, key);
    std::vector<DataRecord> out;
    DataRecord rec;
    for (;;) {
      DataReadStatus st = reader.next(&rec);
      if (st == DataReadStatus::Record) {
        out.push_back(rec);
        continue;
      }
      // The end record is added with an empty body. Any other status stops the loop without it, so
      // a list lacking a final kRecEndFile shows that reading ended some other way.
      if (st == DataReadStatus::EndFile) out.push_back(DataRecord{kRecEndFile, {}});
      break;
    }
    return out;
  }

  // A file made of raw records (type, body) in the clear.
  static std::string raw_records(const std::vector<std::pair<int, std::vector<uint8_t>>>& recs) {
    // Each record is a type and a body length, two bytes each with the low byte first, then the
    // body: type 6 with body 04 04 becomes 06 00 02 00 04 04. The length must fit in 16 bits. No
    // end record is added; the caller lists it if wanted.
    std::string out;
    for (auto& [type, body] : recs) {
      out.push_back(static_cast<char>(type & 0xFF));
      out.push_back(static_cast<char>((type >> 8) & 0xFF));
      out.push_back(static_cast<char>(body.size() & 0xFF));
      out.push_back(static_cast<char>((body.size() >> 8) & 0xFF));
      out.append(body.begin(), body.end());
    }
    return out;
  }
  static std::vector<uint8_t> bof() { return {0x04, 0x04}; }
  static std::vector<uint8_t> int_body(int c, int r, int16_t v) {
    // Low byte first, so -2 is stored as FE FF.
    uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    return cell_record_body(c, r, b);
  }
  static std::vector<uint8_t> num_body(int c, int r, double v) {
    uint8_t b[8];
    // Copies the double's bytes in host order, which is low byte first on a little-endian machine.
    std::memcpy(b, &v, 8);
    return cell_record_body(c, r, b);
  }
  static std::vector<uint8_t> text_body(int c, int r, const std::string& t) {
    std::vector<uint8_t> rest(t.begin(), t.end());
    // The text ends with a zero byte: "AB" gives 41 42 00 after the cell position.
    rest.push_back(0);
    return cell_record_body(c, r, rest);
  }

  // The last message shown (and clears it).
  static std::string message() {
    // The copy must come before start_message(0), which begins a new message in the same place.
    std::string m = message_being_built();
    start_message(0);
    return m;
  }

  // Fill this before the action that opens the menus.
  std::deque<int> menu_answers;
  // Records each menu asked for, including those answered with the default 0.
  std::vector<std::string> menus_asked;
  test::ScratchDir scratch_;
  std::string root_;

 private:
  std::string old_cwd_;
};

using test::in_child;

}  // namespace quire::datafile_test
