#include "decoder/frame_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "decoder/bit_reader.h"
#include "decoder/decode_threads.h"
#include "decoder/later_scans.h"
#include "decoder/limits.h"
#include "decoder/picture.h"
#include "decoder/scan_walker.h"
#include "decoder/segments.h"
#include "decoder/stored_scan.h"
#include "platform/host.h"
#include "platform/large_buffer.h"

namespace modJPG {
namespace {

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Planes sized to whole units of the frame. A 100 x 68 frame with luminance
// 2x2 and chrominance 1x1 has 7 x 5 units of 16 x 16: 14 x 10 luminance
// blocks, of which a luminance-only scan covers ceil(100 / 8) x ceil(68 / 8)
// = 13 x 9, and 7 x 5 blocks per chrominance component, all of which a scan
// of its own covers (50 x 34 samples).
std::unique_ptr<FrameStore> MakeStore() {
  RefusePictureTooLarge();
  auto store = std::make_unique<FrameStore>();
  const int32_t hMax = MaxH(), vMax = MaxV();
  store->unitsWide = CeilDiv(ImgWidth, 8 * hMax);
  store->unitsHigh = CeilDiv(ImgHeight, 8 * vMax);
  int64_t coefficients = 0;
  for (int16_t i = 0; i < KnownComponents(); ++i) {
    const FrameComponent& c = FrameComponents[i];
    ComponentPlane& plane = store->planes[i];
    plane.blocksWide = store->unitsWide * c.H;
    plane.blocksHigh = store->unitsHigh * c.V;
    plane.scanBlocksWide = CeilDiv(CeilDiv(int32_t{ImgWidth} * c.H, hMax), 8);
    plane.scanBlocksHigh = CeilDiv(CeilDiv(int32_t{ImgHeight} * c.V, vMax), 8);
    coefficients += int64_t{plane.blocksWide} * plane.blocksHigh * 64;
  }
  if (coefficients > kMaxStoredCoefficients) {
    throw std::runtime_error("The picture is too large to decode in several scans (" + FrameSizeText() + ")");
  }
  try {
    for (int16_t i = 0; i < KnownComponents(); ++i) {
      ComponentPlane& plane = store->planes[i];
      const size_t blocks = static_cast<size_t>(plane.blocksWide) * static_cast<size_t>(plane.blocksHigh);
      // Fresh pages for a large store: they read as zero and take memory
      // only once written, on huge pages where the system lends them (a
      // thousand fewer faults for every 4 MiB the scans write).
      plane.blocks.reset(static_cast<int16_t(*)[8][8]>(platform::AllocateZeroed(blocks * sizeof(Coefficients))));
      if (!plane.blocks) throw std::bad_alloc();
      plane.rowWritten = std::make_unique<bool[]>(static_cast<size_t>(plane.blocksHigh));
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough memory to decode a picture of " + FrameSizeText() + " in several scans");
  }
  const int threads = DecodeThreadsFor(int64_t{ImgWidth} * ImgHeight);
  if (FrameProgressive && threads > 1) store->later = std::make_unique<LaterScans>(*store, threads);
  return store;
}

// A component keeps the quantization table it had at its first scan, even
// when a later segment redefines that table number for another component.
void LatchQuantTable(int16_t frame) {
  ComponentPlane& plane = Store->planes[frame];
  if (plane.started) return;
  const auto& table = QuantTables[FrameComponents[frame].Tq];
  std::copy(&table[0][0], &table[0][0] + 64, &plane.quant[0][0]);
  plane.started = true;
}

bool EveryComponentHasDc(const FrameStore& store) {
  for (int16_t i = 0; i < KnownComponents(); ++i) {
    if (!store.planes[i].dcSeen) return false;
  }
  return true;
}

// A first AC pass of one component has reached `units` of its blocks.
void NoteLowAcReached(ComponentPlane& plane, int64_t units) {
  if (!FrameProgressive || ScanSs == 0 || ScanAh != 0) return;
  for (int k = ScanSs; k <= std::min<int>(ScanSe, kPredictedAc); ++k) {
    plane.lowAcReached[k] = std::max(plane.lowAcReached[k], units);
  }
}

// Bit k set for each of the lowest AC coefficients (zigzag 1 to
// kPredictedAc) that never arrived for the block at (bx, by).
unsigned MissingLowAc(const ComponentPlane& plane, int32_t bx, int32_t by) {
  const bool coded = bx < plane.scanBlocksWide && by < plane.scanBlocksHigh;
  const int64_t walked = int64_t{by} * plane.scanBlocksWide + bx;
  unsigned missing = 0;
  for (int k = 1; k <= kPredictedAc; ++k) {
    if (!coded || walked >= plane.lowAcReached[k]) missing |= 1u << k;
  }
  return missing;
}

// One stored block into out, its missing lowest AC coefficients estimated
// where predictMissingAc is set (from the estimates of its row). True where
// the block is flat.
bool TransformStoredBlock(ComponentPlane& plane, int32_t bx, int32_t by, int16_t levelShift,
                          bool predictMissingAc, const BlockTurn& turn, Block& out) {
  const auto transform = [&](const Coefficients& c) {
    return turn.Upright() ? TransformBlock(c, plane.quant, levelShift, out)
                          : TransformTurnedBlock(c, plane.quant, turn.Places(), turn.Negated(), levelShift, out);
  };
  const Coefficients& stored = plane.At(bx, by);
  const unsigned missing = predictMissingAc ? MissingLowAc(plane, bx, by) : 0;
  if (missing == 0) return transform(stored);
  Coefficients estimated;
  std::memcpy(&estimated, &stored, sizeof estimated);
  SetMissingLowAc(estimated, plane.EstimatesAt(bx, by), plane.quant, missing);
  return transform(estimated);
}

// The block rows of a part's plane in unit row uy, with the rows around
// them whose DC values an estimate reads.
struct PartRows {
  int32_t first, end;
};
PartRows RowsOf(const UnitPart& part, int32_t uy, bool predictMissingAc) {
  const int32_t margin = predictMissingAc ? 2 : 0;
  return {uy * part.v - margin, (uy + 1) * part.v + margin};
}

// Whether no scan has written any block that the unit row uy is painted
// from; then every block is flat at its level shift.
bool UnitRowUnwritten(FrameStore& store, const UnitPlan& plan, int32_t uy, bool predictMissingAc) {
  for (int i = 0; i < plan.partCount; ++i) {
    const PartRows rows = RowsOf(plan.parts[i], uy, predictMissingAc);
    if (!store.planes[plan.parts[i].frame].RowsUnwritten(rows.first, rows.end)) return false;
  }
  return true;
}

// The colour of units whose every block is flat at its level shift.
platform::COLORREF LevelShiftColour(const UnitPlan& plan) {
  int16_t levels[kMaxComponents] = {};
  for (int role = 0; role < plan.partCount; ++role) levels[role] = plan.parts[plan.byRole[role]].levelShift;
  return ColourOfSamples(plan.model, levels);
}

// Transforms the unit's stored blocks into blocks, turned (in the turned
// unit's order). True where every block is flat. Reads the store and
// nothing else of the module's state: units are transformed on several
// threads at once.
bool TransformStoredUnit(FrameStore& store, const BlockTurn& turn, int32_t ux, int32_t uy, bool predictMissingAc,
                         Block* blocks) {
  const UnitPlan& plan = turn.Frame();
  bool flat = true;
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    ComponentPlane& plane = store.planes[part.frame];
    for (int v = 0; v < part.v; ++v)
      for (int h = 0; h < part.h; ++h) {
        flat &= TransformStoredBlock(plane, ux * part.h + h, uy * part.v + v, part.levelShift, predictMissingAc, turn,
                                     blocks[turn.Slot(part.firstBlock + v * part.h + h)]);
      }
  }
  return flat;
}

// The estimates of unit row uy's blocks, a block row at a time, made from
// the DC values around them before the row's units are shared out.
void EstimateRowsFor(FrameStore& store, const UnitPlan& plan, int32_t uy) {
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    ComponentPlane& plane = store.planes[part.frame];
    const PartRows around = RowsOf(part, uy, true);
    const int32_t rows = std::min(plane.blocksHigh, store.rowsReached * part.v);
    plane.CopyDcRows(around.first, around.end, rows);
    for (int32_t by = uy * part.v; by < std::min((uy + 1) * part.v, rows); ++by) plane.EstimateRow(by, rows);
  }
}

// Paints unit row uy from the stored coefficients, its units shared out
// among the threads. With estimates, those of row uy are made first unless
// they were made beside the row before; those of the next row are made
// beside this one's units, where it is painted from the store too. Returns
// whether they were.
bool PaintStoredRow(FrameStore& store, const BlockTurn& turn, int32_t uy, bool predictMissingAc, bool estimated,
                    platform::HDC dc, BandWorkers& workers) {
  const UnitPlan& plan = turn.Frame();
  BoxPixels box{};
  if (!StoreFrameRows(dc, uy * plan.height, plan.height, box)) return false;
  if (predictMissingAc && !estimated) EstimateRowsFor(store, plan, uy);
  const bool estimateNext = predictMissingAc && uy + 1 < store.rowsReached &&
                            !UnitRowUnwritten(store, plan, uy + 1, predictMissingAc);
  workers.ForEachRange(
      store.unitsWide,
      [&](int32_t from, int32_t to) {
        Block blocks[kMaxFrameUnitBlocks];
        for (int32_t ux = from; ux < to; ++ux) {
          const bool flat = TransformStoredUnit(store, turn, ux, uy, predictMissingAc, blocks);
          PaintUnitInto(turn, blocks, box, ux * plan.width, uy * plan.height, flat);
        }
      },
      estimateNext ? std::function<void()>([&] { EstimateRowsFor(store, plan, uy + 1); }) : nullptr);
  return estimateNext;
}

// Paints the rows of units the data has reached from the stored
// coefficients, band by band. A band that no scan has written, which an
// end-of-band run can make of most of a frame from a few bytes, is one
// colour.
void PaintStoredFrame(FrameStore& store, platform::PictureBox& Target, platform::HDC& TargetDC,
                      bool predictMissingAc) {
  const BlockTurn turn(PlanFrameUnits());
  const UnitPlan& plan = turn.Frame();
  predictMissingAc = predictMissingAc && FrameProgressive;
  BandWorkers workers(DecodeThreadsFor(int64_t{ImgWidth} * ImgHeight) - 1);
  for (ComponentPlane& plane : store.planes) plane.ForgetCopiedDc();
  bool estimated = false;  // row uy's estimates were made beside the row before
  for (int32_t uy = 0; uy < store.rowsReached; ++uy) {
    if (UnitRowUnwritten(store, plan, uy, predictMissingAc)) {
      FillFrameRect(TargetDC, 0, uy * plan.height, ImgWidth, plan.height, LevelShiftColour(plan));
      estimated = false;
    } else {
      estimated = PaintStoredRow(store, turn, uy, predictMissingAc, estimated, TargetDC, workers);
    }
    EndBand(Target, TargetDC);
  }
  store.painted = true;
  store.dirty = false;
}

// Walks the scan's units into the store; where they were decoded ahead,
// from where that decode stopped.
int64_t WalkStoredScan(FrameStore& store, const ScanPlan& plan, int32_t dataStart) {
  const ScanExtent extent = ExtentOf(store, plan);
  ScanMarks marks = MarksOf(store, plan);
  LaterScans* later = store.later.get();
  if (later != nullptr) marks.rowsWalked = [later](int32_t rows) { later->WalkedRows(rows); };
  StoredScan scan(store, plan, marks);
  if (later == nullptr) return WalkScanUnits(extent.wide, extent.high, scan);
  const LaterScans::TakeUp up = later->TakeOver(plan, dataStart);
  if (up.ahead) {
    PlainBits::ResumeAt(up.place);
    scan.EndOfBandRun() = up.eobRun;
    std::copy(up.pred, up.pred + kMaxComponents, scan.Predictors());
  }
  const int64_t units = WalkScanUnits(extent.wide, extent.high, scan, up.row, up.ahead ? &up.guard : nullptr);
  later->WalkEnded();
  return units;
}

}  // namespace

