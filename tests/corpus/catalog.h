// The shared corpus's catalog.tsv: one row per file, with what its headers
// say and what libjpeg-turbo's djpeg made of it.
#pragma once

#include <string>
#include <vector>

namespace corpus {

// One scan of the catalog's scan_layout, "components:Ss-Se:Ah/Al": how many
// components it holds, its band of coefficients and its successive
// approximation bits.
struct CatalogScan {
  int components = 0;
  int ss = 0, se = 0;
  int ah = 0, al = 0;
};

// The columns the corpus tests use. Numbers are 0 where the catalog leaves
// them empty.
struct CatalogRow {
  std::string path;  // relative to the corpus folder
  std::string kind;  // camera, library-test, generated, ...
  std::string sof;   // frame marker code: C0, C1, C2, C9, ...
  int width = 0;
  int height = 0;
  int components = 0;       // in the frame
  std::string dqt;          // quantization tables, e.g. "2" or "2+16bit"
  std::string dht;          // Huffman tables as DC/AC counts, e.g. "2/2"
  std::string scanLayout;   // per scan "components:Ss-Se:Ah/Al", space-separated
  int exifOrientation = 0;  // 1 to 8 as tagged; 0 without the tag
  std::string djpeg;        // ok, warning or error

  long long Area() const { return static_cast<long long>(width) * height; }

  // The scans read from scanLayout; the catalog cuts long layouts short with
  // "...", so this may list fewer scans than the file has.
  std::vector<CatalogScan> Scans() const;
};

// Every row of the catalog at path. Throws std::runtime_error when the file
// cannot be read, a column is missing or a number is malformed.
std::vector<CatalogRow> ReadCatalog(const std::string& path);

}  // namespace corpus
