// The PC speaker: every tone is counted and rings the terminal bell, then takes its time.
#include "platform/speaker.h"

#include "platform/clock.h"
#include "platform/host.h"

namespace quire {
namespace {
int g_tones = 0;      // tones since start (the beeps= of snapshots)
int g_frequency = 0;  // the pitch of the last tone (a terminal bell has only one)
}

void speaker_tone(int frequency_hz, int duration_ms) {
  g_frequency = frequency_hz;
  ++g_tones;
  host_bell();
  clock_sleep(duration_ms);
}

int speaker_tone_count() { return g_tones; }
int speaker_last_frequency() { return g_frequency; }
void speaker_reset() {
  g_tones = 0;
  g_frequency = 0;
}

}  // namespace quire
