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
#include "platform/persistent_image.h"
#include "platform/picture_box.h"

namespace platform {

using EventLog = std::vector<std::string>;

class MemoryPictureBox : public PictureBox {
 public:
  // Starts at (0, 0), 21 x 21 pixels, like the viewer's Picture1.
  explicit MemoryPictureBox(EventLog* log);
  ~MemoryPictureBox() override;
  MemoryPictureBox(const MemoryPictureBox&) = delete;
  MemoryPictureBox& operator=(const MemoryPictureBox&) = delete;

  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return static_cast<float>(image_.Width()); }
  float Height() const override { return static_cast<float>(image_.Height()); }
  void SetLeft(float value) override;
  void SetTop(float value) override;
  void SetWidth(float value) override;
  void SetHeight(float value) override;
  void Refresh() override;
  HDC hdc() override { return hdc_; }

  // Fills the persistent image with the background colour.
  void Clear() { image_.Clear(); }
  const PersistentImage& Image() const { return image_; }

 private:
  void LogMove();
  void LogSize();

  EventLog* log_;
  PersistentImage image_;
  HDC hdc_;
  float left_ = 0;
  float top_ = 0;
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
bool WritePpm(const PersistentImage& image, const std::string& path);

}  // namespace platform
