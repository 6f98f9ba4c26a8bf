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

inline bool IsRestartCode(int16_t code) { return code >= 0xD0 && code <= 0xD7; }
// The marker code at `at` (the byte behind an 0xFF), or -1 where no marker
// starts: no 0xFF, a stuffed FF 00, or fill FF FF.
int16_t MarkerCodeAt(int32_t at);

// A symbol and the value of its extra bits.
struct SymbolAndValue {
  int16_t symbol;
  int16_t value;
};

// The bit reader's position with the next bits in a register, over data
// where GetBit is plain: bytes, and pairs of an FF and a byte that GetBit
// drops with nothing else happening (stuffed FF 00; with a restart interval,
// restart markers, which GetBit reads as eight 1-bits), with no other marker
// near enough for GetBit to load it or for DecodeHuffman's look for a
// restart marker to find it. A symbol and its extra bits are taken here
// while 32 bits are at hand (Ready, else Refill). The next symbol's lookup
// waits only on how many bits the last one took, not on a load of the data:
// the bytes loaded when fewer than 32 bits are left come from a cursor of
// their own, four at once where no 0xFF is among them. Near a marker the
// caller hands the position back (Leave), lets GetBit's path read on, and
// takes it up again (Enter).
class PlainBits {
 public:
  // Takes up the bit reader's position; not Ready where CurByte is the 0xFF
  // of a marker or EndOfImage is set.
  void Enter();
  // Writes the position back into CurByte, BitPos and FilePos.
  void Leave() const;
  // 32 bits at hand, four more bytes loaded where fewer are left and no
  // 0xFF is among them; where one is, Refill loads on.
  bool Ready() {
    if (count_ >= 32) return true;
    if (next_ + 4 >= ff_) return false;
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

  // Loads bytes and stuffed pairs one at a time up to the next marker;
  // true where 32 bits are at hand then.
  bool Refill();

  template <bool kDc>
  static int ExtraBits(int16_t symbol) {
    return kDc ? std::min(symbol & 0xFF, 16) : symbol & 0x0F;
  }

  // EXTEND: v holds n bits (n <= 16; v is 0 where n is); values below
  // 2^(n-1) stand for negative ones. 16 bits, which valid data never asks
  // for, saturate. Without a branch: the sign of a value is not predictable.
  static int16_t ExtendBits(int32_t v, int n) {
    const int32_t all = (int32_t{1} << n) - 1;
    const int32_t negative = v < (all + 1) / 2 ? all : 0;
    return static_cast<int16_t>(std::max(v - negative, int32_t{INT16_MIN}));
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
  void Append(uint8_t byte) {
    window_ = window_ << 8 | byte;
    count_ += 8;
  }
  // The index of the byte CurByte was loaded from, where the position can
  // be taken up.
  static bool StartByte(uint64_t& start);
  // Starts the window with the rest of the byte, taken bits of it gone.
  void StartAt(uint64_t byte, int taken);
  // The first 0xFF at or behind the byte, or the end of FileBytes.
  static uint64_t NextFF(uint64_t byte);

  uint64_t window_ = 0;  // the next count_ bits of the data in its low bits
  unsigned count_ = 0;
  uint64_t next_ = 0;   // the next byte to load
  uint64_t start_ = 0;  // where the window started
  uint64_t stuffing_ = 0;  // behind the last byte dropped since, or 0
  // NextFF(next_); found from searched_, so it holds for any byte from
  // there to it.
  uint64_t ff_ = 0, searched_ = 1;
  bool entered_ = false;
};

// One symbol and its extra bits where Ready is not: the plain bits loaded
// one byte at a time, or GetBit's path near a marker. dc: the symbol's low 8
// bits count the extra bits; otherwise its low 4 bits, and a symbol read as
// EndOfImage is set counts as 0. The position goes in and comes out by value,
// so that the caller's copy never leaves its registers.
struct SymbolAt {
  PlainBits bits;
  SymbolAndValue read;
};
SymbolAt ReadSymbolSlowly(PlainBits bits, const HuffEntry (*tables)[256], const FastTable& fast, int16_t tableNumber,
                          bool dc);

// Inlined into the block loop, DC and AC alike.
template <bool kDc>
[[gnu::always_inline]] inline SymbolAndValue ReadSymbol(PlainBits& bits, const HuffEntry (*tables)[256],
                                                        const FastTable& fast, int16_t tableNumber) {
  if (bits.Ready()) return bits.SymbolAndExtra<kDc>(tables[tableNumber], fast);
  const SymbolAt slowly = ReadSymbolSlowly(bits, tables, fast, tableNumber, kDc);
  bits = slowly.bits;
  return slowly.read;
}

}  // namespace modJPG
