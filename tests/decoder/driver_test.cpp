/*
 * Feeds short handwritten files to the decoder and compares the log of host events each one
 * leaves. Byte arrays go in through DecodeBytes; cases about the file itself, such as an empty
 * one, a missing one or a folder, go through DecodePath. A refusal shows as a single message
 * event, and an empty log means the decoder ended silently. The marker cases hold no scan, so they
 * check where the walk goes rather than what is painted.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/decode_harness.h"

namespace {

using testing_support::Bytes;
using testing_support::DecodeBytes;
using testing_support::DecodePath;

const std::string kArithmetic = "message Error|Arithmetic Coding Not Supported.";

// SOF9 serves as a probe: wherever the walk sees FF C9 it says so, so a
// message shows that the walk reached those bytes as a marker.
struct WalkCase {
  const char* name;
  Bytes bytes;
  // True expects exactly one refusal message, false an empty log.
  bool probeSeen;
};

TEST(MarkerWalk, FindsMarkersWhereTheWalkPutsThem) {
  // A segment's length counts its own two bytes. The COM of length 6 therefore covers both FF C9
  // pairs and hides them, while length 4 covers the first pair and leaves the walk on the second.
  const WalkCase cases[] = {
      {"SOF9 refused", {0xFF, 0xD8, 0xFF, 0xC9}, true},
      {"DAC refused", {0xFF, 0xD8, 0xFF, 0xCC, 0x00, 0x04}, true},
      {"fill bytes before the code", {0xFF, 0xD8, 0xFF, 0xFF, 0xC9}, true},
      {"more fill bytes", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xC9}, true},
      {"codes below C0 are no markers", {0xFF, 0xD8, 0xFF, 0x10, 0xC9, 0xFF, 0x00}, false},
      {"bytes between segments are walked", {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xC9}, true},
      {"COM stepped over with FF inside", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xC9, 0xFF, 0xC9}, false},
      {"COM lands on the next marker", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 0xFF, 0xC9, 0xFF, 0xC9}, true},
      {"APP1 stepped over with a marker inside",
       {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0xFF, 0xC9}, false},
      {"APP1 lands on the next marker", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 0xFF, 0xC9, 0xFF, 0xC9}, true},
      {"other segments stepped over by length", {0xFF, 0xD8, 0xFF, 0xF0, 0x00, 0x04, 0xFF, 0xC9}, false},
      {"standalone markers have no length", {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xC9}, true},
      {"a length past the end ends the walk", {0xFF, 0xD8, 0xFF, 0xE2, 0x7F, 0xFF, 0xFF, 0xC9}, false},
      {"lengths of 0 and 1 do not hang", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xE1, 0x00, 0x01}, false},
      {"EOI ends the walk", {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0xFF, 0xC9}, false},
      {"no SOS: nothing to do", {0xFF, 0xD8, 0x00, 0x00}, false},
  };
  for (const WalkCase& c : cases) {
    const auto result = DecodeBytes(c.bytes);
    // The whole log is compared, so a second message or another event fails the case too.
    const platform::EventLog expected = c.probeSeen ? platform::EventLog{kArithmetic} : platform::EventLog{};
    EXPECT_EQ(result.events, expected) << c.name;
  }
}

TEST(MarkerWalk, App0IsSteppedOverByItsLength) {
  // Length 0x14 is 20 bytes counted from the length field; FF C9 is the 15th and 16th of them, so
  // it must pass as data.
  Bytes inside = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x14, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0xFF, 0xC9, 0, 0};
  EXPECT_TRUE(DecodeBytes(inside).events.empty());

  // Length 0x10 is 16: two length bytes and 14 of content, which puts FF C9 directly behind the
  // segment.
  Bytes behind = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xC9};
  EXPECT_EQ(DecodeBytes(behind).events, platform::EventLog{kArithmetic});
}

TEST(MarkerWalk, FrameTypesThatAreNotDecoded) {
  struct Case {
    uint8_t code;
    const char* message;
  };
  const Case cases[] = {
      {0xC3, "Lossless JPEG Not Supported."},
      {0xC5, "Hierarchical JPEG Not Supported."},  {0xC6, "Hierarchical JPEG Not Supported."},
      {0xC7, "Hierarchical JPEG Not Supported."},  {0xCA, "Arithmetic Coding Not Supported."},
      {0xCB, "Arithmetic Coding Not Supported."},  {0xCD, "Arithmetic Coding Not Supported."},
      {0xCE, "Arithmetic Coding Not Supported."},  {0xCF, "Arithmetic Coding Not Supported."},
  };
  for (const Case& c : cases) {
    // The header is the same well-formed one each time, 11 bytes by its length, so the marker code
    // alone selects the message.
    const auto result = DecodeBytes({0xFF, 0xD8, 0xFF, c.code, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    EXPECT_EQ(result.events, platform::EventLog{std::string("message Error|") + c.message}) << std::hex << int{c.code};
  }
}

TEST(Driver, RefusesWhatIsNotAJpeg) {
  const auto result = DecodeBytes({'G', 'I', 'F', '8', '9', 'a'});
  EXPECT_EQ(result.events, platform::EventLog{"message Error|This is not a valid JPEG/JFIF image."});
}

TEST(Driver, EmptyFileEndsSilentlyAndStaysUnchanged) {
  const testing_support::TempFile file({});
  const auto result = DecodePath(file.Path());
  EXPECT_TRUE(result.events.empty());
  EXPECT_EQ(std::filesystem::file_size(file.Path()), 0u);
}

TEST(Driver, FilesThatCannotBeReadReachTheFailureHandler) {
  const testing_support::TempFile folder({});
  const std::string missing = folder.Folder() + "/no-such-file.jpg";
  for (const std::string& path : {missing, std::string(), folder.Folder()}) {
    const auto result = DecodePath(path);
    ASSERT_EQ(result.events.size(), 1u) << path;
    // rfind from position 0 tests for a prefix. The doubled backslashes match a line break that
    // the log spells out as characters.
    EXPECT_EQ(result.events[0].rfind("message Error|There was an error reading the file:\\r\\n", 0), 0u)
        << result.events[0];
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(result.events[0].size(), std::string("message Error|There was an error reading the file:\\r\\n").size());
    // Nothing painted or moved, and no file created.
    EXPECT_EQ(result.image.Width(), 21);
    EXPECT_EQ(result.image.Pixel(10, 10), platform::kWorkspaceRgb);
  }
  // Trying to read a missing path must not create it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
