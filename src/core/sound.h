// The beep, tones and waits: every layer refuses a key or an input with the beep.
//
// Global state (owned here, reset with sound_reset): the beep-off setting.
#pragma once

namespace quire {

// Beep: 1400 Hz for 85 ms unless beeping is off; refusals still happen with beeping off.
void beep();
void set_beep_enabled(bool enabled);
bool beep_enabled();
void play_tone(int frequency_hz, int duration_ms);
void wait_ms(int ms);

void sound_reset();

}  // namespace quire
