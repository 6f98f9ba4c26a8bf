// Hostile files built in the test: broken lengths, tables and headers. Each
// ends within the time bound with a picture or one of the decoder's
// messages, and where the outcome is fixed, with exactly that message.
#include <gtest/gtest.h>

#include "robustness/bounded_decode.h"
#include "support/jpeg_builder.h"

namespace {

using testing_support::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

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

struct HostileCase {
  const char* name;
  Bytes bytes;
  const char* message;  // the one message box expected, "" for none, nullptr for any outcome
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsInTimeWithAPictureOrAMessage) {
  const HostileCase& c = GetParam();
  const auto result = robustness::DecodeWithinBound(c.bytes, c.name);
  if (c.message != nullptr) {
    EXPECT_EQ(robustness::MessageOf(result), c.message);
  }
}

const HostileCase kHostileCases[] = {
    {"a Huffman table segment running past the end", {0xFF, 0xD8, 0xFF, 0xC4, 0xFF, 0xFF}, ""},
    {"thirty-two segments of empty Huffman tables", EmptyHuffmanTables(32), ""},
};

INSTANTIATE_TEST_SUITE_P(Built, HostileFile, testing::ValuesIn(kHostileCases));

}  // namespace
