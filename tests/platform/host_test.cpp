// The headless host session: script feeding, {SNAP}, {SLEEP}, {MOUSE}, breaks, the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"

namespace quire {
namespace {

// Thrown out of the end hook so that a scripted run can finish without ending the test process.
// The tests queue script items through start(), then run_program() plays the application: it reads
// words from the keyboard queue, echoes them and waits when idle, until this exception unwinds it.
// Stopping the host completes the screen file, which the tests then read back. The screen,
// keyboard, speaker and mouse modules keep global state, so the fixture resets them before each
// test.
struct EndOfRun {};
void throw_end() { throw EndOfRun{}; }
std::string g_mode = "READY";
// The blanks around the mode are deliberate: the headers expected below hold "mode=READY", so the
// snapshot has to trim them.
std::string mode_text() { return "  " + g_mode + " "; }

// Each key gets the same high byte 0x1E, whatever the character, so 'a' (0x61) becomes 0x1E61. The
// inner cast keeps a negative char from spilling sign bits into that byte.
ScriptItem key(char c) { return ScriptItem{ScriptItem::Key, static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c))}; }
ScriptItem snap() { return ScriptItem{ScriptItem::Snap}; }
ScriptItem sleep_ms(int ms) {
  ScriptItem s{ScriptItem::Sleep};
  s.ms = ms;
  return s;
}
ScriptItem mouse(int mask, int column, int row) {
  ScriptItem m{ScriptItem::Mouse};
  m.mask = mask, m.column = column, m.row = row;
  return m;
}

class HostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quire-host-test-XXXXXX";
    // mkstemp replaces the X's in place, so name has to be a writable array. It leaves an empty
    // file behind, and only the name is needed afterwards.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    screen_file_ = name;
    text_screen_reset();
    kbd_bios_reset();
    speaker_reset();
    mouse_driver_reset_state();
  }
  void TearDown() override {
    // Stopping can still write a final snapshot, so it comes before the file is removed.
    host_stop();
    std::remove(screen_file_.c_str());
    kbd_bios_reset();
    clock_init(false);
  }
  void start(std::vector<ScriptItem> script, bool has_script = true) {
    HostOptions o;
    o.headless = true;
    o.screen_file = screen_file_;
    o.script = std::move(script);
    // Passed separately from the items, so that a run with an empty script can be told from a run
    // with none.
    o.has_script = has_script;
    std::string error;
    ASSERT_TRUE(host_start(o, &error)) << error;
    host_set_end_hook(throw_end);
    host_set_mode_text(mode_text);
  }
  // A small program: every key read is written at the next column; waits when idle.
  // Returns the words read, in order, until the run ends.
  std::vector<uint16_t> run_program(int read_when_at_least = 1) {
    std::vector<uint16_t> words;
    try {
      // Bounds the number of passes, so a run whose end hook never fires is reported as a failure
      // instead of looping on.
      for (int guard = 0; guard < 10000; ++guard) {
        if (kbd_bios_poll(true) && kbd_bios_count() >= read_when_at_least) {
          const uint16_t w = kbd_bios_read(true);
          words.push_back(w);
          text_screen_put(0, column_++, static_cast<uint8_t>(w & 0xFF), 0x07);
          read_times_.push_back(clock_ms());
          continue;
        }
        // The threshold holds only until the first pass that misses it. From then on one word is
        // enough, otherwise the last few words of a script could never be read.
        read_when_at_least = 1;
        host_wait(-1);
      }
      ADD_FAILURE() << "the run did not end";
    } catch (const EndOfRun&) {
    }
    // Tests read the screen file as soon as this method returns, so the host is stopped here and
    // not left to TearDown, which stops it again.
    host_stop();
    return words;
  }
  // A file that is missing and one that is empty both give "".
  std::string screen_text() {
    std::ifstream in(screen_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> headers() {
    std::vector<std::string> h;
    std::istringstream in(screen_text());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("--- screen", 0) == 0) h.push_back(line);
    return h;
  }
  std::string screen_file_;
  // Moves on by one for each word read, so the row shows the keys in reading order.
  int column_ = 0;
  std::vector<int64_t> read_times_;
};

TEST_F(HostRun, SnapIsTakenWhenTheKeysBeforeItAreConsumed) {
  // This shape is what makes the header say cursor=hidden.
  text_screen().cursor_shape = 0x2000;
  start({key('a'), key('b'), snap(), key('c')});
  EXPECT_EQ(run_program(), (std::vector<uint16_t>{0x1E61, 0x1E62, 0x1E63}));
  const std::string text = screen_text();
  // Snapshot 1 shows "ab"; the final one at the end of the run shows "abc".
  const size_t second = text.find("--- screen 2:");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n')), "--- screen 1: 25x80 beeps=0 cursor=hidden mode=READY ---");
  EXPECT_EQ(text.substr(text.find('\n') + 1, 80), "ab" + std::string(78, ' '));
  EXPECT_EQ(text.substr(text.find('\n', second) + 1, 80), "abc" + std::string(77, ' '));
  EXPECT_EQ(headers().size(), 2u);
}

