// Hostile files built in the test: broken lengths, tables and headers,
// markers where none belong, paths that name no file. Each ends within the
// time bound with a picture or one of the decoder's messages; where the
// outcome is fixed, with exactly that message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "robustness/bounded_decode.h"
#include "support/jpeg_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::DhtSegment;
using testing_support::FrameBuilder;
using testing_support::JpegFile;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Segment(uint8_t code, const Bytes& body) { return JpegFile().Segment(code, body).bytes(); }

// Start of image, then the parts.
Bytes File(std::initializer_list<Bytes> parts) { return Concat({{0xFF, 0xD8}, Concat(parts)}); }

const Bytes kEoi = {0xFF, 0xD9};

// A 16 x 16 colour frame of four units, DC only (FrameBuilder's tables), with
// extra segments between its tables and its frame header.
Bytes ColourFrame(const Bytes& segments = {}) {
  FrameBuilder frame(16, 16, {{1, 0x11, 0, 0x00}, {2, 0x11, 1, 0x11}, {3, 0x11, 1, 0x11}}, segments);
  for (int b = 0; b < 12; ++b) frame.Block(b % 3 == 0 ? 20 : -5);
  return frame.Finish();
}

// The same frame cut before its EOI, so that more can follow.
Bytes ColourFrameWithoutEnd() {
  Bytes bytes = ColourFrame();
  bytes.resize(bytes.size() - 2);
  return bytes;
}

// An 8 x 8 greyscale frame on tables 0 (identity tables, flat quantizer),
// and scan headers for it.
Bytes GreyFrame() {
  return Concat({JpegFile().FlatDqt(0, 8).bytes(), Segment(0xC4, testing_support::IdentityDht(0x00)),
                 Segment(0xC4, testing_support::IdentityDht(0x10)), JpegFile().Sof(8, 8, {{1, 0x11, 0}}).bytes()});
}

Bytes GreyScan(uint8_t tables = 0x00, uint8_t selector = 1) { return Segment(0xDA, {1, selector, tables, 0, 63, 0}); }

// Segments of 3854 empty Huffman tables, 17 zero bytes each: as many as a
// segment's length field allows.
Bytes EmptyHuffmanTables(int segments) {
  constexpr int kTables = 3854;
  constexpr int kLength = 2 + 17 * kTables;
  Bytes out = {0xFF, 0xD8};
  for (int i = 0; i < segments; ++i) {
    out = Concat({out, {0xFF, 0xC4, kLength >> 8, kLength & 0xFF}, Bytes(17 * kTables, 0)});
  }
  return out;
}

// Frame header components {id, 1x1, table 0} with ids 1 to count.
Bytes ComponentsOnTable0(int count) {
  Bytes out;
  for (int id = 1; id <= count; ++id) out.insert(out.end(), {static_cast<uint8_t>(id), 0x11, 0});
  return out;
}

// The colour frame with a restart marker behind every second byte of its
// scan data.
Bytes RestartMarkersEverywhere(const Bytes& segments) {
  const Bytes plain = ColourFrame(segments);
  const Bytes sosMarker = {0xFF, 0xDA};
  const auto sos = std::search(plain.begin(), plain.end(), sosMarker.begin(), sosMarker.end());
  const size_t data = static_cast<size_t>(sos - plain.begin()) + 2 + (sos[2] << 8 | sos[3]);
  Bytes out(plain.begin(), plain.begin() + static_cast<long>(data));
  for (size_t i = data; i + 2 < plain.size(); ++i) {
    out.push_back(plain[i]);
    if (i % 2 == 1) out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8)});
  }
  return Concat({out, kEoi});
}

