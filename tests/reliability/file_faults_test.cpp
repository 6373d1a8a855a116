// Faults of the host under the DOS file layer (dos_inject_fault): every call a piece of work
// makes is failed in turn (ENOSPC, EIO, EACCES, EROFS, EMFILE by turns), interrupted (EINTR)
// and cut short. A failed write path says why, leaves the old file byte for byte and no
// temporary, and the next attempt succeeds; a failed read path says why and leaves nothing
// half-loaded that a save would put over the file unasked. Interruptions and short transfers
// change nothing: the work completes as without them.
#include <cerrno>
#include <cstring>

#include "datafile/datafile_fixture.h"

namespace quire::datafile_test {
namespace {

const CellRange kWhole{1, 1, 256, 32000};
constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS, EMFILE};
constexpr DosHostCall kCalls[] = {DosHostCall::Open,  DosHostCall::Read,  DosHostCall::Write,  DosHostCall::Seek,
                                  DosHostCall::Sync,  DosHostCall::Close, DosHostCall::Unlink, DosHostCall::Rename};

struct Encoding {
  const char* name;
  uint16_t options;
  const char* password;
};
constexpr Encoding kEncodings[] = {{"plain", 0, ""},
                                   {"compressed", kDataCompress, ""},
                                   {"enciphered", kDataEncipher, "TEAMWORK"},
                                   {"compressed and enciphered", kDataCompress | kDataEncipher, "TEAMWORK"}};

std::string fault_name(DosHostCall call, long nth, DosFault fault, int error) {
  const char* what = fault == DosFault::Fail ? std::strerror(error) : fault == DosFault::Interrupt ? "EINTR" : "short";
  return std::string(dos_host_call_name(call)) + " #" + std::to_string(nth) + ": " + what;
}

class FileFaults : public DataFileTest {
 protected:
  void TearDown() override {
    dos_faults_reset();
    DataFileTest::TearDown();
  }
  bool save() {
    menu_answers = {1045};
    return worksheet_save_as("C:\\F.WKQ", SaveMode::Save, kWhole);
  }
  // The worksheet's figures: 3000 numbers (several host writes), a text and a formula marker.
  static void fill(int version) {
    for (int r = 1; r <= 3000; ++r) put_number(1 + r % 5, r, r * 1.25 + version);
    put_text(7, 1, "'version " + std::to_string(version));
  }
  bool temporary_left() const {
    for (const auto& e : entries())
      if (e.rfind("QSV", 0) == 0) return true;
    return false;
  }
  // How many calls of each kind fn makes.
  static std::array<long, kDosHostCallKinds> count_calls(const std::function<void()>& fn) {
    dos_count_host_calls();
    fn();
    std::array<long, kDosHostCallKinds> n{};
    for (DosHostCall c : kCalls) n[static_cast<size_t>(c)] = dos_host_calls(c);
    dos_faults_reset();
    return n;
  }
};

TEST_F(FileFaults, ASaveInEveryEncodingSurvivesEveryFailedCall) {
  for (const Encoding& enc : kEncodings) {
    SCOPED_TRACE(enc.name);
    fresh_worksheet();
    data_file_reset();
    set_options(enc.options, enc.password);
    fill(1);
    ASSERT_TRUE(save());
    const std::string old_bytes = read("F.WKQ");
    fill(2);
    const auto calls = count_calls([&] { ASSERT_TRUE(save()); });
    const std::string new_bytes = read("F.WKQ");
    ASSERT_NE(new_bytes, old_bytes);
    int failures = 0, turn = 0;
    for (DosHostCall call : kCalls) {
      for (long nth = 1; nth <= calls[static_cast<size_t>(call)]; ++nth) {
        for (DosFault fault : {DosFault::Fail, DosFault::Interrupt, DosFault::Short}) {
          if (fault == DosFault::Short && call != DosHostCall::Read && call != DosHostCall::Write) continue;
          const int error = kErrors[turn++ % 5];
          SCOPED_TRACE(fault_name(call, nth, fault, error));
          // The file as the last save left it, the worksheet with other figures.
          fill(1);
          ASSERT_TRUE(save());
          fill(2);
          start_message(0);
          dos_inject_fault(call, nth, fault, error);
          const bool saved = save();
          ASSERT_TRUE(dos_fault_fired());
          dos_faults_reset();
          EXPECT_FALSE(temporary_left());
          if (fault != DosFault::Fail) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(read("F.WKQ"), new_bytes);
            EXPECT_EQ(message(), "");
            continue;
          }
          if (saved) {
            // A call the save can do without (the directory's sync): the new file is whole.
            EXPECT_EQ(read("F.WKQ"), new_bytes);
            continue;
          }
          ++failures;
          EXPECT_NE(message().find(std::strerror(error)), std::string::npos);
          EXPECT_EQ(read("F.WKQ"), old_bytes);
          // The program goes on: the next save succeeds.
          ASSERT_TRUE(save());
          EXPECT_EQ(read("F.WKQ"), new_bytes);
        }
      }
    }
    EXPECT_GE(failures, 5);
  }
}

