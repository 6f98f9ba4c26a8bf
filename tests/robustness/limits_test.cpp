// The decoder's limits: files too long for its 32-bit positions, frames above the
// picture-area limit and memory that cannot be had are refused through the
// failure handler with a description that names the size.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/limits.h"
#include "robustness/bounded_decode.h"
#include "support/corpus.h"
#include "support/jpeg_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::JpegFile;

const std::string kFailure = robustness::kFailurePrefix;

// A frame of one scan with two bytes of data: the identity tables, a flat
// quantizer; components {id, sampling, quantization table}, all on tables 0.
Bytes OneScanFrame(uint16_t width, uint16_t height, uint8_t sofCode, int components, const Bytes& sosBody) {
  JpegFile file;
  file.Soi().FlatDqt(0, 8);
  file.Segment(0xC4, testing_support::IdentityDht(0x00)).Segment(0xC4, testing_support::IdentityDht(0x10));
  Bytes sof = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(width), static_cast<uint8_t>(components)};
  for (int c = 1; c <= components; ++c) sof.insert(sof.end(), {static_cast<uint8_t>(c), 0x11, 0});
  return file.Segment(sofCode, sof).Segment(0xDA, sosBody).Raw({0x12, 0x34}).Eoi().bytes();
}

const Bytes kSequentialScan = {1, 1, 0x00, 0, 63, 0};
const Bytes kProgressiveDcScan = {1, 1, 0x00, 0, 0, 0};

std::string TooLarge(const std::string& size) {
  return kFailure + "The picture is too large (" + size + "; the limit is " +
         std::to_string(modJPG::MaxPictureArea() / 1'000'000) + " megapixels)";
}

bool Sized(const testing_support::DecodeResult& result) {
  for (const std::string& event : result.events) {
    if (event.rfind("size ", 0) == 0) return true;
  }
  return false;
}

TEST(Limits, PictureAreaIsFiveHundredMegapixelsAtMost) {
  EXPECT_GT(modJPG::MaxPictureArea(), 0);
  EXPECT_LE(modJPG::MaxPictureArea(), modJPG::kMaxPictureArea);
  EXPECT_EQ(modJPG::kMaxPictureArea, 500'000'000);
}

TEST(Limits, FramesAboveThePictureAreaAreRefusedBeforeAnythingIsSized) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* size;
  } cases[] = {
      {"sequential, painted as decoded", OneScanFrame(32767, 32767, 0xC0, 1, kSequentialScan), "32767 x 32767 pixels"},
      {"progressive, kept in the frame store", OneScanFrame(30000, 20000, 0xC2, 1, kProgressiveDcScan),
       "30000 x 20000 pixels"},
      {"one scan of three components", OneScanFrame(32767, 16000, 0xC0, 3, kSequentialScan), "32767 x 16000 pixels"},
  };
  for (const auto& c : cases) {
    const auto result = robustness::DecodeWithinBound(c.bytes, c.name);
    EXPECT_EQ(robustness::MessageOf(result), TooLarge(c.size)) << c.name;
    EXPECT_FALSE(Sized(result)) << c.name;
  }
}

// The frame header's variables outlive a decode, so a refused frame leaves
// its size behind: a later file whose scan comes before any frame header is
// refused the same way, not given a 4 GiB picture box.
TEST(Limits, ScanBeforeAnyFrameAfterARefusedFrameIsRefusedToo) {
  const auto refused = robustness::DecodeWithinBound(OneScanFrame(32767, 32767, 0xC0, 1, kSequentialScan), "refused");
  ASSERT_EQ(robustness::MessageOf(refused), TooLarge("32767 x 32767 pixels"));
  JpegFile scanOnly;
  scanOnly.Soi().FlatDqt(0, 8);
  scanOnly.Segment(0xC4, testing_support::IdentityDht(0x00)).Segment(0xC4, testing_support::IdentityDht(0x10));
  scanOnly.Segment(0xDA, kSequentialScan).Raw({0x12, 0x34}).Eoi();
  const auto result = robustness::DecodeWithinBound(scanOnly.bytes(), "scan before any frame header");
  EXPECT_EQ(robustness::MessageOf(result), TooLarge("32767 x 32767 pixels"));
  EXPECT_FALSE(Sized(result));
}

// The limit itself: a frame of exactly the largest area that fits is let
// through, one more row is refused.
TEST(Limits, AreaAtTheLimitPassesAndOneRowMoreIsRefused) {
  const int64_t limit = modJPG::MaxPictureArea();
  modJPG::ImgWidth = 32767;
  modJPG::ImgHeight = static_cast<int16_t>(limit / 32767);
  EXPECT_NO_THROW(modJPG::RefusePictureTooLarge());
  ++modJPG::ImgHeight;
  ASSERT_GT(int64_t{modJPG::ImgWidth} * modJPG::ImgHeight, limit);
  try {
    modJPG::RefusePictureTooLarge();
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& refusal) {
    const std::string size = "32767 x " + std::to_string(modJPG::ImgHeight) + " pixels";
    EXPECT_EQ(kFailure + refusal.what(), TooLarge(size));
  }
}