FrameStore::FrameStore() = default;
FrameStore::~FrameStore() = default;

ScanPlan CurrentScanPlan() {
  ScanPlan plan;
  plan.components = ScanComponents;
  plan.progressive = FrameProgressive;
  plan.band = {ScanSs, ScanSe, ScanAh, ScanAl};
  for (int i = 0; i < ScanComponents; ++i) {
    const ScanSelector& selector = ScanSelectors[i];
    plan.frame[i] = selector.Frame;
    plan.h[i] = FrameComponents[selector.Frame].H;
    plan.v[i] = FrameComponents[selector.Frame].V;
    plan.dcTable[i] = selector.Td;
    plan.acTable[i] = selector.Ta;
    plan.table[i] = ScanSs == 0 ? ProgressiveTable{selector.Td, DCTables[selector.Td], &DCFast[selector.Td]}
                                : ProgressiveTable{selector.Ta, ACTables[selector.Ta], &ACFast[selector.Ta]};
  }
  return plan;
}

ScanExtent ExtentOf(const FrameStore& store, const ScanPlan& plan) {
  if (plan.components == 1) {
    const ComponentPlane& plane = store.planes[plan.frame[0]];
    return {plane.scanBlocksWide, plane.scanBlocksHigh, 1};
  }
  int32_t blocks = 0;
  for (int i = 0; i < plan.components; ++i) blocks += plan.h[i] * plan.v[i];
  return {store.unitsWide, store.unitsHigh, blocks};
}

