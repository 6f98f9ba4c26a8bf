// Frames that cannot be painted scan by scan as they are decoded:
// progressive frames, and sequential frames whose components come in
// separate scans. Their quantized coefficients are kept for the whole frame,
// two bytes each, and the frame is painted from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/ac_prediction.h"
#include "decoder/inverse_transform.h"
#include "platform/gdi.h"
#include "platform/picture_box.h"

namespace modJPG {

// Guards against files built to take hours or all memory: scans per frame;
// the blocks that a frame's scans visit together, since a scan visits every
// block of its components however few bytes it holds (an end-of-band run
// covers 32767 blocks in a few bits): 2^28 is 34 scans of a 500-megapixel
// greyscale frame, four to six times what real files of that size visit;
// and stored coefficients (512 Mi of them is 1 GiB).
inline constexpr int kMaxScans = 1000;
inline constexpr int64_t kMaxScanBlocks = int64_t{1} << 28;
inline constexpr int64_t kMaxStoredCoefficients = int64_t{512} << 20;

struct FreeCoefficients {
  void operator()(int16_t (*blocks)[8][8]) const;
};

struct ComponentPlane {
  int32_t blocksWide = 0;  // padded to whole units of the frame
  int32_t blocksHigh = 0;
  int32_t scanBlocksWide = 0;  // the blocks a scan of this component alone covers
  int32_t scanBlocksHigh = 0;
  // Quantized, [v][u]; made zero without being written, so that the pages
  // of blocks no scan writes (an end-of-band run covers them) take no memory.
  std::unique_ptr<int16_t[][8][8], FreeCoefficients> blocks;
  std::unique_ptr<bool[]> rowWritten;  // [block row]: some scan has written a block of it
  // The quantization table as it stood at the component's first scan.
  int16_t quant[8][8] = {};
  bool started = false;
  bool dcSeen = false;  // some scan has given this component its DC
  // How many blocks, in the order a scan of this component alone walks
  // them, a first pass of each of the lowest AC coefficients (zigzag 1 to
  // kPredictedAc) has reached: beyond that, the coefficient never arrived.
  int64_t lowAcReached[kPredictedAc + 1] = {};
  // The DC of the last kDcRows block rows a paint with estimates has come
  // to, row r in slot r % kDcRows, as EstimateLowAc reads them: an estimate
  // reads the DC of 25 blocks around its own, which lie far apart in
  // `blocks`. A unit row's estimates read its V block rows and 2 on either
  // side, V at most 4.
  static constexpr int32_t kDcRows = 8;
  static constexpr int32_t kDcRowMargin = 2;  // columns before the first block
  std::vector<double> dcRows;
  int32_t dcRowsTo = 0;  // the rows below it are not copied yet
  // The estimates of the block rows of the unit row being painted and of
  // the next one, made while it is painted: row r in slot r %
  // kEstimatedRows, [slot][block column].
  static constexpr int32_t kEstimatedRows = 8;  // two unit rows of V at most 4
  std::vector<LowAcEstimates> estimates;

  int32_t DcRowLength() const { return blocksWide + 2 * kDcRowMargin + 1; }
  // Before a paint, which comes to its rows top down: nothing copied yet.
  void ForgetCopiedDc() {
    dcRows.resize(static_cast<size_t>(kDcRows) * static_cast<size_t>(DcRowLength()));
    estimates.resize(static_cast<size_t>(kEstimatedRows) * static_cast<size_t>(blocksWide));
    dcRowsTo = 0;
  }
  // Copies the DC of block rows [from, to), within [0, rows), as far as they
  // are not copied yet, the edge columns repeated past each end.
  void CopyDcRows(int32_t from, int32_t to, int32_t rows) {
    to = std::min(to, rows);
    for (int32_t row = std::max({from, dcRowsTo, 0}); row < to; ++row) {
      double* dc = &dcRows[static_cast<size_t>(row % kDcRows) * static_cast<size_t>(DcRowLength())];
      for (int32_t bx = 0; bx < blocksWide; ++bx) dc[kDcRowMargin + bx] = At(bx, row)[0][0];
      std::fill(dc, dc + kDcRowMargin, dc[kDcRowMargin]);
      std::fill(dc + kDcRowMargin + blocksWide, dc + DcRowLength(), dc[kDcRowMargin + blocksWide - 1]);
    }
    dcRowsTo = std::max(dcRowsTo, to);
  }
  // Estimates block row by from the copied DC of the rows around it, within
  // the first `rows` rows.
  void EstimateRow(int32_t by, int32_t rows) {
    DcRows around;
    for (int r = 0; r < 5; ++r) {
      const int32_t row = std::clamp(by + r - 2, 0, rows - 1);
      around[r] = &dcRows[static_cast<size_t>(row % kDcRows) * static_cast<size_t>(DcRowLength())];
    }
    EstimateLowAc(around, blocksWide, quant, &estimates[EstimatedRowStart(by)]);
  }
  const LowAcEstimates& EstimatesAt(int32_t bx, int32_t by) const {
    return estimates[EstimatedRowStart(by) + static_cast<size_t>(bx)];
  }
  size_t EstimatedRowStart(int32_t by) const {
    return static_cast<size_t>(by % kEstimatedRows) * static_cast<size_t>(blocksWide);
  }

  Coefficients& At(int32_t bx, int32_t by) {
    return blocks[static_cast<size_t>(by) * static_cast<size_t>(blocksWide) + static_cast<size_t>(bx)];
  }
  // No scan has written a block of rows [from, to), within the plane.
  bool RowsUnwritten(int32_t from, int32_t to) const {
    for (int32_t row = std::max(from, 0); row < std::min(to, blocksHigh); ++row) {
      if (rowWritten[row]) return false;
    }
    return true;
  }
};

class LaterScans;

struct FrameStore {
  FrameStore();
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  int32_t unitsWide = 0;
  int32_t unitsHigh = 0;
  ComponentPlane planes[kMaxComponents];
  int scans = 0;
  int64_t scanBlocks = 0;  // blocks the scans so far visit
  // Rows of units that some scan's data has reached: only those are painted,
  // so that painting costs what the data holds, not what the frame claims.
  int32_t rowsReached = 0;
  bool targetSized = false;
  bool painted = false;
  bool dirty = false;  // scans have arrived since the last paint
  // A progressive frame's later scans decoded ahead, where the decode has
  // threads; last, so that its threads stop before the planes are freed.
  std::unique_ptr<LaterScans> later;
};

// True when the current scan goes through the store rather than being
// painted as it is decoded.
bool ScanNeedsStore();

// Decodes the current scan into the store (made on first use), and paints
// the frame once every component has its DC. False when the frame has
// reached its cap of scans or of scan blocks: the scan was not read.
bool DecodeScanToStore(platform::PictureBox& Target, platform::HDC& TargetDC);

// Paints the stored frame again if scans have arrived since it was painted;
// where the file's data ended early, with the lowest AC coefficients that
// never arrived estimated from the DC values around them.
void FinishStoredFrame(platform::PictureBox& Target, platform::HDC& TargetDC, bool dataEndedEarly);

}  // namespace modJPG
