/*
 * Assembles JPEG files for the tests, segment by segment in the order of the calls. BitWriter
 * packs the entropy-coded bits, JpegFile appends markers and segments, and FrameBuilder uses both:
 * its constructor writes everything up to the frame header, Block and Marker gather scan data
 * apart, and Finish puts the scan header in front of that data. The Huffman tables are identity
 * tables, so a symbol's code is the symbol itself in 8 bits.
 */
#include "support/jpeg_builder.h"

namespace testing_support {

void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    pending_ = (pending_ << 1) | ((value >> i) & 1u);
    if (++pendingBits_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(pending_));
      // In scan data an FF byte starts a marker unless 00 follows, so each FF produced here gets
      // one.
      if (pending_ == 0xFF) bytes_.push_back(0x00);
      pending_ = 0;
      pendingBits_ = 0;
    }
  }
}

void BitWriter::PutValue(int value, int size) {
  // Negative values are coded as JPEG does, offset by 2^size - 1: in size 2, -3 becomes 0 (bits
  // 00) and 3 stays 3 (bits 11). Size 0 writes nothing.
  const int coded = value >= 0 ? value : value + (1 << size) - 1;
  Put(static_cast<uint32_t>(coded), size);
}

// Fills the last byte with one bits, so 101 ends as 10111111. The bytes stay in the writer, so a
// new run needs a new BitWriter.
Bytes BitWriter::Finish() {
  while (pendingBits_ != 0) Put(1, 1);
  return bytes_;
}

void FillIdentityTable(modJPG::HuffEntry* entries) {
  for (int s = 0; s < 255; ++s) entries[s] = {s, static_cast<int16_t>(s), 8};
}

// The segment always carries 16 counts, for code lengths 1 to 16; a shorter list is filled up with
// zeros. The caller keeps the sum of counts equal to the number of symbols.
Bytes DhtSegment(int classAndTable, const std::vector<int>& counts, const Bytes& symbols) {
  Bytes out = {static_cast<uint8_t>(classAndTable)};
  for (int i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>(i < static_cast<int>(counts.size()) ? counts[i] : 0));
  out.insert(out.end(), symbols.begin(), symbols.end());
  return out;
}

Bytes IdentityDht(int classAndTable) {
  Bytes symbols(255);
  for (int s = 0; s < 255; ++s) symbols[s] = static_cast<uint8_t>(s);
  // All 255 codes have length 8 and are numbered upwards from 0, which gives symbol s the code s.
  // Symbol 255 is left out because JPEG reserves the code of all ones.
  return DhtSegment(classAndTable, {0, 0, 0, 0, 0, 0, 0, 255}, symbols);
}