struct HostileCase {
  std::string name;
  Bytes bytes;
  const char* message;  // the one message box expected, "" for none, nullptr for any outcome
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const char kQuant[] = "Error getting quantization tables.";
const char kHuffman[] = "Error getting Huffman tables.";
const char kFrame[] = "Error getting Start Of Frame 0 Marker.";
const char kScan[] = "Error getting SOS marker.";
const char kFormat[] = "Unexpected file format.";

std::vector<HostileCase> LengthCases() {
  std::vector<HostileCase> cases = {
      {"COM running past the end", File({{0xFF, 0xFE, 0xFF, 0xFF, 'a', 'b'}}), ""},
      {"APP0 running past the end", File({{0xFF, 0xE0, 0xFF, 0xFF, 'J', 'F', 'I', 'F', 0}}), ""},
      {"APP1 EXIF running past the end",
       File({{0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1}}), ""},
      {"APP1 EXIF directory far beyond its segment",
       File({Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}), kEoi}), ""},
      {"APP1 EXIF entries beyond its segment",
       File({Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF}), kEoi}), ""},
      {"APP14 running past the end", File({{0xFF, 0xEE, 0xFF, 0xFF, 'A', 'd', 'o', 'b', 'e'}}), ""},
      {"DQT running past the end", File({{0xFF, 0xDB, 0xFF, 0xFF, 0x00}}), ""},
      {"DHT running past the end", File({{0xFF, 0xC4, 0xFF, 0xFF}}), ""},
      {"SOF running past the end", File({{0xFF, 0xC0, 0xFF, 0xFF, 8, 0, 16, 0, 16, 1, 1, 0x11, 0}}), ""},
      {"thirty-two segments of empty Huffman tables", EmptyHuffmanTables(32), ""},
  };
  for (uint8_t code : {0xE0, 0xE1, 0xE2, 0xEE, 0xFE, 0xDB, 0xC4, 0xC0, 0xC2, 0xDA, 0xDD}) {
    for (uint8_t length : {0, 1}) {
      cases.push_back({"marker " + std::to_string(code) + " of length " + std::to_string(length),
                       File({{0xFF, code, 0, length}, kEoi}), nullptr});
      cases.push_back({"marker " + std::to_string(code) + " of length " + std::to_string(length) + " in a frame",
                       ColourFrame({0xFF, code, 0, length}), nullptr});
    }
  }
  return cases;
}

// A DC table of one code, sixteen 0-bits, that the data never holds: every
// symbol is a failed decode (-1, or 255 as a size).
const Bytes kSixteenZeros = Segment(0xC4, DhtSegment(0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0}));

std::vector<HostileCase> TableCases() {
  Bytes dqt16 = {0x10};
  dqt16.insert(dqt16.end(), 128, 1);
  Bytes dqt16Above32767 = {0x10};
  dqt16Above32767.insert(dqt16Above32767.end(), 128, 0xFF);
  Bytes dqt4 = {0x04};
  dqt4.insert(dqt4.end(), 64, 1);
  return {
      {"quantization table number 4", File({Segment(0xDB, dqt4)}), kQuant},
      {"16-bit quantization table", File({Segment(0xDB, dqt16)}), ""},
      {"16-bit quantizers above 32767", File({Segment(0xDB, dqt16Above32767)}), kQuant},
      {"Huffman table number 4", File({Segment(0xC4, DhtSegment(0x04, {1}, {0}))}), kHuffman},
      {"AC Huffman table number 15", File({Segment(0xC4, DhtSegment(0x1F, {1}, {0}))}), kHuffman},
      {"Huffman counts summing to 272", File({Segment(0xC4, DhtSegment(0x00, std::vector<int>(16, 17), Bytes(272, 0)))}),
       kHuffman},
      {"Huffman counts summing to 256", File({Segment(0xC4, DhtSegment(0x00, std::vector<int>(16, 16), Bytes(256, 0)))}),
       ""},
      {"frame component on quantization table 4", File({JpegFile().Sof(8, 8, {{1, 0x11, 4}}).bytes()}), kFrame},
      {"scan on DC table 4", File({GreyFrame(), GreyScan(0x40), {0, 0}, kEoi}), kScan},
      {"scan on AC table 7", File({GreyFrame(), GreyScan(0x07), {0, 0}, kEoi}), kScan},
      {"scan of a component the frame lacks", File({GreyFrame(), GreyScan(0x00, 9), {0, 0}, kEoi}), kScan},
      // Three codes of one bit, then more codes of two bits than exist.
      {"code lengths that overflow", ColourFrame(Segment(0xC4, DhtSegment(0x00, {3, 5}, {0, 1, 2, 3, 4, 5, 6, 7}))),
       ""},
      // Every DC symbol is 255: sixteen bits of difference, more than 8-bit
      // data ever needs.
      {"DC symbols of 255", ColourFrame(Segment(0xC4, DhtSegment(0x00, {0, 0, 0, 0, 0, 0, 0, 255}, Bytes(255, 255)))),
       ""},
      {"DC codes that match nothing", ColourFrame(kSixteenZeros), ""},
  };
}

