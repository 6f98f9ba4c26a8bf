// Files as they come from outside: damaged on their way (data lost inside
// restart intervals, scans cut short), or laid out as other encoders write
// them. What is intact must decode exactly as in the undamaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_decode/e2e_support.h"
#include "support/corpus.h"

namespace {

using e2e::Bytes;
using e2e::RgbImage;

// Where each restart marker of the first scan starts (its 0xFF).
std::vector<size_t> RestartMarkers(const Bytes& jpeg) {
  std::vector<size_t> at;
  for (size_t i = e2e::ScanDataStart(jpeg); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) at.push_back(i);
  }
  return at;
}

// Every unit outside [firstDamaged, endDamaged) (units in scan order) has the
// same pixels in both pictures.
testing::AssertionResult SameUnitsOutside(const RgbImage& expected, const RgbImage& actual, int unitSize,
                                          int firstDamaged, int endDamaged) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return testing::AssertionFailure() << "size " << actual.width << " x " << actual.height;
  }
  const int unitsWide = (expected.width + unitSize - 1) / unitSize;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const int unit = (y / unitSize) * unitsWide + x / unitSize;
      if (unit >= firstDamaged && unit < endDamaged) continue;
      if (!std::equal(expected.At(x, y), expected.At(x, y) + 3, actual.At(x, y))) {
        return testing::AssertionFailure() << "unit " << unit << " differs at (x " << x << ", y " << y << ")";
      }
    }
  }
  return testing::AssertionSuccess();
}

// How the data of one interval is damaged: bytes cut from its middle (its
// marker comes early), cut on through the next marker (a marker lost), or
// bytes added (its marker comes late). Or the data is whole, but the
// interval's marker and the two before it are numbered as the third after
// (as some encoders number them).
enum class Damage { kCut, kCutThroughMarker, kAdded, kRenumbered };

struct RestartCase {
  const char* name;
  const char* restart;  // cjpeg's -restart
  int unitsPerInterval;
  int damagedInterval;
  Damage damage;
  bool progressive = false;  // the damage lies in the first (DC) scan
};

// A 4:2:0 picture of 16 x 12 units of 16 x 16 pixels; -restart 1 gives one
// interval per row of units.
constexpr RestartCase kRestartCases[] = {
    {"cut inside an interval", "1", 16, 5, Damage::kCut},
    {"cut through a marker", "1", 16, 5, Damage::kCutThroughMarker},
    {"bytes added inside an interval", "1", 16, 5, Damage::kAdded},
    {"cut inside an interval across rows", "5B", 5, 7, Damage::kCut},
    {"cut through two markers", "5B", 5, 9, Damage::kCutThroughMarker},
    {"cut inside the first interval", "1", 16, 0, Damage::kCut},
    {"progressive, cut inside an interval", "1", 16, 5, Damage::kCut, true},
    {"progressive, cut through a marker", "1", 16, 3, Damage::kCutThroughMarker, true},
    {"markers misnumbered at the start", "1", 16, 2, Damage::kRenumbered},
    {"markers misnumbered further on", "5B", 5, 6, Damage::kRenumbered},
};

Bytes Damaged(const Bytes& jpeg, const RestartCase& c, int& damagedIntervals) {
  const std::vector<size_t> markers = RestartMarkers(jpeg);
  const size_t begin = c.damagedInterval == 0 ? e2e::ScanDataStart(jpeg) : markers.at(c.damagedInterval - 1) + 2;
  const size_t end = markers.at(c.damagedInterval);
  const size_t middle = (begin + end) / 2;
  Bytes damaged = jpeg;
  damagedIntervals = 1;
  switch (c.damage) {
    case Damage::kCut:
      damaged.erase(damaged.begin() + static_cast<ptrdiff_t>(middle),
                    damaged.begin() + static_cast<ptrdiff_t>(middle + (end - begin) / 4));
      break;
    case Damage::kCutThroughMarker: {
      // Two markers lost where intervals are short.
      damagedIntervals = c.unitsPerInterval < 16 ? 3 : 2;
      const size_t next = markers.at(c.damagedInterval + damagedIntervals - 1);
      const size_t nextBegin = markers.at(c.damagedInterval + damagedIntervals - 2) + 2;
      damaged.erase(damaged.begin() + static_cast<ptrdiff_t>(middle),
                    damaged.begin() + static_cast<ptrdiff_t>((nextBegin + next) / 2));
      break;
    }
    case Damage::kAdded:
      damaged.insert(damaged.begin() + static_cast<ptrdiff_t>(middle), 40, uint8_t{0x5A});
      break;
    case Damage::kRenumbered:
      damagedIntervals = 0;
      for (int i = c.damagedInterval - 2; i <= c.damagedInterval; ++i) {
        damaged.at(markers.at(i) + 1) = static_cast<uint8_t>(0xD0 + (c.damagedInterval + 1) % 8);
      }
      break;
  }
  return damaged;
}

