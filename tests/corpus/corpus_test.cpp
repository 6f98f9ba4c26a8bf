// Every selected file of the shared corpus (see Selected) decoded by LoadJPG
// and held against libjpeg-turbo: it paints without a message at
// libjpeg-turbo's size and at least kPsnrFloor dB against it, or it falls under
// a refusal and shows that refusal's message alone, or under a known group
// below the floor. Each test lists every file that does otherwise.
// libjpeg-turbo's picture is turned as the catalog's EXIF orientation says,
// as LoadJPG turns its own. Without the corpus every test skips, and the
// groups by source folder, which the catalog names, are not listed at all.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "corpus/catalog.h"
#include "corpus/expectations.h"
#include "oracle/oracle.h"
#include "support/corpus.h"

namespace corpus {
namespace {

constexpr double kPsnrFloor = 30;

// Pixels decoded by one paint test: some tens of seconds under the
// sanitizers.
constexpr long long kShardArea = 24'000'000;

// The selected rows of the catalog, or why it could not be read. Read
// while the tests are listed, so it never throws: an unreadable catalog
// fails CatalogSelectsFiles instead.
struct Catalog {
  std::vector<CatalogRow> selection;
  std::string error;
};

const Catalog& TheCatalog() {
  static const Catalog catalog = [] {
    Catalog read;
    if (!testing_support::CorpusPresent()) return read;
    try {
      for (CatalogRow& row : ReadCatalog(testing_support::CorpusFile("catalog.tsv"))) {
        if (Selected(row)) read.selection.push_back(std::move(row));
      }
    } catch (const std::exception& error) {
      read.selection.clear();
      read.error = error.what();
    }
    return read;
  }();
  return catalog;
}

const std::vector<CatalogRow>& Selection() { return TheCatalog().selection; }

// Letters and digits kept, anything else as '_', for test names.
std::string TestName(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The folder a file came from: its source, or for our own files the tool
// that made them ("generated/cjpeg").
std::string SourceFolder(const std::string& path) {
  const size_t first = path.find('/');
  const size_t end = path.starts_with("generated/") ? path.find('/', first + 1) : first;
  return path.substr(0, end);
}

// ---- What happened to one file -------------------------------------------

std::string OneLine(std::string messages) {
  if (messages.ends_with('\n')) messages.pop_back();
  for (size_t at; (at = messages.find('\n')) != std::string::npos;) messages.replace(at, 1, "; ");
  return messages;
}

std::string Size(const oracle::RgbImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height);
}

std::string Decibels(double psnr) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", psnr);
  return text;
}

// LoadJPG's decode of a file against libjpeg-turbo's.
struct Comparison {
  std::string messages;
  std::string mismatch;  // why no PSNR could be taken; empty when one was
  double psnr = 0;

  bool Clean() const { return messages.empty() && mismatch.empty(); }
  std::string Describe() const {
    std::string text = mismatch.empty() ? Decibels(psnr) : mismatch;
    if (!messages.empty()) text += ", shows \"" + OneLine(messages) + "\"";
    return text;
  }
};

Comparison Compare(const CatalogRow& row) {
  const std::string path = testing_support::CorpusFile(row.path);
  Comparison comparison;
  platform::EventLog events;
  const oracle::RgbImage ours = oracle::DecodeFileWithTessaly(path, &events);
  comparison.messages = oracle::Messages(events);
  try {
    const oracle::RgbImage turbo = oracle::Oriented(oracle::DecodeFileWithTurbo(path), row.exifOrientation);
    if (turbo.width != ours.width || turbo.height != ours.height) {
      comparison.mismatch = "painted " + Size(ours) + ", libjpeg-turbo " + Size(turbo);
    } else {
      comparison.psnr = oracle::Psnr(ours, turbo);
    }
  } catch (const std::exception& error) {
    comparison.mismatch = error.what();
  }
  return comparison;
}

// ---- Groups of files, one test each ----------------------------------------

struct Group {
  std::string name;
  std::vector<CatalogRow> files;
};

void PrintTo(const Group& group, std::ostream* out) { *out << group.name << " (" << group.files.size() << " files)"; }

std::string GroupName(const testing::TestParamInfo<Group>& info) { return info.param.name; }

// Files in order, in runs of at most kShardArea pixels; a larger file alone.
std::vector<std::vector<CatalogRow>> SplitByArea(const std::vector<CatalogRow>& files) {
  std::vector<std::vector<CatalogRow>> parts;
  long long area = 0;
  for (const CatalogRow& file : files) {
    if (parts.empty() || area + file.Area() > kShardArea) {
      parts.emplace_back();
      area = 0;
    }
    parts.back().push_back(file);
    area += file.Area();
  }
  return parts;
}

// The files expected to paint like libjpeg-turbo, by source folder and split
// by area.
std::vector<Group> PaintGroups() {
  std::map<std::string, std::vector<CatalogRow>> byFolder;
  for (const CatalogRow& row : Selection()) {
    const Expectation expectation = Expect(row);
    const bool paints = !expectation.refusal && !expectation.belowFloor;
    if (paints) byFolder[SourceFolder(row.path)].push_back(row);
  }
  std::vector<Group> groups;
  for (const auto& [folder, files] : byFolder) {
    const std::vector<std::vector<CatalogRow>> parts = SplitByArea(files);
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string suffix = parts.size() == 1 ? "" : "_" + std::to_string(i + 1);
      groups.push_back({TestName(folder) + suffix, parts[i]});
    }
  }
  return groups;
}