TEST_F(FileFaults, ARetrieveThatMeetsAFailedCallSaysWhyAndAsksBeforeASave) {
  for (const Encoding& enc : kEncodings) {
    SCOPED_TRACE(enc.name);
    fresh_worksheet();
    data_file_reset();
    set_options(enc.options, enc.password);
    fill(1);
    ASSERT_TRUE(save());
    data_file_release_quietly();
    const std::string bytes = read("F.WKQ");
    const auto calls = count_calls([&] {
      fresh_worksheet();
      ASSERT_TRUE(worksheet_retrieve("C:\\F.WKQ"));
    });
    data_file_release_quietly();
    int turn = 0, failures = 0;
    for (DosHostCall call : kCalls) {
      for (long nth = 1; nth <= calls[static_cast<size_t>(call)]; ++nth) {
        for (DosFault fault : {DosFault::Fail, DosFault::Interrupt, DosFault::Short}) {
          if (fault == DosFault::Short && call != DosHostCall::Read) continue;
          const int error = kErrors[turn++ % 5];
          SCOPED_TRACE(fault_name(call, nth, fault, error));
          fresh_worksheet();
          startup_state().data_file_name = "C:\\OTHER.WKQ";
          data_file_state().unsaved_changes = false;
          menus_asked.clear();
          start_message(0);
          dos_inject_fault(call, nth, fault, error);
          const bool loaded = worksheet_retrieve("C:\\F.WKQ");
          ASSERT_TRUE(dos_fault_fired());
          dos_faults_reset();
          const bool whole = cell_at(1 + 3000 % 5, 3000).value == 3000 * 1.25 + 1 && cell_at(7, 1).found;
          if (fault != DosFault::Fail || loaded) {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(whole);
            EXPECT_EQ(startup_state().data_file_name, "C:\\F.WKQ");
          } else {
            ++failures;
            // Access refused to the update open is the "RO" question (unanswered: cancelled).
            if (menus_asked.empty()) {
              EXPECT_NE(message().find(std::strerror(error)), std::string::npos) << message();
            } else {
              EXPECT_TRUE((error == EACCES || error == EROFS) && menus_asked == std::vector<std::string>{"RO"});
            }
            // Not the data file now: a save goes to the previous name, and the quit question
            // asks when anything was read.
            EXPECT_EQ(startup_state().data_file_name, "C:\\OTHER.WKQ");
            EXPECT_FALSE(data_file_state().reserved);
          }
          data_file_release_quietly();
          EXPECT_EQ(read("F.WKQ"), bytes);
        }
      }
    }
    EXPECT_GT(failures, 3);
  }
}

}  // namespace
}  // namespace quire::datafile_test
