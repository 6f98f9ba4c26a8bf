// The decoder's module state, in one place. Internal to decoder/ (and to the
// tests, which set it up to drive single stages).
#pragma once

#include <cstdint>
#include <memory>

#include "decoder/jpg.h"

namespace modJPG {

// Table numbers the quantization and Huffman stores hold.
inline constexpr int kTableSlots = 2;
// Zero bytes kept behind the file's contents; reads beyond them yield 0 too.
inline constexpr int32_t kZeroTail = 16;

// --- Survive decodes: scalars that each decode overwrites where its file sets
// them, and that are never cleared between decodes.

// Frame header.
extern int16_t ImgWidth;
extern int16_t ImgHeight;
extern int16_t YSampling;    // luminance Hi x Vi
extern int16_t YQuantTable;
extern int16_t CQuantTable;
// Scan header.
extern int16_t ScanComponents;
extern int16_t YDCTable;
extern int16_t YACTable;
extern int16_t CDCTable;
extern int16_t CACTable;
// Table counters, set to 0 at the start of every pass over the markers.
extern int16_t NumQuantTables;
extern int16_t NumDCTables;
extern int16_t NumACTables;
// Byte source.
extern int32_t FilePos;  // index of the next byte to read
extern int32_t FileLen;  // the file's length in bytes
// Bit reader.
extern int16_t CurByte;     // the byte whose bits are being taken
extern int16_t BitPos;      // next bit of CurByte, 7 (most significant) to 0
extern int16_t EndOfImage;  // set at EOI, and when a restart marker stops a scan
// Zigzag cursor shared by ReadDQT and DecodeBlock.
extern uint8_t ZigZagPos;

// --- Live for one decode: made zero-filled at the start of LoadJPG and freed
// by its release step.

extern std::unique_ptr<Block> YBlock1, YBlock2, YBlock3, YBlock4, CbBlock, CrBlock;
extern std::unique_ptr<int16_t[][8][8]> QuantTables;  // [table][row][column], natural order
extern std::unique_ptr<HuffEntry[][256]> DCTables;    // [table][entry]
extern std::unique_ptr<HuffEntry[][256]> ACTables;
extern std::unique_ptr<int16_t[][8][8][8]> CosTable;  // [x][y][v][u]
extern std::unique_ptr<int16_t[]> ZigZagRow;          // [zigzag position]
extern std::unique_ptr<int16_t[]> ZigZagCol;
// FileLen + kZeroTail bytes: the file, then zeros.
extern std::unique_ptr<uint8_t[]> FileBytes;

// The restart interval in units that the file's DRI segment declared, 0 for
// none; set to 0 at the start of every pass.
extern int32_t RestartInterval;

}  // namespace modJPG
