// Progressive scans, one block at a time: spectral selection (a band Ss..Se
// of zigzag positions per scan) and successive approximation (the top bits
// of each coefficient first, the bit Al later, in refinement scans). Each
// goes on from the plain bits, which the caller takes up from the bit
// reader and hands back around one or more blocks.
#pragma once

#include <cstdint>

#include "decoder/inverse_transform.h"

namespace modJPG {

class PlainBits;

void DecodeDcFirst(PlainBits& bits, Coefficients& c, int16_t dcTable, int16_t& dcPred);
void DecodeDcRefine(PlainBits& bits, Coefficients& c);
void DecodeAcFirst(PlainBits& bits, Coefficients& c, int16_t acTable, int32_t& eobRun);
void DecodeAcRefine(PlainBits& bits, Coefficients& c, int16_t acTable, int32_t& eobRun);

}  // namespace modJPG
