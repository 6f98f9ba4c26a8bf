// A progressive scan's decode of a block is taken back exactly, where the
// block's coefficients allow it: the undo of a scan decoded ahead of a file
// that then went otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "decoder/fixed_tables.h"
#include "decoder/modjpg_state.h"
#include "decoder/progressive_blocks.h"

namespace modJPG {
namespace {

class TakeBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeArrays();
    BuildTables();
  }
  void TearDown() override { ReleaseArrays(); }

};

// A block by value.
struct Block {
  Coefficients c{};
  int16_t& At(int zigzag) { return (&c[0][0])[ZigZagNatural[zigzag]]; }
  bool TakesBack(const ProgressiveBand& band, const BandLanes& lanes) const { return BlockTakesBack(c, band, lanes); }
  void TakeBack(const ProgressiveBand& band, const BandLanes& lanes) { TakeBackBlock(c, band, lanes); }
  bool operator==(const Block& other) const { return std::memcmp(&c, &other.c, sizeof c) == 0; }
};

TEST_F(TakeBackTest, AFirstScanNeedsItsPositionsZeroAndClearsThemAgain) {
  const ProgressiveBand band{1, 5, 0, 2};
  const BandLanes lanes = LanesOf(band);
  Block before;
  before.At(0) = -37;  // DC, and positions past the band, are the scan's to keep
  before.At(6) = 12;
  before.At(63) = -4;
  ASSERT_TRUE(before.TakesBack(band, lanes));
  Block after = before;
  after.At(1) = -32768;
  after.At(5) = 44;
  after.TakeBack(band, lanes);
  EXPECT_TRUE(after == before);

  before.At(3) = 8;  // a position of the band already coded
  EXPECT_FALSE(before.TakesBack(band, lanes));
}

// A refinement at bit b moves each coefficient it refines one step of b
// away from 0, and places new ones at +-b: values of either sign, 0 among
// them, and the largest and smallest that a step keeps within 16 bits.
TEST_F(TakeBackTest, ARefinementIsStepsBackTowardsZero) {
  for (const int16_t al : {0, 1, 3}) {
    SCOPED_TRACE(al);
    const int16_t bit = static_cast<int16_t>(1 << al);
    const ProgressiveBand band{1, 63, static_cast<int16_t>(al + 1), al};
    const BandLanes lanes = LanesOf(band);
    Block before;
    const int16_t values[] = {0, 0, static_cast<int16_t>(2 * bit), static_cast<int16_t>(-2 * bit),
                              static_cast<int16_t>(INT16_MAX + 1 - 2 * bit), static_cast<int16_t>(INT16_MIN + 2 * bit)};
    for (int k = 1; k <= 6; ++k) before.At(k) = values[k - 1];
    ASSERT_TRUE(before.TakesBack(band, lanes));
    Block after = before;
    after.At(1) = bit;                                        // new, positive
    after.At(2) = static_cast<int16_t>(-bit);                 // new, negative
    after.At(3) = static_cast<int16_t>(3 * bit);              // refined away from 0
    after.At(4) = static_cast<int16_t>(-3 * bit);
    after.At(5) = static_cast<int16_t>(INT16_MAX + 1 - bit);  // the largest steps
    after.At(6) = static_cast<int16_t>(INT16_MIN + bit);
    after.TakeBack(band, lanes);
    EXPECT_TRUE(after == before);
  }
}

TEST_F(TakeBackTest, ARefinementRefusesBlocksItCouldNotUndo) {
  const ProgressiveBand band{1, 63, 1, 0};
  const BandLanes lanes = LanesOf(band);
  struct Case {
    const char* name;
    int zigzag;
    int16_t value;
    bool takesBack;
  };
  for (const Case& c : {Case{"its bit already set", 9, 5, false}, Case{"a negative one with its bit set", 9, -5, false},
                        Case{"a step past 16 bits", 9, INT16_MIN, false}, Case{"DC is not the scan's", 0, 5, true}}) {
    SCOPED_TRACE(c.name);
    Block block;
    block.At(c.zigzag) = c.value;
    EXPECT_EQ(block.TakesBack(band, lanes), c.takesBack);
  }
}

TEST_F(TakeBackTest, DcScans) {
  const BandLanes none = LanesOf({0, 0, 0, 0});
  const ProgressiveBand first{0, 0, 0, 1}, refine{0, 0, 2, 1};
  Block block;
  block.At(1) = 9;  // AC is not theirs
  EXPECT_TRUE(block.TakesBack(first, none));
  Block coded = block;
  coded.At(0) = -6;
  EXPECT_FALSE(coded.TakesBack(first, none));
  coded.TakeBack(first, none);
  EXPECT_TRUE(coded == block);

  block.At(0) = -12;
  ASSERT_TRUE(block.TakesBack(refine, none));
  Block refined = block;
  refined.At(0) = static_cast<int16_t>(-12 | 2);
  EXPECT_FALSE(refined.TakesBack(refine, none));
  refined.TakeBack(refine, none);
  EXPECT_TRUE(refined == block);
}

}  // namespace
}  // namespace modJPG
