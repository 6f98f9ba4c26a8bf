#include "decoder/unit_layout.h"

#include "decoder/segments.h"

namespace modJPG {
namespace {

// Luminance, RGB, CMY and K samples are level-shifted; chrominance is
// centred on zero, as the colour conversion expects it.
int16_t LevelShift(ColourModel model, int16_t frameIndex) {
  const bool chroma = (model == ColourModel::YCbCr || model == ColourModel::YCCK) && (frameIndex == 1 || frameIndex == 2);
  return chroma ? 0 : 128;
}

// Sample row = r / sy lies in block row row / 8, at row % 8 of its block;
// likewise for columns. Blocks are 64 samples, h to a block row.
UnitPart MakePart(int16_t frame, int16_t levelShift, int firstBlock, int h, int v, int sx, int sy) {
  UnitPart part{frame, levelShift, firstBlock, h, v, sx, sy, {}, {}};
  for (int r = 0; r < kMaxUnitSize; ++r) {
    const int row = r / sy;
    part.rowOffset[r] = static_cast<int16_t>((row / 8) * h * 64 + (row % 8) * 8);
  }
  for (int c = 0; c < kMaxUnitSize; ++c) {
    const int col = c / sx;
    part.colOffset[c] = static_cast<int16_t>((col / 8) * 64 + col % 8);
  }
  return part;
}

// Units of the given frame components, in decoding order: each laid out
// from its own sampling factors within units of the largest.
UnitPlan PlanComponentUnits(ColourModel model, const int16_t* frames, int count) {
  UnitPlan plan{};
  plan.model = model;
  const int16_t hMax = MaxH(), vMax = MaxV();
  plan.width = 8 * hMax;
  plan.height = 8 * vMax;
  plan.partCount = count;
  int block = 0;
  for (int i = 0; i < count; ++i) {
    const int16_t frame = frames[i];
    const FrameComponent& c = FrameComponents[frame];
    plan.parts[i] = MakePart(frame, LevelShift(model, frame), block, c.H, c.V, hMax / c.H, vMax / c.V);
    plan.byRole[frame] = i;
    block += c.H * c.V;
  }
  return plan;
}

}  // namespace

UnitPlan TransposedPlan(const UnitPlan& plan) {
  UnitPlan transposed = plan;
  transposed.width = plan.height;
  transposed.height = plan.width;
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    transposed.parts[i] = MakePart(part.frame, part.levelShift, part.firstBlock, part.v, part.h, part.sy, part.sx);
  }
  return transposed;
}

UnitPlan PlanScanUnits() {
  if (ScanComponents == 1) {
    UnitPlan plan{};
    const int16_t frame = ScanSelectors[0].Frame;
    plan.model = ColourModel::Grey;
    plan.width = plan.height = 8;
    plan.partCount = 1;
    plan.parts[0] = MakePart(frame, LevelShift(FrameColourModel(), frame), 0, 1, 1, 1, 1);
    return plan;
  }
  int16_t frames[kMaxComponents];
  for (int i = 0; i < ScanComponents; ++i) frames[i] = ScanSelectors[i].Frame;
  return PlanComponentUnits(FrameColourModel(), frames, ScanComponents);
}

UnitPlan PlanFrameUnits() {
  const ColourModel model = FrameColourModel();
  const int16_t frames[kMaxComponents] = {0, 1, 2, 3};
  return PlanComponentUnits(model, frames, model == ColourModel::Grey ? 1 : KnownComponents());
}

}  // namespace modJPG
