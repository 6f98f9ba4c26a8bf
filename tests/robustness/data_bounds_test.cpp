// A decode's work grows with its file's data, not with the size its frame
// claims: a scan stops once its data has stalled, a frame's scans visit a
// bounded number of blocks, and a frame kept for several scans is painted
// only as far as their data reached.
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder/frame_store.h"
#include "decoder/stall_guard.h"
#include "robustness/bounded_decode.h"
#include "robustness/progressive_file.h"
#include "support/corpus.h"
#include "support/jpeg_builder.h"

namespace {

using robustness::Grey;
using robustness::ProgressiveFile;
using robustness::PutDc;
using testing_support::BitWriter;
using testing_support::Bytes;
using testing_support::FrameBuilder;

constexpr uint32_t kBackground = platform::kWorkspaceRgb;

// The top-left pixel of unit u of a greyscale frame 64 pixels (8 units) wide.
uint32_t UnitPixel(const platform::PersistentImage& image, int u) { return image.Pixel(u % 8 * 8, u / 8 * 8); }
// Its mean level: DC-only blocks are painted smoothed.
uint32_t UnitMean(const platform::PersistentImage& image, int u) {
  return robustness::BlockMean(image, u % 8 * 8, u / 8 * 8);
}

// One block, then a restart marker although no interval was declared: the bit
// reader stops before it, and every later unit reads nothing.
Bytes OneBlockThenRestartMarker() {
  BitWriter bits;
  PutDc(bits, 10);
  Bytes data = bits.Finish();
  data.insert(data.end(), {0xFF, 0xD0});
  return data;
}

TEST(DataBounds, SequentialScanStopsOnceItsDataStalls) {
  FrameBuilder frame(64, 4096, 1);
  frame.Block(10);
  frame.Marker(0);
  const auto result = robustness::DecodeWithinBound(frame.Finish(), "stalled sequential scan");
  // Unit 0, then the stalled units with its predictor, then nothing.
  const int last = modJPG::kMaxStalledUnits;
  ASSERT_LT(last, 8 * 500) << "the frame's 512 rows of units hold the stalled ones";
  EXPECT_EQ(UnitPixel(result.image, 0), Grey(138));
  EXPECT_EQ(UnitPixel(result.image, last), Grey(138));
  EXPECT_EQ(UnitPixel(result.image, last + 1), kBackground);
  EXPECT_EQ(result.image.Pixel(0, 4095), kBackground);
}

TEST(DataBounds, ProgressiveScanStopsOnceItsDataStalls) {
  ProgressiveFile file(64, 4096);
  file.Scan(0, 0, OneBlockThenRestartMarker());
  const auto result = robustness::DecodeWithinBound(file.WithEnd(), "stalled progressive scan");
  const int last = modJPG::kMaxStalledUnits;
  ASSERT_LT(last, 8 * 500) << "the frame's 512 rows of units hold the stalled ones";
  EXPECT_EQ(UnitMean(result.image, 0), Grey(138));
  EXPECT_EQ(UnitMean(result.image, last), Grey(138));
  // The rest of the last row reached is painted from zero coefficients.
  EXPECT_EQ(UnitMean(result.image, last + 1), Grey(128));
  EXPECT_EQ(UnitPixel(result.image, (last / 8 + 1) * 8), kBackground);
  EXPECT_EQ(result.image.Pixel(0, 4095), kBackground);
}

TEST(DataBounds, BlocksOfAnEndOfBandRunDoNotCountAsStalled) {
  // 128 blocks in a row. After the DC scan, one AC symbol starts a run of 99
  // blocks that read no bits (more than the stalled units allowed); block 99
  // then gets an AC coefficient, and the rest end their band at once.
  constexpr int kBlocks = 128, kRun = 99;
  ASSERT_GT(kRun, modJPG::kMaxStalledUnits);
  BitWriter dc;
  for (int b = 0; b < kBlocks; ++b) PutDc(dc, 0);
  BitWriter ac;
  ac.Put(0x60, 8);  // end-of-band run of 2^6 - 1 + 6 more bits blocks after this one
  ac.Put(kRun - 64, 6);
  ac.Put(0x01, 8);  // run 0, size 1: coefficient 1 at zigzag position 1
  ac.Put(1, 1);
  for (int b = kRun; b < kBlocks; ++b) ac.Put(0x00, 8);
  ProgressiveFile file(8 * kBlocks, 8);
  file.Scan(0, 0, dc.Finish()).Scan(1, 63, ac.Finish());
  const auto result = robustness::DecodeWithinBound(file.WithEnd(), "long end-of-band run");
  const auto block = [&](int b) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels.push_back(result.image.Pixel(b * 8 + x, y));
    return pixels;
  };
  EXPECT_EQ(block(kRun - 1), std::vector<uint32_t>(64, Grey(128)));
  const std::vector<uint32_t> coded = block(kRun);
  EXPECT_NE(std::count(coded.begin(), coded.end(), coded[0]), 64) << "block 99 has its AC coefficient";
}

