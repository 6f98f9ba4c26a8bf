// The decoder's module state, in one place. Internal to decoder/ (and to the
// tests, which set it up to drive single stages).
#pragma once

#include <cstdint>
#include <memory>

#include "decoder/jpg.h"
#include "platform/large_buffer.h"

namespace modJPG {

// Table numbers the quantization and Huffman stores hold, as the format allows.
inline constexpr int kTableSlots = 4;
// Components a frame or scan can have that the decoder keeps.
inline constexpr int kMaxComponents = 4;
// Blocks in one unit of an interleaved scan: the format's limit.
inline constexpr int kMaxUnitBlocks = 10;
// Blocks in one unit of a frame painted from the frame store: each
// component's H x V blocks, which no scan header limits, up to 4 x 4 each.
inline constexpr int kMaxFrameUnitBlocks = kMaxComponents * 16;

// One component of the frame header: identifier, sampling factors (1..4)
// and quantization table.
struct FrameComponent {
  int16_t Id;
  int16_t H;
  int16_t V;
  int16_t Tq;
};

// One component of a scan header, as its selectors choose: which frame
// component (an index into FrameComponents), and its DC and AC tables.
struct ScanSelector {
  int16_t Frame;
  int16_t Td;
  int16_t Ta;
};
// Zero bytes kept behind the file's contents; reads beyond them yield 0 too.
inline constexpr int32_t kZeroTail = 16;

// --- Survive decodes: scalars that each decode overwrites where its file sets
// them, and that are never cleared between decodes.

// Frame header. Components keep frame order: the first is luminance (or
// red, or the only grey one), the second Cb, the third Cr.
extern int16_t ImgWidth;
extern int16_t ImgHeight;
extern int16_t FrameComponentCount;  // Nf; only the first kMaxComponents are kept
extern FrameComponent FrameComponents[kMaxComponents];
extern bool FrameProgressive;  // SOF2
// Scan header.
extern int16_t ScanComponents;  // Ns, how many of ScanSelectors the scan has
extern ScanSelector ScanSelectors[kMaxComponents];
// Spectral selection and successive approximation of a progressive scan.
extern int16_t ScanSs, ScanSe, ScanAh, ScanAl;
// Per decode, from the file's APP segments: Adobe APP14's colour transform
// (0: none, RGB or CMYK; 1: YCbCr; 2: YCCK), -1 without one; the EXIF
// orientation, 1 (as stored) to 8. A frame keeps the orientation its
// picture was laid out with (FrameLaidOut): one that an EXIF segment gives
// after that waits in NextOrientation (0: none) for the next frame header.
extern int16_t AdobeTransform;
extern int16_t Orientation;
extern int16_t NextOrientation;
extern bool FrameLaidOut;
// Byte source.
extern int32_t FilePos;  // index of the next byte to read
extern int32_t FileLen;  // the file's length in bytes
// Bit reader.
extern int16_t CurByte;     // the byte whose bits are being taken
extern int16_t BitPos;      // next bit of CurByte, 7 (most significant) to 0
// The format's name for the flag covers two stops: set where GetBit meets
// EOI, and where DecodeHuffman finds a restart marker that no declared
// interval expects (the scan's data stops there).
extern int16_t EndOfImage;
// Set for the rest of the decode (cleared by MakeArrays) when the bit reader
// has met EOI: a scan cut short by it ends the image, whatever follows.
extern bool ImageEnded;
// Zigzag cursor shared by ReadDQT and DecodeBlock.
extern uint8_t ZigZagPos;

// --- Live for one decode: made zero-filled at the start of LoadJPG and freed
// by its release step.

extern std::unique_ptr<Block[]> UnitBlocks;           // [kMaxFrameUnitBlocks], in decoding order
extern std::unique_ptr<int16_t[][8][8]> QuantTables;  // [table][row][column], natural order
extern std::unique_ptr<HuffEntry[][256]> DCTables;    // [table][entry]
extern std::unique_ptr<HuffEntry[][256]> ACTables;
extern std::unique_ptr<int16_t[][8][8][8]> CosTable;  // [x][y][v][u]
// The same products laid out per coefficient: [v * 8 + u][x * 8 + y], so that
// one coefficient's terms for all 64 samples are contiguous.
extern std::unique_ptr<int16_t[][64]> CosByCoefficient;
// Their top-left quarter: [v * 8 + u][QuarterLane(x, y)] for x, y in 0..3.
// The other quarters mirror it: CosTable(x, 7 - y, v, u) = (-1)^u
// CosTable(x, y, v, u) and CosTable(7 - x, y, v, u) = (-1)^v CosTable(x, y,
// v, u).
extern std::unique_ptr<int16_t[][16]> CosQuarter;
// Where sample (x, y) of the top-left quarter lies among 16 lanes: rows 0 and
// 2 in the first eight, rows 1 and 3 in the second, so that whole rows of
// the block come out of the quarters without moving lanes across halves.
constexpr int QuarterLane(int x, int y) { return (x & 1) * 8 + (x >> 1) * 4 + y; }
extern std::unique_ptr<int16_t[]> ZigZagRow;          // [zigzag position]
extern std::unique_ptr<int16_t[]> ZigZagCol;
extern std::unique_ptr<uint8_t[]> ZigZagNatural;    // row * 8 + column, from the two above
extern std::unique_ptr<uint8_t[]> ZigZagOfNatural;  // its inverse: the zigzag position of row * 8 + column
// Codes of up to kFastBits bits, looked up by the next kFastBits bits of the
// data. Built from a table's entry list, by the same scan DecodeHuffman
// makes, when a scan starts; length 0 where no code that short matches.
// Where the symbol's extra bits lie within the same bits too, total is the
// code's and their length together and extra their value as EXTEND gives it
// (|extra| < 2^9); otherwise total is 0. Four bytes, so that the lookup on
// which each next symbol waits is one load.
inline constexpr int kFastBits = 10;
struct FastCode {
  uint8_t total;
  uint8_t value;
  int16_t extraAndLength;  // extra * 16 + length

