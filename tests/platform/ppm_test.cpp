// The PPM writer of the headless picture box.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/memory_target.h"
#include "support/decode_harness.h"

namespace {

// A box 0 pixels wide or high is written as the header alone: there is no
// row to write (and no pointer to hand fwrite for one).
TEST(WritePpm, EmptyPictureIsItsHeaderAlone) {
  for (const auto& [width, height] : {std::pair{0, 16}, std::pair{16, 0}}) {
    const testing_support::TempFile folder({});
    const std::string path = folder.Folder() + "/empty.ppm";
    ASSERT_TRUE(platform::WritePpm(platform::PersistentImage(width, height, platform::kWorkspaceRgb), path));
    const testing_support::Bytes written = testing_support::ReadFileBytes(path);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  }
}

}  // namespace
