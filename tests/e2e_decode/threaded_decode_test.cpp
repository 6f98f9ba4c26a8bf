// Decodes on several threads: whatever the count, a decode paints the same
// pixels and makes the same events (bands, beeps, messages, in the same
// order) as on one thread, for whole files and for files damaged anywhere
// in their data.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "decoder/jpg.h"
#include "e2e_decode/e2e_support.h"
#include "platform/host.h"
#include "platform/memory_target.h"
#include "support/decode_harness.h"

namespace {

using e2e::Bytes;
using testing_support::DecodeBytes;
using testing_support::DecodeResult;

DecodeResult DecodeOnThreads(const Bytes& jpeg, int threads) {
  const e2e::ThreadCount count(threads);
  return DecodeBytes(jpeg);
}

// The damage a file's data may come with, at a fraction of the way through
// its entropy-coded data.
Bytes Flipped(Bytes jpeg, std::initializer_list<double> where) {
  const size_t start = e2e::ScanDataStart(jpeg), length = jpeg.size() - 2 - start;
  for (double at : where) jpeg[start + static_cast<size_t>(at * static_cast<double>(length))] ^= 0x5A;
  return jpeg;
}

Bytes CutAt(Bytes jpeg, double at) {
  const size_t start = e2e::ScanDataStart(jpeg);
  jpeg.resize(start + static_cast<size_t>(at * static_cast<double>(jpeg.size() - start)));
  return jpeg;
}

// `bytes` put in a fraction of the way through the data.
Bytes InsertedAt(Bytes jpeg, double at, const Bytes& bytes) {
  const size_t start = e2e::ScanDataStart(jpeg);
  size_t where = start + static_cast<size_t>(at * static_cast<double>(jpeg.size() - start));
  if (jpeg[where - 1] == 0xFF) ++where;  // not between FF and its stuffed 00
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(where), bytes.begin(), bytes.end());
  return jpeg;
}

// `count` bytes lost a fraction of the way through the data: the scan
// they lie in runs out of data before its units do, and its walk reads on
// into what follows (in a progressive file, the next scans' tables and
// data, which threads may have decoded ahead as if that scan ended whole).
Bytes ErasedAt(Bytes jpeg, double at, size_t count) {
  const size_t start = e2e::ScanDataStart(jpeg);
  size_t where = start + static_cast<size_t>(at * static_cast<double>(jpeg.size() - start));
  if (jpeg[where - 1] == 0xFF) ++where;  // not between FF and its stuffed 00
  jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(where), jpeg.begin() + static_cast<std::ptrdiff_t>(where + count));
  return jpeg;
}

// Twenty-four 1 bits, each FF with its stuffed 00: no Huffman code is all 1
// bits, so a code read there matches nothing, and each such code beeps.
const Bytes kOnes = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

// The first restart marker from a fraction of the way through the data on,
// lost with the 24 bytes in front of it; the file as it was where there is
// none.
Bytes WithoutARestartMarkerFrom(Bytes jpeg, double at) {
  const size_t start = e2e::ScanDataStart(jpeg);
  for (size_t i = start + static_cast<size_t>(at * static_cast<double>(jpeg.size() - start)); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7) continue;
    size_t from = i - 24;
    if (jpeg[from - 1] == 0xFF) --from;  // not between FF and its stuffed 00
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2));
    break;
  }
  return jpeg;
}

// The restart markers from the third on numbered three on, as if three
// intervals were lost in front of it: the walk takes up the interval its
// number names, and the threads must stop where their decode of the
// intervals in turn parts from it. The file as it was where it has fewer.
Bytes WithRestartMarkersOutOfTurnFromTheThird(Bytes jpeg) {
  int seen = 0;
  for (size_t i = e2e::ScanDataStart(jpeg); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7 || ++seen < 3) continue;
    jpeg[i + 1] = static_cast<uint8_t>(0xD0 + (jpeg[i + 1] - 0xD0 + 3) % 8);
  }
  return jpeg;
}

struct Variant {
  const char* name;
  Bytes jpeg;
  bool beeps = false;  // on one thread
};

std::vector<Variant> WholeAndDamaged(const Bytes& jpeg) {
  return {{"whole", jpeg},
          {"bytes flipped", Flipped(jpeg, {0.31, 0.47, 0.83})},
          {"cut short", CutAt(jpeg, 0.62)},
          {"end of image inside the scan", InsertedAt(jpeg, 0.55, {0xFF, 0xD9})},
          // Where no interval is declared, the scan stalls at it.
          {"a restart marker inside the scan", InsertedAt(jpeg, 0.45, {0xFF, 0xD3})},
          {"codes that match nothing", InsertedAt(jpeg, 0.2, kOnes), true},
          {"bytes lost inside a scan", ErasedAt(jpeg, 0.5, 300)},
          {"a restart marker lost", WithoutARestartMarkerFrom(jpeg, 0.4)},
          {"restart markers out of turn", WithRestartMarkersOutOfTurnFromTheThird(jpeg)}};
}