// Forty words are more than the queue's fifteen, so the host has to hold the rest back until reads
// make room.
TEST_F(HostRun, ScriptKeysAreNeverDropped) {
  std::vector<ScriptItem> script;
  for (int i = 0; i < 40; ++i) script.push_back(key(static_cast<char>('A' + i)));
  start(script);
  // The program lets the queue fill up (15 words) before it reads.
  std::vector<uint16_t> words = run_program(15);
  ASSERT_EQ(words.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(words[i], 0x1E00 | ('A' + i));
}

TEST_F(HostRun, SleepHoldsTheNextKeyInVirtualTime) {
  // Each sleep counts from the key before it: "b" is due at 0 + 500 and "c" at 500 + 250 = 750.
  start({key('a'), sleep_ms(500), key('b'), sleep_ms(250), key('c')});
  EXPECT_EQ(run_program().size(), 3u);
  ASSERT_EQ(read_times_.size(), 3u);
  EXPECT_EQ(read_times_[0], 0);
  EXPECT_EQ(read_times_[1], 500);
  EXPECT_EQ(read_times_[2], 750);
}

TEST_F(HostRun, TimedWaitsAdvanceVirtualTimeOnly) {
  start({key('a'), sleep_ms(1000), key('b')});
  ASSERT_TRUE(kbd_bios_poll(true));
  kbd_bios_read(true);
  host_wait(300);  // a timed wait (a WAIT command) moves the clock by its time at most
  EXPECT_EQ(clock_ms(), 300);
  EXPECT_FALSE(kbd_bios_poll(true));
  // Only 700 ms of the sleep are left, so the wait ends when "b" falls due at 1000, not at 5300.
  host_wait(5000);
  EXPECT_EQ(clock_ms(), 1000);
  EXPECT_TRUE(kbd_bios_poll(true));
}

// The driver calls a plain function, so the masks are collected in a global that the test has to
// clear.
std::vector<int> g_mouse_masks;
void record_mouse(int mask, int, int) { g_mouse_masks.push_back(mask); }

TEST_F(HostRun, MouseEventsComeAfterTheKeysBeforeThem) {
  start({key('a'), mouse(2, 5, 5), mouse(4, 5, 5), key('b')});
  g_mouse_masks.clear();
  EXPECT_EQ(mouse_driver_reset(), 2);  // headless runs have a mouse for {MOUSE}
  mouse_driver_install(0x1F, record_mouse);
  host_pump();
  EXPECT_TRUE(g_mouse_masks.empty());  // "a" is still waiting
  ASSERT_TRUE(kbd_bios_poll(true));
  EXPECT_EQ(kbd_bios_read(true), 0x1E61);
  host_pump();
  // The press arrives in a new cell, so the move bit joins it: 2 | 1 = 3. The release in the same
  // cell stays 4.
  EXPECT_EQ(g_mouse_masks, (std::vector<int>{3, 4}));
  ASSERT_TRUE(kbd_bios_poll(true));
  EXPECT_EQ(kbd_bios_read(true), 0x1E62);
}

int g_breaks = 0;
void count_break() { ++g_breaks; }

TEST_F(HostRun, ScriptBreakWaitsForTheTypeAheadThenBreaks) {
  g_breaks = 0;
  // The word 0 in a script stands for the break. A break discards what is waiting, so it must come
  // after "a" is read and before "b" is queued for both letters to survive.
  start({key('a'), ScriptItem{ScriptItem::Key, 0}, key('b')});
  kbd_bios_set_break_vector(count_break);
  host_pump();
  EXPECT_EQ(g_breaks, 0);
  EXPECT_EQ(run_program(), (std::vector<uint16_t>{0x1E61, 0x0000, 0x1E62}));
  EXPECT_EQ(g_breaks, 1);
}

TEST_F(HostRun, NoScriptEndsAtTheFirstWait) {
  start({}, false);
  text_screen_put(0, 0, 'T', 0x07);
  speaker_tone(1400, 85);
  EXPECT_TRUE(run_program().empty());
  // The header counts the cursor from 1, so the home position 0,0 shows as 1,1.
  EXPECT_EQ(headers(), std::vector<std::string>{"--- screen 1: 25x80 beeps=1 cursor=1,1 mode=READY ---"});
}

TEST_F(HostRun, EmptyScriptEndsAtTheFirstWaitToo) {
  start({}, true);
  EXPECT_TRUE(run_program().empty());
  EXPECT_EQ(headers().size(), 1u);
}

TEST_F(HostRun, StopIsIdempotentAndWithoutScreenFileWritesNothing) {
  HostOptions o;
  o.headless = true;
  std::string error;
  ASSERT_TRUE(host_start(o, &error));
  EXPECT_TRUE(host_running());
  EXPECT_TRUE(host_headless());
  host_snapshot();
  host_stop();
  host_stop();
  EXPECT_FALSE(host_running());
  // This host was never given the fixture's file name, so the file stays as empty as mkstemp left
  // it.
  EXPECT_EQ(screen_text(), "");
}

TEST_F(HostRun, AttributesInSnapshotsOnRequest) {
  HostOptions o;
  o.headless = true;
  o.screen_file = screen_file_;
  o.attrs = true;
  std::string error;
  ASSERT_TRUE(host_start(o, &error));
  text_screen_put(0, 0, 'x', 0xCF);
  // No snapshot was asked for; the text checked below comes from the final one that stopping
  // writes.
  host_stop();
  const std::string text = screen_text();
  EXPECT_NE(text.find("\n--- attrs ---\nCF07"), std::string::npos);
  EXPECT_NE(text.find("mode= ---"), std::string::npos);  // no mode source set
}

}  // namespace
}  // namespace quire
