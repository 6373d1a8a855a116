// The pseudo-random generator that @RAND draws from: a 32-bit state s becomes
// s × 214013 + 2531011 (mod 2^32); each draw is bits 16–30 of the new state (0–32767).
//
// Global state (owned here): the 32-bit state, seeded at start-up.
#pragma once
#include <cstdint>

namespace quire {

void random_seed(uint32_t seed);
int random_next();              // 0 to 32767
uint32_t random_state();

}  // namespace quire
