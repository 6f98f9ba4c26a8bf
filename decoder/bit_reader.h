// Bit-reader helpers shared by the bit level and the scan stage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decoder/stages.h"

namespace modJPG {

// Loads the next byte into CurByte by the stuffing rule; true when it was
// the end-of-image marker (EndOfImage is then set).
bool LoadCurByte();

// A symbol and the value of its extra bits.
struct SymbolAndValue {
  int16_t symbol;
  int16_t value;
};

// The bit reader's position over a stretch of the data that holds no 0xFF,
// with the next bits in a register, loaded four bytes at a time. There
// GetBit is plain: no stuffed byte, no marker, no restart marker ahead for
// DecodeHuffman to stop at. A symbol and its extra bits are taken here while
// 32 bits are at hand (Ready). The next symbol's lookup waits only on how
// many bits the last one took, not on a load of the data: the four bytes
// loaded when fewer than 32 bits are left come from a cursor of their own.
// A stretch ends at a stuffed FF 00 too: there the bits are put together
// byte by byte, the 00 dropped as GetBit drops it (Stuffed...). Near a
// marker the caller hands the position back (Leave), lets GetBit's path read
// on, and takes it up again (Enter).
class PlainBits {
 public:
  // Takes up the bit reader's position; not Ready where CurByte is the 0xFF
  // of a marker, EndOfImage is set or no plain stretch lies ahead.
  void Enter();
  // Writes the position back into CurByte, BitPos and FilePos.
  void Leave() const;
  // 32 bits at hand, four more bytes loaded where fewer are left and the
  // stretch holds them.
  bool Ready() {
    if (count_ >= 32) return true;
    if (next_ + 4 > limit_) return false;
    uint32_t four = 0;
    std::memcpy(&four, &FileBytes[next_], sizeof four);
    window_ = window_ << 32 | __builtin_bswap32(four);
    next_ += 4;
    count_ += 32;
    return true;
  }
  // DecodeHuffman's symbol, then ReceiveExtend's value of as many bits as
  // the symbol's low 8 (dc) or 4 bits count, at most 16.
  template <bool kDc>
  SymbolAndValue SymbolAndExtra(const HuffEntry* entries, const FastTable& fast) {
    const FastCode code = fast.next[(window_ >> (count_ - kFastBits)) & ((1u << kFastBits) - 1)];
    if (code.total != 0) {
      count_ -= code.total;
      return {code.value, code.Extra()};
    }
    int length = 0;
    const SymbolAndValue read = Decode<kDc>(code, Peek(), entries, fast, length);
    count_ -= static_cast<unsigned>(length);
    return read;
  }
  // The same where stuffed FF 00 pairs lie ahead; false, reading nothing,
  // where a marker is within 12 bytes.
  template <bool kDc>
  bool StuffedSymbolAndExtra(const HuffEntry* entries, const FastTable& fast, SymbolAndValue& read) {
    uint32_t bits = 0;
    if (!StuffedPeek(bits)) return false;
    int length = 0;
    const FastCode code = fast.next[bits >> (32 - kFastBits)];
    read = code.total != 0 ? SymbolAndValue{code.value, code.Extra()} : Decode<kDc>(code, bits, entries, fast, length);
    StuffedSkip(code.total != 0 ? code.total : length);
    return true;
  }

  // A symbol alone, as DecodeHuffman gives it, and n <= 16 bits as they
  // stand: for progressive scans, which read a value's bits only where the
  // symbol's position needs them.
  int16_t SymbolOnly(const HuffEntry* entries, const FastTable& fast) {
    const uint32_t bits = Peek();
    const FastCode code = fast.next[bits >> (32 - kFastBits)];
    int length = code.Length();
    const int16_t symbol = length != 0 ? code.value : LongSymbol(entries, fast, bits, length);
    count_ -= static_cast<unsigned>(length);
    return symbol;
  }
  int32_t RawBits(int n) {
    if (n == 0) return 0;
    const int32_t v = static_cast<int32_t>(Peek() >> (32 - n));
    count_ -= static_cast<unsigned>(n);
    return v;
  }

