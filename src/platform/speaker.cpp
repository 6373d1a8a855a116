// The PC speaker: every tone is counted and rings the terminal bell, then takes its time.
#include "platform/speaker.h"

#include "platform/clock.h"
#include "platform/host.h"

namespace quire {
namespace {
int g_tones = 0;  // tones since start (the beeps= of snapshots)
}

void speaker_tone(int frequency_hz, int duration_ms) {
  (void)frequency_hz;  // a terminal bell has one pitch
  ++g_tones;
  host_bell();
  clock_sleep(duration_ms);
}

int speaker_tone_count() { return g_tones; }
void speaker_reset() { g_tones = 0; }

}  // namespace quire