// Decoding resumes with the interval each marker's number names: every unit
// outside the damaged intervals is the undamaged file's, pixel for pixel. A
// misnumbered marker where the data is whole changes nothing.
TEST(OutsideFiles, RestartIntervalEndingEarlyOrLateKeepsLaterIntervalsInPlace) {
  const RgbImage picture = e2e::SyntheticPicture(256, 192);
  for (const RestartCase& c : kRestartCases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.progressive ? "-progressive" : "-baseline";
    const Bytes jpeg = e2e::EncodeWithCjpeg(picture, kind + " -quality 80 -sample 2x2 -restart " + c.restart);
    int damagedIntervals = 0;
    const Bytes damaged = Damaged(jpeg, c, damagedIntervals);
    platform::EventLog events;
    const RgbImage intact = e2e::DecodeWithTessaly(jpeg, &events);
    const RgbImage decoded = e2e::DecodeWithTessaly(damaged, &events);
    const int first = c.damagedInterval * c.unitsPerInterval;
    EXPECT_TRUE(SameUnitsOutside(intact, decoded, 16, first, first + damagedIntervals * c.unitsPerInterval));
    if (damagedIntervals != 0) {
      EXPECT_FALSE(SameUnitsOutside(intact, decoded, 16, 0, 0)) << "the damage changed nothing";
    }
  }
}

// Rows [from, to) of a picture.
RgbImage Rows(const RgbImage& image, int from, int to) {
  RgbImage rows(image.width, to - from);
  std::copy(image.At(0, from), image.At(0, from) + rows.rgb.size(), rows.rgb.begin());
  return rows;
}

// A camera-like file whose data was cut inside one restart interval, as
// libjpeg-turbo reads it: everywhere but in that interval's row of units
// (rows 176..191), the picture is the one libjpeg-turbo paints.
TEST(OutsideFiles, FixtureWithAnIntervalCutShortIsRightAroundIt) {
  SKIP_WITHOUT_FIXTURES();
  const std::string path = testing_support::FixtureFile("restart_interval_cut_short.jpg");
  platform::EventLog events;
  const RgbImage ours = oracle::DecodeFileWithTessaly(path, &events);
  const RgbImage theirs = oracle::DecodeFileWithTurbo(path, true);
  EXPECT_GE(e2e::Psnr(Rows(ours, 0, 176), Rows(theirs, 0, 176)), 30.0);
  EXPECT_GE(e2e::Psnr(Rows(ours, 192, 512), Rows(theirs, 192, 512)), 30.0);
}

// Whether a decode painted only a width x height picture: no other size
// was asked of the picture box (beyond its first 21-pixel height).
testing::AssertionResult SizedOnlyFor(const platform::EventLog& events, int width, int height) {
  const std::string widthFirst = "size " + std::to_string(width) + " ";
  for (const std::string& event : events) {
    if (!event.starts_with("size ")) continue;
    if (event != widthFirst + "21" && event != widthFirst + std::to_string(height)) {
      return testing::AssertionFailure() << event;
    }
  }
  return testing::AssertionSuccess();
}