void ExpectSameOnEveryThreadCount(const Bytes& jpeg) {
  for (const Variant& variant : WholeAndDamaged(jpeg)) {
    SCOPED_TRACE(variant.name);
    const DecodeResult one = DecodeOnThreads(variant.jpeg, 1);
    ASSERT_GT(one.image.Width(), 0);
    if (variant.beeps) {
      ASSERT_NE(std::count(one.events.begin(), one.events.end(), "beep"), 0);
    }
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const DecodeResult many = DecodeOnThreads(variant.jpeg, threads);
      EXPECT_EQ(many.events, one.events);
      EXPECT_TRUE(testing_support::SamePicture(many.image, one.image));
    }
  }
}

// Pictures of several rounds of pieces, with rows of units longer than a
// round, turned ones (each band a strip of the box's columns, or its rows
// from the bottom), progressive ones (their later scans decoded ahead
// together, their paints from the stored coefficients shared out among the
// threads), and restart intervals of a row, of one unit, of a few units and
// of rows and a bit.
const e2e::Layout kLayouts[] = {
    {"4:2:0", 1600, 1200, "-quality 92 -sample 2x2", 1},
    {"4:4:4", 900, 700, "-quality 97 -sample 1x1", 1},
    {"grey", 1100, 900, "-quality 95 -grayscale", 1},
    {"4:2:2, a wide strip", 8000, 48, "-quality 90 -sample 2x1", 1},
    {"4:2:0, narrow and tall", 40, 5000, "-quality 95 -sample 2x2", 1},
    {"4:2:0, turned a quarter", 1000, 800, "-quality 90 -sample 2x2", 6},
    {"4:2:0, progressive", 1200, 900, "-quality 90 -sample 2x2 -progressive", 1},
    {"grey, progressive", 1100, 900, "-quality 95 -grayscale -progressive", 1},
    {"4:4:4, progressive, turned a quarter", 900, 700, "-quality 95 -sample 1x1 -progressive", 6},
    {"4:2:0, a restart interval a row", 1600, 1200, "-quality 92 -sample 2x2 -restart 1", 1},
    {"4:4:4, restart intervals of 7 units", 900, 700, "-quality 95 -sample 1x1 -restart 7b", 1},
    {"4:2:2, restart intervals of 1 unit, upside down", 1000, 700, "-quality 93 -sample 2x1 -restart 1b", 3},
    {"grey, restart intervals of 300 units, turned", 1100, 900, "-quality 95 -grayscale -restart 300b", 8},
};

TEST(ThreadedDecode, PaintsAndReportsAsOneThreadDoes) {
  for (const e2e::Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const Bytes jpeg = e2e::Made(layout);
    ExpectSameOnEveryThreadCount(jpeg);
  }
}

// A picture opened after another of the same size is decoded into the
// pixels the other left. A picture upside down or turned a quarter is
// painted from the bottom or a side: where its data ends, what it never
// painted must show the background all the same.
TEST(ThreadedDecode, NoPixelOfThePictureBeforeShowsInTheNext) {
  const testing_support::TempFile before(
      e2e::EncodeWithCjpeg(e2e::SyntheticPicture(700, 1000), "-quality 90 -sample 2x2"), "before.jpg");
  for (const int orientation : {3, 6}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const bool quarter = orientation == 6;  // 1000 x 700, shown 700 x 1000 as the picture before
    const Bytes jpeg = e2e::EncodeWithCjpeg(e2e::SyntheticPicture(quarter ? 1000 : 700, quarter ? 700 : 1000),
                                            "-quality 90 -sample 2x1");
    const testing_support::TempFile next(CutAt(e2e::WithOrientation(jpeg, orientation), 0.5), "next.jpg");
    const DecodeResult alone = [&] {
      const e2e::ThreadCount count(1);
      return testing_support::DecodePath(next.Path());
    }();
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const e2e::ThreadCount count(threads);
      const DecodeResult after = testing_support::DecodePaths({before.Path(), next.Path()});
      EXPECT_TRUE(testing_support::SamePicture(after.image, alone.image));
    }
  }
}

// Data too sparse for pieces worth a thread is decoded as on one thread.
TEST(ThreadedDecode, FlatPictureDecodesAsOnOneThread) {
  e2e::RgbImage flat = e2e::SyntheticPicture(2000, 1500);
  std::fill(flat.rgb.begin(), flat.rgb.end(), uint8_t{90});
  ExpectSameOnEveryThreadCount(e2e::EncodeWithCjpeg(flat, "-quality 75 -sample 2x2"));
}