// Allocation failure, forced by a limit on the process's address space in a
// child process. AddressSanitizer reserves terabytes of address space, so
// this runs in the plain build only.
TEST(Limits, AllocationFailureNamesTheSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#else
  const struct {
    const char* name;
    Bytes bytes;
    const char* description;
  } cases[] = {
      {"the picture box", OneScanFrame(20000, 20000, 0xC0, 1, kSequentialScan),
       "Not enough memory for a picture of 20000 x 20000 pixels"},
      {"the frame store", OneScanFrame(12000, 12000, 0xC0, 3, kSequentialScan),
       "Not enough memory to decode a picture of 12000 x 12000 pixels in several scans"},
  };
  for (const auto& c : cases) {
    const testing_support::TempFile file(c.bytes);
    const auto decodeUnderLimit = [&] {
      constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
      const rlimit limit{kAddressSpace, kAddressSpace};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
      const auto result = testing_support::DecodePath(file.Path());
      std::fprintf(stderr, "[%s]\n", robustness::MessageOf(result).c_str());
      std::exit(0);
    };
    EXPECT_EXIT(decodeUnderLimit(), testing::ExitedWithCode(0),
                std::string("\\[") + "There was an error reading the file:.r.n" + c.description + "\\]")
        << c.name;
  }
#endif
}

// A tall picture followed by a wide one, in one file (a second frame) or in
// two decodes in a row. The box measures 32767 x 32767 between its new width
// and its new height, but holds one picture's pixels at a time, and the wide
// picture paints, with little memory too.
struct TallThenWide {
  const char* name;
  std::vector<std::string> files;
};
const TallThenWide kTallThenWide[] = {
    {"one file, two frames", {"two_frames_tall_then_wide.jpg"}},
    {"two files", {"tall_16x32767.jpg", "wide_32767x16.jpg"}},
};

std::vector<std::string> FixturePaths(const TallThenWide& c) {
  std::vector<std::string> paths;
  for (const std::string& file : c.files) paths.push_back(testing_support::FixtureFile(file));
  return paths;
}

// Pixels right of the tall picture's 16 columns that are not the
// background: the wide picture's own.
bool WidePicturePainted(const platform::PersistentImage& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 16; x < image.Width(); ++x) {
      if (image.Pixel(x, y) != image.Background()) return true;
    }
  }
  return false;
}

TEST(Limits, TallThenWideHoldsOnePictureAtATime) {
  for (const TallThenWide& c : kTallThenWide) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<std::string> paths = FixturePaths(c);
    const testing_support::DecodeResult result = testing_support::DecodePaths(paths);
    EXPECT_EQ(robustness::OutcomeFault(result.events, result.peakPixels), "") << c.name;
    EXPECT_EQ(robustness::MessageOf(result), "") << c.name;
    EXPECT_NE(std::find(result.events.begin(), result.events.end(), "size 32767 32767"), result.events.end())
        << c.name << ": the size between width and height is still told";
    EXPECT_EQ(result.peakPixels, 16u * 32767u) << c.name;
    ASSERT_EQ(result.image.Width(), 32767) << c.name;
    ASSERT_EQ(result.image.Height(), 16) << c.name;
    EXPECT_TRUE(WidePicturePainted(result.image)) << c.name;
  }
}

// As above, in a child process under a limit on its address space that a
// 32767 x 32767 box (4 GiB) would not fit in; plain build only.
TEST(Limits, TallThenWidePaintsWithLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#else
  for (const TallThenWide& c : kTallThenWide) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<std::string> paths = FixturePaths(c);
    const auto decodeUnderLimit = [&] {
      constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
      const rlimit limit{kAddressSpace, kAddressSpace};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
      const auto result = testing_support::DecodePaths(paths);
      std::fprintf(stderr, "[%s]\n", robustness::MessageOf(result).c_str());
      std::exit(WidePicturePainted(result.image) ? 0 : 3);
    };
    EXPECT_EXIT(decodeUnderLimit(), testing::ExitedWithCode(0), "\\[\\]") << c.name;
  }
#endif
}

// The file buffer's length and positions are 32-bit with 128 KiB to spare,
// so the limit is 2 GiB - 128 KiB - 1 bytes, and the message says so. The
// files are sparse: two bytes of start-of-image, then a hole to the length.
TEST(Limits, FilesOverTheFileLimitAreRefused) {
  for (const off_t length : {(off_t{2} << 30) + 1, off_t{2147352576}}) {
    const testing_support::TempFile file({0xFF, 0xD8});
    ASSERT_EQ(::truncate(file.Path().c_str(), length), 0);
    const auto result = robustness::DecodePathWithinBound(file.Path(), "file over the limit");
    EXPECT_EQ(robustness::MessageOf(result),
              kFailure + "The file is too large (" + std::to_string(length) + " bytes; the limit is 2147352575 bytes)");
    EXPECT_FALSE(Sized(result));
  }
}

}  // namespace
