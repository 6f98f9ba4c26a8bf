/*
 * Runs the decoder without a window in one of two ways. Whole decodes go from DecodeBytes through
 * a temporary file to DecodePaths, which records events and picture around LoadJPG. Stage tests
 * instead fill modJPG's global buffer with LoadBuffer or StartBitReader and must call
 * ReleaseBuffer when done.
 */
#include "support/decode_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "decoder/bit_reader.h"
#include "decoder/fixed_tables.h"
#include "decoder/jpg.h"
#include "decoder/modjpg_state.h"

namespace testing_support {

TempFile::TempFile(const Bytes& contents, const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so pattern has to be a writable string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  path_ = folder_ + "/" + name;
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile() {
  // With an error code passed in, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

DecodeResult DecodePath(const std::string& path) { return DecodePaths({path}); }

DecodeResult DecodePaths(const std::vector<std::string>& paths) {
  DecodeResult result;
  // Host and box are made once for all paths, so the events run on from file to file, while the
  // image read at the end is what the last decode left.
  platform::ScopedRecordingHost host(&result.events);
  platform::MemoryPictureBox box(&result.events);
  for (const std::string& path : paths) {
    box.Clear();
    modJPG::LoadJPG(path, box);
  }
  result.image = box.Image();
  result.peakPixels = box.Image().PeakHeldPixels();
  return result;
}

DecodeResult DecodeBytes(const Bytes& contents) {
  const TempFile file(contents);
  return DecodePath(file.Path());
}

void LoadBuffer(const Bytes& contents) {
  modJPG::MakeArrays();
  modJPG::BuildTables();
  modJPG::FileLen = static_cast<int32_t>(contents.size());
  // FileLen counts the contents alone; the zeros behind them give reads that run past the end
  // something defined to find.
  const size_t bytes = contents.size() + modJPG::kZeroTail;
  modJPG::FileBytes = platform::AllocateLargeArray<uint8_t>(bytes);
  std::fill_n(std::copy(contents.begin(), contents.end(), modJPG::FileBytes.get()), modJPG::kZeroTail, uint8_t{0});
  modJPG::FilePos = 0;
}

void ReleaseBuffer() { modJPG::ReleaseArrays(); }

void StartBitReader(const Bytes& contents) {
  LoadBuffer(contents);
  modJPG::EndOfImage = 0;
  modJPG::PrimeBitReader();
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SamePicture(const platform::PersistentImage& a, const platform::PersistentImage& b) {
  // Sizes are compared first, so the loop asks both images only for pixels inside them.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

}  // namespace testing_support
