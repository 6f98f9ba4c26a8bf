// Builds small JPEG fixtures by hand: entropy-coded bits with byte stuffing,
// and whole files segment by segment.
#pragma once

#include <cstdint>
#include <array>
#include <initializer_list>
#include <vector>

#include "decoder/jpg.h"
#include "support/decode_harness.h"

namespace testing_support {

// Writes bits most significant first; Bytes() pads the last byte with 1-bits
// and stuffs a 0x00 behind every 0xFF, as an encoder does.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  // A size-category value as EXTEND expects it: -15..-8 and 8..15 for size 4.
  void PutValue(int value, int size);
  Bytes Finish();

 private:
  Bytes bytes_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

// The "identity" Huffman table: 255 codes of 8 bits, symbol s (0..254) coded
// as the byte s, so a fixture's symbols are easy to write and read. Fills
// entries 0..254 of the given table directly.
void FillIdentityTable(modJPG::HuffEntry* entries);

// An APP1 segment whose EXIF says the picture is shown turned as
// `orientation` says (marker included); WithOrientation puts one behind
// the file's SOI.
Bytes ExifOrientation(int orientation);
Bytes WithOrientation(Bytes jpeg, int orientation);

// A segment body behind its length field, as a reader takes it.
Bytes WithLength(const Bytes& body);

// A DHT segment body (without the length field) for one table with the
// given counts per length (L1..L16) and symbols.
Bytes DhtSegment(int classAndTable, const std::vector<int>& counts, const Bytes& symbols);
// The identity table as a DHT segment body.
Bytes IdentityDht(int classAndTable);

// Whole files: markers followed by their segment bodies.
class JpegFile {
 public:
  JpegFile& Soi();
  JpegFile& Raw(const Bytes& bytes);
  JpegFile& Segment(uint8_t code, const Bytes& body);  // adds FF code, length, body
  // SOF0 with 8-bit samples; each component is {id, sampling byte, quant table}.
  JpegFile& Sof(uint16_t height, uint16_t width, std::initializer_list<std::array<uint8_t, 3>> components,
                uint8_t code = 0xC0, uint8_t precision = 8);
  // One table of 64 equal values (the zigzag order does not matter then).
  JpegFile& FlatDqt(uint8_t table, uint8_t value);
  // SOS; each component is {selector, DC table << 4 | AC table}.
  JpegFile& Sos(std::initializer_list<std::array<uint8_t, 2>> components);
  JpegFile& Eoi();
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Fixture files whose blocks are DC only, coded with the identity tables
// (DC and AC tables 0 and 1) and quantization tables 0 and 1 all 8. With a DC
// quantizer of 8 a luminance block of predictor p paints the level 128 + p
// (its one term is 8p x 8 / 64 = p exactly); a chrominance block is 0 + p.
class FrameBuilder {
 public:
  struct Component {
    uint8_t id;
    uint8_t sampling;  // H << 4 | V
    uint8_t quantTable;
    uint8_t tables;    // DC table << 4 | AC table, for the scan
  };

  // Components 1 (luminance, tables 0) and, for three, 2 and 3 (tables 1).
  FrameBuilder(uint16_t width, uint16_t height, int components, uint8_t sampling = 0x11,
               uint8_t chromaSampling = 0x11);
  // Any components; segments go between the tables and the frame header.
  FrameBuilder(uint16_t width, uint16_t height, std::vector<Component> components, const Bytes& segments = {});

  FrameBuilder& Restart(uint16_t interval);
  // One block: its DC difference, then end of block.
  void Block(int diff);
  // Ends the interval's data and writes the marker RSTn.
  void Marker(int n);
  Bytes Finish();

 private:
  std::vector<Component> components_;
  JpegFile file_;
  BitWriter bits_;
  Bytes data_;
};

}  // namespace testing_support