  template <bool kDc>
  static int ExtraBits(int16_t symbol) {
    return kDc ? std::min(symbol & 0xFF, 16) : symbol & 0x0F;
  }

  // EXTEND: v holds n bits (n <= 16); values below 2^(n-1) stand for
  // negative ones. 16 bits, which valid data never asks for, saturate.
  static int16_t ExtendBits(int32_t v, int n) {
    if (n == 0) return 0;
    const int32_t half = int32_t{1} << (n - 1);
    if (half > v) return n < 16 ? static_cast<int16_t>(v - ((int32_t{1} << n) - 1)) : INT16_MIN;
    return static_cast<int16_t>(static_cast<uint16_t>(v));
  }

 private:
  // A code whose extra bits do not lie within its fast code, from the next
  // 32 bits, which hold both (at most 16 and 16); length is set to how many
  // bits they take.
  template <bool kDc>
  static SymbolAndValue Decode(FastCode code, uint32_t bits, const HuffEntry* entries, const FastTable& fast,
                               int& length) {
    int16_t symbol = code.value;
    int codeLength = code.Length();
    if (codeLength == 0) symbol = LongSymbol(entries, fast, bits, codeLength);
    const int n = ExtraBits<kDc>(symbol);
    const int32_t extra = n == 0 ? 0 : static_cast<int32_t>((bits << codeLength) >> (32 - n));
    length = codeLength + n;
    return {symbol, ExtendBits(extra, n)};
  }
  // A code longer than kFastBits, or none: the beep, -1 and 16 bits, as
  // DecodeHuffman gives it.
  static int16_t LongSymbol(const HuffEntry* entries, const FastTable& fast, uint32_t bits, int& length);
  // The next 32 bits; Ready.
  uint32_t Peek() const { return static_cast<uint32_t>(window_ >> (count_ - 32)); }
  // Bits into FileBytes.
  uint64_t Position() const { return 8 * next_ - count_; }
  // Starts the window at a position within the stretch.
  void StartAt(uint64_t bit);
  bool StuffedPeek(uint32_t& bits) const;
  void StuffedSkip(int n);
  // The stretch from the byte on, and where loading from it ends.
  void FindStretch(int32_t byte);
  uint64_t StretchLimit() const;

  uint64_t window_ = 0;  // the next count_ bits of the data in its low bits
  unsigned count_ = 0;
  uint64_t next_ = 0;    // the next byte to load
  uint64_t limit_ = 0;   // four bytes are loaded while next_ + 4 <= limit_
  bool entered_ = false;
  // The last stretch found: no 0xFF in [from_, to_); to_ is the first 0xFF
  // (or the end of the buffer).
  int32_t from_ = 0, to_ = -1;
};

// One symbol and its extra bits where the plain stretch has ended: through
// stuffed bytes, or GetBit's path near a marker. dc: the symbol's low 8 bits
// count the extra bits; otherwise its low 4 bits, and a symbol read as
// EndOfImage is set counts as 0. The position goes in and comes out by value,
// so that the caller's copy never leaves its registers.
struct SymbolAt {
  PlainBits bits;
  SymbolAndValue read;
};
SymbolAt ReadSymbolSlowly(PlainBits bits, const HuffEntry (*tables)[256], const FastTable& fast, int16_t tableNumber,
                          bool dc);
inline SymbolAndValue ReadSlowly(PlainBits& bits, const HuffEntry (*tables)[256], const FastTable& fast,
                                 int16_t tableNumber, bool dc) {
  const SymbolAt slowly = ReadSymbolSlowly(bits, tables, fast, tableNumber, dc);
  bits = slowly.bits;
  return slowly.read;
}

// Inlined into the block loop, DC and AC alike.
template <bool kDc>
[[gnu::always_inline]] inline SymbolAndValue ReadSymbol(PlainBits& bits, const HuffEntry (*tables)[256], const FastTable& fast,
                          int16_t tableNumber) {
  if (bits.Ready()) return bits.SymbolAndExtra<kDc>(tables[tableNumber], fast);
  return ReadSlowly(bits, tables, fast, tableNumber, kDc);
}

}  // namespace modJPG
