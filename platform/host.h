// What the decoder and the window need of the desktop besides a picture box:
// modal message boxes, the system beep and yielding to the message loop. One
// Host is installed at a time: the viewer's on Qt, or a headless one.
#pragma once

#include <string>

namespace platform {

enum class MsgIcon { Critical, Information };

// Thrown out of DoEvents when the program is ending (the window was closed or
// Exit was chosen during a yield). It is not a failure: code on the way out
// releases what it holds and lets it pass.
struct ProgramEnd {};

class Host {
 public:
  virtual ~Host() = default;
  // A modal box with one OK button; returns when it has been closed.
  virtual void MsgBox(const std::string& text, MsgIcon icon, const std::string& title) = 0;
  virtual void Beep() = 0;
  // Lets pending window events run; may throw ProgramEnd.
  virtual void DoEvents() = 0;
};

// Installs host (not owned) and returns the previous one.
Host* SetHost(Host* host);

// The calls the rest of the program makes; with no host installed they do
// nothing.
void MsgBox(const std::string& text, MsgIcon icon, const std::string& title);
void Beep();
void DoEvents();

}  // namespace platform
