// Simulated DOS memory services (interrupt 21h functions 48h and 49h) over a fixed arena
// measured in paragraphs of 16 bytes, standing in for the conventional memory left to the
// program. Blocks are handed out first fit and coalesce when freed.
//
// Global state (owned here, reset with conv_reset): the arena bytes, its first paragraph
// address, and the list of blocks (start paragraph, size, in use) covering the arena.
#pragma once
#include <cstdint>

namespace quire {

constexpr int kConvBaseParagraph = 0x1000;   // first paragraph of the arena (below it: the program)
constexpr int kConvMaxKb = 511;              // keeps every arena below 7FFFh paragraphs

// Installs an arena of `kb` kilobytes (clamped to 0 … kConvMaxKb), all of it free.
void conv_install(int kb);
// Function 48h: a block of `paragraphs`. Returns 0 and the block's paragraph address, or
// 8 (insufficient memory) and the largest free block in *largest.
int conv_allocate(int paragraphs, uint16_t* segment, int* largest);
// Function 49h: frees a block obtained from conv_allocate. Returns 0, or 9 for a bad block.
int conv_free(uint16_t segment);
// The memory at a paragraph address of the arena; nullptr outside it.
uint8_t* conv_address(uint16_t segment);
int conv_total_paragraphs();
int conv_free_paragraphs();

void conv_reset();

}  // namespace quire
