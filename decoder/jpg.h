// modJPG: Tessaly's own JPEG decoder. One call, LoadJPG, takes a file from
// its path to pixels painted into a picture box, band by band, yielding to the
// window system after every band.
//
// Supported: sequential Huffman-coded frames (SOF0, SOF1) and progressive
// ones (SOF2), 8-bit samples and 8- or 16-bit quantizers; greyscale, YCbCr, RGB
// (Adobe transform 0 or identifiers R, G, B), CMYK and YCCK (Adobe); any
// sampling factors 1..4 whose ratios are whole, up to 10 blocks per unit;
// interleaved and one-component scans; restart intervals; the EXIF
// orientation. Segments are walked by their lengths; EOI ends the image.
//
// The arithmetic is part of the output: a direct inverse DCT over an integer
// cosine table (each of up to 64 terms rounded on its own), colour
// coefficients written as small integer ratios, and round-half-to-even for
// every conversion from floating point to integer.
//
// Refused, each in a modal box titled "Error":
//   "This is not a valid JPEG/JFIF image."     the file does not start FF D8
//   "Error getting Start Of Frame 0 Marker."   (or "... 1 ...", "... 2 ...")
//                                              not 8-bit, a size above 32767,
//                                              sampling factors outside 1..4
//   "Sampling Factors Not Supported."          ratios that are not whole, or
//                                              more than 10 blocks per unit
//   "Error getting Huffman tables."            a table number above 3, more
//                                              than 256 codes
//   "Error getting quantization tables."       a 16-bit quantizer above 32767, a
//                                              precision above 16 bits, a table
//                                              above 3
//   "Error getting SOS marker."                a scan header it cannot read
//   "Unexpected file format."                  a scan whose tables are not defined
//   "Arithmetic Coding Not Supported."         SOF9..SOF11, SOF13..SOF15, DAC
//   "Lossless JPEG Not Supported."             SOF3
//   "Hierarchical JPEG Not Supported."         SOF5..SOF7
//   "JPEG-LS Not Supported."                   SOF55, LSE
//   "The image has a width of 0 pixels."       a frame of width 0
//   "The image's height is 0: a DNL marker gives it, which is not supported."
//                                              a frame of height 0
//   "There was an error reading the file:"     CR LF and a description, for any
//                                              other failure (no such file, ...)
//
// Limits, each refused through the failure handler with the description shown:
//   a file over 2147352575 bytes          "The file is too large (N bytes;
//   (2 GiB - 128 KiB - 1)                 the limit is 2147352575 bytes)"
//   a frame above MaxPictureArea()        "The picture is too large (W x H
//                                         pixels; the limit is N megapixels)"
//   a frame kept for several scans with   "The picture is too large to decode
//   more than 512 Mi coefficients         in several scans (W x H pixels)"
//   memory that cannot be had             "Not enough memory for a picture of
//                                         W x H pixels" (or "... to decode a
//                                         picture of W x H pixels in several
//                                         scans")
// Beyond painting the picture, work is bounded by the file's data, not by
// the size its frame claims: a scan stops after 64 units in a row that took
// no byte from the file (a bit reader stopped before a marker); a frame kept
// for several scans reads at most 1000 of them, which together visit at most
// 2^28 blocks, keeps in memory only the coefficients its scans write, and is
// painted only as far as their data reached. A unit of flat blocks at one
// level per component, and a row of units that no scan wrote, are filled as
// one colour.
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

// The largest frame, in pixels, that LoadJPG paints: 500 megapixels, or less
// where half of the machine's memory cannot hold its picture box.
int64_t MaxPictureArea();

// How many threads a decode uses, the calling thread among them, at most 8:
// 0 (the default) for as many as the process may run on, 1 for one thread
// alone. The pixels and events of a decode are the same whatever the count.
void SetDecodeThreads(int threads);

}  // namespace modJPG
