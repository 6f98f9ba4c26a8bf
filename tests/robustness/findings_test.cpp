// Bugs the fuzzer found, each pinned by a handcrafted file that shows the
// fault plainly (here, or in the hostile-file table) and, where the file it
// found is small or a corpus seed, by that file too (kept in findings/, a
// few hundred bytes each, or read in place).
#include <gtest/gtest.h>

#include <string>

#include "robustness/bounded_decode.h"
#include "robustness/progressive_file.h"
#include "support/corpus.h"
#include "support/jpeg_builder.h"

namespace {

using robustness::Grey;
using robustness::PutDc;
using testing_support::BitWriter;
using testing_support::Bytes;

// Where a finding's file is kept.
struct FindingFile {
  std::string path;
  bool inCorpus;
};

FindingFile Kept(const char* file) { return {std::string(TESSALY_FINDINGS) + "/" + file, false}; }
FindingFile InCorpus(const char* file) { return {testing_support::CorpusFile(file), true}; }

struct Finding {
  FindingFile file;
  const char* fault;    // what went wrong before the fix
  const char* message;  // the message box the file now ends with, "" for none
};

const Finding kFindings[] = {
    {Kept("frame_unit_of_19_blocks.jpg"),
     "a progressive frame whose components hold 2x3 + 1 + 4x3 blocks per unit: painting it from the store wrote "
     "past the 10 unit blocks (heap overflow)",
     ""},
    {InCorpus("jpeg-decoder/crashtest/imagetestsuite/8e330afbd99ba01b66570ed62fcdc6ab.jpg"),
     "a Huffman table segment running past the end: each of its thousands of empty tables, read from the zeros "
     "behind the file, cost 2048 scans of the code list (a time-out under the sanitizers)",
     ""},
};

void PrintTo(const Finding& f, std::ostream* os) { *os << f.file.path.substr(f.file.path.rfind('/') + 1); }

class FuzzFinding : public testing::TestWithParam<Finding> {};

TEST_P(FuzzFinding, EndsInTimeWithItsOutcome) {
  const Finding& f = GetParam();
  if (f.file.inCorpus) SKIP_WITHOUT_CORPUS();
  const auto result = robustness::DecodePathWithinBound(f.file.path, f.fault);
  EXPECT_EQ(robustness::MessageOf(result), f.message) << f.fault;
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzFinding, testing::ValuesIn(kFindings));

// Frames painted from the store use units of every component's H x V
// blocks, which no scan header limits to 10 as it does for interleaved
// scans: one greyscale component of 4 x 4 blocks, painted from its DC scan
// (smoothed: each block keeps its level as its mean).
TEST(FrameUnits, SixteenBlocksOfOneComponent) {
  BitWriter bits;
  for (int b = 0; b < 16; ++b) PutDc(bits, b == 0 ? 0 : 2);  // predictor 2b
  robustness::ProgressiveFile file(32, 32, 0x44);
  file.Scan(0, 0, bits.Finish());
  const auto result = robustness::DecodeWithinBound(file.WithEnd(), "4x4 greyscale");
  ASSERT_EQ(result.image.Width(), 32);
  for (int b = 0; b < 16; ++b) {
    EXPECT_EQ(robustness::BlockMean(result.image, b % 4 * 8, b / 4 * 8), Grey(128 + 2 * b)) << "block " << b;
  }
}

// Three components of 2 x 2 blocks, each in a scan of its own: 12 blocks per
// unit of the frame, all with DC 0, so mid grey.
TEST(FrameUnits, TwelveBlocksOfThreeComponents) {
  testing_support::JpegFile file;
  file.Soi().FlatDqt(0, 8);
  file.Segment(0xC4, testing_support::IdentityDht(0x00)).Segment(0xC4, testing_support::IdentityDht(0x10));
  file.Sof(16, 16, {{1, 0x22, 0}, {2, 0x22, 0}, {3, 0x22, 0}});
  for (uint8_t id = 1; id <= 3; ++id) file.Sos({{id, 0x00}}).Raw(Bytes(8, 0));  // 4 blocks: DC size 0, end of block
  const auto result = robustness::DecodeWithinBound(file.Eoi().bytes(), "three 2x2 components");
  EXPECT_EQ(robustness::MessageOf(result), "");
  ASSERT_EQ(result.image.Width(), 16);
  for (int y = 0; y < 16; y += 5)
    for (int x = 0; x < 16; x += 5) EXPECT_EQ(result.image.Pixel(x, y), Grey(128)) << x << "," << y;
}

// A frame painted from the store, three components in scans of their own,
// turned a quarter by the EXIF segment in front of it; a second EXIF
// segment between its scans says it is upright. The store's paint turned
// the frame as the second one says into the picture laid out as the first
// one said, and a flat unit beside the picture's columns was filled with
// its first column past its last: a write running off the picture (heap
// overflow). The frame now keeps its turn; the later orientation turns the
// next frame. Frame 24 x 8: the blocks right of the first are lighter (DC
// 15 x 8 x 8 / 64).
testing_support::JpegFile& StoredTurnedFrame(testing_support::JpegFile& file) {
  file.FlatDqt(0, 8);
  file.Segment(0xC4, testing_support::IdentityDht(0x00)).Segment(0xC4, testing_support::IdentityDht(0x10));
  file.Sof(8, 24, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
  file.Sos({{1, 0x00}}).Raw({0x00, 0x00, 0x04, 0xF0, 0x00, 0x00, 0x0F});  // DC +0, +15, +0
  file.Raw(testing_support::ExifOrientation(1));
  for (uint8_t id = 2; id <= 3; ++id) file.Sos({{id, 0x00}}).Raw(Bytes(6, 0));
  return file;
}

TEST(FrameTurn, KeptWhenALaterExifSegmentTurnsTheFrameBack) {
  testing_support::JpegFile file;
  StoredTurnedFrame(file.Soi().Raw(testing_support::ExifOrientation(6)));
  const auto turned = robustness::DecodeWithinBound(file.bytes(), "stored frame, turned twice");
  EXPECT_EQ(robustness::MessageOf(turned), "");
  ASSERT_EQ(turned.image.Width(), 8);
  ASSERT_EQ(turned.image.Height(), 24);
  // Orientation 6: frame row r is box column 7 - r, frame column c box row c.
  for (int y = 0; y < 24; y += 3)
    for (int x = 0; x < 8; x += 3) EXPECT_EQ(turned.image.Pixel(x, y), Grey(y < 8 ? 128 : 143)) << x << "," << y;

  // A second frame behind it is upright, as the second segment says.
  StoredTurnedFrame(file);
  const auto next = robustness::DecodeWithinBound(file.Eoi().bytes(), "a frame behind it");
  ASSERT_EQ(next.image.Width(), 24);
  ASSERT_EQ(next.image.Height(), 8);
  for (int x = 0; x < 24; x += 3) EXPECT_EQ(next.image.Pixel(x, 4), Grey(x < 8 ? 128 : 143)) << x;
}

}  // namespace
