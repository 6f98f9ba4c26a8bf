#include "e2e_decode/reference_decoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace reference {
namespace {

using Error = std::runtime_error;

// Conversion to a 16-bit signed integer wraps (defined since C++20):
// 7 * 4682 = 32774 becomes -32762.
int16_t Wrap16(int32_t value) { return static_cast<int16_t>(value); }

// (row, column) of each zigzag position: the anti-diagonals in turn, even ones
// walked upwards (row falling), odd ones downwards.
std::array<std::pair<int, int>, 64> ZigzagOrder() {
  std::array<std::pair<int, int>, 64> order{};
  int k = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int i = 0; i < 8; ++i) {
      const int row = diagonal % 2 == 0 ? 7 - i : i;
      const int column = diagonal - row;
      if (column >= 0 && column < 8) order[k++] = {row, column};
    }
  }
  return order;
}

const std::array<std::pair<int, int>, 64> kZigzag = ZigzagOrder();

class ByteReader {
 public:
  explicit ByteReader(const Bytes& data) : data_(data) {}
  uint8_t Byte() {
    if (pos_ >= data_.size()) throw Error("the file ends early");
    return data_[pos_++];
  }
  int Word() {
    const int high = Byte();
    return high << 8 | Byte();
  }
  size_t Pos() const { return pos_; }
  bool AtEndOfImage() const { return pos_ + 1 < data_.size() && data_[pos_] == 0xFF && data_[pos_ + 1] == 0xD9; }
  void Seek(size_t pos) { pos_ = pos; }

 private:
  const Bytes& data_;
  size_t pos_ = 0;
};

// Entropy-coded bits, most significant first. FF 00 stands for a data byte
// FF; valid data never needs a bit from behind a marker.
class BitReader {
 public:
  explicit BitReader(ByteReader& bytes) : bytes_(bytes) {}

  // The bit that empties the last byte before the end-of-image marker reads
  // as 0: our decoder loads the next byte as it takes a byte's last bit, meets
  // FF D9 there and gives 0 in place of that bit. In cjpeg's files this bit
  // ends either an end-of-block code, whose last bit is 0 anyway, or the value
  // of coefficient 63.
  int Bit() {
    if (left_ == 0) {
      byte_ = DataByte();
      left_ = 8;
    }
    --left_;
    if (left_ == 0 && bytes_.AtEndOfImage()) return 0;
    return (byte_ >> left_) & 1;
  }

  int Bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 2 + Bit();
    return value;
  }

  // The rest of the current byte is padding; RSTn follows it.
  void StepOverRestart(int n) {
    left_ = 0;
    if (bytes_.Byte() != 0xFF || bytes_.Byte() != 0xD0 + n) throw Error("restart marker missing");
  }

 private:
  uint8_t DataByte() {
    const uint8_t byte = bytes_.Byte();
    if (byte == 0xFF && bytes_.Byte() != 0x00) throw Error("entropy-coded data runs into a marker");
    return byte;
  }

  ByteReader& bytes_;
  int byte_ = 0;
  int left_ = 0;
};

struct HuffmanTable {
  std::array<int, 17> counts{};  // counts[n]: how many codes have n bits
  std::vector<uint8_t> symbols;  // in code order
};

// Canonical codes: those of one length are consecutive numbers, starting at
// twice (first code + count) of the length before.
int DecodeSymbol(BitReader& bits, const HuffmanTable& table) {
  int code = 0;
  int first = 0;
  size_t index = 0;
  for (int length = 1; length <= 16; ++length) {
    code |= bits.Bit();
    const int count = table.counts[length];
    if (code - first < count) return table.symbols.at(index + static_cast<size_t>(code - first));
    index += static_cast<size_t>(count);
    first = (first + count) << 1;
    code <<= 1;
  }
  throw Error("no Huffman code matches");
}

// The signed value of `size` extra bits: below 2^(size-1) they stand for the
// negative values -(2^size - 1)..-2^(size-1).
int Extend(int bits, int size) {
  if (size == 0) return 0;
  return bits < (1 << (size - 1)) ? bits - ((1 << size) - 1) : bits;
}

