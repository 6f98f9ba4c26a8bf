#include "decoder/bit_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <emmintrin.h>

#include "decoder/huffman_tables.h"
#include "decoder/numeric.h"
#include "platform/host.h"

namespace modJPG {

constinit thread_local int* t_unmatchedCodes = nullptr;

// After 0xFF the next byte is taken in any case: a stuffed 0x00, a marker's
// second byte, anything. CurByte stays 0xFF, so FF 00 gives eight 1-bits.
bool LoadCurByte() {
  CurByte = ReadByte();
  if (CurByte != 0xFF) return false;
  if (ReadByte() != 0xD9) return false;
  EndOfImage = 1;
  ImageEnded = true;
  return true;
}

int16_t LastBitOfByte(int16_t bit) {
  BitPos = 7;
  return LoadCurByte() ? 0 : bit;
}

namespace {

// True when a restart marker (FF D0..D7) follows CurByte. The cursor is left
// where it was.
bool RestartMarkerAhead() {
  const int32_t at = FilePos;
  const bool ahead = ReadByte() == 0xFF && IsRestartCode(ReadByte());
  FilePos = at;
  return ahead;
}

}  // namespace

// Without a restart interval no marker is expected in the data: a restart
// marker met anyway stops the scan's decoding, unless CurByte is 0. With an
// interval, the scan steps over the markers itself. The code is read bit by
// bit through GetBit: this is the path near markers, where the plain bits
// (bit_reader.h) hand over.
int16_t DecodeHuffman(const HuffEntry (*tables)[256], int16_t tableNumber) {
  const FastTable& fast = (tables == DCTables.get() ? DCFast : ACFast)[tableNumber];
  if (RestartInterval == 0 && CurByte != 0 && RestartMarkerAhead()) {
    EndOfImage = 1;
    return 0;
  }
  const HuffEntry* entries = tables[tableNumber];
  int32_t code = 0;
  for (int16_t length = 1; length <= 16; ++length) {
    code = code * 2 + GetBit();
    if (EndOfImage != 0) return 0;
    if (const HuffEntry* match = MatchCode(entries, fast, code, length)) return match->Value;
  }
  platform::Beep();
  return -1;
}

int16_t MarkerCodeAt(int32_t at) {
  const int32_t saved = FilePos;
  FilePos = at;
  const bool marker = ReadByte() == 0xFF;
  const int16_t code = ReadByte();
  FilePos = saved;
  return marker && code != 0x00 && code != 0xFF ? code : -1;
}

namespace {

// True when CurByte is the 0xFF of a marker whose code GetBit has dropped.
bool MarkerAlreadyTaken() { return CurByte == 0xFF && MarkerCodeAt(FilePos - 2) != -1; }

}  // namespace

void PrimeBitReader() {
  BitPos = 7;
  LoadCurByte();
}

// A scan whose data ends on a byte boundary leaves the bit reader on the
// next marker's 0xFF with its code dropped: give both bytes back.
void LeaveScan() {
  if (MarkerAlreadyTaken()) FilePos -= 2;
}

// RECEIVE and EXTEND: n bits, values below 2^(n-1) standing for negative
// ones. n = 4: 0000 -> -15, 0111 -> -8, 1000 -> 8, 1111 -> 15. Valid data
// never asks for 16 bits or more; such a request reads 16 bits and saturates.
int16_t ReceiveExtend(uint8_t n) {
  const int bits = n > 16 ? 16 : n;
  int32_t v = 0;
  for (int i = 0; i < bits; ++i) v = v * 2 + GetBit();
  return PlainBits::ExtendBits(v, bits);
}

namespace {

uint64_t BytesInBuffer() { return static_cast<uint64_t>(FileLen) + static_cast<uint64_t>(kZeroTail); }

// The byte behind an 0xFF that GetBit drops with nothing else happening,
// so that the pair reads as the 0xFF alone: a stuffed 00 and, where a
// restart interval is declared (DecodeHuffman then looks for no restart
// marker), a restart marker's code. End of image is the one other code
// GetBit acts on; the rest are left to its own path.
bool DroppedBehindFF(uint8_t code) { return code == 0x00 || (RestartInterval != 0 && IsRestartCode(code)); }

// Where the bit reader must not stand with all loaded bits taken: on the
// 0xFF of a marker (GetBit would load the marker, DecodeHuffman find it), or
// at the end of the buffer.
bool MarkerAt(uint64_t byte) {
  return byte + 1 >= BytesInBuffer() || (FileBytes[byte] == 0xFF && !DroppedBehindFF(FileBytes[byte + 1]));
}

}  // namespace

uint64_t PlainBits::NextFF(uint64_t byte) {
  const uint64_t end = BytesInBuffer();
  if (byte >= end) return end;
  const void* ff = std::memchr(&FileBytes[byte], 0xFF, end - byte);
  return ff != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - FileBytes.get()) : end;
}

// CurByte's index: behind it lies FilePos, or, where CurByte is an 0xFF,
// the byte GetBit dropped. Where the position cannot be taken up, nothing is
// at hand and nothing can be loaded.
void PlainBits::Enter() {
  if (entered_ && count_ == leftCount_ && next_ == leftNext_ && FilePos == leftFilePos_ && BitPos == leftBitPos_ &&
      CurByte == leftCurByte_ && EndOfImage == 0) {
    return;
  }
  entered_ = StartByte(start_);
  if (entered_) {
    StartAt(start_, 7 - BitPos);
  } else {
    window_ = next_ = ff_ = 0;
    count_ = 0;
  }
}