std::vector<HostileCase> HeaderCases() {
  JpegFile progressiveTwice;
  progressiveTwice.Soi().FlatDqt(0, 8).Segment(0xC4, testing_support::IdentityDht(0x00));
  progressiveTwice.Sof(16, 16, {{1, 0x11, 0}}, 0xC2).Segment(0xDA, {1, 1, 0x00, 0, 0, 0}).Raw(Bytes(4, 0));
  progressiveTwice.Sof(8, 24, {{1, 0x11, 0}}, 0xC2).Segment(0xDA, {1, 1, 0x00, 0, 0, 0}).Raw(Bytes(3, 0)).Eoi();
  return {
      {"scan before any frame header",
       File({JpegFile().FlatDqt(0, 8).bytes(), Segment(0xC4, testing_support::IdentityDht(0x00)),
             Segment(0xC4, testing_support::IdentityDht(0x10)), Segment(0xDA, {1, 1, 0x00, 0, 63, 0}), {1, 2, 3}, kEoi}),
       nullptr},
      {"a second frame header behind the first scan",
       Concat({ColourFrameWithoutEnd(), JpegFile().Sof(40, 8, {{1, 0x11, 0}}).bytes(),
               Segment(0xDA, {1, 1, 0x00, 0, 63, 0}), Bytes(10, 0), kEoi}),
       ""},
      {"a second progressive frame header between scans", progressiveTwice.bytes(), ""},
      {"frame of width 0",
       File({JpegFile().FlatDqt(0, 8).Sof(8, 0, {{1, 0x11, 0}}).bytes(), Segment(0xC4, testing_support::IdentityDht(0x00)),
             Segment(0xC4, testing_support::IdentityDht(0x10)), GreyScan(), {0, 0}, kEoi}),
       "The image has a width of 0 pixels."},
      {"JPEG-LS frame", File({Segment(0xF7, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}), kEoi}), "JPEG-LS Not Supported."},
      {"frame of no components", File({Segment(0xC0, {8, 0, 8, 0, 8, 0}), kEoi}), ""},
      {"frame of 255 components", File({Segment(0xC0, Concat({{8, 0, 8, 0, 8, 255}, ComponentsOnTable0(255)})), kEoi}),
       ""},
      {"sampling factor 0", File({JpegFile().Sof(8, 8, {{1, 0x01, 0}}).bytes()}), kFrame},
      {"sampling factor 5", File({JpegFile().Sof(8, 8, {{1, 0x51, 0}}).bytes()}), kFrame},
      {"sampling factors 3 and 2", File({JpegFile().Sof(8, 8, {{1, 0x31, 0}, {2, 0x21, 0}}).bytes()}),
       "Sampling Factors Not Supported."},
      {"scan of no components", File({GreyFrame(), Segment(0xDA, {0, 0, 63, 0}), kEoi}), kScan},
      {"scan of five components", File({GreyFrame(), Segment(0xDA, {5, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 63, 0})}),
       kScan},
      {"progressive scan from 5 to 3",
       File({JpegFile().FlatDqt(0, 8).Sof(8, 8, {{1, 0x11, 0}}, 0xC2).bytes(),
             Segment(0xC4, testing_support::IdentityDht(0x10)), Segment(0xDA, {1, 1, 0x00, 5, 3, 0})}),
       kFormat},
      {"progressive scan at bit 14",
       File({JpegFile().FlatDqt(0, 8).Sof(8, 8, {{1, 0x11, 0}}, 0xC2).bytes(),
             Segment(0xC4, testing_support::IdentityDht(0x00)), Segment(0xDA, {1, 1, 0x00, 0, 0, 0x0E})}),
       kFormat},
      {"restart interval 0", ColourFrame(Segment(0xDD, {0, 0})), ""},
      {"restart interval 1 without markers", ColourFrame(Segment(0xDD, {0, 1})), ""},
      {"restart markers everywhere", RestartMarkersEverywhere({}), ""},
      {"restart markers everywhere, interval 1", RestartMarkersEverywhere(Segment(0xDD, {0, 1})), ""},
      {"start of image alone", {0xFF, 0xD8}, ""},
      {"start of image and one 0xFF", {0xFF, 0xD8, 0xFF}, ""},
      {"end of image right behind the start", {0xFF, 0xD8, 0xFF, 0xD9}, ""},
      {"64 KiB of 0xFF", Bytes(65536, 0xFF), "This is not a valid JPEG/JFIF image."},
      {"start of image and 64 KiB of 0xFF", File({Bytes(65536, 0xFF)}), ""},
  };
}

