// The file buffer and its one cursor. The whole file sits in FileBytes with
// kZeroTail zero bytes behind it; ReadByte (stages.h) is one load and one
// increment, and yields 0 anywhere past the buffer.
#include "decoder/stages.h"

namespace modJPG {

// Big-endian; the bytes are 0..255, so FF FF is 65535, never -1.
int32_t ReadWord() {
  const int32_t high = ReadByte();
  const int32_t low = ReadByte();
  return high * 256 + low;
}

// The second byte is read only when the first is 0xFF.
int16_t CheckSOI() {
  FilePos = 0;
  if (ReadByte() != 0xFF) return 0;
  return ReadByte() == 0xD8 ? 1 : 0;
}

}  // namespace modJPG
