// A scan's restart intervals. Each interval's data ends at a restart marker
// RSTn, n counting the intervals modulo 8, and starts with every DC
// predictor at 0. Where data was lost inside an interval, its marker comes
// before the interval's units are all decoded: the unit that ran into the
// marker and the rest of the interval are given up (they keep what the
// picture held, as the unreached part of a truncated file does), and
// decoding resumes behind the marker with the interval its number names, so
// that every later interval lands in its own place.
#pragma once

#include <cstdint>

#include "decoder/modjpg_state.h"

namespace modJPG {

// The index of the 0xFF of the first marker at or behind byte `from`, or
// FileLen where there is none: fill bytes FF FF and stuffed FF 00 pairs are
// no markers.
int64_t NextMarker(int64_t from);

class RestartIntervals {
 public:
  // At the start of a scan, with the bit reader primed on its first byte;
  // or, resumeBehind >= 0, with the bit reader standing behind that unit,
  // which was decoded whole, none before it running past its marker.
  explicit RestartIntervals(int64_t resumeBehind = -1);

  // Before unit n of the scan (units come in order from 0). Where an
  // interval has ended, steps over its marker, starts the bit reader behind
  // it and sets the predictors to 0. False for a unit of an interval given
  // up: it is passed over without reading.
  bool BeforeUnit(int64_t n, int16_t (&pred)[kMaxComponents]);
  // True when the interval started at the last BeforeUnit that returned true.
  bool Restarted() const { return restarted_; }
  // After a unit was read: true when its data ran past the restart marker
  // that ends the interval. The unit is not to be shown; the interval ends.
  bool RanPastMarker();

 private:
  void EndInterval(int16_t (&pred)[kMaxComponents]);
  // The restart marker behind the data from the bit reader's byte on.
  void FindMarker();

  int64_t interval_ = 0;  // the interval being decoded
  int64_t firstUnit_ = 0;  // its first unit; units before it are passed over
  bool ended_ = false;     // it ended early, at a marker
  bool restarted_ = false;
  // The index of the 0xFF of the restart marker that ends the interval's
  // data, or -1 where another marker or the end of the data comes first.
  int64_t marker_ = -1;
  // The last search: from searchedFrom_ the first marker lies at stop_
  // (restart marker or not): it holds for any start up to stop_.
  int64_t searchedFrom_ = -1, stop_ = -1;
  bool stopIsRestart_ = false;
};

}  // namespace modJPG
