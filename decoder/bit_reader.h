// Bit-reader helpers shared by the bit level and the scan stage.
#pragma once

#include "decoder/stages.h"

namespace modJPG {

// Loads the next byte into CurByte by the stuffing rule; true when it was
// the end-of-image marker (EndOfImage is then set).
bool LoadCurByte();

}  // namespace modJPG
