// Frame header (SOF0/SOF1), quantization tables (DQT) and scan header (SOS).
// Component 1 is luminance; components 2 and 3 are chrominance and share one
// set of parameters, the last one read standing.
#include "decoder/stages.h"

namespace modJPG {
namespace {

bool IsStoredTable(int number) { return number >= 0 && number < kTableSlots; }

}  // namespace

// Refuses precisions other than 8 bits, sizes that do not fit 16-bit signed
// variables, and quantization table numbers outside the store.
int16_t ReadSOF() {
  ReadWord();  // Lf
  if (ReadByte() != 8) return 0;
  const int32_t height = ReadWord();
  const int32_t width = ReadWord();
  if (height > INT16_MAX || width > INT16_MAX) return 0;
  ImgHeight = static_cast<int16_t>(height);
  ImgWidth = static_cast<int16_t>(width);
  const int16_t components = ReadByte();
  for (int16_t i = 0; i < components; ++i) {
    const int16_t id = ReadByte();
    const int16_t sampling = ReadByte();
    const int16_t quantTable = ReadByte();
    if ((id == 1 || id == 2 || id == 3) && !IsStoredTable(quantTable)) return 0;
    if (id == 1) {
      YSampling = static_cast<int16_t>((sampling >> 4) * (sampling & 0x0F));
      YQuantTable = quantTable;
    } else if (id == 2 || id == 3) {
      CQuantTable = quantTable;
    }
  }
  return 1;
}

// One or more tables, each a Pq|Tq byte and 64 values in zigzag order; the
// values are stored at their natural (row, column). The running count tests
// Lq after each whole table, so the first table is read whatever Lq says:
// Lq = 67 ends after one table (3 + 64), Lq = 132 after two (68 + 64).
int16_t ReadDQT(int16_t (*tables)[8][8]) {
  const int32_t length = ReadWord();
  int16_t precisionAndTable = ReadByte();
  int32_t count = 3;
  for (;;) {
    if ((precisionAndTable >> 4) != 0) return 0;  // 16-bit values
    const int table = precisionAndTable & 0x0F;
    if (!IsStoredTable(table)) return 0;
    ZigZagPos = 0;
    count += 64;
    for (int k = 0; k < 64; ++k) {
      uint8_t row = 0, col = 0;
      NextZigZag(row, col);
      tables[table][row][col] = ReadByte();
    }
    ++NumQuantTables;
    if (count >= length) return 1;
    precisionAndTable = ReadByte();
    ++count;
  }
}

// Leaves the cursor on the first byte of entropy-coded data; Ss, Se and
// Ah|Al are stepped over unread.
int16_t ReadSOS() {
  ReadWord();  // Ls
  const int16_t components = ReadByte();
  if (components != 1 && components != 3) return 0;
  ScanComponents = components;
  for (int16_t i = 0; i < components; ++i) {
    const int16_t selector = ReadByte();
    const int16_t tables = ReadByte();
    const int16_t dcTable = static_cast<int16_t>(tables >> 4);
    const int16_t acTable = static_cast<int16_t>(tables & 0x0F);
    if (selector < 1 || selector > 3 || !IsStoredTable(dcTable) || !IsStoredTable(acTable)) return 0;
    if (selector == 1) {
      YDCTable = dcTable;
      YACTable = acTable;
    } else {
      CDCTable = dcTable;
      CACTable = acTable;
    }
  }
  FilePos += 3;
  return 1;
}

}  // namespace modJPG
