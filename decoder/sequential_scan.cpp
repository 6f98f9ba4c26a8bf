// PaintScan: decodes a sequential scan that holds every component of the
// frame unit by unit, paints every pixel inside the frame, and after each
// band of units shows the picture and yields to the window system.
#include "decoder/sequential_scan.h"

#include "decoder/block_decoding.h"
#include "decoder/decode_threads.h"
#include "decoder/picture.h"
#include "decoder/scan_ahead.h"
#include "decoder/scan_walker.h"

namespace modJPG {
namespace {

// The unit's blocks in the order the scan codes them, each decoded turned
// into its place in the turned unit.
struct UnitSteps {
  UnitBlockStep steps[kMaxFrameUnitBlocks];
  int count = 0;
};

UnitSteps StepsOf(const BlockTurn& turn) {
  UnitSteps order;
  const UnitPlan& plan = turn.Frame();
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    for (int b = 0; b < part.h * part.v; ++b) {
      order.steps[order.count++] = {turn.Slot(part.firstBlock + b),
                                    static_cast<int16_t>(i),
                                    ScanSelectors[i].Td,
                                    ScanSelectors[i].Ta,
                                    part.levelShift,
                                    turn.ZigZagPlaces(),
                                    &turn.Quantizers()[FrameComponents[part.frame].Tq]};
    }
  }
  return order;
}

// Each unit decoded and painted at once; a band ends shown, with a yield.
class PaintedScan {
 public:
  PaintedScan(platform::PictureBox& Target, platform::HDC& TargetDC)
      : target_(Target), dc_(TargetDC), turn_(PlanScanUnits()), order_(StepsOf(turn_)), painter_(turn_, TargetDC) {}

  int16_t (&Predictors())[kMaxComponents] { return pred_; }
  void Restarted() {}
  bool InEndOfBandRun() const { return false; }
  bool ReadsNothing() const { return false; }
  void PassOver(int32_t, int32_t) {}
  void Decode(PlainBits& bits, int32_t, int32_t) { flat_ = DecodeUnitBlocks(bits, order_.steps, order_.count, pred_); }
  void Decoded(int32_t ux, int32_t uy, bool ranPastMarker) {
    if (!ranPastMarker) painter_.Paint(ux, uy, flat_);
  }
  void BandEnd(int32_t) {
    painter_.Close();
    EndBand(target_, dc_);
  }
  // Where the walk stopped inside a band.
  void WalkEnded() { painter_.Close(); }

  int32_t Wide() const { return turn_.Frame().Across(); }
  int32_t High() const { return turn_.Frame().Down(); }

  int32_t PaintRowsAhead(BandWorkers& workers, int threads) {
    return modJPG::PaintRowsAhead(turn_, order_.steps, order_.count, target_, dc_, workers, threads, pred_);
  }

 private:
  platform::PictureBox& target_;
  platform::HDC& dc_;
  const BlockTurn turn_;
  const UnitSteps order_;
  BandPainter painter_;
  int16_t pred_[kMaxComponents] = {};
  bool flat_ = false;
};

}  // namespace

void PaintScan(platform::PictureBox& Target, platform::HDC& TargetDC) {
  PrimeBitReader();
  if (FilePos >= FileLen) return;
  SizeTarget(Target);
  PaintedScan scan(Target, TargetDC);
  // Where the machine lends several threads, rows are decoded on all of them
  // at once first; the walk goes on from the first row they did not reach.
  const int threads = DecodeThreadsFor(int64_t{ImgWidth} * ImgHeight);
  int32_t firstRow = 0;
  if (threads > 1 && platform::ImageOf(TargetDC) != nullptr) {
    BandWorkers workers(threads - 1);
    firstRow = scan.PaintRowsAhead(workers, threads);
  }
  WalkScanUnits(scan.Wide(), scan.High(), scan, firstRow);
  scan.WalkEnded();
  LeaveScan();
}

}  // namespace modJPG
