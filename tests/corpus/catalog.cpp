/*
 * Turns a tab-separated catalog into rows. The header line becomes a map from column name to
 * position, so columns may stand in any order and extra ones are ignored; each later non-empty
 * line is split and converted through that map. Scan layouts stay text until Scans is called, so a
 * malformed one throws there, not while the catalog is read.
 */
#include "corpus/catalog.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace corpus {
namespace {

using Error = std::runtime_error;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  // getline yields nothing after a final tab, so an empty last column is added by hand; without it
  // the row would come out one field short.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

int Number(const std::string& text, const std::string& path) {
  if (text.empty()) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 and only the end
  // check rejects it; an overflowing number sets error.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw Error("catalog row " + path + ": \"" + text + "\" is not a number");
  }
  return value;
}

// One line's fields by column name.
class Columns {
 public:
  explicit Columns(const std::vector<std::string>& header) {
    for (size_t i = 0; i < header.size(); ++i) index_[header[i]] = i;
  }
  const std::string& Get(const std::vector<std::string>& fields, const std::string& name) const {
    const auto found = index_.find(name);
    if (found == index_.end()) throw Error("catalog has no column " + name);
    // front() needs at least one field, which holds because ReadCatalog skips empty lines.
    if (found->second >= fields.size()) throw Error("catalog row " + fields.front() + " has no " + name);
    return fields[found->second];
  }

 private:
  std::map<std::string, size_t> index_;
};

CatalogRow ToRow(const Columns& columns, const std::vector<std::string>& fields) {
  const auto get = [&](const char* name) -> const std::string& { return columns.Get(fields, name); };
  CatalogRow row;
  // Set before the numbers, whose error messages quote it.
  row.path = get("path");
  row.kind = get("kind");
  row.sof = get("sof");
  row.width = Number(get("width"), row.path);
  row.height = Number(get("height"), row.path);
  row.components = Number(get("ncomp"), row.path);
  row.dqt = get("dqt");
  row.dht = get("dht");
  row.scanLayout = get("scan_layout");
  const std::string& orientation = get("exif_orientation");  // "None": EXIF without the tag
  row.exifOrientation = orientation == "None" ? 0 : Number(orientation, row.path);
  row.djpeg = get("djpeg");
  return row;
}

}  // namespace

std::vector<CatalogScan> CatalogRow::Scans() const {
  std::vector<CatalogScan> scans;
  std::istringstream in(scanLayout);
  for (std::string text; in >> text;) {
    if (text == "...") continue;
    CatalogScan scan;
    char colon1 = 0, dash = 0, colon2 = 0, slash = 0;
    std::istringstream fields(text);
    fields >> scan.components >> colon1 >> scan.ss >> dash >> scan.se >> colon2 >> scan.ah >> slash >> scan.al;
    // "3:0-63:0/0" reads as 3 components, ss 0, se 63, ah 0, al 0; the peek rejects anything left
    // over, as in "3:0-63:0/0x".
    if (!fields || colon1 != ':' || dash != '-' || colon2 != ':' || slash != '/' || fields.peek() != EOF) {
      throw Error("catalog row " + path + ": scan \"" + text + "\" is not components:Ss-Se:Ah/Al");
    }
    scans.push_back(scan);
  }
  return scans;
}

std::vector<CatalogRow> ReadCatalog(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // An empty file fails here too, having no header line.
  if (!in || !std::getline(in, line)) throw Error("cannot read " + path);
  const Columns columns(SplitTabs(line));
  std::vector<CatalogRow> rows;
  while (std::getline(in, line)) {
    if (!line.empty()) rows.push_back(ToRow(columns, SplitTabs(line)));
  }
  return rows;
}

}  // namespace corpus
