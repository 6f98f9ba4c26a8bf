// Bit-reader helpers shared by the bit level and the scan stage.
#pragma once

#include <cstdint>

#include "decoder/stages.h"

namespace modJPG {

// Loads the next byte into CurByte by the stuffing rule; true when it was
// the end-of-image marker (EndOfImage is then set).
bool LoadCurByte();

// The bit reader's position as one bit count, read 32 bits at a time, over a
// stretch of the data that holds no 0xFF. There GetBit is plain: no stuffed
// byte, no marker, no restart marker ahead for DecodeHuffman to stop at. A
// symbol and its extra bits are taken here while 32 bits remain in the
// stretch (Ready); near an 0xFF the caller hands the position back (Leave),
// lets GetBit's path read on, and takes it up again (Enter).
class PlainBits {
 public:
  // Takes up the bit reader's position; not Ready where CurByte is an
  // 0xFF, EndOfImage is set or no plain stretch lies ahead.
  void Enter();
  // Writes the position back into CurByte, BitPos and FilePos.
  void Leave() const;
  bool Ready() const { return bit_ + 32 <= end_; }
  // DecodeHuffman's symbol and ReceiveExtend's value, n <= 16.
  int16_t Symbol(const HuffEntry* entries, const FastCode* fast);
  int16_t Extend(int n);

 private:
  uint32_t Peek() const;
  uint64_t bit_ = 0;  // bits into FileBytes
  uint64_t end_ = 0;  // Ready while bit_ + 32 <= end_
  bool entered_ = false;
  // The last stretch found: no 0xFF in [from_, to_); to_ is the first 0xFF
  // (or the end of the buffer).
  int32_t from_ = 0, to_ = -1;
};

// One symbol and its extra bits, plain or through GetBit's path. dc: the
// symbol's low 8 bits count the extra bits; otherwise its low 4 bits, and a
// symbol read as EndOfImage is set counts as 0.
struct SymbolAndValue {
  int16_t symbol;
  int16_t value;
};
SymbolAndValue ReadSymbol(PlainBits& bits, const HuffEntry (*tables)[256], const FastCode (*fast)[256],
                          int16_t tableNumber, bool dc);

}  // namespace modJPG
