// What LoadJPG is expected to do with each corpus file, told by its catalog
// row: paint it like libjpeg-turbo, refuse it with a given message, or paint
// it below the PSNR floor for a known reason.
#pragma once

#include <span>

#include "corpus/catalog.h"

namespace corpus {

// The files the corpus test decodes: those djpeg decodes without a warning,
// among camera photos, other projects' test images and our encoders' output.
bool Selected(const CatalogRow& row);

// Frames LoadJPG does not decode.
struct Refusal {
  const char* name;
  bool (*applies)(const CatalogRow& row);
  const char* message;  // the text of the one box it shows, titled "Error"
};

// Frames LoadJPG paints without a message and at libjpeg-turbo's size, but
// below the PSNR floor against it, for the given reason.
struct KnownBelowFloor {
  const char* name;
  bool (*applies)(const CatalogRow& row);
  const char* reason;
};

std::span<const Refusal> Refusals();
std::span<const KnownBelowFloor> KnownBelowFloors();

// A file's group: the first refusal that applies, else the first known
// group, else none of either (the file must paint like libjpeg-turbo).
struct Expectation {
  const Refusal* refusal = nullptr;
  const KnownBelowFloor* belowFloor = nullptr;
};
Expectation Expect(const CatalogRow& row);

}  // namespace corpus
