// Two users of one application, each the real program on a pseudo-terminal of its own, in one
// directory: the reservation decides who may update the data file, the second user reads it
// read-only, the two race for the reservation and the save, and a save over the file the
// other user changed meanwhile is caught (message 422 before "FER").
#include <gtest/gtest.h>

#ifdef QUIRE_HAVE_VTERM
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "files/data_file_format.h"
#include "support/process.h"
#include "support/pty_session.h"

namespace quire {
namespace {

// Ring menu: Save, Retrieve, Reserve, Let go (release), Quit; B2 takes a number.
constexpr const char* kSource = R"([application]
name = "TEAM"
columns = 8
rows = 20
menu_style = "ring"

[cells]
A2 = "Figure"
B2 = { value = 1, input = true }

[[menu]]
name = "&Save"
description = "Save the figures"
command = 1029

[[menu]]
name = "&Retrieve"
description = "Load the figures"
command = 1028

[[menu]]
name = "Reser&ve"
description = "Reserve the data file"
command = 2001

[[menu]]
name = "&Let go"
description = "Release the data file"
command = 2002

[[menu]]
name = "&Quit"
description = "Leave"
command = 1138
)";

constexpr int kStatusRow = 24;
constexpr int kFigureRow = 5;  // worksheet row 2 on the screen

class TwoUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("team.toml", kSource);
    auto r = test::run_process({QUIRE_BUILD_TOOL, "team.toml"}, {}, 20000, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void start(test::PtySession& pty) {
    const std::string dir = dir_.path();
    pty.start([dir] {
      setenv("TMP", dir.c_str(), 1);
      setenv("NOEMS", "", 1);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(QUIRE_BINARY, QUIRE_BINARY, "TEAM", static_cast<char*>(nullptr));
    });
  }
  static std::string screen(test::PtySession& pty) {
    std::string out;
    for (int r = 0; r < 25; ++r) out += pty.row_text(r) + "\n";
    return out;
  }
  static bool read_only(test::PtySession& pty) { return pty.row_text(kStatusRow).substr(40, 2) == "RO"; }
  static bool wait_ready(test::PtySession& pty) {
    return pty.pump_until([&] { return pty.row_text(kStatusRow).find("READY") != std::string::npos; }, 10000);
  }
  // B2's value in the data file, -1 when there is none.
  int figure_on_disk() const {
    std::string bytes = dir_.read("TEAM.WKQ");
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    SpanSource src(data);
    DataRecordReader reader(src, false, false, 0);
    DataRecord rec;
    int figure = -1;
    while (reader.next(&rec) == DataReadStatus::Record)
      if (rec.body.size() >= 7 && record_i16(rec, 1) == 1 && record_i16(rec, 3) == 1) {
        if (rec.type == kRecInteger) figure = record_i16(rec, 5);
      }
    return figure;
  }

  test::ScratchDir dir_;
};

TEST_F(TwoUsers, TheReservationDecidesAndALostUpdateIsCaught) {
  const std::string resource_at_start = dir_.read("TEAM.OVR");
  test::PtySession ann(25, 80), bob(25, 80);
  start(ann);
  ASSERT_TRUE(wait_ready(ann)) << screen(ann);
  EXPECT_FALSE(read_only(ann)) << screen(ann);

  // Bob starts while Ann holds the file: "RO", then read-only.
  start(bob);
  ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains("Read-only"); }, 10000)) << screen(bob);
  bob.send("r");
  ASSERT_TRUE(wait_ready(bob)) << screen(bob);
  EXPECT_TRUE(read_only(bob)) << screen(bob);

  // Both save at once: Ann's goes through, Bob's is refused.
  const std::string to_b2 = "\x1b[C\x1b[B";
  ann.send(to_b2 + "222\r");
  bob.send(to_b2 + "333\r");
  ASSERT_TRUE(ann.wait_row(kFigureRow, "Figure")) << screen(ann);
  ann.send("/s\rr");
  bob.send("/s\rr");
  // When Ann's save came first, Bob's save says so before "FER"; either way it is refused.
  const char* refused = "another user has it reserved";
  const char* changed = "Changed elsewhere since last loaded or saved: C:\\";
  ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains(refused) || bob.screen_contains(changed); }, 10000))
      << screen(bob);
  if (bob.screen_contains(changed)) {
    bob.send("\rr");
    ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains(refused); }, 10000)) << screen(bob);
  }
  bob.send("\r");
  ASSERT_TRUE(wait_ready(ann)) << screen(ann);
  ASSERT_TRUE(ann.pump_until([&] { return figure_on_disk() == 222; }, 10000)) << screen(ann);
  // The first run holds the application file: Ann's save wrote it back.
  ASSERT_TRUE(wait_ready(ann)) << screen(ann);
  const std::string resource_after_ann = dir_.read("TEAM.OVR");
  EXPECT_NE(resource_after_ann, resource_at_start);

  // Ann lets go; both reach for the reservation at once: exactly one gets it.
  ann.send("/l");
  ASSERT_TRUE(ann.pump_until([&] { return read_only(ann); }, 10000)) << screen(ann);
  ann.send("/v");
  bob.send("/v");
  ASSERT_TRUE(ann.pump_until([&] { return !read_only(ann) || ann.screen_contains("denied"); }, 10000)) << screen(ann);
  ASSERT_TRUE(bob.pump_until([&] { return !read_only(bob) || bob.screen_contains("denied"); }, 10000)) << screen(bob);
  ann.pump_until([] { return false; }, 300);
  bob.pump_until([] { return false; }, 300);
  EXPECT_NE(read_only(ann), read_only(bob)) << screen(ann) << screen(bob);
  test::PtySession& holder = read_only(ann) ? bob : ann;
  test::PtySession& other = read_only(ann) ? ann : bob;
  other.send("\r");  // the refusal's message
  if (&holder == &ann) {  // Bob must hold it for what follows
    ann.send("/l");
    ASSERT_TRUE(ann.pump_until([&] { return read_only(ann); }, 10000)) << screen(ann);
    bob.send("/v");
    ASSERT_TRUE(bob.pump_until([&] { return !read_only(bob); }, 10000)) << screen(bob);
  }

  // Bob's worksheet still holds his 333 over the figures he read before Ann's save: his save
  // says the file changed since, and "FER" Cancel keeps Ann's figure.
  bob.send("/s\r");
  ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains(changed); }, 10000))
      << screen(bob);
  bob.send("\r");
  ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains("Cancel"); }, 10000)) << screen(bob);
  bob.send("c");  // the save is cancelled: the menu stays up
  ASSERT_TRUE(bob.pump_until([&] { return bob.row_text(kStatusRow).find("MENU") != std::string::npos; }, 10000))
      << screen(bob);
  bob.send("\x1b");
  ASSERT_TRUE(wait_ready(bob)) << screen(bob);
  EXPECT_EQ(figure_on_disk(), 222);

  // Bob retrieves Ann's figure; his next save asks nothing more than "FER".
  bob.send("/r\r");
  ASSERT_TRUE(bob.pump_until([&] { return bob.row_text(kFigureRow).find("222") != std::string::npos; }, 10000))
      << screen(bob);
  bob.send("444\r/s\rr");
  ASSERT_TRUE(bob.pump_until([&] { return figure_on_disk() == 444; }, 10000)) << screen(bob);
  EXPECT_FALSE(bob.screen_contains(changed)) << screen(bob);
  // Ann's run holds the application file, so Bob's write-back is refused with the reason and
  // leaves it as Ann's save wrote it; Bob goes on.
  ASSERT_TRUE(bob.pump_until([&] { return bob.screen_contains("could not be updated: another program is using"); },
                             10000))
      << screen(bob);
  bob.send("\r");
  ASSERT_TRUE(bob.pump_until([&] { return bob.row_text(kStatusRow).find("MENU") == std::string::npos; }, 10000))
      << screen(bob);
  EXPECT_EQ(dir_.read("TEAM.OVR"), resource_after_ann);

  // Ann cannot reserve it now (message 63); both leave, and nothing is left behind.
  ann.send("/v");
  ASSERT_TRUE(ann.pump_until([&] { return ann.screen_contains("denied"); }, 10000)) << screen(ann);
  ann.send("\r/qy");
  bob.send("/qy");
  EXPECT_EQ(ann.wait_exit(10000), 0);
  EXPECT_EQ(bob.wait_exit(10000), 0) << screen(bob);
  EXPECT_EQ(figure_on_disk(), 444);
  for (const auto& name : dir_.entries())
    EXPECT_TRUE(name.rfind("QSV", 0) != 0 && name.rfind("QSC", 0) != 0 && name.rfind("QL", 0) != 0) << name;
}

}  // namespace
}  // namespace quire

#else
TEST(TwoUsers, NeedsLibvterm) { GTEST_SKIP() << "built without libvterm"; }
#endif
