// The desktop side of platform::Host on Qt: modal message boxes, the bell,
// and the yield at each band end of a decode, which runs the Qt event loop
// once. Exit and closing the window go through EndProgram; a decode that is
// yielding then stops with platform::ProgramEnd as soon as the events have
// been handled, so nothing of the decode runs after the program has ended.
#pragma once

#include <string>

#include "platform/host.h"

namespace viewer {

class QtHost : public platform::Host {
 public:
  // A box titled title with the given icon and one OK button, application
  // modal. CR LF in text breaks the line.
  void MsgBox(const std::string& text, platform::MsgIcon icon, const std::string& title) override;
  // The desktop's bell.
  void Beep() override;
  // Handles the pending window events; throws platform::ProgramEnd if the
  // program has been ended meanwhile.
  void DoEvents() override;

  // Leaves every running event loop (modal boxes included) and marks the
  // program as ending.
  void EndProgram();
  bool Ending() const { return ending_; }

 private:
  bool ending_ = false;
};

}  // namespace viewer
