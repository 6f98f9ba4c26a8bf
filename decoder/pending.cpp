// Placeholders for the stages that are not built yet: each reader refuses, so
// the driver reports the segment's message.
#include "decoder/stages.h"

namespace modJPG {

int16_t ReadSOF() { return 0; }
int16_t ReadDQT(int16_t (*)[8][8]) { return 0; }
int16_t ReadSOS() { return 0; }
int16_t ReadDHT() { return 0; }

// Only the set-up's priming read and end test: nothing is painted yet.
void PaintScan(platform::PictureBox&, platform::HDC&) {
  BitPos = 7;
  CurByte = ReadByte();
}

}  // namespace modJPG
