#include "corpus/expectations.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace corpus {
namespace {

bool IsOneOf(const std::string& value, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// SOF9 to SOF15 (CC is the DAC marker, no frame).
bool ArithmeticFrame(const CatalogRow& row) { return IsOneOf(row.sof, {"C9", "CA", "CB", "CD", "CE", "CF"}); }

// Some component never gets the first pass of its lowest AC coefficients
// (AC scans hold one component each). A layout cut short may hide such a
// pass, which would show as a file of the known group above the floor.
bool LowAcNeverArrives(const CatalogRow& row) {
  const std::vector<CatalogScan> scans = row.Scans();
  const auto lowAcFirstPasses =
      std::ranges::count_if(scans, [](const CatalogScan& s) { return s.ss == 1 && s.ah == 0; });
  return lowAcFirstPasses < row.components;
}

// In the order the decoder meets them in a file: tables, then the frame
// header, then the scan headers.
constexpr std::array kRefusals = {
    Refusal{"arithmetic", ArithmeticFrame, "Arithmetic Coding Not Supported."},
    // Motion-JPEG frames leave out the Huffman tables and rely on the
    // customary default ones, which we do not supply.
    Refusal{"no_huffman_tables", [](const CatalogRow& r) { return r.dht == "0/0"; }, "Unexpected file format."},
};

constexpr std::array kKnownBelowFloors = {
    // A picture of one block has no neighbours to estimate from, so it stays
    // clear of the group.
    KnownBelowFloor{"progressive_low_ac_missing",
                    [](const CatalogRow& r) { return r.sof == "C2" && r.Area() > 64 && LowAcNeverArrives(r); },
                    "libjpeg-turbo estimates low AC coefficients that never arrived from the neighbouring blocks' DC "
                    "values (block smoothing); LoadJPG paints the coefficients as they stand"},
};

}  // namespace

bool Selected(const CatalogRow& row) {
  return row.djpeg == "ok" && IsOneOf(row.kind, {"camera", "library-test", "generated"});
}

std::span<const Refusal> Refusals() { return kRefusals; }
std::span<const KnownBelowFloor> KnownBelowFloors() { return kKnownBelowFloors; }

Expectation Expect(const CatalogRow& row) {
  Expectation expectation;
  const auto refusal = std::ranges::find_if(kRefusals, [&](const Refusal& r) { return r.applies(row); });
  if (refusal != kRefusals.end()) {
    expectation.refusal = &*refusal;
    return expectation;
  }
  const auto below = std::ranges::find_if(kKnownBelowFloors, [&](const KnownBelowFloor& k) { return k.applies(row); });
  if (below != kKnownBelowFloors.end()) expectation.belowFloor = &*below;
  return expectation;
}

}  // namespace corpus
