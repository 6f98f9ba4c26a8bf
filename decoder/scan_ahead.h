// A sequential scan decoded on several threads at once. Without restart
// intervals, its entropy-coded data is cut into pieces, one a thread, and
// each piece is decoded from its first byte as if a unit started there.
// Huffman codes fall back into step within a few symbols of a wrong start,
// so that the decode of the piece before, going on past its end, soon meets
// a unit boundary at the very place where the piece's own decode has one:
// from there on the two are the same decode, and the piece's units are the
// scan's. The DC predictors, which each unit carries on from the one
// before, are put in once the pieces are joined: each piece is decoded with
// its blocks' DC coefficients left out, and their terms (one value for the
// whole block) added before the block is painted. With restart intervals,
// each piece is whole intervals, each decoded from the byte behind the
// restart marker before it with the predictors at 0; a piece is taken as
// far as its intervals end where the walk on one thread would find them
// whole (each at its restart marker, numbered in turn, no unit running past
// it).
//
// Pieces are decoded a round at a time, a bounded number of blocks in all,
// and each round's rows of units are then painted, band by band, with each
// band's end (shown, with a yield) in order and no thread running during
// it: the pixels and events are those of the scan decoded on one thread.
// Where the pieces do not join, or near the end of the data (the plain bits
// read nothing past a marker), the scan's own walk goes on from the last
// band painted.
#pragma once

#include <cstdint>

#include "decoder/block_decoding.h"
#include "decoder/decode_threads.h"
#include "decoder/orientation.h"
#include "decoder/unit_layout.h"
#include "platform/gdi.h"
#include "platform/picture_box.h"

namespace modJPG {

// Decodes and paints whole rows of units from the first, as far as the
// pieces join, with the bit reader started on the scan's first byte and the
// predictors at 0. Returns how many rows it painted; the bit reader and the
// predictors are left where those rows end.
int32_t PaintRowsAhead(const BlockTurn& turn, const UnitBlockStep* steps, int count, platform::PictureBox& Target,
                       platform::HDC& TargetDC, BandWorkers& workers, int threads, int16_t (&pred)[kMaxComponents]);

}  // namespace modJPG
