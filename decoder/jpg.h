// modJPG: Tessaly's own JPEG decoder. One call, LoadJPG, takes a file from
// its path to pixels painted into a picture box, band by band, yielding to the
// window system after every band.
//
// Supported: sequential Huffman-coded frames (SOF0, SOF1) with 8-bit samples;
// greyscale, and YCbCr whose luminance has a sampling product of 1, 2 or 4
// against one block per chrominance component; restart intervals.
//
// The arithmetic is part of the output: a direct inverse DCT over an integer
// cosine table (each of up to 64 terms rounded on its own), colour
// coefficients written as small integer ratios, and round-half-to-even for
// every conversion from floating point to integer.
//
// Refused, each in a modal box titled "Error":
//   "This is not a valid JPEG/JFIF image."     the file does not start FF D8
//   "Error getting Start Of Frame 0 Marker."   (or "... 1 Marker.") not 8-bit,
//                                              or a size above 32767
//   "Error getting Huffman tables."            a Huffman table the store cannot hold
//   "Error getting quantization tables."       16-bit or out-of-range tables
//   "Error getting SOS marker."                a scan header it cannot read
//   "Unexpected file format."                  a colour scan without its tables
//   "Arithmetic Coding Not Supported."         SOF9 or DAC
//   "There was an error reading the file:"     CR LF and a description, for any
//                                              other failure (no such file, ...)
//
// LoadJPG never lets a failure escape and never writes to disk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/picture_box.h"

namespace modJPG {

// 8 x 8 samples indexed (row, column), row 0 at the top.
struct Block {
  int16_t s[8][8];
};

// One canonical Huffman code: Code holds its Length bits right-aligned.
struct HuffEntry {
  int32_t Code;
  int16_t Value;
  int16_t Length;
};

// Decodes the file at Path and paints it into Target. Returns when the decode
// has ended; every problem has been reported in a message box by then. May let
// platform::ProgramEnd pass when the program ends during a yield.
void LoadJPG(const std::string& Path, platform::PictureBox& Target);

}  // namespace modJPG