using QuantTable = std::array<std::array<int, 8>, 8>;  // natural order

struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int quantTable = 0;
  int dcTable = 0;
  int acTable = 0;
  int16_t predictor = 0;
};

struct Decoding {
  int width = 0;
  int height = 0;
  std::vector<Component> components;
  std::array<QuantTable, 4> quant{};
  std::array<HuffmanTable, 4> dc;
  std::array<HuffmanTable, 4> ac;
  int restartInterval = 0;
};

int TableNumber(int value) {
  if (value > 3) throw Error("table number above 3");
  return value;
}

void ReadFrame(ByteReader& in, Decoding& d) {
  if (in.Byte() != 8) throw Error("not 8-bit samples");
  d.height = in.Word();
  d.width = in.Word();
  if (d.width == 0 || d.height == 0) throw Error("empty frame");
  const int count = in.Byte();
  for (int i = 0; i < count; ++i) {
    Component c;
    c.id = in.Byte();
    const int sampling = in.Byte();
    c.h = sampling >> 4;
    c.v = sampling & 0x0F;
    c.quantTable = TableNumber(in.Byte());
    d.components.push_back(c);
  }
}

void ReadQuantTables(ByteReader& in, size_t end, Decoding& d) {
  while (in.Pos() < end) {
    const int precisionAndNumber = in.Byte();
    const int precision = precisionAndNumber >> 4;
    if (precision > 1) throw Error("quantization table precision above 16 bits");
    QuantTable& table = d.quant[TableNumber(precisionAndNumber & 0x0F)];
    for (const auto& [row, column] : kZigzag) {
      const int value = precision == 0 ? in.Byte() : in.Word();
      if (value > 32767) throw Error("16-bit quantizer above 32767");
      table[row][column] = value;
    }
  }
}

void ReadHuffmanTables(ByteReader& in, size_t end, Decoding& d) {
  while (in.Pos() < end) {
    const int classAndNumber = in.Byte();
    HuffmanTable& table = (classAndNumber >> 4 == 0 ? d.dc : d.ac)[TableNumber(classAndNumber & 0x0F)];
    int total = 0;
    for (int length = 1; length <= 16; ++length) total += table.counts[length] = in.Byte();
    table.symbols.resize(static_cast<size_t>(total));
    for (uint8_t& symbol : table.symbols) symbol = in.Byte();
  }
}

// One scan with every frame component, in frame order.
void ReadScanHeader(ByteReader& in, Decoding& d) {
  in.Word();
  if (in.Byte() != static_cast<int>(d.components.size())) throw Error("scan without every component");
  for (Component& c : d.components) {
    if (in.Byte() != c.id) throw Error("scan components out of frame order");
    const int tables = in.Byte();
    c.dcTable = TableNumber(tables >> 4);
    c.acTable = TableNumber(tables & 0x0F);
  }
  if (in.Byte() != 0 || in.Byte() != 63 || in.Byte() != 0) throw Error("not a sequential scan");
}

// The coefficients of one block, dequantized, at their natural positions.
Grid DecodeCoefficients(BitReader& bits, const Decoding& d, Component& c) {
  const QuantTable& q = d.quant[c.quantTable];
  Grid coefficients{};
  const int dcSize = DecodeSymbol(bits, d.dc[c.dcTable]);
  if (dcSize > 11) throw Error("DC difference wider than 11 bits");
  c.predictor = Wrap16(c.predictor + Extend(bits.Bits(dcSize), dcSize));
  coefficients[0][0] = Wrap16(q[0][0] * c.predictor);
  for (int k = 1; k < 64;) {
    const int symbol = DecodeSymbol(bits, d.ac[c.acTable]);
    const int run = symbol >> 4;
    const int size = symbol & 0x0F;
    if (symbol == 0x00) break;  // end of block
    if (symbol == 0xF0) {       // sixteen zeros
      k += 16;
      continue;
    }
    if (size == 0) throw Error("undefined AC symbol");
    k += run;
    if (k > 63) throw Error("AC coefficients past the block");
    const auto [row, column] = kZigzag[k];
    coefficients[row][column] = Wrap16(q[row][column] * Extend(bits.Bits(size), size));
    ++k;
  }
  return coefficients;
}

