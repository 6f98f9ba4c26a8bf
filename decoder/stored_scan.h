// A scan of a frame kept in the frame store, unit by unit, as the walk
// (scan_walker.h) and the threads that decode progressive scans ahead
// (later_scans.h) both go through it: which blocks each unit holds, how each
// block is decoded, and what the store learns of the units reached.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "decoder/bit_reader.h"
#include "decoder/block_decoding.h"
#include "decoder/frame_store.h"
#include "decoder/progressive_blocks.h"
#include "platform/host.h"

namespace modJPG {

// What a scan decodes: its components (indices into the frame's) and, for
// a progressive frame, its band and each component's table.
struct ScanPlan {
  int components = 0;
  int16_t frame[kMaxComponents] = {};
  int16_t h[kMaxComponents] = {}, v[kMaxComponents] = {};  // the components' sampling factors
  int16_t dcTable[kMaxComponents] = {}, acTable[kMaxComponents] = {};  // sequential frames
  bool progressive = false;
  ProgressiveBand band;
  ProgressiveTable table[kMaxComponents];
};

// The plan of the scan whose header was read last, its tables as the
// module holds them.
ScanPlan CurrentScanPlan();

// The units a scan walks: a scan of one component walks that component's
// own blocks; an interleaved scan walks the frame's units, each holding H x V
// blocks of every scan component.
struct ScanExtent {
  int32_t wide, high;
  int32_t blocksPerUnit;
  int64_t Blocks() const { return int64_t{wide} * high * blocksPerUnit; }
};
ScanExtent ExtentOf(const FrameStore& store, const ScanPlan& plan);

// Where a scan's units leave their marks: the block rows written, per
// component of the scan, and the rows of the frame's units reached; and,
// where given, who learns of each row of units the walk has ended.
struct ScanMarks {
  bool* rowWritten[kMaxComponents] = {};
  int32_t* rowsReached = nullptr;
  std::function<void(int32_t rows)> rowsWalked;
};
// The store's own marks for the scan.
ScanMarks MarksOf(FrameStore& store, const ScanPlan& plan);

// Each unit decoded into the stored coefficients (a kind for WalkScanUnits);
// a band ends with a yield, so that the window stays live.
class StoredScan {
 public:
  StoredScan(FrameStore& store, const ScanPlan& plan, ScanMarks marks)
      : store_(store), plan_(plan), marks_(marks), single_(plan.components == 1) {}

  int16_t (&Predictors())[kMaxComponents] { return pred_; }
  int32_t& EndOfBandRun() { return eobRun_; }
  void Restarted() { eobRun_ = 0; }
  bool InEndOfBandRun() const { return eobRun_ > 0; }
  // A first AC scan reads nothing for a block inside an end-of-band run:
  // the run only counts down, and no position need be taken up for it.
  bool ReadsNothing() const {
    return single_ && plan_.progressive && plan_.band.ss != 0 && plan_.band.ah == 0 && eobRun_ > 0;
  }
  void PassOver(int32_t, int32_t uy) {
    --eobRun_;
    Reached(uy);
  }
  void Decode(PlainBits& bits, int32_t ux, int32_t uy) {
    ForEachBlock(ux, uy, [&](int i, Coefficients& c, int32_t by) {
      marks_.rowWritten[i][by] = true;
      DecodeBlock(bits, c, i);
    });
  }
  // A stored unit that ran past its interval's marker cannot be taken
  // back; the interval ends with it all the same.
  void Decoded(int32_t, int32_t uy, bool) { Reached(uy); }
  void BandEnd(int32_t uy) {
    if (marks_.rowsWalked) marks_.rowsWalked(uy + 1);
    platform::DoEvents();
  }

  // f(component of the scan, block, its block row) for each block of unit
  // (ux, uy), in the order the scan codes them.
  template <typename F>
  void ForEachBlock(int32_t ux, int32_t uy, F f) {
    if (single_) {
      f(0, store_.planes[plan_.frame[0]].At(ux, uy), uy);
      return;
    }
    for (int i = 0; i < plan_.components; ++i) {
      const int H = plan_.h[i], V = plan_.v[i];
      ComponentPlane& plane = store_.planes[plan_.frame[i]];
      for (int v = 0; v < V; ++v)
        for (int h = 0; h < H; ++h) f(i, plane.At(ux * H + h, uy * V + v), uy * V + v);
    }
  }

 private:
  void DecodeBlock(PlainBits& bits, Coefficients& c, int i) {
    if (plan_.progressive) {
      DecodeProgressiveBlock(bits, c, plan_.band, plan_.table[i], pred_[i], eobRun_);
      return;
    }
    std::fill(&c[0][0], &c[0][0] + 64, int16_t{0});
    ReadBlockCoefficients(bits, c, DCTables.get(), plan_.dcTable[i], ACTables.get(), plan_.acTable[i], pred_[i]);
  }
  // The row of the frame's units that unit row uy of the scan lies in, taken
  // at a row's first unit: a division for every unit costs a few percent.
  void Reached(int32_t uy) {
    if (uy == reachedRow_) return;
    reachedRow_ = uy;
    const int32_t unitRow = single_ ? uy / plan_.v[0] : uy;
    *marks_.rowsReached = std::max(*marks_.rowsReached, unitRow + 1);
  }

  FrameStore& store_;
  const ScanPlan& plan_;
  ScanMarks marks_;
  const bool single_;
  int16_t pred_[kMaxComponents] = {};
  int32_t eobRun_ = 0;
  int32_t reachedRow_ = -1;
};

}  // namespace modJPG
