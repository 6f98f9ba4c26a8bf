// The decoder's stages as the driver and the tests call them. Internal to
// decoder/. Readers return 1 for success and 0 for failure; the driver turns a
// 0 into its message.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/modjpg_state.h"
#include "platform/picture_box.h"

namespace modJPG {

// Byte source (byte_source.cpp). A read at or past the end of the buffer
// yields 0 and never touches memory outside it.
inline int16_t ByteAt(int32_t at) {
  const uint32_t i = static_cast<uint32_t>(at);
  return i < static_cast<uint32_t>(FileLen) + static_cast<uint32_t>(kZeroTail) ? FileBytes[i] : 0;
}
inline int16_t ReadByte() {
  const int32_t at = FilePos;
  FilePos = static_cast<int32_t>(static_cast<uint32_t>(at) + 1u);
  return ByteAt(at);
}
int32_t ReadWord();
int16_t CheckSOI();

// Fixed tables (fixed_tables.cpp).
void BuildTables();
inline void NextZigZag(uint8_t& row, uint8_t& col) {
  const int at = ZigZagPos & 63;
  row = static_cast<uint8_t>(ZigZagRow[at]);
  col = static_cast<uint8_t>(ZigZagCol[at]);
  ZigZagPos = static_cast<uint8_t>(ZigZagPos + 1);
}

// Segment readers (segments.cpp, huffman_tables.cpp).
int16_t ReadSOF();
int16_t ReadDQT(int16_t (*tables)[8][8]);
int16_t ReadSOS();
int16_t ReadDHT();

// Bit reader (bit_reader.cpp).
// The next byte is loaded as soon as the last bit of CurByte is taken. The
// call that takes the last bit before FF D9 returns 0 and sets EndOfImage.
int16_t LastBitOfByte(int16_t bit);
inline int16_t GetBit() {
  const int16_t bit = static_cast<int16_t>((CurByte >> BitPos) & 1);
  BitPos = static_cast<int16_t>(BitPos - 1);
  return BitPos >= 0 ? bit : LastBitOfByte(bit);
}
// The table's fast codes must be current (BuildStaleFastCodes).
int16_t DecodeHuffman(const HuffEntry (*tables)[256], int16_t tableNumber);
int16_t ReceiveExtend(uint8_t n);
// Fills a table's fast codes from its entry list; a DC symbol's low 8 bits
// count its extra bits, an AC symbol's low 4.
void BuildFastCodes(const HuffEntry* entries, FastTable& fast, bool dc);
// Builds the fast codes of every table defined since they were last built:
// before a scan is decoded, so that a segment of thousands of tables costs
// no more than the tables a scan uses.
void BuildStaleFastCodes();
// DecodeHuffman's match for a code of the given length, or nullptr.
const HuffEntry* MatchCode(const HuffEntry* entries, const FastTable& fast, int32_t code, int16_t length);
// Starts the bit reader on the byte at the cursor, stuffing rule included.
void PrimeBitReader();
// At a scan's end: gives back a marker the bit reader has already taken, so
// that the driver's walk sees it.
void LeaveScan();

// Block decoding (block.cpp). Coefficients are [v][u]: vertical frequency,
// horizontal frequency.
using Coefficients = int16_t[8][8];
class PlainBits;
// The block's quantized coefficients into c, which must start all zero,
// going on from the plain bits, which the caller takes up from the bit
// reader (Enter) and hands back (Leave) around one or more blocks.
void ReadBlockCoefficients(PlainBits& bits, Coefficients& c, const HuffEntry (*dcTables)[256], int16_t dcTable,
                           const HuffEntry (*acTables)[256], int16_t acTable, int16_t& dcPred);
// Dequantizes and inverse-transforms; levelShift is added to every sample.
// True where the block is flat (no AC coefficient).
bool TransformBlock(const Coefficients& c, const int16_t (&quant)[8][8], int16_t levelShift, Block& out);
// Bit n set where the coefficient at natural position n is not 0.
uint64_t NonZeroCoefficients(const Coefficients& c);
// Reads and transforms one block; the first form goes on from the plain
// bits, which the caller takes up from the bit reader (Enter) and hands back
// (Leave) around one or more blocks; the second starts from the bit reader
// and ends there.
void DecodeBlock(PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable,
                 const HuffEntry (*acTables)[256], int16_t acTable, const int16_t (*quantTables)[8][8],
                 int16_t quantTable, int16_t& dcPred, int16_t levelShift);
void DecodeBlock(Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
                 int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred,
                 int16_t levelShift);
// One block of a unit, in the order the scan codes them: where it goes in
// UnitBlocks, its component's place in the scan (for the DC predictor) and
// tables, and its level shift.
struct UnitBlockStep {
  int16_t block, component, dcTable, acTable, quantTable, levelShift;
};
// DecodeBlock for each of a unit's blocks in turn, the plain bits held in
// registers from the first block to the last. True where every block is
// flat (no AC coefficient).
bool DecodeUnitBlocks(PlainBits& bits, const UnitBlockStep* steps, int count, int16_t* pred);

// Painting (paint.cpp): a sequential scan that holds every component of the
// frame, decoded and painted band by band.
void PaintScan(platform::PictureBox& Target, platform::HDC& TargetDC);
void YCbCrToRGB(int16_t Y, int16_t Cb, int16_t Cr, int16_t& red, int16_t& green, int16_t& blue);

// EXIF (exif.cpp): the orientation tag of an APP1 segment; the cursor stands
// on its length field and is left anywhere inside the segment.
int16_t ReadExifOrientation();

// Makes every per-decode array, zero-filled (FileBytes comes with the file),
// and frees them again; the tests use these to set up single stages.
void MakeArrays();
void ReleaseArrays();

}  // namespace modJPG
