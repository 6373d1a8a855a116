// The keyboard BIOS queue: capacity, order, standard and enhanced services, Ctrl-Break.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/keyboard_bios.h"

namespace quire {
namespace {

class KbdBios : public ::testing::Test {
 protected:
  void SetUp() override { kbd_bios_reset(); }
  void TearDown() override { kbd_bios_reset(); }
  std::vector<uint16_t> read_all(bool enhanced) {
    std::vector<uint16_t> words;
    while (kbd_bios_poll(enhanced)) words.push_back(kbd_bios_read(enhanced));
    return words;
  }
};

TEST_F(KbdBios, FifteenWordsWaitThenTheQueueIsFull) {
  for (int i = 0; i < 15; ++i) {
    EXPECT_FALSE(kbd_bios_full());
    EXPECT_TRUE(kbd_bios_push(static_cast<uint16_t>(0x1E61 + i)));
  }
  EXPECT_TRUE(kbd_bios_full());
  EXPECT_EQ(kbd_bios_count(), 15);
  EXPECT_FALSE(kbd_bios_push(0x3062));
  std::vector<uint16_t> words = read_all(true);
  ASSERT_EQ(words.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(words[i], 0x1E61 + i);
  EXPECT_EQ(kbd_bios_count(), 0);
}

TEST_F(KbdBios, OrderSurvivesWrapAround) {
  int next_in = 0, next_out = 0;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(kbd_bios_push(static_cast<uint16_t>(0x1E00 | (0x20 + ++next_in % 0x5F))));
    for (int i = 0; i < 7; ++i) {
      ASSERT_TRUE(kbd_bios_poll(true));
      EXPECT_EQ(kbd_bios_read(true), 0x1E00 | (0x20 + ++next_out % 0x5F));
    }
  }
  EXPECT_FALSE(kbd_bios_poll(true));
  EXPECT_EQ(kbd_bios_read(true), 0);  // nothing waiting and no host: nothing comes
}

TEST_F(KbdBios, StandardServiceHidesEnhancedKeys) {
  const uint16_t stored[] = {
      0x8500,  // F11: enhanced only
      0x1E61,  // a
      0x8D00,  // Ctrl-Up: enhanced only
      0x1C00,  // Alt-Enter: enhanced only
      0x48E0,  // grey Up
      0xE00D,  // keypad Enter
      0xE02F,  // keypad slash
      0x00E0,  // alpha typed with Alt and the keypad: no scan code, stays
      0x8C00,  // Alt-F12
      0x7300,  // Ctrl-Left: standard
      0x1A00,  // Alt-[: enhanced only
      0x3B00,  // F1
  };
  for (uint16_t w : stored) ASSERT_TRUE(kbd_bios_push(w));
  EXPECT_EQ(read_all(false),
            (std::vector<uint16_t>{0x1E61, 0x4800, 0x1C0D, 0x352F, 0x00E0, 0x7300, 0x3B00}));

  for (uint16_t w : stored) ASSERT_TRUE(kbd_bios_push(w));
  EXPECT_EQ(read_all(true), std::vector<uint16_t>(std::begin(stored), std::end(stored)));
}

TEST_F(KbdBios, StandardPollDiscardsOnlyHiddenKeys) {
  ASSERT_TRUE(kbd_bios_push(0x8600));  // F12
  EXPECT_FALSE(kbd_bios_poll(false));
  EXPECT_EQ(kbd_bios_count(), 0);
  ASSERT_TRUE(kbd_bios_push(0x8600));
  EXPECT_TRUE(kbd_bios_poll(true));
  EXPECT_EQ(kbd_bios_count(), 1);
}

int g_vector_calls = 0;
void count_break() { ++g_vector_calls; }

TEST_F(KbdBios, BreakCallsTheVectorAndQueuesWordZero) {
  g_vector_calls = 0;
  kbd_bios_set_break_vector(count_break);
  EXPECT_EQ(kbd_bios_get_break_vector(), &count_break);
  ASSERT_TRUE(kbd_bios_push(0x1E61));
  ASSERT_TRUE(kbd_bios_push(0x3062));
  // From a real signal handler, as SIGINT delivers it.
  struct sigaction sa {}, old{};
  sa.sa_handler = [](int) { kbd_bios_raise_break(); };
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(g_vector_calls, 1);  // at once, in signal context
  // At the next poll the type-ahead is gone and the break word waits.
  EXPECT_EQ(read_all(false), std::vector<uint16_t>{0x0000});

  ASSERT_TRUE(kbd_bios_push(0x1E61));
  kbd_bios_break_now();
  EXPECT_EQ(g_vector_calls, 2);
  ASSERT_TRUE(kbd_bios_push(0x3062));
  EXPECT_EQ(read_all(true), (std::vector<uint16_t>{0x0000, 0x3062}));
}

TEST_F(KbdBios, ResetClearsEverything) {
  kbd_bios_push(0x1E61);
  kbd_bios_set_shift_state(0x43);
  kbd_bios_set_enhanced(false);
  kbd_bios_set_break_vector(count_break);
  kbd_bios_raise_break();
  kbd_bios_reset();
  EXPECT_EQ(kbd_bios_count(), 0);
  EXPECT_FALSE(kbd_bios_poll(true));  // the raised break is gone too
  EXPECT_EQ(kbd_bios_shift_state(), 0);
  EXPECT_TRUE(kbd_bios_enhanced());
  EXPECT_EQ(kbd_bios_get_break_vector(), nullptr);
}

}  // namespace
}  // namespace quire