// A file whose scan was cut short by FF D9 and that goes on with another
// picture: the decode ends at the end of the image, nothing of the second
// file is read. Cut near the end of the first scan, of a sequential and of a
// progressive file: its top half is as in the whole file.
TEST(OutsideFiles, EndOfImageInsideAScanEndsTheDecode) {
  const RgbImage first = e2e::SyntheticPicture(96, 64);
  const Bytes other = e2e::EncodeWithCjpeg(e2e::SyntheticPicture(240, 160), "-grayscale");
  for (const char* options : {"-baseline -sample 2x2", "-progressive -sample 2x1"}) {
    SCOPED_TRACE(options);
    Bytes jpeg = e2e::EncodeWithCjpeg(first, options);
    platform::EventLog events;
    const RgbImage whole = e2e::DecodeWithTessaly(jpeg, &events);
    const size_t data = e2e::ScanDataStart(jpeg);
    const size_t cut = data + (jpeg.size() - data) * 9 / 10;
    jpeg.resize(cut);
    if (jpeg.back() == 0xFF) jpeg.push_back(0x00);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    jpeg.insert(jpeg.end(), other.begin(), other.end());
    const RgbImage decoded = e2e::DecodeWithTessaly(jpeg, &events);
    EXPECT_TRUE(SizedOnlyFor(events, 96, 64));
    ASSERT_EQ(decoded.height, 64);
    EXPECT_TRUE(e2e::SameImage(Rows(whole, 0, 32), Rows(decoded, 0, 32)));
  }
}

// The same as a file from outside: a 128 x 128 scan cut short by FF D9, then
// a 360 x 240 file. The first picture is painted up to the cut.
TEST(OutsideFiles, FixtureWithEndOfImageInsideAScan) {
  SKIP_WITHOUT_FIXTURES();
  const std::string path = testing_support::FixtureFile("eoi_inside_scan_then_other_jpeg.jpg");
  platform::EventLog events;
  const RgbImage ours = oracle::DecodeFileWithTessaly(path, &events);
  ASSERT_EQ(ours.width, 128);
  ASSERT_EQ(ours.height, 128);
  EXPECT_TRUE(SizedOnlyFor(events, 128, 128));
  EXPECT_GE(e2e::Psnr(Rows(ours, 0, 96), Rows(oracle::DecodeFileWithTurbo(path, true), 0, 96)), 30.0);
}

// The segments in front of the file's second scan.
size_t SecondScanHeader(const Bytes& jpeg) {
  for (size_t i = e2e::ScanDataStart(jpeg); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)) return i;
  }
  throw std::runtime_error("one scan only");
}

// DHT and DQT segments of length 2 hold no table and are stepped over, in
// front of a frame and between the scans of a progressive one.
TEST(OutsideFiles, EmptyTableSegmentsAreSteppedOver) {
  const Bytes jpeg = e2e::EncodeWithCjpeg(e2e::SyntheticPicture(64, 48), "-progressive -sample 2x2");
  platform::EventLog events;
  const RgbImage expected = e2e::DecodeWithTessaly(jpeg, &events);
  for (const uint8_t marker : {0xC4, 0xDB}) {
    SCOPED_TRACE(marker);
    Bytes withEmpty = jpeg;
    const Bytes empty = {0xFF, marker, 0x00, 0x02};
    withEmpty.insert(withEmpty.begin() + static_cast<ptrdiff_t>(SecondScanHeader(jpeg)), empty.begin(), empty.end());
    withEmpty.insert(withEmpty.begin() + 2, empty.begin(), empty.end());
    const RgbImage decoded = e2e::DecodeWithTessaly(withEmpty, &events);
    EXPECT_EQ(e2e::Messages(events), "");
    EXPECT_TRUE(e2e::SameImage(expected, decoded));
  }
}

// Where each scan header (its FF DA) starts, and where the file's EOI is.
std::vector<size_t> ScanStarts(const Bytes& jpeg) {
  std::vector<size_t> starts;
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i + 1] == 0xD9) break;
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] != 0xDA) {
      i += 2 + length;
      continue;
    }
    starts.push_back(i);
    // The scan's data runs to the next marker that is neither a stuffed
    // FF 00 nor a restart marker.
    for (i += 2 + length; i + 1 < jpeg.size(); ++i) {
      if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)) break;
    }
  }
  return starts;
}

// Slow waves of colour, which a progressive file's DC values describe well.
RgbImage SmoothPicture(int width, int height) {
  RgbImage picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* rgb = picture.At(x, y);
      rgb[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 23.0 + y / 31.0));
      rgb[1] = static_cast<uint8_t>(128 + 90 * std::cos(x / 17.0 - y / 41.0));
      rgb[2] = static_cast<uint8_t>(128 + 80 * std::sin((x + y) / 29.0));
    }
  }
  return picture;
}