Grid DecodeBlock(BitReader& bits, const Decoding& d, Component& c) {
  // The shift goes by DC table number: cjpeg gives the chrominance its own.
  const int16_t levelShift = c.dcTable == d.components[0].dcTable ? 128 : 0;
  return InverseTransform(DecodeCoefficients(bits, d, c), levelShift);
}

// One minimum coded unit: the luminance blocks row by row, then Cb and Cr.
struct Unit {
  std::vector<Grid> luma;
  Grid cb{};
  Grid cr{};
};

Unit DecodeUnit(BitReader& bits, Decoding& d) {
  Unit unit;
  Component& luma = d.components[0];
  for (int i = 0; i < luma.h * luma.v; ++i) unit.luma.push_back(DecodeBlock(bits, d, luma));
  if (d.components.size() == 3) {
    unit.cb = DecodeBlock(bits, d, d.components[1]);
    unit.cr = DecodeBlock(bits, d, d.components[2]);
  }
  return unit;
}

uint8_t Clamp(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)); }

// Pixel (r, c) of the unit: luminance from the block covering it, chrominance
// from the sample that covers h x v pixels.
Rgb UnitPixel(const Unit& unit, const Component& luma, bool colour, int r, int c) {
  const int16_t y = unit.luma[static_cast<size_t>((r / 8) * luma.h + c / 8)][r % 8][c % 8];
  if (!colour) {
    const int grey = Clamp(y);
    return {grey, grey, grey};
  }
  return YCbCrToRgb(y, unit.cb[r / luma.v][c / luma.h], unit.cr[r / luma.v][c / luma.h]);
}

void PaintUnit(const Unit& unit, const Decoding& d, int left, int top, RgbImage& image) {
  const Component& luma = d.components[0];
  const bool colour = d.components.size() == 3;
  for (int r = 0; r < 8 * luma.v && top + r < d.height; ++r) {
    for (int c = 0; c < 8 * luma.h && left + c < d.width; ++c) {
      const Rgb pixel = UnitPixel(unit, luma, colour, r, c);
      uint8_t* out = image.At(left + c, top + r);
      out[0] = static_cast<uint8_t>(pixel.red);
      out[1] = static_cast<uint8_t>(pixel.green);
      out[2] = static_cast<uint8_t>(pixel.blue);
    }
  }
}

void CheckLayout(Decoding& d) {
  if (d.components.size() == 1) {
    d.components[0].h = d.components[0].v = 1;  // a lone component is coded block by block
    return;
  }
  if (d.components.size() != 3) throw Error("neither 1 nor 3 components");
  const Component& luma = d.components[0];
  // 4:4:4, 4:2:2, 4:2:0, 4:1:1 and its 4x2 kin.
  const bool lumaOk = (luma.h == 1 || luma.h == 2 || luma.h == 4) && (luma.v == 1 || (luma.v == 2 && luma.h != 1));
  for (size_t i = 1; i < 3; ++i) {
    if (d.components[i].h != 1 || d.components[i].v != 1) throw Error("chrominance not sampled 1x1");
  }
  if (!lumaOk) throw Error("luminance sampling other than 1x1, 2x1, 2x2, 4x1, 4x2");
}

RgbImage DecodeScan(ByteReader& in, Decoding& d) {
  CheckLayout(d);
  const int unitWidth = 8 * d.components[0].h;
  const int unitHeight = 8 * d.components[0].v;
  const int across = (d.width + unitWidth - 1) / unitWidth;
  const int down = (d.height + unitHeight - 1) / unitHeight;
  RgbImage image(d.width, d.height);
  BitReader bits(in);
  for (int n = 0; n < across * down; ++n) {
    if (d.restartInterval != 0 && n != 0 && n % d.restartInterval == 0) {
      bits.StepOverRestart((n / d.restartInterval - 1) % 8);
      for (Component& c : d.components) c.predictor = 0;
    }
    PaintUnit(DecodeUnit(bits, d), d, (n % across) * unitWidth, (n / across) * unitHeight, image);
  }
  return image;
}