ScanMarks MarksOf(FrameStore& store, const ScanPlan& plan) {
  ScanMarks marks;
  for (int i = 0; i < plan.components; ++i) marks.rowWritten[i] = store.planes[plan.frame[i]].rowWritten.get();
  marks.rowsReached = &store.rowsReached;
  return marks;
}

void FreeCoefficients::operator()(int16_t (*blocks)[8][8]) const { std::free(blocks); }

bool ScanNeedsStore() {
  if (Store || FrameProgressive) return true;
  const int16_t count = KnownComponents();
  return (count != 1 && count != 3) || ScanComponents != count;
}

bool DecodeScanToStore(platform::PictureBox& Target, platform::HDC& TargetDC) {
  if (!Store) Store = MakeStore();
  FrameStore& store = *Store;
  const ScanPlan plan = CurrentScanPlan();
  if (++store.scans > kMaxScans) return false;
  store.scanBlocks += ExtentOf(store, plan).Blocks();
  if (store.scanBlocks > kMaxScanBlocks) return false;
  for (int i = 0; i < ScanComponents; ++i) LatchQuantTable(ScanSelectors[i].Frame);
  const int32_t dataStart = FilePos;
  PrimeBitReader();
  if (FilePos >= FileLen) return true;
  if (!store.targetSized) {
    SizeTarget(Target);
    store.targetSized = true;
  }
  const int64_t units = WalkStoredScan(store, plan, dataStart);
  LeaveScan();
  if (ScanComponents == 1) NoteLowAcReached(store.planes[ScanSelectors[0].Frame], units);
  for (int i = 0; i < ScanComponents; ++i) {
    if (!FrameProgressive || ScanSs == 0) store.planes[ScanSelectors[i].Frame].dcSeen = true;
  }
  store.dirty = true;
  // The first paint shows what the DC scans hold, smoothed, while the
  // rest of the file is read.
  if (!store.painted && EveryComponentHasDc(store)) PaintStoredFrame(store, Target, TargetDC, true);
  if (store.later && !ImageEnded && FilePos < FileLen) store.later->Foresee();
  return true;
}

void FinishStoredFrame(platform::PictureBox& Target, platform::HDC& TargetDC, bool dataEndedEarly) {
  if (Store && Store->later) Store->later->TakeBackAll();
  if (Store && Store->dirty && Store->targetSized) PaintStoredFrame(*Store, Target, TargetDC, dataEndedEarly);
}

}  // namespace modJPG