  static FastCode Of(int length, int value, int total = 0, int extra = 0) {
    return {static_cast<uint8_t>(total), static_cast<uint8_t>(value), static_cast<int16_t>(extra * 16 + length)};
  }
  int Length() const { return extraAndLength & 15; }
  int16_t Extra() const { return static_cast<int16_t>(extraAndLength >> 4); }
};
// The entries DecodeHuffman's scan can match for one code length: it stops
// at the first longer entry, and takes the first entry of the length with
// the code. Where those entries stand together with consecutive codes
// (canonical), the match is entries[first + code - firstCode] for codes
// within count; otherwise the list is scanned.
struct CodeRun {
  int16_t first;
  int16_t count;
  int32_t firstCode;
  bool canonical;
};
struct FastTable {
  FastCode next[1 << kFastBits];  // by the next kFastBits bits
  CodeRun runs[17];     // by code length, 1..16
};
extern std::unique_ptr<FastTable[]> DCFast;  // [table]
extern std::unique_ptr<FastTable[]> ACFast;
// Which table numbers this decode has defined, per store.
struct DefinedTables {
  bool quant[kTableSlots];
  bool dc[kTableSlots];
  bool ac[kTableSlots];
  // Huffman tables (re)defined since their fast codes were last built.
  bool dcFastStale[kTableSlots];
  bool acFastStale[kTableSlots];
};
extern std::unique_ptr<DefinedTables> Defined;
// The whole frame's coefficients, for progressive and multi-scan frames
// (frame_store.h); made when such a frame's first scan arrives.
struct FrameStore;
extern std::unique_ptr<FrameStore> Store;
// FileLen + kZeroTail bytes: the file, then zeros.
extern platform::LargeBuffer<uint8_t> FileBytes;

// The restart interval in units that the file's DRI segment declared, 0 for
// none; set to 0 at the start of every pass.
extern int32_t RestartInterval;

// Makes every per-decode array, zero-filled (FileBytes comes with the file),
// and frees them again; the tests use these to set up single stages.
void MakeArrays();
void ReleaseArrays();

}  // namespace modJPG
