// Progressive scans, one block at a time: spectral selection (a band Ss..Se
// of zigzag positions per scan) and successive approximation (the top bits
// of each coefficient first, the bit Al later, in refinement scans). Each
// goes on from the plain bits, which the caller takes up from the bit
// reader and hands back around one or more blocks.
#pragma once

#include <cstdint>

#include "decoder/inverse_transform.h"

namespace modJPG {

class PlainBits;

// The scan header's band and bits, held apart from the module's state so
// that a thread can decode a scan ahead while the walk reads the next
// header.
struct ProgressiveBand {
  int16_t ss = 0, se = 0, ah = 0, al = 0;
};
// A component's Huffman table for the scan (DC for a first DC scan, AC for
// an AC scan): its number, for the bit reader's path, and its entries and
// fast codes, for the plain bits'.
struct ProgressiveTable {
  int16_t number = 0;
  const HuffEntry* entries = nullptr;
  const FastTable* fast = nullptr;
};

// Where a thread decodes a progressive scan ahead it has no bit reader to
// hand over to: where the plain bits run dry, reads give 0 and set the flag
// this points to, and the block is to be taken back (null on the scan's own
// walk, which reads on through the bit reader).
extern constinit thread_local bool* t_plainBitsDry;

// One block of a progressive scan by its kind: first or refining, DC or AC.
void DecodeProgressiveBlock(PlainBits& bits, Coefficients& c, const ProgressiveBand& band,
                            const ProgressiveTable& table, int16_t& dcPred, int32_t& eobRun);

// The zigzag positions a scan of the band codes, as bits (DC as bit 0).
uint64_t BandPositions(const ProgressiveBand& band);

// The AC positions of a band, in the natural order, as 16-bit lanes: -1 in
// the band, 0 elsewhere.
struct BandLanes {
  alignas(16) int16_t lane[64];
};
BandLanes LanesOf(const ProgressiveBand& band);
// Whether the block's decode by the scan can be taken back exactly by
// TakeBackBlock: a first scan's positions are still 0; a refinement's bit is
// 0 in each, which moves no value past 16 bits.
bool BlockTakesBack(const Coefficients& c, const ProgressiveBand& band, const BandLanes& lanes);
// Takes the scan's decode of the block back, where BlockTakesBack held for
// it before.
void TakeBackBlock(Coefficients& c, const ProgressiveBand& band, const BandLanes& lanes);

}  // namespace modJPG