// cjpeg's progressive files start with the DC of every component, then the
// luminance's AC 1..5. Cut after the DC scan or after that first AC scan,
// the blocks whose lowest AC coefficients never arrived are estimated from
// the DC values around them: the picture is a soft preview, close to
// libjpeg-turbo's, not flat tiles (22 and 27 dB against it).
TEST(OutsideFiles, IncompleteProgressiveFilesLookSmooth) {
  const Bytes jpeg = e2e::EncodeWithCjpeg(SmoothPicture(256, 192), "-progressive -sample 2x2");
  const std::vector<size_t> scans = ScanStarts(jpeg);
  ASSERT_GE(scans.size(), 3u);
  for (size_t kept : {1, 2}) {
    SCOPED_TRACE(std::to_string(kept) + " scans");
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(scans[kept]));
    platform::EventLog events;
    const RgbImage ours = e2e::DecodeWithTessaly(cut, &events);
    EXPECT_EQ(e2e::Messages(events), "");
    EXPECT_GE(e2e::Psnr(ours, oracle::DecodeWithTurbo(cut, true)), 30.0) << "dB against libjpeg-turbo";
  }
}

// Only blocks whose coefficients never arrived are estimated: cut halfway
// through the first AC scan, the rows it reached are painted as where the
// whole scan arrived.
TEST(OutsideFiles, BlocksWhoseAcArrivedAreNotEstimated) {
  const Bytes jpeg = e2e::EncodeWithCjpeg(SmoothPicture(256, 192), "-progressive -sample 2x2");
  const std::vector<size_t> scans = ScanStarts(jpeg);
  ASSERT_GE(scans.size(), 3u);
  const Bytes wholeScan(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(scans[2]));
  const Bytes halfScan(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>((scans[1] + scans[2]) / 2));
  platform::EventLog events;
  const RgbImage whole = e2e::DecodeWithTessaly(wholeScan, &events);
  const RgbImage half = e2e::DecodeWithTessaly(halfScan, &events);
  EXPECT_TRUE(e2e::SameImage(Rows(whole, 0, 48), Rows(half, 0, 48)));
  EXPECT_FALSE(e2e::SameImage(Rows(whole, 144, 192), Rows(half, 144, 192))) << "the cut changed nothing";
}

// A greyscale frame's sampling factors set only how many block rows a unit
// row holds (1 to 4; the estimates of all of them are made before any is
// painted), not its blocks: 96 rows are whole units in each, and 13 blocks
// across leave the last block of a row without a partner in the pairs the
// estimates are made in. Cut after the DC scan or halfway through the first
// AC scan, every unit height paints what units of one block paint.
TEST(OutsideFiles, EstimatesAreTheSameForEveryUnitHeight) {
  const RgbImage picture = SmoothPicture(100, 96);
  const auto cuts = [](const Bytes& jpeg) {
    const std::vector<size_t> scans = ScanStarts(jpeg);
    if (scans.size() < 3) throw std::runtime_error("fewer than 3 scans");
    return std::vector<Bytes>{Bytes(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(scans[1])),
                              Bytes(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>((scans[1] + scans[2]) / 2))};
  };
  const std::vector<Bytes> oneBlock = cuts(e2e::EncodeWithCjpeg(picture, "-grayscale -progressive -sample 1x1"));
  for (const char* sampling : {"1x2", "1x3", "1x4"}) {
    SCOPED_TRACE(sampling);
    const std::vector<Bytes> tall =
        cuts(e2e::EncodeWithCjpeg(picture, std::string("-grayscale -progressive -sample ") + sampling));
    for (size_t cut = 0; cut < tall.size(); ++cut) {
      SCOPED_TRACE(cut == 0 ? "after the DC scan" : "halfway through the first AC scan");
      platform::EventLog events;
      EXPECT_TRUE(e2e::SameImage(e2e::DecodeWithTessaly(oneBlock[cut], &events),
                                 e2e::DecodeWithTessaly(tall[cut], &events)));
      EXPECT_EQ(e2e::Messages(events), "");
    }
  }
}

}  // namespace
