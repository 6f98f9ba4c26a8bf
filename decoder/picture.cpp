#include "decoder/picture.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "decoder/colour_rows.h"
#include "decoder/limits.h"
#include "decoder/orientation.h"
#include "platform/host.h"

namespace modJPG {

void SizeTarget(platform::PictureBox& Target) {
  RefusePictureTooLarge();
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

// Each pixel through SetPixel; where the unit lies inside the picture box
// unturned, SetPixel's store is made directly into the rows of its image.
template <ColourModel kModel>
void PaintPixels(const UnitPlan& plan, platform::HDC dc, int32_t left, int32_t top, int rows, int cols) {
  constexpr int kComponents = ComponentsOf(kModel);
  const int16_t* base[kComponents] = {};
  const UnitPart* parts[kComponents] = {};
  for (int role = 0; role < kComponents; ++role) {
    parts[role] = &plan.parts[plan.byRole[role]];
    base[role] = &UnitBlocks[parts[role]->firstBlock].s[0][0];
  }
  platform::PersistentImage* image = platform::ImageOf(dc);
  const bool direct = image != nullptr && Orientation == 1 && left >= 0 && top >= 0 &&
                      left + cols <= image->Width() && top + rows <= image->Height();
  uint32_t* first = direct ? image->RowsForWriting(top, top + rows) + left : nullptr;
  for (int r = 0; r < rows; ++r) {
    const int16_t* row[kComponents] = {};
    for (int role = 0; role < kComponents; ++role) row[role] = base[role] + parts[role]->rowOffset[r];
    uint32_t* out = direct ? first + static_cast<size_t>(r) * static_cast<size_t>(image->Width()) : nullptr;
    for (int c = 0; c < cols; ++c) {
      int16_t s[kMaxComponents] = {};
      for (int role = 0; role < kComponents; ++role) s[role] = row[role][parts[role]->colOffset[c]];
      const platform::COLORREF colour = PixelColour<kModel>(s);
      if (direct) {
        out[c] = platform::ToImagePixel(colour);
      } else {
        int32_t column = left + c, boxRow = top + r;
        Orient(column, boxRow);
        platform::SetPixel(dc, column, boxRow, colour);
      }
    }
  }
}

// Whether the unit at (left, top), rows x cols of it inside the frame, can
// be painted whole into the image (turned where the orientation says so).
bool WholeUnitFits(const UnitPlan& plan, const platform::PersistentImage& image, int32_t left, int32_t top, int rows,
                   int cols) {
  const bool turned = TurnedAQuarter();
  const bool boxIsFrame = image.Width() == (turned ? ImgHeight : ImgWidth) &&
                          image.Height() == (turned ? ImgWidth : ImgHeight);
  return rows == plan.height && cols == plan.width && left >= 0 && top >= 0 && boxIsFrame;
}

// Where each component's blocks in UnitBlocks are flat at one level, the
// samples of every pixel of the unit, by colour role.
bool SharedLevels(const UnitPlan& plan, int16_t (&s)[kMaxComponents]) {
  for (int role = 0; role < ComponentsOf(plan.model); ++role) {
    const UnitPart& part = plan.parts[plan.byRole[role]];
    s[role] = UnitBlocks[part.firstBlock].s[0][0];
    for (int b = 1; b < part.h * part.v; ++b) {
      if (UnitBlocks[part.firstBlock + b].s[0][0] != s[role]) return false;
    }
  }
  return true;
}

}  // namespace

void FillFrameRect(platform::HDC dc, int32_t left, int32_t top, int32_t width, int32_t height,
                   platform::COLORREF colour) {
  width = std::min<int32_t>(width, ImgWidth - left);
  height = std::min<int32_t>(height, ImgHeight - top);
  if (width <= 0 || height <= 0) return;
  // A rectangle of the frame lands as a rectangle whatever the orientation.
  int32_t first = left, firstRow = top, last = left + width - 1, lastRow = top + height - 1;
  Orient(first, firstRow);
  Orient(last, lastRow);
  if (first > last) std::swap(first, last);
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image != nullptr && first >= 0 && firstRow >= 0 && last < image->Width() && lastRow < image->Height()) {
    const uint32_t pixel = platform::ToImagePixel(colour);
    uint32_t* row = image->RowsForWriting(firstRow, lastRow + 1) + first;
    for (int32_t r = firstRow; r <= lastRow; ++r, row += image->Width()) std::fill(row, row + (last - first + 1), pixel);
    return;
  }
  for (int32_t r = firstRow; r <= lastRow; ++r)
    for (int32_t c = first; c <= last; ++c) platform::SetPixel(dc, c, r, colour);
}

void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t left, int32_t top, bool flat) {
  int16_t levels[kMaxComponents] = {};
  if (flat && SharedLevels(plan, levels)) {
    return FillFrameRect(dc, left, top, plan.width, plan.height, ColourOfSamples(plan.model, levels));
  }
  const int rows = std::min<int32_t>(plan.height, ImgHeight - top);
  const int cols = std::min<int32_t>(plan.width, ImgWidth - left);
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image != nullptr && WholeUnitFits(plan, *image, left, top, rows, cols)) {
    if (Orientation != 1 && PaintTurnedUnit(plan, *image, left, top)) return;
    if (Orientation == 1 && PaintUnitRows(plan, image->RowsForWriting(top, top + rows) + left, image->Width())) return;
  }
  switch (plan.model) {
    case ColourModel::Grey: return PaintPixels<ColourModel::Grey>(plan, dc, left, top, rows, cols);
    case ColourModel::YCbCr: return PaintPixels<ColourModel::YCbCr>(plan, dc, left, top, rows, cols);
    case ColourModel::RGB: return PaintPixels<ColourModel::RGB>(plan, dc, left, top, rows, cols);
    case ColourModel::CMYK: return PaintPixels<ColourModel::CMYK>(plan, dc, left, top, rows, cols);
    case ColourModel::YCCK: return PaintPixels<ColourModel::YCCK>(plan, dc, left, top, rows, cols);
  }
}

void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC) {
  Target.Refresh();
  TargetDC = Target.hdc();
  platform::DoEvents();
}

}  // namespace modJPG
