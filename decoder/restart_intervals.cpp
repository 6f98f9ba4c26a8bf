#include "decoder/restart_intervals.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "decoder/bit_reader.h"

namespace modJPG {
namespace {

// A restart marker whose number is this many intervals ahead of the one
// expected stands behind that many lost intervals; one further ahead (or
// behind) makes no sense and is taken as the expected one.
constexpr int kMaxLostIntervals = 3;

// The index of the byte CurByte was loaded from: where it is an 0xFF, the
// byte behind it was dropped too.
int64_t CurByteIndex() { return int64_t{FilePos} - 1 - (CurByte == 0xFF ? 1 : 0); }

// Between two restart intervals where the marker's place is not known: the
// rest of the current byte is dropped and the restart marker stepped over,
// whether the bit reader has already taken it (the interval ended on a byte
// boundary) or it lies at the cursor. Where it is neither, decoding
// resynchronises at the next restart marker ahead; a marker of another kind
// stops the search and is left for the driver.
void StartNextInterval() {
  const bool alreadyTaken = CurByte == 0xFF && IsRestartCode(MarkerCodeAt(FilePos - 2));
  if (!alreadyTaken) {
    int16_t code = MarkerCodeAt(FilePos);
    for (; FilePos < FileLen && code == -1; code = MarkerCodeAt(FilePos)) ++FilePos;
    if (IsRestartCode(code)) FilePos += 2;
  }
  EndOfImage = 0;
  PrimeBitReader();
}

// Whether the bits taken end where data ends before the marker at `at`: in
// the byte before it with only the 1-bits that pad the data left, or on its
// boundary, the marker's 0xFF loaded and none of its bits taken.
bool EndsAt(int64_t at) {
  const int padding = (1 << (BitPos + 1)) - 1;
  if (FilePos == at) return (CurByte & padding) == padding;
  return FilePos == at + 2 && CurByteIndex() == at && BitPos == 7;
}

// n of the restart marker RSTn whose 0xFF is at `at`.
int RestartNumberAt(int64_t at) { return FileBytes[static_cast<size_t>(at + 1)] - 0xD0; }

}  // namespace

int64_t NextMarker(int64_t from) {
  for (int64_t at = from; at + 1 < FileLen; ++at) {
    const void* ff = std::memchr(&FileBytes[static_cast<size_t>(at)], 0xFF, static_cast<size_t>(FileLen - 1 - at));
    if (ff == nullptr) break;
    at = static_cast<const uint8_t*>(ff) - FileBytes.get();
    const uint8_t code = FileBytes[static_cast<size_t>(at + 1)];
    if (code != 0x00 && code != 0xFF) return at;
  }
  return FileLen;
}

RestartIntervals::RestartIntervals(int64_t resumeBehind) {
  if (RestartInterval == 0) return;
  if (resumeBehind >= 0) {
    interval_ = resumeBehind / RestartInterval;
    firstUnit_ = interval_ * RestartInterval;
  }
  FindMarker();
}

bool RestartIntervals::BeforeUnit(int64_t n, int16_t (&pred)[kMaxComponents]) {
  restarted_ = false;
  if (RestartInterval == 0) return true;
  if (ended_ || n >= firstUnit_ + RestartInterval) {
    EndInterval(pred);
    restarted_ = true;
  }
  return n >= firstUnit_;
}

bool RestartIntervals::RanPastMarker() {
  if (marker_ < 0) return false;
  const int64_t bitsTaken = 8 * CurByteIndex() + (7 - BitPos);
  if (bitsTaken > 8 * marker_) ended_ = true;
  return ended_;
}

// RST0 ends interval 0, RST1 interval 1, ... RST7 interval 7, RST0 interval
// 8. A number d ahead of the expected one stands behind d intervals lost
// with their markers. It is taken where the marker came early or late. Where
// the data ends right at the marker, it is whole, and a number that is off
// is taken only where the next marker's number follows it: some encoders
// number their markers wrongly.
void RestartIntervals::EndInterval(int16_t (&pred)[kMaxComponents]) {
  int64_t next = interval_ + 1;
  if (marker_ >= 0) {
    const bool whole = !ended_ && EndsAt(marker_);
    const int number = RestartNumberAt(marker_);
    FilePos = static_cast<int32_t>(marker_ + 2);
    EndOfImage = 0;
    PrimeBitReader();
    FindMarker();
    const int ahead = (number - static_cast<int>(interval_ & 7)) & 7;
    const bool borneOut = !whole || (marker_ >= 0 && RestartNumberAt(marker_) == ((number + 1) & 7));
    if (borneOut && ahead <= kMaxLostIntervals) next += ahead;
  } else {
    StartNextInterval();
    FindMarker();
  }
  std::fill(std::begin(pred), std::end(pred), int16_t{0});
  interval_ = next;
  firstUnit_ = next * RestartInterval;
  ended_ = false;
}

void RestartIntervals::FindMarker() {
  const int64_t from = std::max<int64_t>(CurByteIndex(), 0);
  if (from < searchedFrom_ || from > stop_) {
    searchedFrom_ = from;
    stop_ = NextMarker(from);
    stopIsRestart_ = stop_ < FileLen && IsRestartCode(FileBytes[static_cast<size_t>(stop_ + 1)]);
  }
  marker_ = stopIsRestart_ ? stop_ : -1;
}

}  // namespace modJPG
