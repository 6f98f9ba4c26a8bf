// Bounds the units a scan decodes while its data stands still. Valid data
// moves the cursor at least once every eight units, since every unit reads
// at least one bit, except the blocks inside an end-of-band run of a
// progressive scan, which read none by design. A bit reader stopped before a
// restart marker it may not pass (no restart interval declared) reads nothing
// at all: without this bound such a scan would decode every unit of its
// frame, however few bytes the file holds.
#pragma once

#include <cstdint>

#include "decoder/modjpg_state.h"

namespace modJPG {

// Units in a row that leave the cursor where it was before a scan stops.
inline constexpr int32_t kMaxStalledUnits = 64;

class StallGuard {
 public:
  // From the cursor where it stands.
  StallGuard() : lastPos_(FilePos) {}
  // From a cursor at pos, for a scan whose units are decoded ahead of the
  // bit reader.
  explicit StallGuard(int32_t pos) : lastPos_(pos) {}
  // Called after each unit; inEndOfBandRun when the unit was one of an
  // end-of-band run's blocks. True when the scan is to stop.
  bool Stalled(bool inEndOfBandRun = false) { return StalledAt(FilePos, inEndOfBandRun); }
  // The same, with the cursor at pos.
  bool StalledAt(int32_t pos, bool inEndOfBandRun) {
    if (pos != lastPos_) {
      lastPos_ = pos;
      stalled_ = 0;
      return false;
    }
    return !inEndOfBandRun && ++stalled_ >= kMaxStalledUnits;
  }

 private:
  int32_t lastPos_;
  int32_t stalled_ = 0;
};

}  // namespace modJPG
