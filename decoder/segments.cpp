// Frame header (SOF0/SOF1), quantization tables (DQT) and scan header (SOS).
#include <algorithm>
#include <iterator>

#include "decoder/segments.h"

#include "decoder/byte_source.h"
#include "decoder/fixed_tables.h"

namespace modJPG {
namespace {

bool IsStoredTable(int number) { return number >= 0 && number < kTableSlots; }

}  // namespace

// Refuses precisions other than 8 bits, sizes that do not fit 16-bit signed
// variables, sampling factors outside 1..4 and quantization table numbers
// outside the store; a refused header stores nothing. Components past
// kMaxComponents are read and dropped.
int16_t ReadSOF() {
  ReadWord();  // Lf
  if (ReadByte() != 8) return 0;
  const int32_t height = ReadWord();
  const int32_t width = ReadWord();
  if (height > INT16_MAX || width > INT16_MAX) return 0;
  const int16_t count = ReadByte();
  FrameComponent components[kMaxComponents] = {};
  for (int16_t i = 0; i < count; ++i) {
    FrameComponent c;
    c.Id = ReadByte();
    const int16_t sampling = ReadByte();
    c.H = static_cast<int16_t>(sampling >> 4);
    c.V = static_cast<int16_t>(sampling & 0x0F);
    c.Tq = ReadByte();
    if (c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4 || !IsStoredTable(c.Tq)) return 0;
    if (i < kMaxComponents) components[i] = c;
  }
  ImgHeight = static_cast<int16_t>(height);
  ImgWidth = static_cast<int16_t>(width);
  if (count == 0) return 1;
  FrameComponentCount = count;
  std::copy(std::begin(components), std::end(components), FrameComponents);
  return 1;
}

// One or more tables, each a Pq|Tq byte and 64 values in zigzag order, one
// byte each (Pq 0) or two, big-endian (Pq 1); the values are stored at their
// natural (row, column). A 16-bit value above 32767 does not fit the store:
// the table is refused. The running count tests Lq after each whole table,
// so the first table is read whatever Lq says: Lq = 67 ends after one 8-bit
// table (3 + 64), Lq = 132 after two (68 + 64), Lq = 131 after one 16-bit
// table (3 + 128). A segment of length 2 holds no table.
int16_t ReadDQT(int16_t (*tables)[8][8]) {
  const int32_t length = ReadWord();
  if (length == 2) return 1;
  int16_t precisionAndTable = ReadByte();
  int32_t count = 3;
  for (;;) {
    const int precision = precisionAndTable >> 4;
    if (precision > 1) return 0;
    const int table = precisionAndTable & 0x0F;
    if (!IsStoredTable(table)) return 0;
    ZigZagPos = 0;
    count += precision == 0 ? 64 : 128;
    for (int k = 0; k < 64; ++k) {
      uint8_t row = 0, col = 0;
      NextZigZag(row, col);
      const int32_t value = precision == 0 ? ReadByte() : ReadWord();
      if (value > INT16_MAX) return 0;
      tables[table][row][col] = static_cast<int16_t>(value);
    }
    Defined->quant[table] = true;
    if (count >= length) return 1;
    precisionAndTable = ReadByte();
    ++count;
  }
}

// Each selector must name a component of the frame. Leaves the cursor on the
// first byte of entropy-coded data.
int16_t ReadSOS() {
  ReadWord();  // Ls
  const int16_t components = ReadByte();
  if (components < 1 || components > kMaxComponents) return 0;
  ScanComponents = components;
  const int16_t known = FrameComponentCount < kMaxComponents ? FrameComponentCount : int16_t{kMaxComponents};
  for (int16_t i = 0; i < components; ++i) {
    const int16_t selector = ReadByte();
    const int16_t tables = ReadByte();
    ScanSelector& scan = ScanSelectors[i];
    scan.Frame = -1;
    for (int16_t f = 0; f < known; ++f) {
      if (FrameComponents[f].Id == selector) scan.Frame = f;
    }
    scan.Td = static_cast<int16_t>(tables >> 4);
    scan.Ta = static_cast<int16_t>(tables & 0x0F);
    if (scan.Frame < 0 || !IsStoredTable(scan.Td) || !IsStoredTable(scan.Ta)) return 0;
  }
  ScanSs = ReadByte();
  ScanSe = ReadByte();
  const int16_t approximation = ReadByte();
  ScanAh = static_cast<int16_t>(approximation >> 4);
  ScanAl = static_cast<int16_t>(approximation & 0x0F);
  return 1;
}

int16_t KnownComponents() { return std::min<int16_t>(FrameComponentCount, kMaxComponents); }

int16_t MaxH() {
  int16_t h = 1;
  for (int16_t i = 0; i < KnownComponents(); ++i) h = std::max(h, FrameComponents[i].H);
  return h;
}

int16_t MaxV() {
  int16_t v = 1;
  for (int16_t i = 0; i < KnownComponents(); ++i) v = std::max(v, FrameComponents[i].V);
  return v;
}

}  // namespace modJPG