Bytes ExifOrientation(int orientation) {
  // The length 0x22 is 34: 2 for itself, 6 for the Exif name, 8 for the TIFF header, 2 for the
  // entry count, 12 for the entry and 4 for the next-IFD offset.
  return {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
          'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                                      // TIFF header
          0x01, 0x00,                                                                       // one entry
          0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,                                   // orientation, short
          static_cast<uint8_t>(orientation), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // no next IFD
}

Bytes WithOrientation(Bytes jpeg, int orientation) {
  const Bytes app1 = ExifOrientation(orientation);
  // Goes in right behind the two start-of-image bytes, which jpeg must already hold.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

Bytes WithLength(const Bytes& body) {
  // The length field counts its own two bytes: a body of 65 bytes gives 00 43. Bodies above 65533
  // bytes do not fit in it.
  const size_t length = body.size() + 2;
  Bytes out = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

JpegFile& JpegFile::Soi() { return Raw({0xFF, 0xD8}); }

JpegFile& JpegFile::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

JpegFile& JpegFile::Segment(uint8_t code, const Bytes& body) {
  return Raw({0xFF, code}).Raw(WithLength(body));
}

// Height comes before width here, as in the segment itself, but the other way round from
// FrameBuilder's constructor.
JpegFile& JpegFile::Sof(uint16_t height, uint16_t width, std::initializer_list<std::array<uint8_t, 3>> components,
                        uint8_t code, uint8_t precision) {
  Bytes body = {precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(components.size())};
  for (const auto& c : components) body.insert(body.end(), c.begin(), c.end());
  return Segment(code, body);
}

JpegFile& JpegFile::FlatDqt(uint8_t table, uint8_t value) {
  Bytes body = {table};
  body.insert(body.end(), 64, value);
  return Segment(0xDB, body);
}

JpegFile& JpegFile::Sos(std::initializer_list<std::array<uint8_t, 2>> components) {
  Bytes body = {static_cast<uint8_t>(components.size())};
  for (const auto& c : components) body.insert(body.end(), c.begin(), c.end());
  // One sequential scan: coefficients 0 to 63, no successive approximation.
  body.insert(body.end(), {0, 63, 0});
  return Segment(0xDA, body);
}

JpegFile& JpegFile::Eoi() { return Raw({0xFF, 0xD9}); }

namespace {

std::vector<FrameBuilder::Component> StandardComponents(int count, uint8_t sampling, uint8_t chromaSampling) {
  // A count other than 1 gives three components, the second and third on quantization and Huffman
  // tables 1.
  if (count == 1) return {{1, sampling, 0, 0x00}};
  return {{1, sampling, 0, 0x00}, {2, chromaSampling, 1, 0x11}, {3, chromaSampling, 1, 0x11}};
}

}  // namespace

FrameBuilder::FrameBuilder(uint16_t width, uint16_t height, int components, uint8_t sampling, uint8_t chromaSampling)
    : FrameBuilder(width, height, StandardComponents(components, sampling, chromaSampling)) {}

FrameBuilder::FrameBuilder(uint16_t width, uint16_t height, std::vector<Component> components, const Bytes& segments)
    : components_(std::move(components)) {
  // The body reads components_, since the parameter has been moved from. The extra segments land
  // after the tables and before the frame header.
  file_.Soi().FlatDqt(0, 8).FlatDqt(1, 8);
  for (int t : {0x00, 0x10, 0x01, 0x11}) file_.Segment(0xC4, IdentityDht(t));
  file_.Raw(segments);
  Bytes sof = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(width), static_cast<uint8_t>(components_.size())};
  for (const Component& c : components_) sof.insert(sof.end(), {c.id, c.sampling, c.quantTable});
  file_.Segment(0xC0, sof);
}

FrameBuilder& FrameBuilder::Restart(uint16_t interval) {
  file_.Segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
  return *this;
}

void FrameBuilder::Block(int diff) {
  // Finds the smallest size with |diff| < 2^size: 5 needs 3 bits, and 0 needs none.
  int size = 0;
  while ((diff < 0 ? -diff : diff) >> size) ++size;
  bits_.Put(static_cast<uint32_t>(size), 8);
  bits_.PutValue(diff, size);
  // AC symbol 00 ends the block, leaving it with its DC value alone.
  bits_.Put(0x00, 8);
}

void FrameBuilder::Marker(int n) {
  const Bytes data = bits_.Finish();
  data_.insert(data_.end(), data.begin(), data.end());
  // The marker goes straight into data_, because BitWriter would stuff a 00 behind its FF. Numbers
  // cycle through 0 to 7, so n = 9 writes D1.
  data_.insert(data_.end(), {0xFF, static_cast<uint8_t>(0xD0 + (n & 7))});
  bits_ = BitWriter();
}

Bytes FrameBuilder::Finish() {
  Bytes sos = {static_cast<uint8_t>(components_.size())};
  for (const Component& c : components_) sos.insert(sos.end(), {c.id, c.tables});
  sos.insert(sos.end(), {0, 63, 0});
  file_.Segment(0xDA, sos);
  // Collects the blocks put since the last Marker, or all of them if there was none.
  const Bytes data = bits_.Finish();
  data_.insert(data_.end(), data.begin(), data.end());
  return file_.Raw(data_).Eoi().bytes();
}

}  // namespace testing_support
