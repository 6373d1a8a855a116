// The simulated conventional-memory arena behind the page memory manager.
#include "storage/conventional.h"

#include <algorithm>
#include <vector>

namespace quire {
namespace {

// Simulates a first-fit memory allocator over one byte arena. The block list tiles the arena in
// address order: conv_allocate splits a free block, and conv_free merges a freed one with free
// neighbours, so two free blocks never lie side by side. conv_install must run first, as the arena
// is empty until then.
struct ConvBlock {
  int start = 0;      // paragraph address
  int size = 0;       // paragraphs
  bool used = false;
};

struct ConvState {
  std::vector<uint8_t> arena;     // the arena's bytes
  std::vector<ConvBlock> blocks;  // in address order, covering the arena without gaps
  int total = 0;                  // paragraphs
};
ConvState g_conv;

}  // namespace

void conv_install(int kb) {
  kb = std::clamp(kb, 0, kConvMaxKb);
  g_conv = ConvState();
  // One kilobyte is 64 paragraphs of 16 bytes.
  g_conv.total = kb * 64;
  g_conv.arena.assign(static_cast<size_t>(g_conv.total) * 16, 0);
  if (g_conv.total > 0) g_conv.blocks.push_back({kConvBaseParagraph, g_conv.total, false});
}

int conv_allocate(int paragraphs, uint16_t* segment, int* largest) {
  int best = 0;
  for (size_t i = 0; i < g_conv.blocks.size(); ++i) {
    ConvBlock& b = g_conv.blocks[i];
    if (b.used) continue;
    if (paragraphs > 0 && b.size >= paragraphs) {
      if (b.size > paragraphs) {
        ConvBlock rest{b.start + paragraphs, b.size - paragraphs, false};
        b.size = paragraphs;
        g_conv.blocks.insert(g_conv.blocks.begin() + static_cast<long>(i) + 1, rest);
      }
      // Indexed afresh because the insert above may move the blocks and leave `b` dangling.
      g_conv.blocks[i].used = true;
      if (segment) *segment = static_cast<uint16_t>(g_conv.blocks[i].start);
      return 0;
    }
    best = std::max(best, b.size);
  }
  // With free blocks of 50 and 30 paragraphs, a request for 60 returns 8 and reports 50. A request
  // for 0 or less fails the same way.
  if (largest) *largest = best;
  return 8;
}

int conv_free(uint16_t segment) {
  for (size_t i = 0; i < g_conv.blocks.size(); ++i) {
    if (g_conv.blocks[i].start != segment || !g_conv.blocks[i].used) continue;
    g_conv.blocks[i].used = false;
    // The following block is merged first, so that index i still holds for the merge with the
    // preceding one.
    if (i + 1 < g_conv.blocks.size() && !g_conv.blocks[i + 1].used) {
      g_conv.blocks[i].size += g_conv.blocks[i + 1].size;
      g_conv.blocks.erase(g_conv.blocks.begin() + static_cast<long>(i) + 1);
    }
    if (i > 0 && !g_conv.blocks[i - 1].used) {
      g_conv.blocks[i - 1].size += g_conv.blocks[i].size;
      g_conv.blocks.erase(g_conv.blocks.begin() + static_cast<long>(i));
    }
    return 0;
  }
  return 9;
}

// Accepts addresses inside a block too, whether used or free. Pointers become invalid at the next
// conv_install or conv_reset.
uint8_t* conv_address(uint16_t segment) {
  const int rel = static_cast<int>(segment) - kConvBaseParagraph;
  if (rel < 0 || rel >= g_conv.total) return nullptr;
  return g_conv.arena.data() + static_cast<size_t>(rel) * 16;
}

int conv_total_paragraphs() { return g_conv.total; }

int conv_free_paragraphs() {
  int n = 0;
  for (const ConvBlock& b : g_conv.blocks)
    if (!b.used) n += b.size;
  return n;
}

void conv_reset() { g_conv = ConvState(); }

}  // namespace quire
