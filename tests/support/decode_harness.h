// Helpers for decoder tests: byte buffers as files, a headless decode that
// returns what happened, and direct set-up of the byte source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_target.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// A file in a fresh temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents, const std::string& name = "input.jpg");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string path_;
};

// What one Open-command-like decode did: the event lines, the picture, and
// the most pixels the picture box held at once.
struct DecodeResult {
  platform::EventLog events;
  platform::PersistentImage image{0, 0, platform::kWorkspaceRgb};
  size_t peakPixels = 0;
};

// Clears a fresh 21 x 21 box, runs LoadJPG on path, and collects the events
// (without the Open command's own beep).
DecodeResult DecodePath(const std::string& path);
// The same for each path in turn in one box, cleared before each, as the
// viewer's Open commands one after another.
DecodeResult DecodePaths(const std::vector<std::string>& paths);
DecodeResult DecodeBytes(const Bytes& contents);

// Makes the decoder's arrays and puts bytes in the file buffer, cursor at 0,
// for tests that drive one stage directly. ReleaseBuffer undoes it.
void LoadBuffer(const Bytes& contents);
void ReleaseBuffer();
// LoadBuffer, then the bit reader started on the first byte as a scan
// starts it (a first FF takes the byte behind it too), EndOfImage clear.
void StartBitReader(const Bytes& contents);

// Same size and the same colour at every pixel, stored or background.
bool SamePicture(const platform::PersistentImage& a, const platform::PersistentImage& b);

// Reads a whole file (for corpus and fixture files).
Bytes ReadFileBytes(const std::string& path);

}  // namespace testing_support
