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

enum class ColourModel { Grey, YCbCr, RGB };

// One scan component's share of a unit: h x v blocks, each of its samples
// covering sx x sy pixels.
struct UnitPart {
  const ScanComponent* scan;
  int16_t quantTable;
  int16_t levelShift;
  int firstBlock;
  int h, v;
  int sx, sy;
};

// How the units of a scan are decoded and painted. Greyscale and one-
// component scans are one 8x8 block per unit. Interleaved scans lay each
// component out from its own sampling factors: luminance 2x1 with
// chrominance 1x1 gives a 16 x 8 unit of Y1 Y2 Cb Cr, each chrominance
// sample covering 2 x 1 pixels.
struct UnitPlan {
  ColourModel model;
  int width, height;
  int partCount;
  UnitPart parts[kMaxComponents];
  int byRole[3];  // the part of each colour role: Y, Cb, Cr or R, G, B
};

bool IsRgbFrame() {
  if (AdobeTransform == 0) return true;
  return AdobeTransform < 0 && FrameComponents[0].Id == 'R' && FrameComponents[1].Id == 'G' &&
         FrameComponents[2].Id == 'B';
}

UnitPlan PlanUnits() {
  UnitPlan plan{};
  plan.partCount = ScanComponents;
  if (ScanComponents == 1) {
    const ScanComponent& scan = ScanComps[0];
    const bool chroma = FrameComponentCount == 3 && scan.Frame != 0 && !IsRgbFrame();
    plan.model = ColourModel::Grey;
    plan.width = plan.height = 8;
    plan.parts[0] = {&scan, FrameComponents[scan.Frame].Tq, static_cast<int16_t>(chroma ? 0 : 128), 0, 1, 1, 1, 1};
    return plan;
  }
  plan.model = IsRgbFrame() ? ColourModel::RGB : ColourModel::YCbCr;
  int16_t hMax = 1, vMax = 1;
  for (int16_t i = 0; i < std::min<int16_t>(FrameComponentCount, kMaxComponents); ++i) {
    hMax = std::max(hMax, FrameComponents[i].H);
    vMax = std::max(vMax, FrameComponents[i].V);
  }
  plan.width = 8 * hMax;
  plan.height = 8 * vMax;
  int block = 0;
  for (int i = 0; i < ScanComponents; ++i) {
    const ScanComponent& scan = ScanComps[i];
    const FrameComponent& frame = FrameComponents[scan.Frame];
    const bool luma = scan.Frame == 0 || plan.model == ColourModel::RGB;
    plan.parts[i] = {&scan, frame.Tq, static_cast<int16_t>(luma ? 128 : 0), block, frame.H, frame.V,
                     hMax / frame.H, vMax / frame.V};
    plan.byRole[scan.Frame] = i;
    block += frame.H * frame.V;
  }
  return plan;
}

void DecodeUnit(const UnitPlan& plan, int16_t (&pred)[kMaxComponents]) {
  for (int i = 0; i < plan.partCount; ++i) {
    const UnitPart& part = plan.parts[i];
    for (int b = 0; b < part.h * part.v; ++b) {
      DecodeBlock(UnitBlocks[part.firstBlock + b], DCTables.get(), part.scan->Td, ACTables.get(), part.scan->Ta,
                  QuantTables.get(), part.quantTable, pred[i], part.levelShift);
    }
  }
}

// The part's sample for unit pixel (r, c).
int16_t SampleAt(const UnitPart& part, int r, int c) {
  const int row = r / part.sy;
  const int col = c / part.sx;
  return UnitBlocks[part.firstBlock + (row / 8) * part.h + col / 8].s[row % 8][col % 8];
}

uint32_t Level(int16_t v) { return static_cast<uint32_t>(std::clamp<int16_t>(v, 0, 255)); }

platform::COLORREF UnitColour(const UnitPlan& plan, int r, int c) {
  if (plan.model == ColourModel::Grey) {
    const uint32_t level = Level(SampleAt(plan.parts[0], r, c));
    return platform::RGB(level, level, level);
  }
  const int16_t first = SampleAt(plan.parts[plan.byRole[0]], r, c);
  const int16_t second = SampleAt(plan.parts[plan.byRole[1]], r, c);
  const int16_t third = SampleAt(plan.parts[plan.byRole[2]], r, c);
  if (plan.model == ColourModel::RGB) return platform::RGB(Level(first), Level(second), Level(third));
  int16_t red = 0, green = 0, blue = 0;
  YCbCrToRGB(first, second, third, red, green, blue);
  return platform::RGB(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
}

// Pixels of units that reach past the frame's right or bottom edge are
// decoded but not painted.
void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t x, int32_t y) {
  const int rows = std::min<int32_t>(plan.height, ImgHeight - y);
  const int cols = std::min<int32_t>(plan.width, ImgWidth - x);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) platform::SetPixel(dc, x + c, y + r, UnitColour(plan, r, c));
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
  PrimeBitReader();
  if (FilePos >= FileLen) return;
  Target.SetLeft(0);
  Target.SetTop(0);
  Target.SetWidth(ImgWidth);
  Target.SetHeight(ImgHeight);
  const UnitPlan plan = PlanUnits();

  int16_t pred[kMaxComponents] = {};
  int32_t x = 0;
  int32_t y = 0;
  int32_t unitsInInterval = 0;
  do {
    if (RestartInterval != 0 && unitsInInterval == RestartInterval) {
      StartNextInterval();
      std::fill(std::begin(pred), std::end(pred), int16_t{0});
      unitsInInterval = 0;
    }
    DecodeUnit(plan, pred);
    ++unitsInInterval;
    PaintUnit(plan, TargetDC, x, y);
    x += plan.width;
    if (x >= ImgWidth) {
      x = 0;
      y += plan.height;
      Target.Refresh();
      TargetDC = Target.hdc();
      platform::DoEvents();
    }
  } while (FilePos < FileLen && y < ImgHeight);
}

}  // namespace modJPG
