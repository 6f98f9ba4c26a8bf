// The EXIF orientation: APP1 "Exif\0\0", then a TIFF header (byte order II
// or MM, 42, offset of the first directory), then directory entries of 12
// bytes: tag, type, count, value. Tag 0x0112, a SHORT, says how the stored
// picture is turned. Anything that does not fit the segment reads as absent.
#include "decoder/exif.h"

#include "decoder/byte_source.h"

namespace modJPG {
namespace {

// Reads inside one segment's payload; an offset outside it yields 0.
class Payload {
 public:
  Payload(int32_t start, int32_t length) : start_(start), length_(length) {}

  int32_t Byte(int32_t at) const {
    if (at < 0 || at >= length_) return 0;
    FilePos = start_ + at;
    return ReadByte();
  }
  int32_t Length() const { return length_; }

 private:
  int32_t start_;
  int32_t length_;
};

class Tiff {
 public:
  Tiff(const Payload& payload, int32_t base) : payload_(payload), base_(base) {
    bigEndian_ = payload_.Byte(base) == 'M';
  }

  bool Valid() const {
    const int32_t order = payload_.Byte(base_);
    return order == payload_.Byte(base_ + 1) && (order == 'I' || order == 'M') && Word(2) == 42;
  }
  int32_t Word(int32_t at) const {
    const int32_t a = payload_.Byte(base_ + at), b = payload_.Byte(base_ + at + 1);
    return bigEndian_ ? a * 256 + b : b * 256 + a;
  }
  int64_t Long(int32_t at) const {
    const int64_t a = Word(at), b = Word(at + 2);
    return bigEndian_ ? a * 65536 + b : b * 65536 + a;
  }

 private:
  const Payload& payload_;
  int32_t base_;
  bool bigEndian_ = false;
};

}  // namespace

int16_t ReadExifOrientation() {
  const int32_t start = FilePos;
  const int32_t length = ReadWord() - 2;
  const Payload payload(start + 2, length);
  const char exif[6] = {'E', 'x', 'i', 'f', 0, 0};
  for (int i = 0; i < 6; ++i) {
    if (payload.Byte(i) != exif[i]) return 0;
  }
  const Tiff tiff(payload, 6);
  if (!tiff.Valid()) return 0;
  const int64_t directory = tiff.Long(4);
  if (directory < 8 || directory + 2 > payload.Length()) return 0;
  const int32_t at = static_cast<int32_t>(directory);
  const int32_t entries = tiff.Word(at);
  for (int32_t e = 0; e < entries && at + 2 + (e + 1) * 12 <= payload.Length() - 6; ++e) {
    const int32_t entry = at + 2 + e * 12;
    if (tiff.Word(entry) == 0x0112 && tiff.Word(entry + 2) == 3) return static_cast<int16_t>(tiff.Word(entry + 8));
  }
  return 0;
}

}  // namespace modJPG
