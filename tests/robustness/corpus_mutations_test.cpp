// Real files made hostile: every prefix of a few small corpus files
// (truncation at every offset, inside the headers too), random byte changes,
// and restart markers inserted all through their scans. Each decode ends
// within the time bound with a picture or one of the decoder's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "robustness/bounded_decode.h"
#include "support/corpus.h"

namespace {

using testing_support::Bytes;

// Small files of different kinds, read in place from the shared corpus.
const char* const kFiles[] = {
    "exif-samples/Fujifilm_FinePix6900ZOOM.jpg",      // baseline 2x1, EXIF
    "goexif/samples/f6-exif.jpg",                     // baseline, orientation 6
    "jpeg-decoder/reftest/restarts.jpg",              // restart interval 5
    "jpeg-decoder/reftest/mozilla/jpg-progressive.jpg",  // progressive, 10 scans
    "zune-image/test-images/weird_sampling_2.jpeg",   // progressive, 2x2 Y and Cb
    "jpeg-decoder/reftest/mozilla/jpg-cmyk-1.jpg",    // Adobe CMYK
};

class CorpusMutation : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_CORPUS();
    original_ = testing_support::ReadFileBytes(testing_support::CorpusFile(GetParam()));
  }

  // Decodes bytes through one temporary file, rewritten for every case.
  void ExpectEndsWell(const Bytes& bytes, const std::string& name) {
    std::ofstream(file_.Path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    robustness::DecodePathWithinBound(file_.Path(), std::string(GetParam()) + ": " + name);
  }

  Bytes original_;
  const testing_support::TempFile file_{{}};
};

TEST_P(CorpusMutation, TheWholeFilePaintsWithoutAMessage) {
  const auto result = robustness::DecodePathWithinBound(testing_support::CorpusFile(GetParam()), GetParam());
  EXPECT_EQ(robustness::MessageOf(result), "");
  const platform::PersistentImage& image = result.image;
  EXPECT_FALSE(testing_support::SamePicture(image, platform::PersistentImage(image.Width(), image.Height(), image.Background())))
      << "something is painted";
}

TEST_P(CorpusMutation, EveryPrefix) {
  for (size_t length = 0; length < original_.size() && !HasFailure(); ++length) {
    ExpectEndsWell(Bytes(original_.begin(), original_.begin() + static_cast<long>(length)),
                   "prefix of " + std::to_string(length) + " bytes");
  }
}

// 300 variants, each with one to four bytes set to random values anywhere.
TEST_P(CorpusMutation, RandomByteChanges) {
  std::mt19937 random(static_cast<uint32_t>(original_.size()));
  for (int variant = 0; variant < 300 && !HasFailure(); ++variant) {
    Bytes bytes = original_;
    std::string changes;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      const size_t at = random() % bytes.size();
      bytes[at] = static_cast<uint8_t>(random());
      changes += " " + std::to_string(at) + "=" + std::to_string(bytes[at]);
    }
    ExpectEndsWell(bytes, "bytes changed:" + changes);
  }
}

// A restart marker behind every n-th byte from the first scan on, for
// several n, in files with and without a restart interval.
TEST_P(CorpusMutation, RestartMarkersEverywhere) {
  const Bytes sos = {0xFF, 0xDA};
  const size_t first = static_cast<size_t>(std::search(original_.begin(), original_.end(), sos.begin(), sos.end()) -
                                           original_.begin());
  ASSERT_LT(first, original_.size());
  for (size_t every : {1, 2, 3, 7, 64}) {
    Bytes bytes(original_.begin(), original_.begin() + static_cast<long>(first) + 2);
    for (size_t i = first + 2; i < original_.size(); ++i) {
      bytes.push_back(original_[i]);
      if ((i - first) % every == 0) bytes.insert(bytes.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8)});
    }
    ExpectEndsWell(bytes, "a restart marker every " + std::to_string(every) + " bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusMutation, testing::ValuesIn(kFiles));

}  // namespace
