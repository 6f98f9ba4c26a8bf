// The desktop side of platform::Host on Qt: modal message boxes, the bell
// (at most once in any 250 ms), and the yield at each band end of a decode,
// which runs the Qt event loop once. Exit and closing the window go through
// EndProgram; a decode that is yielding then stops with platform::ProgramEnd
// as soon as the events have been handled, so nothing of the decode runs
// after the program has ended.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/host.h"

namespace viewer {

class QtHost : public platform::Host {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Bell = std::function<void()>;
  // The bell is the desktop's, timed by the steady clock.
  QtHost();
  QtHost(Clock clock, Bell bell);

  // A box titled title with the given icon and one OK button, application
  // modal. CR LF in text breaks the line.
  void MsgBox(const std::string& text, platform::MsgIcon icon, const std::string& title) override;
  // Rings the bell unless it rang less than kBellQuiet ago. A decode of
  // damaged data beeps at every Huffman symbol that matches no code,
  // thousands of times a second: one ring says as much as all of them,
  // without queueing minutes of noise.
  void Beep() override;
  // Handles the pending window events; throws platform::ProgramEnd if the
  // program has been ended meanwhile.
  void DoEvents() override;

  // Leaves every running event loop (modal boxes included) and marks the
  // program as ending.
  void EndProgram();
  bool Ending() const { return ending_; }

  static constexpr std::chrono::milliseconds kBellQuiet{250};

 private:
  Clock clock_;
  Bell bell_;
  std::optional<std::chrono::steady_clock::time_point> rang_;
  bool ending_ = false;
};

}  // namespace viewer
