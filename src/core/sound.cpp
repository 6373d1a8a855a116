// The beep, tones and waits (see sound.h).
#include "core/sound.h"

#include "platform/clock.h"
#include "platform/speaker.h"

namespace quire {
namespace {

constexpr int kBeepHz = 1400;
constexpr int kBeepMs = 85;

bool g_beep_enabled = true;  // the application's beep setting

}  // namespace

void beep() {
  if (g_beep_enabled) play_tone(kBeepHz, kBeepMs);
}
void set_beep_enabled(bool enabled) { g_beep_enabled = enabled; }
bool beep_enabled() { return g_beep_enabled; }

void play_tone(int frequency_hz, int duration_ms) {
  if (duration_ms < 0) duration_ms = 0;
  // The timer divisor is 1193180 / f: a frequency of 0 or less has no tone, only the wait.
  if (frequency_hz <= 0) {
    wait_ms(duration_ms);
    return;
  }
  speaker_tone(frequency_hz, duration_ms);
}

void wait_ms(int ms) {
  if (ms > 0) clock_sleep(ms);
}

void sound_reset() { g_beep_enabled = true; }

}  // namespace quire
