#include "decoder/modjpg_state.h"

namespace modJPG {

int16_t ImgWidth = 0;
int16_t ImgHeight = 0;
int16_t YSampling = 0;
int16_t YQuantTable = 0;
int16_t CQuantTable = 0;
int16_t ScanComponents = 0;
int16_t YDCTable = 0;
int16_t YACTable = 0;
int16_t CDCTable = 0;
int16_t CACTable = 0;
int16_t NumQuantTables = 0;
int16_t NumDCTables = 0;
int16_t NumACTables = 0;
int32_t FilePos = 0;
int32_t FileLen = 0;
int16_t CurByte = 0;
int16_t BitPos = 0;
int16_t EndOfImage = 0;
uint8_t ZigZagPos = 0;

std::unique_ptr<Block> YBlock1, YBlock2, YBlock3, YBlock4, CbBlock, CrBlock;
std::unique_ptr<int16_t[][8][8]> QuantTables;
std::unique_ptr<HuffEntry[][256]> DCTables;
std::unique_ptr<HuffEntry[][256]> ACTables;
std::unique_ptr<int16_t[][8][8][8]> CosTable;
std::unique_ptr<int16_t[]> ZigZagRow;
std::unique_ptr<int16_t[]> ZigZagCol;
std::unique_ptr<uint8_t[]> FileBytes;
int32_t RestartInterval = 0;

}  // namespace modJPG
