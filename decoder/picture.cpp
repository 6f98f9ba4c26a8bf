#include "decoder/picture.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "decoder/colour_rows.h"
#include "decoder/decode_threads.h"
#include "decoder/limits.h"
#include "decoder/orientation.h"
#include "platform/host.h"

namespace modJPG {

void SizeTarget(platform::PictureBox& Target) {
  RefusePictureTooLarge();
  FrameLaidOut = true;
  const bool turned = TurnedAQuarter();
  Target.SetLeft(0);
  Target.SetTop(0);
  try {
    Target.SetWidth(turned ? ImgHeight : ImgWidth);
    Target.SetHeight(turned ? ImgWidth : ImgHeight);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough memory for a picture of " + FrameSizeText());
  }
}

namespace {

// Where the frame's pixels [left, left + width) x [top, top + height),
// clipped to the frame, land in the box: a rectangle whatever the
// orientation. False where none of them lies in the frame.
bool OrientedRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t& first, int32_t& firstRow,
                  int32_t& last, int32_t& lastRow) {
  width = std::min<int32_t>(width, ImgWidth - left);
  height = std::min<int32_t>(height, ImgHeight - top);
  if (width <= 0 || height <= 0) return false;
  first = left, firstRow = top, last = left + width - 1, lastRow = top + height - 1;
  Orient(first, firstRow);
  Orient(last, lastRow);
  if (first > last) std::swap(first, last);
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  return true;
}

// The rectangle's pixels of the box, as far as they lie in it, in one colour.
void FillBoxRect(const BoxPixels& box, int32_t first, int32_t firstRow, int32_t last, int32_t lastRow, uint32_t pixel) {
  first = std::max(first, 0), firstRow = std::max(firstRow, 0);
  last = std::min(last, box.width - 1), lastRow = std::min(lastRow, box.height - 1);
  if (first > last) return;  // beside the box: no row has any of its pixels
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    uint32_t* row = box.pixels + static_cast<ptrdiff_t>(r) * box.stride;
    std::fill(row + first, row + last + 1, pixel);
  }
}

// Each pixel of the turned unit (laid out as plan) whose top-left pixel
// lands at (column, row) of the box, as far as it lies in the box's columns
// first..last and rows firstRow..lastRow, and in the box.
template <ColourModel kModel>
void PaintPixels(const UnitPlan& plan, const Block* blocks, const BoxPixels& box, int32_t column, int32_t row,
                 int32_t first, int32_t firstRow, int32_t last, int32_t lastRow) {
  constexpr int kComponents = ComponentsOf(kModel);
  const int16_t* base[kComponents] = {};
  const UnitPart* parts[kComponents] = {};
  for (int role = 0; role < kComponents; ++role) {
    parts[role] = &plan.parts[plan.byRole[role]];
    base[role] = &blocks[parts[role]->firstBlock].s[0][0];
  }
  const int32_t fromR = std::max({firstRow, 0, row}) - row;
  const int32_t toR = std::min({lastRow, box.height - 1, row + plan.height - 1}) - row;
  const int32_t fromC = std::max({first, 0, column}) - column;
  const int32_t toC = std::min({last, box.width - 1, column + plan.width - 1}) - column;
  for (int32_t r = fromR; r <= toR; ++r) {
    const int16_t* samples[kComponents] = {};
    for (int role = 0; role < kComponents; ++role) samples[role] = base[role] + parts[role]->rowOffset[r];
    uint32_t* pixels = box.pixels + static_cast<ptrdiff_t>(row + r) * box.stride;
    for (int32_t c = fromC; c <= toC; ++c) {
      int16_t s[kMaxComponents] = {};
      for (int role = 0; role < kComponents; ++role) s[role] = samples[role][parts[role]->colOffset[c]];
      pixels[column + c] = platform::ToImagePixel(PixelColour<kModel>(s));
    }
  }
}

// Whether the box is the frame, turned as the orientation turns it, so that
// whole units can be painted into it by the vector rows.
bool BoxIsFrame(const BoxPixels& box) {
  const bool turned = TurnedAQuarter();
  return box.width == (turned ? ImgHeight : ImgWidth) && box.height == (turned ? ImgWidth : ImgHeight);
}

// Where each component's blocks are flat at one level, the samples of every
// pixel of the unit, by colour role.
bool SharedLevels(const UnitPlan& plan, const Block* blocks, int16_t (&s)[kMaxComponents]) {
  for (int role = 0; role < ComponentsOf(plan.model); ++role) {
    const UnitPart& part = plan.parts[plan.byRole[role]];
    s[role] = blocks[part.firstBlock].s[0][0];
    for (int b = 1; b < part.h * part.v; ++b) {
      if (blocks[part.firstBlock + b].s[0][0] != s[role]) return false;
    }
  }
  return true;
}

// The box's pixels of rect, as far as they lie in it, stored without the
// background: every one of them is painted before the box is read again.
bool StoreBoxRect(platform::HDC dc, const platform::PixelRect& rect, BoxPixels& box) {
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image == nullptr) return false;
  const platform::PixelRect in{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, image->Width()),
                               std::min(rect.bottom, image->Height())};
  if (in.Empty()) return false;
  box = {image->ForPainting(in), image->Width(), image->Height(), image->Stride()};
  return true;
}

