// Progressive frames built by hand for the robustness tests: the identity
// tables (DC and AC table 0) and a flat quantizer of 8, so that a greyscale
// block of DC predictor p paints 128 + p.
#pragma once

#include <cstdint>

#include "support/jpeg_builder.h"

namespace robustness {

class ProgressiveFile {
 public:
  // One component of the given sampling factors (H << 4 | V).
  ProgressiveFile(uint16_t width, uint16_t height, uint8_t sampling = 0x11) {
    file_.Soi().FlatDqt(0, 8);
    file_.Segment(0xC4, testing_support::IdentityDht(0x00)).Segment(0xC4, testing_support::IdentityDht(0x10));
    file_.Sof(height, width, {{1, sampling, 0}}, 0xC2);
  }
  // A first scan of the band ss..se (DC alone when se is 0), and its data.
  ProgressiveFile& Scan(uint8_t ss, uint8_t se, const testing_support::Bytes& data) {
    file_.Segment(0xDA, {1, 1, 0x00, ss, se, 0}).Raw(data);
    return *this;
  }
  testing_support::Bytes WithEnd() { return file_.Eoi().bytes(); }
  const testing_support::Bytes& Truncated() const { return file_.bytes(); }

 private:
  testing_support::JpegFile file_;
};

// A DC difference as the identity table codes it: its size, then its bits.
inline void PutDc(testing_support::BitWriter& bits, int diff) {
  int size = 0;
  while ((diff < 0 ? -diff : diff) >> size) ++size;
  bits.Put(static_cast<uint32_t>(size), 8);
  bits.PutValue(diff, size);
}

// The colour of a grey level as the picture box holds it.
inline uint32_t Grey(int level) {
  const uint32_t v = static_cast<uint32_t>(level);
  return 0xFF000000u | v << 16 | v << 8 | v;
}

// The mean grey level of the 8 x 8 block whose top-left pixel is (x, y): the
// level of a block painted from its DC alone, also where its lowest AC
// coefficients are estimated from its neighbours' DC values (their terms
// cancel over the block).
inline uint32_t BlockMean(const platform::PersistentImage& image, int x, int y) {
  int sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) sum += static_cast<int>(image.Pixel(x + c, y + r) & 0xFF);
  return Grey((sum + 32) / 64);
}

}  // namespace robustness
