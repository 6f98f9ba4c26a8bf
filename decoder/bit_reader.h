// The bit level: bits most significant first, byte stuffing undone, the
// end-of-image marker noticed; Huffman symbols; the extra bits behind a
// symbol as a signed value. Two paths read the same bits: GetBit's, near
// markers, and the plain bits' (the contract at the top of PlainBits).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decoder/byte_source.h"
#include "decoder/modjpg_state.h"

namespace modJPG {

// The next byte is loaded as soon as the last bit of CurByte is taken. The
// call that takes the last bit before FF D9 returns 0 and sets EndOfImage.
int16_t LastBitOfByte(int16_t bit);
inline int16_t GetBit() {
  const int16_t bit = static_cast<int16_t>((CurByte >> BitPos) & 1);
  BitPos = static_cast<int16_t>(BitPos - 1);
  return BitPos >= 0 ? bit : LastBitOfByte(bit);
}
// The table's fast codes must be current (BuildStaleFastCodes).
int16_t DecodeHuffman(const HuffEntry (*tables)[256], int16_t tableNumber);
int16_t ReceiveExtend(uint8_t n);
// Starts the bit reader on the byte at the cursor, stuffing rule included.
void PrimeBitReader();
// At a scan's end: gives back a marker the bit reader has already taken, so
// that the marker walk sees it.
void LeaveScan();

// Loads the next byte into CurByte by the stuffing rule; true when it was
// the end-of-image marker (EndOfImage is then set).
bool LoadCurByte();

inline bool IsRestartCode(int16_t code) { return code >= 0xD0 && code <= 0xD7; }
// The marker code at `at` (the byte behind an 0xFF), or -1 where no marker
// starts: no 0xFF, a stuffed FF 00, or fill FF FF.
int16_t MarkerCodeAt(int32_t at);

// Where a thread decodes ahead of the scan's bit reader, the codes that
// match nothing are counted here, to be beeped for once the decode they
// belong to is known, instead of beeped at once.
extern constinit thread_local int* t_unmatchedCodes;

// A symbol and the value of its extra bits.
struct SymbolAndValue {
  int16_t symbol;
  int16_t value;
};

// The bit reader has two paths. GetBit's (DecodeHuffman, ReceiveExtend)
// takes one bit at a time and meets every marker as the format's bit level
// does. PlainBits takes a symbol and its extra bits at once from a register,
// and gives exactly the same bits, because of what it loads:
//
// 1. What it holds. window_'s low count_ bits (count_ <= 64) are the next
//    bits GetBit would give, in order. They come from bytes at next_ and
//    behind, in the file's order; an FF together with the byte GetBit drops
//    behind it (a stuffed 00, and, where a restart interval is declared, a
//    restart marker's code) is loaded as the FF alone: eight 1-bits, as
//    GetBit reads them. A symbol is taken only with 32 bits at hand (a code
//    of up to 16 bits and at most 16 extra bits), after FillFour or
//    FillByBytes has said so.
// 2. What lies ahead. ff_ is the first 0xFF at or behind next_: the bytes
//    [next_, ff_) hold no 0xFF, so they are plain data and no marker starts
//    among them.
// 3. Why no load passes a marker. No byte is loaded whose next byte starts
//    a marker (an FF that is neither stuffed nor, with an interval, a
//    restart marker), nor past the end of the buffer. GetBit loads the next
//    byte as soon as the last bit of the one before is taken: with the
//    marker's byte never loaded, GetBit would not have reached the marker
//    by the end of any symbol taken here (so neither the end of image,
//    whose call reads its bit as 0, nor DecodeHuffman's look for a restart
//    marker can tell the paths apart). FillFour loads next_..next_ + 3 only
//    where next_ + 4 < ff_: the four bytes and the one behind them are no
//    0xFF. FillByBytes checks the byte behind each byte or FF pair it loads.
// 4. Handing over. Near a marker the window runs dry: the caller hands the
//    position back (Leave), reads through GetBit's path, and takes it up
//    again (Enter). Leave sets CurByte to the byte that holds the next bit
//    (counting back count_ bits over the bytes loaded, a dropped byte
//    counting as none), BitPos to that bit, and FilePos behind CurByte (and
//    behind the byte dropped with it where CurByte is an FF): GetBit goes
//    on from the very bit PlainBits would have taken next.
//
// The next symbol's lookup waits only on how many bits the last one took,
// not on a load of the data: the bytes come from a cursor of their own.
class PlainBits {
 public:
  // Takes up the bit reader's position; nothing is at hand where CurByte is
  // the 0xFF of a marker or EndOfImage is set.
  void Enter();
  // Writes the position back into CurByte, BitPos and FilePos (4. above).
  void Leave() const;
  // The position as Leave would write it, as 8 x the byte CurByte would be
  // loaded from + the bits of it taken, without writing it: the same place
  // in the data always gives the same number.
  uint64_t Place() const;
  // Takes up a position of its own at a Place(), or at the first bit of a
  // byte (8 x its index; not a byte dropped behind an 0xFF), the bit reader
  // left as it is: for decoding ahead on other threads, where only the
  // plain bits are read.
  void EnterAt(uint64_t place);
  // Sets the bit reader to a Place(), as Leave would.
  static void ResumeAt(uint64_t place);
  // The FilePos that ResumeAt(place) sets.
  static int32_t FilePosAt(uint64_t place);
  // 32 bits at hand: where fewer are left, loads four bytes at once where
  // they and the byte behind them hold no 0xFF (3. above); otherwise false,
  // and FillByBytes may load on.
  bool FillFour() {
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
  // n bits as they stand, where a symbol has just been taken from the 32 at
  // hand: at least 16 are left for those behind it, n in all.
  int32_t BitsBehindSymbol(int n) {
    count_ -= static_cast<unsigned>(n);
    return static_cast<int32_t>((window_ >> count_) & ((uint64_t{1} << n) - 1));
  }

  // Loads bytes and dropped pairs one at a time up to the next marker (3.
  // above); true where 32 bits are at hand then.
  bool FillByBytes();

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
  // A code longer than kFastBits, or none: -1 and 16 bits, as DecodeHuffman
  // gives it, with its beep (or counted in t_unmatchedCodes where set).
  static int16_t LongSymbol(const HuffEntry* entries, const FastTable& fast, uint32_t bits, int& length);
  // The byte the next bit lies in, and the bits of it taken (4. above).
  void Locate(uint64_t& byte, int& taken) const;
  // The next 32 bits; 32 are at hand (1. above).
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
  // Where Leave last set the bit reader, and the window as it stood then:
  // while neither has moved, Enter has nothing to take up.
  mutable int32_t leftFilePos_ = -1;
  mutable int16_t leftBitPos_ = 0, leftCurByte_ = 0;
  mutable unsigned leftCount_ = 0;
  mutable uint64_t leftNext_ = 0;
};

// One symbol and its extra bits where FillFour finds fewer than 32 bits: the
// plain bits loaded byte by byte, or GetBit's path near a marker (4. above,
// at the top of PlainBits). dc: the symbol's low 8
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
  if (bits.FillFour()) return bits.SymbolAndExtra<kDc>(tables[tableNumber], fast);
  const SymbolAt slowly = ReadSymbolSlowly(bits, tables, fast, tableNumber, kDc);
  bits = slowly.bits;
  return slowly.read;
}

}  // namespace modJPG
