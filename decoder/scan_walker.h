// The one walk over a scan's units: in order, row by row, through the
// restart intervals, until the data is used up, stalls, or meets the end of
// the image. What a unit means is the scan's kind's: a sequential scan that
// holds the whole frame decodes each unit and paints it at once; a scan of a
// frame kept for several scans decodes into the stored coefficients. A band
// (a row of units) ends in the kind's BandEnd, where the band's blocks can
// be handed on as a whole.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/restart_intervals.h"
#include "decoder/stall_guard.h"

namespace modJPG {

// A kind of scan, for WalkScanUnits:
//   int16_t (&Predictors())[kMaxComponents]  the DC predictors, reset at a restart
//   void Restarted()                          an interval has begun
//   bool InEndOfBandRun() const               the next unit may read no bits by design
//   bool ReadsNothing() const                 ... and does: it is passed over unread
//   void PassOver(ux, uy)                     such a unit
//   void Decode(PlainBits&, ux, uy)           reads the unit from the plain bits
//   void Decoded(ux, uy, bool ranPastMarker)  after Decode; a unit that ran past its
//                                             interval's marker is not to be shown
//   void BandEnd(uy)                          after every row of units
//
// Units of an interval given up (restart_intervals.h) are passed over
// without a call. The walk starts with the bit reader primed on the scan's
// first byte, or standing behind the last unit of row firstRow - 1 where
// the rows before it have been decoded otherwise (scan_ahead.h,
// later_scans.h), and ends with the position wherever the data stopped.
// Returns how many units it went through, from the first. Where the rows
// before firstRow were decoded ahead, resumeGuard is the stall guard as
// their walk would have left it.
template <typename Kind>
int64_t WalkScanUnits(int32_t wide, int32_t high, Kind& kind, int32_t firstRow = 0,
                      const StallGuard* resumeGuard = nullptr) {
  RestartIntervals intervals(firstRow > 0 ? int64_t{wide} * firstRow - 1 : -1);
  StallGuard guard = resumeGuard != nullptr ? *resumeGuard : StallGuard();
  PlainBits bits;
  const int64_t units = int64_t{wide} * high;
  bool stalled = false;
  int64_t unit = int64_t{wide} * firstRow;
  for (int32_t uy = firstRow; uy < high; ++uy) {
    for (int32_t ux = 0; ux < wide; ++ux, ++unit) {
      if (intervals.BeforeUnit(unit, kind.Predictors())) {
        if (intervals.Restarted()) kind.Restarted();
        const bool quiet = kind.InEndOfBandRun();
        if (kind.ReadsNothing()) {
          kind.PassOver(ux, uy);
        } else {
          // The bit reader's state is up to date again when the unit is read.
          bits.Enter();
          kind.Decode(bits, ux, uy);
          bits.Leave();
          kind.Decoded(ux, uy, intervals.RanPastMarker());
        }
        stalled = guard.Stalled(quiet);
      }
      if (ux + 1 == wide) kind.BandEnd(uy);
      if (unit + 1 < units && (FilePos >= FileLen || ImageEnded || stalled)) return unit + 1;
    }
  }
  // EOI loaded as the last unit's data ends is the image's normal end.
  ImageEnded = false;
  return units;
}

}  // namespace modJPG