// At each yield, a digest of what the box shows: its size and the pixels of
// the rows stored so far, as a window handler running there would read them.
class SnapshotHost : public platform::Host {
 public:
  explicit SnapshotHost(const platform::MemoryPictureBox& box) : box_(box) {}
  void MsgBox(const std::string&, platform::MsgIcon, const std::string&) override {}
  void Beep() override {}
  void DoEvents() override {
    const platform::PersistentImage& image = box_.Image();
    uint64_t digest = 1469598103934665603u;
    const auto mix = [&](uint64_t value) { digest = (digest ^ value) * 1099511628211u; };
    const platform::PixelRect stored = image.Stored();
    for (int32_t n : {image.Width(), image.Height(), stored.left, stored.top, stored.right, stored.bottom}) {
      mix(static_cast<uint32_t>(n));
    }
    for (int32_t y = stored.top; y < stored.bottom; ++y) {
      const uint32_t* row = image.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(image.Stride());
      for (int32_t x = stored.left; x < stored.right; ++x) mix(row[x]);
    }
    shots.push_back(digest);
  }

  std::vector<uint64_t> shots;

 private:
  const platform::MemoryPictureBox& box_;
};

std::vector<uint64_t> ShotsOnThreads(const std::string& path, int threads) {
  const e2e::ThreadCount count(threads);
  platform::MemoryPictureBox box(nullptr);
  SnapshotHost host(box);
  platform::Host* previous = platform::SetHost(&host);
  modJPG::LoadJPG(path, box);
  platform::SetHost(previous);
  return host.shots;
}

// The threads decode a round's pieces while the rows of the round before
// are painted and shown, through the bands' yields: at every yield the box
// holds what it holds on one thread there, no row more or less (on two
// threads the rounds take turns with their paint).
TEST(ThreadedDecode, EveryYieldShowsWhatOneThreadShowsThere) {
  for (const char* options : {"-quality 92 -sample 2x2", "-quality 95 -sample 1x1 -restart 7b"}) {
    SCOPED_TRACE(options);
    const Bytes jpeg = e2e::EncodeWithCjpeg(e2e::SyntheticPicture(1600, 1200), options);
    for (const Variant& variant : {Variant{"whole", jpeg}, Variant{"cut short", CutAt(jpeg, 0.62)}}) {
      SCOPED_TRACE(variant.name);
      const testing_support::TempFile file(variant.jpeg);
      const std::vector<uint64_t> one = ShotsOnThreads(file.Path(), 1);
      ASSERT_GT(one.size(), 20u);
      for (int threads : {2, 3, 4, 8}) EXPECT_EQ(ShotsOnThreads(file.Path(), threads), one) << threads << " threads";
    }
  }
}

// Ends the program at the given yield, as Exit chosen during a decode does.
class EndingHost : public platform::Host {
 public:
  explicit EndingHost(int endAt) : endAt_(endAt) {}
  void MsgBox(const std::string&, platform::MsgIcon, const std::string&) override {}
  void Beep() override {}
  void DoEvents() override {
    if (++yields_ >= endAt_) throw platform::ProgramEnd{};
  }

 private:
  int endAt_, yields_ = 0;
};

size_t ThreadsOfThisProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// The threads of this process once the system has let go of those joined:
// a thread is joined as soon as it has ended, and may stay listed for a
// moment while the system clears it away. A thread still running stays.
size_t ThreadsOnceEndedAreGone(size_t expected) {
  for (int wait = 0; wait < 1000 && ThreadsOfThisProcess() != expected; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ThreadsOfThisProcess();
}

// Also in a progressive file's later scans (its yield 160 comes as the
// walk takes up the first of them), which threads decode ahead through the
// yields of the scan walked.
TEST(ThreadedDecode, ProgramEndingInABandsYieldLeavesNoThreadRunning) {
  struct Case {
    const char* options;
    std::initializer_list<int> yields;
  };
  // On 2 threads the helper decodes the second piece of a round through the
  // bands of the first; on 4 the helpers decode the next round.
  for (const Case& c : {Case{"-quality 90 -sample 2x2", {1, 5, 40}},
                        Case{"-quality 90 -sample 2x2 -restart 3b", {1, 5, 40}},
                        Case{"-quality 90 -sample 2x2 -progressive", {1, 5, 40, 160, 200}}}) {
    SCOPED_TRACE(c.options);
    const testing_support::TempFile file(e2e::EncodeWithCjpeg(e2e::SyntheticPicture(1600, 1200), c.options));
    for (int threads : {2, 4}) {
      SCOPED_TRACE(threads);
      const e2e::ThreadCount count(threads);
      // Counted after a whole decode on threads, since a sanitizer's runtime
      // starts a thread of its own behind the first thread the program starts.
      DecodeBytes(testing_support::ReadFileBytes(file.Path()));
      const size_t before = ThreadsOfThisProcess();
      for (int endAt : c.yields) {
        EndingHost host(endAt);
        platform::Host* previous = platform::SetHost(&host);
        platform::MemoryPictureBox box(nullptr);
        EXPECT_THROW(modJPG::LoadJPG(file.Path(), box), platform::ProgramEnd) << "ending at yield " << endAt;
        platform::SetHost(previous);
        EXPECT_EQ(ThreadsOnceEndedAreGone(before), before) << "ending at yield " << endAt;
      }
    }
  }
}

}  // namespace