// The next marker's code, passing over fill bytes FF.
int NextMarker(ByteReader& in) {
  if (in.Byte() != 0xFF) throw Error("no marker where one belongs");
  int code = in.Byte();
  while (code == 0xFF) code = in.Byte();
  return code;
}

// Progressive, lossless, hierarchical and arithmetic-coded frames, and DAC.
bool IsOtherFrameType(int marker) { return marker >= 0xC2 && marker <= 0xCF && marker != 0xC4; }

}  // namespace

double RoundHalfEven(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction != 0.5) return fraction < 0.5 ? down : down + 1;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

int16_t CosProduct(int x, int y, int v, int u) {
  constexpr double kA = 0.1963495;  // pi / 16
  constexpr double kB = 0.707107;   // 1 / sqrt(2)
  double p = std::cos(static_cast<double>(u * (2 * y + 1)) * kA) * std::cos(static_cast<double>(v * (2 * x + 1)) * kA);
  if (v == 0) p *= kB;
  if (u == 0) p *= kB;
  return static_cast<int16_t>(RoundHalfEven(p * 16));
}

// Each term is rounded before it is added: with 100 at (0, 0) and 10 at
// (0, 1), sample (0, 0) is round(800 / 64) + round(110 / 64) + 128 =
// 12 + 2 + 128 = 142, where the exact transform gives 142.23.
Grid InverseTransform(const Grid& coefficients, int16_t levelShift) {
  static const auto cosines = [] {
    std::array<std::array<Grid, 8>, 8> table{};  // [x][y][v][u]
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y)
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) table[x][y][v][u] = CosProduct(x, y, v, u);
    return table;
  }();
  Grid samples{};
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      int16_t sum = 0;
      for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
          if (coefficients[v][u] == 0) continue;
          const int16_t product = Wrap16(coefficients[v][u] * cosines[x][y][v][u]);
          sum = Wrap16(sum + static_cast<int32_t>(RoundHalfEven(product / 64.0)));
        }
      }
      samples[x][y] = Wrap16(sum + levelShift);
    }
  }
  return samples;
}

// red = Y + 1.4 Cr, green = Y - 0.35 Cb - 0.72 Cr, blue = Y + (40/23) Cb,
// each product first formed in wrapping 16-bit integers.
Rgb YCbCrToRgb(int16_t y, int16_t cb, int16_t cr) {
  const double cr7 = Wrap16(7 * cr);
  const double cb7 = Wrap16(7 * cb);
  const double cr18 = Wrap16(18 * cr);
  const double cb40 = Wrap16(40 * cb);
  const double red = cr7 / 5 + y;
  const double green = (y - cb7 / 20) - cr18 / 25;
  const double blue = cb40 / 23 + y;
  return {Clamp(RoundHalfEven(red)), Clamp(RoundHalfEven(green)), Clamp(RoundHalfEven(blue))};
}

RgbImage Decode(const Bytes& jpeg) {
  ByteReader in(jpeg);
  if (in.Byte() != 0xFF || in.Byte() != 0xD8) throw Error("no start-of-image marker");
  Decoding d;
  for (;;) {
    const int marker = NextMarker(in);
    if (marker == 0xDA) {
      ReadScanHeader(in, d);
      return DecodeScan(in, d);
    }
    if (IsOtherFrameType(marker)) throw Error("not a baseline or extended sequential Huffman frame");
    const size_t start = in.Pos();
    const size_t end = start + static_cast<size_t>(in.Word());
    switch (marker) {
      case 0xC0:
      case 0xC1: ReadFrame(in, d); break;
      case 0xC4: ReadHuffmanTables(in, end, d); break;
      case 0xDB: ReadQuantTables(in, end, d); break;
      case 0xDD: d.restartInterval = in.Word(); break;
      default: break;  // APPn, COM: nothing the pixels depend on
    }
    in.Seek(end);
  }
}

}  // namespace reference
