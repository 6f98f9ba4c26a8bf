#include <gtest/gtest.h>

#include "decoder/byte_source.h"
#include "support/decode_harness.h"

namespace modJPG {
namespace {

using testing_support::LoadBuffer;

class ByteSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { testing_support::ReleaseBuffer(); }
};

TEST_F(ByteSourceTest, WordsAreBigEndianAndNeverNegative) {
  LoadBuffer({0xFF, 0xFF, 0x00, 0x04});
  EXPECT_EQ(ReadWord(), 65535);
  EXPECT_EQ(ReadWord(), 4);
  EXPECT_EQ(FilePos, 4);
}

TEST_F(ByteSourceTest, ReadsPastTheEndYieldZeroAndMoveOn) {
  LoadBuffer({0x12, 0x34});
  FilePos = FileLen;
  EXPECT_EQ(ReadByte(), 0);
  EXPECT_EQ(FilePos, FileLen + 1);
  // Far beyond the zero tail too: still 0, and AddressSanitizer sees no
  // access outside the buffer.
  for (int32_t at : {FileLen + kZeroTail - 1, FileLen + kZeroTail, FileLen + 100000, INT32_MAX, -5}) {
    FilePos = at;
    EXPECT_EQ(ReadByte(), 0) << "at " << at;
  }
}

TEST_F(ByteSourceTest, CheckSOIReadsOnlyWhatItNeeds) {
  struct Case {
    testing_support::Bytes bytes;
    int16_t result;
    int32_t cursor;
  };
  const Case cases[] = {
      {{0x00, 0xD8}, 0, 1},        // first byte not 0xFF: one read
      {{0xFF}, 0, 2},              // second byte comes from the zero tail
      {{0xFF, 0xD9, 0x00}, 0, 2},  // wrong second byte
      {{0xFF, 0xD8, 0x42}, 1, 2},  // whatever follows
  };
  for (const Case& c : cases) {
    LoadBuffer(c.bytes);
    FilePos = 7;  // CheckSOI rewinds
    EXPECT_EQ(CheckSOI(), c.result);
    EXPECT_EQ(FilePos, c.cursor);
    testing_support::ReleaseBuffer();
  }
}

}  // namespace
}  // namespace modJPG