bool PlainBits::StartByte(uint64_t& start) {
  if (EndOfImage != 0 || BitPos < 0 || BitPos > 7 || FilePos < 1 || static_cast<uint64_t>(FilePos) > BytesInBuffer()) {
    return false;
  }
  int32_t byte = FilePos - 1;
  if (CurByte == 0xFF) {
    if (FilePos < 2 || FileBytes[static_cast<size_t>(FilePos - 2)] != 0xFF ||
        !DroppedBehindFF(FileBytes[static_cast<size_t>(byte)])) {
      return false;
    }
    byte = FilePos - 2;
  } else if (FileBytes[static_cast<size_t>(byte)] != CurByte) {
    return false;
  }
  start = static_cast<uint64_t>(byte);
  return true;
}

void PlainBits::StartAt(uint64_t byte, int taken) {
  leftFilePos_ = -1;
  start_ = byte;
  window_ = FileBytes[byte];
  count_ = static_cast<unsigned>(8 - taken);
  next_ = byte + (FileBytes[byte] == 0xFF ? 2 : 1);  // an 0xFF: behind the byte dropped
  stuffing_ = FileBytes[byte] == 0xFF ? next_ : 0;
  if (next_ < searched_ || next_ > ff_) {
    searched_ = next_;
    ff_ = NextFF(next_);
  }
}

// Each byte, or dropped FF pair, is loaded only where the byte behind it is
// no marker (3. in the contract at the top of PlainBits, bit_reader.h).
bool PlainBits::FillByBytes() {
  if (!entered_) return false;  // next_ and ff_ are 0
  while (count_ <= 56) {
    if (next_ < ff_) {
      if (MarkerAt(next_ + 1)) break;
      Append(FileBytes[next_]);
      ++next_;
      continue;
    }
    if (next_ + 3 >= BytesInBuffer() || !DroppedBehindFF(FileBytes[next_ + 1]) || MarkerAt(next_ + 2)) break;
    Append(0xFF);
    next_ += 2;
    stuffing_ = next_;
    searched_ = next_;
    ff_ = NextFF(next_);
  }
  return count_ >= 32;
}

// The window's bits are the loaded bytes' last count_ bits (4. in the
// contract at the top of PlainBits). Where no byte was dropped among those
// bytes, they are the bytes in front of next_; otherwise they are counted
// back, a byte behind an 0xFF loaded with it being no data byte of its own.
void PlainBits::Locate(uint64_t& byte, int& taken) const {
  const uint64_t plain = 8 * next_ - count_;
  byte = plain >> 3;
  taken = static_cast<int>(plain & 7);
  if (byte < stuffing_) {
    byte = next_;
    for (unsigned left = count_;; left -= 8) {
      --byte;
      if (byte > start_ && FileBytes[byte - 1] == 0xFF) --byte;  // no 0xFF is dropped: FF FF is never loaded
      if (left <= 8) {
        taken = static_cast<int>(8 - left);
        break;
      }
    }
  }
}

void PlainBits::Leave() const {
  if (!entered_) return;
  uint64_t byte = 0;
  int taken = 0;
  Locate(byte, taken);
  ResumeAt(8 * byte + static_cast<uint64_t>(taken));
  leftFilePos_ = FilePos;
  leftBitPos_ = BitPos;
  leftCurByte_ = CurByte;
  leftCount_ = count_;
  leftNext_ = next_;
}

void PlainBits::ResumeAt(uint64_t place) {
  CurByte = FileBytes[place >> 3];
  BitPos = static_cast<int16_t>(7 - static_cast<int>(place & 7));
  FilePos = FilePosAt(place);
}

int32_t PlainBits::FilePosAt(uint64_t place) {
  const uint64_t byte = place >> 3;
  return static_cast<int32_t>(byte + 1 + (FileBytes[byte] == 0xFF ? 1 : 0));
}

uint64_t PlainBits::Place() const {
  uint64_t byte = 0;
  int taken = 0;
  Locate(byte, taken);
  return 8 * byte + static_cast<uint64_t>(taken);
}

void PlainBits::EnterAt(uint64_t place) {
  entered_ = true;
  StartAt(place >> 3, static_cast<int>(place & 7));
}

// The rest of DecodeHuffman's scan, on bits already at hand.
int16_t PlainBits::LongSymbol(const HuffEntry* entries, const FastTable& fast, uint32_t bits, int& length) {
  for (int16_t codeLength = kFastBits + 1; codeLength <= 16; ++codeLength) {
    if (const HuffEntry* match = MatchCode(entries, fast, static_cast<int32_t>(bits >> (32 - codeLength)), codeLength)) {
      length = codeLength;
      return match->Value;
    }
  }
  length = 16;
  if (t_unmatchedCodes != nullptr) {
    ++*t_unmatchedCodes;
  } else {
    platform::Beep();
  }
  return -1;
}

SymbolAt ReadSymbolSlowly(PlainBits bits, const HuffEntry (*tables)[256], const FastTable& fast, int16_t tableNumber,
                          bool dc) {
  SymbolAndValue read;
  if (bits.FillByBytes()) {
    // Read before the result is made up: it copies the position as it stands.
    read = dc ? bits.SymbolAndExtra<true>(tables[tableNumber], fast) : bits.SymbolAndExtra<false>(tables[tableNumber], fast);
    return {bits, read};
  }
  bits.Leave();
  read.symbol = DecodeHuffman(tables, tableNumber);
  if (!dc && EndOfImage != 0) read.symbol = 0;
  read.value = ReceiveExtend(static_cast<uint8_t>(dc ? read.symbol & 0xFF : read.symbol & 0x0F));
  bits.Enter();
  return {bits, read};
}

}  // namespace modJPG
