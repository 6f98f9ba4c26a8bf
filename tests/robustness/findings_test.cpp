// Bugs the fuzzer found, each pinned twice: by the file it found (kept in
// findings/, a few hundred bytes each, or read in place when it was a corpus
// seed) and by a handcrafted file that shows the fault plainly (here, or in
// the hostile-file table).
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

}  // namespace
