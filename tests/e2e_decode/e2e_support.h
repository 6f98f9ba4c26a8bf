// What the end-to-end decode tests need around the decoders: source
// pictures, cjpeg to code them, libjpeg-turbo and LoadJPG to decode them, and
// ways to compare the results.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e_decode/reference_decoder.h"
#include "platform/memory_target.h"

namespace e2e {

using reference::Bytes;
using reference::RgbImage;

// Gradients, hard-edged saturated patches, thin lines and noise; the same on
// every run.
RgbImage SyntheticPicture(int width, int height);

// The corpus's 100 x 68 camera photo, as libjpeg-turbo decodes it.
RgbImage CorpusPhoto();

// cjpeg's coding of picture, e.g. with options "-baseline -quality 75".
// Throws when cjpeg is missing from PATH or fails: `make test` installs it,
// so its absence is a failure, not a reason to skip.
Bytes EncodeWithCjpeg(const RgbImage& picture, const std::string& options);

// libjpeg-turbo's decode with the accurate integer DCT and chrominance
// replicated over the pixels it covers, as LoadJPG does.
RgbImage DecodeWithTurbo(const Bytes& jpeg);

// LoadJPG's picture on a headless picture box; events receives its log.
RgbImage DecodeWithTessaly(const Bytes& jpeg, platform::EventLog* events);

// The "message ..." lines of a log, one per line; empty for a clean decode.
std::string Messages(const platform::EventLog& events);

// Offset of the first entropy-coded byte of the first scan.
size_t ScanDataStart(const Bytes& jpeg);

// RSTn markers in the first scan's data. FF there is always followed by 00
// or a marker code, so counting FF D0..FF D7 is exact.
int CountRestartMarkers(const Bytes& jpeg);

// Over the three channels of every pixel; infinite for equal pictures.
double Psnr(const RgbImage& a, const RgbImage& b);

// Same size and every pixel equal; otherwise says how many differ and shows
// the first.
testing::AssertionResult SameImage(const RgbImage& expected, const RgbImage& actual);

}  // namespace e2e
