/*
 * Builds paths under the folder compiled in as TESSALY_CORPUS and looks for one marker file in
 * each folder, so that the skip macros can tell absent data from a failing decode.
 */
#include "support/corpus.h"

#include <filesystem>

namespace testing_support {

std::string CorpusFile(const std::string& relative) { return std::string(TESSALY_CORPUS) + "/" + relative; }

bool CorpusPresent() { return std::filesystem::is_regular_file(CorpusFile("catalog.tsv")); }

std::string CorpusMissing() {
  return "needs the shared corpus: no catalog.tsv in " + std::string(TESSALY_CORPUS) +
         " (set TESSALY_CORPUS to the corpus folder)";
}

// The path climbs out through "..", so it needs the corpus folder itself to exist.
std::string FixtureFile(const std::string& name) { return CorpusFile("../fixtures/" + name); }

bool FixturesPresent() { return std::filesystem::is_regular_file(FixtureFile("README.md")); }

std::string FixturesMissing() {
  return "needs the shared fixtures: no README.md in " + FixtureFile("") +
         " (the folder fixtures/ beside the corpus that TESSALY_CORPUS names)";
}

}  // namespace testing_support
