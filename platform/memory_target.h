// A picture box and a host without a window, for tests and tools. Both write
// what happens to them into one EventLog, one line per event, in the form the
// render tool prints:
//   message TITLE|TEXT   (CR LF inside TEXT written as the four characters \r\n)
//   beep
//   move LEFT TOP        when Left or Top is set
//   size WIDTH HEIGHT    when Width or Height is set
//   refresh
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/persistent_picture_box.h"

namespace platform {

using EventLog = std::vector<std::string>;

class MemoryPictureBox : public PersistentPictureBox {
 public:
  // Starts at (0, 0), 21 x 21 pixels, like the viewer's Picture1.
  explicit MemoryPictureBox(EventLog* log) : PersistentPictureBox(0, 0, 21, 21), log_(log) {}

  void Refresh() override;
  // Fills the persistent image with the background colour.
  void Clear() { MutableImage().Clear(); }

 private:
  void Moved() override;
  void Sized() override;

  EventLog* log_;
};

class RecordingHost : public Host {
 public:
  explicit RecordingHost(EventLog* log) : log_(log) {}
  void MsgBox(const std::string& text, MsgIcon icon, const std::string& title) override;
  void Beep() override;
  void DoEvents() override { ++yields_; }
  int Yields() const { return yields_; }

 private:
  EventLog* log_;
  int yields_ = 0;
};

// Installs a RecordingHost for the lifetime of this object.
class ScopedRecordingHost {
 public:
  explicit ScopedRecordingHost(EventLog* log) : host_(log), previous_(SetHost(&host_)) {}
  ~ScopedRecordingHost() { SetHost(previous_); }
  ScopedRecordingHost(const ScopedRecordingHost&) = delete;
  ScopedRecordingHost& operator=(const ScopedRecordingHost&) = delete;
  const RecordingHost& Host() const { return host_; }

 private:
  RecordingHost host_;
  platform::Host* previous_;
};

// Writes the image as a binary PPM (P6, maxval 255); false on a write error.
// An image 0 pixels wide or high gives the header alone. A large image is
// converted on up to `threads` threads at once where the file can be written
// at offsets; a pipe is written in order on the calling thread.
bool WritePpm(const PersistentImage& image, const std::string& path, int threads = 1);

}  // namespace platform