// Every marker code behind the start of image, each with the same 40 random
// bytes behind it.
std::vector<HostileCase> MarkerCases() {
  std::mt19937 random(8);
  Bytes noise(40);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<HostileCase> cases;
  for (int code = 0xC0; code <= 0xFE; ++code) {
    cases.push_back({"marker " + std::to_string(code) + " and noise",
                     File({{0xFF, static_cast<uint8_t>(code)}, noise}), nullptr});
  }
  return cases;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsInTimeWithAPictureOrAMessage) {
  const HostileCase& c = GetParam();
  const auto result = robustness::DecodeWithinBound(c.bytes, c.name);
  if (c.message != nullptr) {
    EXPECT_EQ(robustness::MessageOf(result), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, HostileFile, testing::ValuesIn(LengthCases()));
INSTANTIATE_TEST_SUITE_P(Tables, HostileFile, testing::ValuesIn(TableCases()));
INSTANTIATE_TEST_SUITE_P(Headers, HostileFile, testing::ValuesIn(HeaderCases()));
INSTANTIATE_TEST_SUITE_P(Markers, HostileFile, testing::ValuesIn(MarkerCases()));

// No code matches the data: each failed symbol beeps, and the decode goes on
// to paint the frame.
TEST(HostileData, FailedSymbolsBeepAndThePictureIsPainted) {
  const auto result = robustness::DecodeWithinBound(ColourFrame(kSixteenZeros), "no match");
  EXPECT_NE(std::find(result.events.begin(), result.events.end(), "beep"), result.events.end());
  EXPECT_EQ(result.image.Width(), 16);
  EXPECT_EQ(result.image.Height(), 16);
}

// Paths that name no file LoadJPG can read: each ends with the failure
// handler's message, naming what went wrong, and nothing painted.
TEST(HostilePath, PathsThatNameNoReadableFile) {
  const testing_support::TempFile file({0xFF, 0xD8, 0xFF, 0xD9});
  const std::string folder = file.Folder();
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("loop", (folder + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (folder + "/dangling").c_str()), 0);
  std::vector<std::pair<std::string, std::string>> paths = {
      {folder, "The path names a folder, not a file"},
      {folder + "/fifo", "The path names no ordinary file"},
      {folder + "/loop", "Cannot open the file: Too many levels of symbolic links"},
      {folder + "/dangling", "Cannot open the file: No such file or directory"},
      {file.Path() + "/inside", "Cannot open the file: Not a directory"},
      {"", "No file name: No such file or directory"},
  };
  if (::geteuid() != 0) {  // root reads files whatever their mode
    const testing_support::TempFile locked({0xFF, 0xD8});
    ASSERT_EQ(::chmod(locked.Path().c_str(), 0), 0);
    paths.push_back({locked.Path(), "Cannot open the file: Permission denied"});
  }
  for (const auto& [path, description] : paths) {
    const auto result = robustness::DecodePathWithinBound(path, path);
    EXPECT_EQ(robustness::MessageOf(result), robustness::kFailurePrefix + description) << path;
    EXPECT_EQ(result.image.Width(), 21) << path;
  }
}

}  // namespace
