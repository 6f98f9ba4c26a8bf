/*
 * Holds the state the decoder's parts share: plain values from the headers and the read position,
 * and heap tables that exist only between MakeArrays and ReleaseArrays. Neither function resets
 * the header values or the position, so those keep what the last decode left until other code sets
 * them.
 */
#include "decoder/modjpg_state.h"

#include "decoder/frame_store.h"

namespace modJPG {

int16_t ImgWidth = 0;
int16_t ImgHeight = 0;
int16_t FrameComponentCount = 0;
FrameComponent FrameComponents[kMaxComponents] = {};
bool FrameProgressive = false;
int16_t ScanComponents = 0;
ScanSelector ScanSelectors[kMaxComponents] = {};
// The band 0 to 63 covers a whole block, as a sequential scan codes it.
int16_t ScanSs = 0, ScanSe = 63, ScanAh = 0, ScanAl = 0;
int16_t AdobeTransform = -1;
int16_t Orientation = 1;
// 0 means none is waiting. An EXIF orientation of 6 read after the frame is laid out waits here,
// and the next accepted frame header moves it to Orientation.
int16_t NextOrientation = 0;
bool FrameLaidOut = false;
int32_t FilePos = 0;
int32_t FileLen = 0;
int16_t CurByte = 0;
int16_t BitPos = 0;
int16_t EndOfImage = 0;
bool ImageEnded = false;
uint8_t ZigZagPos = 0;

std::unique_ptr<Block[]> UnitBlocks;
std::unique_ptr<int16_t[][8][8]> QuantTables;
std::unique_ptr<HuffEntry[][256]> DCTables;
std::unique_ptr<HuffEntry[][256]> ACTables;
std::unique_ptr<int16_t[][8][8][8]> CosTable;
std::unique_ptr<int16_t[][64]> CosByCoefficient;
std::unique_ptr<int16_t[][16]> CosQuarter;
std::unique_ptr<int16_t[]> ZigZagRow;
std::unique_ptr<int16_t[]> ZigZagCol;
std::unique_ptr<uint8_t[]> ZigZagNatural;
std::unique_ptr<uint8_t[]> ZigZagOfNatural;
std::unique_ptr<FastTable[]> DCFast;
std::unique_ptr<FastTable[]> ACFast;
std::unique_ptr<DefinedTables> Defined;
std::unique_ptr<FrameStore> Store;
platform::LargeBuffer<uint8_t> FileBytes;
int32_t RestartInterval = 0;


// Must run before a table is used. The arrays start value-initialized, so the zigzag and cosine
// tables hold nothing usable until they are filled.
void MakeArrays() {
  UnitBlocks = std::make_unique<Block[]>(kMaxFrameUnitBlocks);
  QuantTables = std::make_unique<int16_t[][8][8]>(kTableSlots);
  DCTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  ACTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  CosTable = std::make_unique<int16_t[][8][8][8]>(8);
  CosByCoefficient = std::make_unique<int16_t[][64]>(64);
  CosQuarter = std::make_unique<int16_t[][16]>(64);
  ZigZagRow = std::make_unique<int16_t[]>(64);
  ZigZagCol = std::make_unique<int16_t[]>(64);
  ZigZagNatural = std::make_unique<uint8_t[]>(64);
  ZigZagOfNatural = std::make_unique<uint8_t[]>(64);
  DCFast = std::make_unique<FastTable[]>(kTableSlots);
  ACFast = std::make_unique<FastTable[]>(kTableSlots);
  // Made anew so that a scan is refused until its tables have been defined in this decode.
  Defined = std::make_unique<DefinedTables>();
  Store.reset();
  ImageEnded = false;
}

void ReleaseArrays() {
  Store.reset();  // first: its threads read the others
  // MakeArrays does not bring this buffer back; the file has to be loaded again.
  FileBytes.reset();
  UnitBlocks.reset();
  QuantTables.reset();
  DCTables.reset();
  ACTables.reset();
  CosTable.reset();
  CosByCoefficient.reset();
  CosQuarter.reset();
  ZigZagRow.reset();
  ZigZagCol.reset();
  ZigZagNatural.reset();
  ZigZagOfNatural.reset();
  DCFast.reset();
  ACFast.reset();
  Defined.reset();
}

}  // namespace modJPG
