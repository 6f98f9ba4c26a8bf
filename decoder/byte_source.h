// The byte source: the whole file in FileBytes, kZeroTail zero bytes behind
// it, and the one cursor FilePos. A read is one load and one increment, and
// yields 0 anywhere past the buffer, never touching memory outside it.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/modjpg_state.h"

namespace modJPG {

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

// Loads the whole file at Path into FileBytes, opened for reading only, and
// sets FileLen and FilePos. Returns false for an empty file, which ends the
// decode without a message; throws, with a description, where the file
// cannot be read or is too large.
bool LoadFile(const std::string& Path);

}  // namespace modJPG
