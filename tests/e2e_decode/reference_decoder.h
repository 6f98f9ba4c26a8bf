// A small, plain decoder that the end-to-end tests hold modJPG against. It
// shares no code with decoder/: it parses the file itself, decodes Huffman
// codes the canonical way, and does the arithmetic step by step as our decoder
// is meant to do it (integer cosine products, every term rounded on its own,
// 16-bit wrapping, colour as small integer ratios, ties to even).
//
// It reads only what cjpeg writes for baseline files: one scan holding every
// component, greyscale or YCbCr whose luminance is sampled 1x1, 2x1 or 2x2 and
// whose chrominance is 1x1, with or without a restart interval. Anything else
// throws std::runtime_error, so a test never compares against a guess.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "oracle/rgb_image.h"

namespace reference {

using Bytes = std::vector<uint8_t>;

using oracle::RgbImage;

struct Rgb {
  int red;
  int green;
  int blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// 8 x 8 values indexed [row][column]. For samples the row is x and the column
// y; for coefficients the row is v (vertical frequency), the column u.
using Grid = std::array<std::array<int16_t, 8>, 8>;

// Nearest integer, ties to the even one: 12.5 -> 12, -1.5 -> -2.
double RoundHalfEven(double value);

// 16 * C(u) * C(v) * cos(u(2y+1)A) * cos(v(2x+1)A), rounded, with A and
// 1/sqrt(2) taken as the decoder's constants 0.1963495 and 0.707107.
int16_t CosProduct(int x, int y, int v, int u);

// The direct inverse transform of dequantized coefficients plus levelShift.
Grid InverseTransform(const Grid& coefficients, int16_t levelShift);

// Y nominally 0..255, Cb and Cr centred on 0.
Rgb YCbCrToRgb(int16_t y, int16_t cb, int16_t cr);

RgbImage Decode(const Bytes& jpeg);

}  // namespace reference