// The files of each rule, in the rules' order; a rule no file falls under
// has an empty group.
template <typename Rule>
struct RuleGroup {
  const Rule* rule;
  std::vector<CatalogRow> files;
};

template <typename Rule>
void PrintTo(const RuleGroup<Rule>& group, std::ostream* out) {
  *out << group.rule->name << " (" << group.files.size() << " files)";
}

template <typename Rule>
std::string RuleName(const testing::TestParamInfo<RuleGroup<Rule>>& info) {
  return info.param.rule->name;
}

template <typename Rule>
std::vector<RuleGroup<Rule>> RuleGroups(std::span<const Rule> rules, const Rule* Expectation::*chosen) {
  std::vector<RuleGroup<Rule>> groups;
  for (const Rule& rule : rules) groups.push_back({&rule, {}});
  for (const CatalogRow& row : Selection()) {
    if (const Rule* rule = Expect(row).*chosen) groups[static_cast<size_t>(rule - rules.data())].files.push_back(row);
  }
  return groups;
}

// ---- The tests ---------------------------------------------------------------

// The paint groups below come from the catalog: one that cannot be read, or
// selects nothing, would leave no test to fail.
TEST(Corpus, CatalogSelectsFiles) {
  SKIP_WITHOUT_CORPUS();
  ASSERT_EQ(TheCatalog().error, "");
  EXPECT_FALSE(Selection().empty());
}

class CorpusPaints : public testing::TestWithParam<Group> {};

TEST_P(CorpusPaints, MatchesLibjpegTurbo) {
  SKIP_WITHOUT_CORPUS();
  const Group& group = GetParam();
  std::string failures;
  int failing = 0;
  for (const CatalogRow& row : group.files) {
    const Comparison comparison = Compare(row);
    if (comparison.Clean() && comparison.psnr >= kPsnrFloor) continue;
    failures += "\n  " + row.path + ": " + comparison.Describe();
    ++failing;
  }
  EXPECT_EQ(failing, 0) << failing << " of " << group.files.size() << " files do not paint without a message at "
                        << "libjpeg-turbo's size and at least " << kPsnrFloor << " dB against it:" << failures;
}

INSTANTIATE_TEST_SUITE_P(Catalog, CorpusPaints, testing::ValuesIn(PaintGroups()), GroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusPaints);  // no catalog, no groups

class CorpusRefusals : public testing::TestWithParam<RuleGroup<Refusal>> {};

TEST_P(CorpusRefusals, ShowItsMessageAlone) {
  SKIP_WITHOUT_CORPUS();
  const auto& [refusal, files] = GetParam();
  ASSERT_FALSE(files.empty()) << "no selected file falls under " << refusal->name << "; drop the rule";
  const std::string expected = std::string("message Error|") + refusal->message + "\n";
  std::string failures;
  int failing = 0;
  for (const CatalogRow& row : files) {
    const std::string shown = oracle::Messages(testing_support::DecodePath(testing_support::CorpusFile(row.path)).events);
    if (shown == expected) continue;
    failures += "\n  " + row.path + ": " + (shown.empty() ? "no message" : "\"" + OneLine(shown) + "\"");
    ++failing;
  }
  EXPECT_EQ(failing, 0) << failing << " of " << files.size() << " files refused as " << refusal->name
                        << " do not show \"" << OneLine(expected) << "\" alone:" << failures;
}

INSTANTIATE_TEST_SUITE_P(Catalog, CorpusRefusals, testing::ValuesIn(RuleGroups(Refusals(), &Expectation::refusal)),
                         RuleName<Refusal>);

// Listed on every run, so a change that fixes a group shows here first; a file
// that meets the floor fails the test until its group's rule is dropped.
class CorpusKnownBelowFloor : public testing::TestWithParam<RuleGroup<KnownBelowFloor>> {};

TEST_P(CorpusKnownBelowFloor, PaintBelowTheFloor) {
  SKIP_WITHOUT_CORPUS();
  const auto& [known, files] = GetParam();
  ASSERT_FALSE(files.empty()) << "no selected file falls under " << known->name << "; drop the rule";
  std::string below;
  std::string failures;
  int failing = 0;
  for (const CatalogRow& row : files) {
    const Comparison comparison = Compare(row);
    const std::string line = "\n  " + row.path + ": " + comparison.Describe();
    if (comparison.Clean() && comparison.psnr < kPsnrFloor) {
      below += line;
    } else {
      failures += line;
      ++failing;
    }
  }
  std::cout << "Known below " << kPsnrFloor << " dB, " << known->name << " (" << known->reason << "):" << below << "\n";
  EXPECT_EQ(failing, 0) << failing << " of " << files.size() << " files of " << known->name
                        << " do not paint below the floor without a message:" << failures;
}

INSTANTIATE_TEST_SUITE_P(Catalog, CorpusKnownBelowFloor,
                         testing::ValuesIn(RuleGroups(KnownBelowFloors(), &Expectation::belowFloor)),
                         RuleName<KnownBelowFloor>);

}  // namespace
}  // namespace corpus
