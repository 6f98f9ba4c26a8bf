// The frame header (SOF0, SOF1, SOF2), quantization tables (DQT) and scan
// header (SOS). Readers return 1 for success and 0 for failure; the marker
// walk turns a 0 into its message.
#pragma once

#include <cstdint>

#include "decoder/modjpg_state.h"

namespace modJPG {

int16_t ReadSOF();
int16_t ReadDQT(int16_t (*tables)[8][8]);
int16_t ReadSOS();

// The frame's components the decoder keeps: at most kMaxComponents.
int16_t KnownComponents();
// The largest sampling factors of the frame.
int16_t MaxH();
int16_t MaxV();

}  // namespace modJPG
