// PaintScan: decodes a scan unit by unit, paints every pixel inside the
// frame with SetPixel, and after each band of units shows the picture and
// yields to the window system. YCbCrToRGB is the colour conversion.
#include <algorithm>

#include "decoder/bit_reader.h"
#include "decoder/numeric.h"
#include "decoder/stages.h"
#include "platform/host.h"

namespace modJPG {
namespace {

// The unit layouts: greyscale and colour 1x1 are one 8x8 block of luminance,
// 2x1 two blocks side by side, 2x2 a square of four; each chrominance
// component has one block per unit, stretched over it.
struct Layout {
  int lumaBlocks;  // 0 when no unit can be decoded
  int width;
  int height;
  bool colour;
};

Layout ChooseLayout() {
  if (ScanComponents == 1) return {1, 8, 8, false};
  switch (YSampling) {
    case 1: return {1, 8, 8, true};
    case 2: return {2, 16, 8, true};
    case 4: return {4, 16, 16, true};
    default: return {0, 0, 0, true};
  }
}

struct Predictors {
  int16_t y = 0;
  int16_t cb = 0;
  int16_t cr = 0;
};

Block* LumaBlock(int index) {
  Block* const blocks[4] = {YBlock1.get(), YBlock2.get(), YBlock3.get(), YBlock4.get()};
  return blocks[index];
}

void DecodeUnit(const Layout& layout, Predictors& pred) {
  for (int b = 0; b < layout.lumaBlocks; ++b) {
    DecodeBlock(*LumaBlock(b), DCTables.get(), YDCTable, ACTables.get(), YACTable, QuantTables.get(), YQuantTable,
                pred.y);
  }
  if (!layout.colour) return;
  DecodeBlock(*CbBlock, DCTables.get(), CDCTable, ACTables.get(), CACTable, QuantTables.get(), CQuantTable, pred.cb);
  DecodeBlock(*CrBlock, DCTables.get(), CDCTable, ACTables.get(), CACTable, QuantTables.get(), CQuantTable, pred.cr);
}

platform::COLORREF Grey(int16_t v) {
  const uint32_t level = static_cast<uint32_t>(std::clamp<int16_t>(v, 0, 255));
  return platform::RGB(level, level, level);
}

// Unit pixel (r, c): luminance from the block that covers it; chrominance
// halved in each direction the unit is two blocks wide or high.
platform::COLORREF UnitColour(const Layout& layout, int r, int c) {
  const Block& luma = *LumaBlock((r / 8) * 2 + c / 8);
  const int16_t y = luma.s[r % 8][c % 8];
  if (!layout.colour) return Grey(y);
  const int cr = layout.height == 16 ? r / 2 : r;
  const int cc = layout.width == 16 ? c / 2 : c;
  int16_t red = 0, green = 0, blue = 0;
  YCbCrToRGB(y, CbBlock->s[cr][cc], CrBlock->s[cr][cc], red, green, blue);
  return platform::RGB(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
}

// Pixels of units that reach past the frame's right or bottom edge are
// decoded but not painted.
void PaintUnit(const Layout& layout, platform::HDC dc, int32_t x, int32_t y) {
  const int rows = std::min<int32_t>(layout.height, ImgHeight - y);
  const int cols = std::min<int32_t>(layout.width, ImgWidth - x);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) platform::SetPixel(dc, x + c, y + r, UnitColour(layout, r, c));
  }
}

// The marker code at `at` (the byte behind an 0xFF), or -1 where no marker
// starts: no 0xFF, a stuffed FF 00, or fill FF FF.
int16_t MarkerCodeAt(int32_t at) {
  const int32_t saved = FilePos;
  FilePos = at;
  const bool marker = ReadByte() == 0xFF;
  const int16_t code = ReadByte();
  FilePos = saved;
  return marker && code != 0x00 && code != 0xFF ? code : -1;
}

bool IsRestartCode(int16_t code) { return code >= 0xD0 && code <= 0xD7; }

// Starts the bit reader afresh on the byte at the cursor, which goes through
// the stuffing rule like every other byte.
void PrimeBitReader() {
  BitPos = 7;
  LoadCurByte();
}

// Between two restart intervals: the rest of the current byte is dropped and
// the restart marker stepped over, whether the bit reader has already taken it
// (the interval ended on a byte boundary) or it lies at the cursor. Where it
// is neither, decoding resynchronises at the next restart marker ahead; a
// marker of another kind stops the search and is left for the driver.
void StartNextInterval() {
  const bool alreadyTaken = CurByte == 0xFF && IsRestartCode(MarkerCodeAt(FilePos - 2));
  if (!alreadyTaken) {
    int16_t code = MarkerCodeAt(FilePos);
    for (; FilePos < FileLen && code == -1; code = MarkerCodeAt(FilePos)) ++FilePos;
    if (IsRestartCode(code)) FilePos += 2;
  }
  EndOfImage = 0;
  PrimeBitReader();
}

}  // namespace

void YCbCrToRGB(int16_t Y, int16_t Cb, int16_t Cr, int16_t& red, int16_t& green, int16_t& blue) {
  const double cr7 = Mul16(7, Cr);
  const double cb7 = Mul16(7, Cb);
  const double cr18 = Mul16(18, Cr);
  const double cb40 = Mul16(40, Cb);
  red = RoundTo16(cr7 / 5 + Y);
  green = RoundTo16((Y - cb7 / 20) - cr18 / 25);
  blue = RoundTo16(cb40 / 23 + Y);
  red = std::clamp<int16_t>(red, 0, 255);
  green = std::clamp<int16_t>(green, 0, 255);
  blue = std::clamp<int16_t>(blue, 0, 255);
}

// The unit loop runs at least once and stops when the data or the frame's
// height is used up; both tests run after every unit.
void PaintScan(platform::PictureBox& Target, platform::HDC& TargetDC) {
  Predictors pred;
  PrimeBitReader();
  if (FilePos >= FileLen) return;
  Target.SetLeft(0);
  Target.SetTop(0);
  Target.SetWidth(ImgWidth);
  Target.SetHeight(ImgHeight);
  const Layout layout = ChooseLayout();
  if (layout.lumaBlocks == 0) return;

  int32_t x = 0;
  int32_t y = 0;
  int32_t unitsInInterval = 0;
  do {
    if (RestartInterval != 0 && unitsInInterval == RestartInterval) {
      StartNextInterval();
      pred = Predictors{};
      unitsInInterval = 0;
    }
    DecodeUnit(layout, pred);
    ++unitsInInterval;
    PaintUnit(layout, TargetDC, x, y);
    x += layout.width;
    if (x >= ImgWidth) {
      x = 0;
      y += layout.height;
      Target.Refresh();
      TargetDC = Target.hdc();
      platform::DoEvents();
    }
  } while (FilePos < FileLen && y < ImgHeight);
}

}  // namespace modJPG
