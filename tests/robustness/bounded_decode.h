// A headless decode that must end in good time with a decode's possible
// outcome (robustness/outcome.h): the check every hostile file goes through.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "robustness/outcome.h"
#include "support/decode_harness.h"

namespace robustness {

// Generous, against hangs only: the slowest hostile file ends in well under a
// second in the plain build and a few under the sanitizers.
inline constexpr std::chrono::seconds kDecodeBound{20};

// Decodes the file at path and checks that it ended within the bound with a
// possible outcome; name says which case failed.
inline testing_support::DecodeResult DecodePathWithinBound(const std::string& path, const std::string& name) {
  const auto start = std::chrono::steady_clock::now();
  testing_support::DecodeResult result = testing_support::DecodePath(path);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kDecodeBound) << name;
  const std::string fault = OutcomeFault(result.events, result.peakPixels);
  EXPECT_TRUE(fault.empty()) << name << ": " << fault;
  return result;
}

inline testing_support::DecodeResult DecodeWithinBound(const testing_support::Bytes& bytes, const std::string& name) {
  const testing_support::TempFile file(bytes);
  return DecodePathWithinBound(file.Path(), name);
}

// The decode's message box, without "message Error|", or "" for none.
inline std::string MessageOf(const testing_support::DecodeResult& result) {
  const std::string prefix = kMessagePrefix;
  if (result.events.empty() || result.events.back().rfind(prefix, 0) != 0) return {};
  return result.events.back().substr(prefix.size());
}

}  // namespace robustness