// Where the frame's pixels [left, left + width) x [top, top + height),
// clipped to the frame, land in the box; empty where none lies in the frame.
platform::PixelRect OrientedBoxRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  int32_t first = 0, firstRow = 0, last = 0, lastRow = 0;
  if (!OrientedRect(left, top, width, height, first, firstRow, last, lastRow)) return {};
  return {first, firstRow, last + 1, lastRow + 1};
}

}  // namespace

bool StoreFrameRows(platform::HDC dc, int32_t top, int32_t height, BoxPixels& box) {
  return StoreBoxRect(dc, OrientedBoxRect(0, top, ImgWidth, height), box);
}

std::span<uint32_t> FrameRowsMemory(platform::HDC dc, int32_t top, int32_t height) {
  int32_t first = 0, firstRow = 0, last = 0, lastRow = 0;
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image == nullptr || !OrientedRect(0, top, ImgWidth, height, first, firstRow, last, lastRow)) return {};
  return image->RowsToPopulate(firstRow, lastRow + 1);
}

void PaintUnitInto(const BlockTurn& turn, const Block* blocks, const BoxPixels& box, int32_t left, int32_t top,
                   bool flat) {
  const UnitPlan& plan = turn.Box();
  const int32_t width = turn.Frame().width, height = turn.Frame().height;
  int32_t first = 0, firstRow = 0, last = 0, lastRow = 0;
  int16_t levels[kMaxComponents] = {};
  if (flat && SharedLevels(plan, blocks, levels)) {
    if (OrientedRect(left, top, width, height, first, firstRow, last, lastRow)) {
      FillBoxRect(box, first, firstRow, last, lastRow, platform::ToImagePixel(ColourOfSamples(plan.model, levels)));
    }
    return;
  }
  int32_t column = left, row = top;
  if (!turn.Upright()) turn.BoxCorner(left, top, column, row);
  const bool whole = left + width <= ImgWidth && top + height <= ImgHeight;
  if (whole && BoxIsFrame(box) && turn.RowsPainter() != nullptr) {
    turn.RowsPainter()(plan, blocks, box.pixels + static_cast<ptrdiff_t>(row) * box.stride + column, box.stride);
    return;
  }
  if (!OrientedRect(left, top, width, height, first, firstRow, last, lastRow)) return;
  switch (plan.model) {
    case ColourModel::Grey:
      return PaintPixels<ColourModel::Grey>(plan, blocks, box, column, row, first, firstRow, last, lastRow);
    case ColourModel::YCbCr:
      return PaintPixels<ColourModel::YCbCr>(plan, blocks, box, column, row, first, firstRow, last, lastRow);
    case ColourModel::RGB:
      return PaintPixels<ColourModel::RGB>(plan, blocks, box, column, row, first, firstRow, last, lastRow);
    case ColourModel::CMYK:
      return PaintPixels<ColourModel::CMYK>(plan, blocks, box, column, row, first, firstRow, last, lastRow);
    case ColourModel::YCCK:
      return PaintPixels<ColourModel::YCCK>(plan, blocks, box, column, row, first, firstRow, last, lastRow);
  }
}

void BandPainter::Paint(int32_t ux, int32_t uy, bool flat) {
  const int32_t left = ux * plan_.width, top = uy * plan_.height;
  if (uy != row_) {
    Close();
    const platform::PersistentImage* image = platform::ImageOf(dc_);
    storedBefore_ = image != nullptr ? image->Stored() : platform::PixelRect{};
    if (!StoreFrameRows(dc_, top, plan_.height, box_)) return;
    row_ = uy;
    next_ = 0;
  }
  FillBackground(next_, ux);
  PaintUnitInto(turn_, UnitBlocks.get(), box_, left, top, flat);
  next_ = ux + 1;
}

void BandPainter::Close() {
  if (row_ < 0) return;
  FillBackground(next_, plan_.Across());
  row_ = -1;
}

void BandPainter::FillBackground(int32_t fromUnit, int32_t toUnit) {
  if (fromUnit >= toUnit) return;
  const platform::PersistentImage* image = platform::ImageOf(dc_);
  if (image == nullptr) return;
  const platform::PixelRect unpainted =
      OrientedBoxRect(fromUnit * plan_.width, row_ * plan_.height, (toUnit - fromUnit) * plan_.width, plan_.height);
  platform::PixelRect parts[4];
  for (int i = 0, count = platform::Outside(unpainted, storedBefore_, parts); i < count; ++i) {
    FillBoxRect(box_, parts[i].left, parts[i].top, parts[i].right - 1, parts[i].bottom - 1, image->Background());
  }
}

void FillFrameRect(platform::HDC dc, int32_t left, int32_t top, int32_t width, int32_t height,
                   platform::COLORREF colour) {
  const platform::PixelRect rect = OrientedBoxRect(left, top, width, height);
  BoxPixels box{};
  if (StoreBoxRect(dc, rect, box)) {
    FillBoxRect(box, rect.left, rect.top, rect.right - 1, rect.bottom - 1, platform::ToImagePixel(colour));
  }
}

void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC) {
  Target.Refresh();
  TargetDC = Target.hdc();
  platform::DoEvents();
}

}  // namespace modJPG