TEST(DataBounds, StoredFrameIsPaintedOnlyAsFarAsItsDataReached) {
  // A progressive frame of 512 rows of units whose file ends inside the
  // first row: three blocks with their DC, the rest of that row from zero
  // coefficients, and nothing below it.
  BitWriter bits;
  for (int diff : {10, 20, 30}) PutDc(bits, diff);
  ProgressiveFile file(64, 4096);
  file.Scan(0, 0, bits.Finish());
  const auto result = robustness::DecodeWithinBound(file.Truncated(), "truncated progressive frame");
  EXPECT_EQ(UnitMean(result.image, 0), Grey(138));
  EXPECT_EQ(UnitMean(result.image, 1), Grey(158));
  EXPECT_EQ(UnitMean(result.image, 2), Grey(188));
  EXPECT_EQ(UnitMean(result.image, 7), Grey(128));
  EXPECT_EQ(UnitPixel(result.image, 8), kBackground);
  EXPECT_EQ(result.image.Pixel(0, 4095), kBackground);
}

// Progressive DC scans of an 8192 x 4200 greyscale frame (1024 x 525
// blocks), each coding one difference, 10 in odd scans and 20 in even ones,
// and then stalling at a restart marker: cheap to decode, but each visits
// every block of the frame as far as the budget of scan blocks goes.
Bytes ManyStalledScans(int count) {
  ProgressiveFile file(8192, 4200);
  for (int k = 1; k <= count; ++k) {
    BitWriter bits;
    PutDc(bits, k % 2 == 1 ? 10 : 20);
    Bytes data = bits.Finish();
    data.insert(data.end(), {0xFF, 0xD0});
    file.Scan(0, 0, data);
  }
  return file.WithEnd();
}

TEST(DataBounds, ScansStopOnceTheyHaveVisitedTheirBudgetOfBlocks) {
  const int read = static_cast<int>(modJPG::kMaxScanBlocks / (1024 * 525));
  ASSERT_LT(read, modJPG::kMaxScans) << "the budget, not the cap of scans, stops these";
  const auto level = [](int scans) { return Grey(128 + (scans % 2 == 1 ? 10 : 20)); };
  for (int scans : {read - 1, read, read + 1}) {
    const auto result = robustness::DecodeWithinBound(ManyStalledScans(scans), std::to_string(scans) + " scans");
    EXPECT_EQ(result.image.Pixel(0, 0), level(std::min(scans, read))) << scans << " scans";
  }
}

// An 8 x 8-block greyscale frame whose one AC scan leaves rows 0..2 and
// 4..7 to end-of-band runs and gives block 24 (row 3) one coefficient, with
// or without a DC scan of zeros in front, which writes every block: rows
// that no scan wrote are painted as one colour, the same pixels as the
// blocks' own.
Bytes OneCodedBlockAmongRuns(bool dcFirst) {
  BitWriter dc;
  for (int b = 0; b < 64; ++b) PutDc(dc, 0);
  BitWriter ac;
  ac.Put(0x40, 8);  // an end-of-band run of 2^4 + 8 = 24 blocks
  ac.Put(8, 4);
  ac.Put(0x01, 8);  // run 0, size 1: coefficient 1 at zigzag position 1
  ac.Put(1, 1);
  ac.Put(0x50, 8);  // the rest of this block and the 39 after it: 2^5 + 8
  ac.Put(8, 5);
  ProgressiveFile file(64, 64);
  if (dcFirst) file.Scan(0, 0, dc.Finish());
  file.Scan(1, 63, ac.Finish());
  return file.WithEnd();
}

TEST(DataBounds, RowsNoScanWroteArePaintedAsTheirBlocks) {
  const auto unwritten = robustness::DecodeWithinBound(OneCodedBlockAmongRuns(false), "AC runs alone");
  const auto written = robustness::DecodeWithinBound(OneCodedBlockAmongRuns(true), "DC, then AC runs");
  EXPECT_TRUE(testing_support::SamePicture(written.image, unwritten.image));
  EXPECT_EQ(unwritten.image.Pixel(5, 5), Grey(128));
  EXPECT_NE(unwritten.image.Pixel(0, 24), unwritten.image.Pixel(7, 24)) << "block 24 has its AC coefficient";
}

// Shared fixtures of a few hundred bytes to a few hundred kilobytes that
// claim frames of 134 and 353 megapixels without data for them: each is one
// mid-grey picture, painted at the cost of filling it.
TEST(DataBounds, HugeFramesWithoutDataAreOneColour) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* name : {"eob_runs_over_18800_square.jpg", "dense_134_megapixels.jpg"}) {
    SCOPED_TRACE(name);
    const auto result = robustness::DecodePathWithinBound(testing_support::FixtureFile(name), name);
    ASSERT_GT(int64_t{result.image.Width()} * result.image.Height(), 100'000'000);
    for (int32_t y = 0; y < result.image.Height(); y += result.image.Height() / 7) {
      for (int32_t x = 0; x < result.image.Width(); x += result.image.Width() / 7) {
        ASSERT_EQ(result.image.Pixel(x, y), Grey(128)) << x << ", " << y;
      }
    }
  }
}

}  // namespace
