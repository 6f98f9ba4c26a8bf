// Stand-ins for the human at the desktop: a host whose message boxes and
// bell are recorded (its yield is the real one), an Open dialog that answers
// with a path or a cancel, mouse events, and the program's event loop to run
// handlers from.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/common_dialog.h"
#include "viewer/qt_host.h"

namespace viewer_testing {

struct Message {
  std::string text;
  platform::MsgIcon icon;
  std::string title;
};

class ScriptedHost : public viewer::QtHost {
 public:
  ScriptedHost() : previous_(platform::SetHost(this)) {}
  ~ScriptedHost() override { platform::SetHost(previous_); }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  void MsgBox(const std::string& text, platform::MsgIcon icon, const std::string& title) override {
    messages.push_back({text, icon, title});
  }
  void Beep() override { ++beeps; }
  // Runs onYield (with the yield's number, from 1) before the real yield.
  void DoEvents() override {
    ++yields;
    if (onYield) onYield(yields);
    QtHost::DoEvents();
  }

  std::vector<Message> messages;
  int beeps = 0;
  int yields = 0;
  std::function<void(int)> onYield;

 private:
  platform::Host* previous_;
};

class ScriptedChooser : public viewer::FileChooser {
 public:
  std::optional<QString> ChooseFile(const QString& title, const QStringList& nameFilters) override {
    ++shown;
    this->title = title;
    filters = nameFilters;
    return answer;
  }

  std::optional<QString> answer;  // nothing: the user cancels
  int shown = 0;
  QString title;
  QStringList filters;
};

// Sends a mouse event to target at a position relative to it, the left
// button held until the release.
inline void Mouse(QWidget& target, QEvent::Type type, QPointF at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

// Runs body from the application's event loop, where the program's handlers
// run; returns when body has ended the program through host, or right after
// body otherwise. The result is the loop's: 0 when the program ended, 1 when
// it did not. (Ending the program leaves every event loop for good, so tests
// end it only from inside this loop, as the program does.)
inline int RunFromEventLoop(const viewer::QtHost& host, const std::function<void()>& body) {
  QTimer::singleShot(0, [&] {
    body();
    if (!host.Ending()) QCoreApplication::exit(1);
  });
  return QApplication::exec();
}

}  // namespace viewer_testing
