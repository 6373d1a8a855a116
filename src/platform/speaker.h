// The PC speaker. A tone rings the terminal bell (headless runs count it) and then takes its
// time, as the timer-driven speaker would.
//
// Global state (owned here, reset with speaker_reset): the count of tones since start and
// the frequency of the last one.
#pragma once

namespace quire {

void speaker_tone(int frequency_hz, int duration_ms);
int speaker_tone_count();
int speaker_last_frequency();
void speaker_reset();

}  // namespace quire
