// PaintScan: decodes a sequential scan that holds every component of the
// frame unit by unit, paints every pixel inside the frame with SetPixel, and
// after each band of units shows the picture and yields to the window system.
#include "decoder/bit_reader.h"
#include "decoder/painting.h"
#include "decoder/restart_intervals.h"
#include "decoder/stall_guard.h"

namespace modJPG {
namespace {

// The unit's blocks in the order the scan codes them.
struct UnitSteps {
  UnitBlockStep steps[kMaxFrameUnitBlocks];
  int count = 0;
};

UnitSteps StepsOf(const UnitPlan& plan) {
  UnitSteps order;
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    for (int b = 0; b < part.h * part.v; ++b) {
      order.steps[order.count++] = {static_cast<int16_t>(part.firstBlock + b), static_cast<int16_t>(i),
                                    ScanComps[i].Td, ScanComps[i].Ta, FrameComponents[part.frame].Tq,
                                    part.levelShift};
    }
  }
  return order;
}

}  // namespace

// The unit loop runs at least once and stops when the data or the frame's
// height is used up, the data has stalled, or the bit reader has met the end
// of the image; the tests run after every unit. Units of a restart interval
// given up are passed over, unpainted.
void PaintScan(platform::PictureBox& Target, platform::HDC& TargetDC) {
  PrimeBitReader();
  if (FilePos >= FileLen) return;
  SizeTarget(Target);
  const UnitPlan plan = PlanScanUnits();
  const UnitSteps order = StepsOf(plan);

  int16_t pred[kMaxComponents] = {};
  int32_t x = 0;
  int32_t y = 0;
  RestartIntervals intervals;
  StallGuard guard;
  PlainBits bits;
  bool stalled = false;
  for (int64_t unit = 0;; ++unit) {
    if (intervals.BeforeUnit(unit, pred)) {
      // The bit reader's state is up to date again when the unit is decoded.
      bits.Enter();
      const bool flat = DecodeUnitBlocks(bits, order.steps, order.count, pred);
      bits.Leave();
      if (!intervals.RanPastMarker()) PaintUnit(plan, TargetDC, x, y, flat);
      stalled = guard.Stalled();
    }
    x += plan.width;
    if (x >= ImgWidth) {
      x = 0;
      y += plan.height;
      EndBand(Target, TargetDC);
    }
    if (FilePos >= FileLen || y >= ImgHeight || stalled || ImageEnded) break;
  }
  // EOI loaded as the last unit's data ends is the image's normal end.
  if (y >= ImgHeight) ImageEnded = false;
  LeaveScan();
}

}  // namespace modJPG
