/*
 * Draws 15-bit numbers from one shared 32-bit state, so equal seeds give equal sequences.
 */
#include "formula/random.h"

namespace quire {
namespace {
uint32_t g_state = 0;  // generator state
}

void random_seed(uint32_t seed) { g_state = seed; }

int random_next() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

uint32_t random_state() { return g_state; }

}  // namespace quire
