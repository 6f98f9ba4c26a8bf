// The shared corpus: files from cameras, encoders and other projects' test
// suites, kept beside the repository and read in place. CMake's
// TESSALY_CORPUS names its folder; a test that reads it starts with
// SKIP_WITHOUT_CORPUS(), so that without the corpus it is reported skipped.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A file of the corpus, by its path inside the corpus folder.
std::string CorpusFile(const std::string& relative);

// True when the corpus's catalog.tsv is there.
bool CorpusPresent();

// The line a test skips with when the corpus is missing: what it needs and
// where it was looked for.
std::string CorpusMissing();

// The shared fixtures, small files that show faults met in files from
// outside, lie in the folder fixtures/ beside the corpus's.
std::string FixtureFile(const std::string& name);
bool FixturesPresent();
std::string FixturesMissing();

}  // namespace testing_support

#define SKIP_WITHOUT_FIXTURES()                                                                 \
  do {                                                                                          \
    if (!::testing_support::FixturesPresent()) GTEST_SKIP() << ::testing_support::FixturesMissing(); \
  } while (0)

#define SKIP_WITHOUT_CORPUS()                                                          \
  do {                                                                                 \
    if (!::testing_support::CorpusPresent()) GTEST_SKIP() << ::testing_support::CorpusMissing(); \
  } while (0)
