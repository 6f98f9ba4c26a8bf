/*
 * Provides the program's message boxes, bell and event yield through Qt. EndProgram and DoEvents
 * share ending_: the first sets it, typically from an event handler, and the second throws once
 * the handlers have returned, which unwinds a decode in progress. Beep keeps the time of its last
 * ring in rang_.
 */
#include "viewer/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace viewer {
namespace {

QMessageBox::Icon BoxIcon(platform::MsgIcon icon) {
  switch (icon) {
    case platform::MsgIcon::Critical: return QMessageBox::Critical;
    case platform::MsgIcon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtHost::MsgBox(const std::string& text, platform::MsgIcon icon, const std::string& title) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  QMessageBox box(BoxIcon(icon), QString::fromStdString(title), shown, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QtHost::QtHost() : QtHost([] { return std::chrono::steady_clock::now(); }, [] { QApplication::beep(); }) {}

QtHost::QtHost(Clock clock, Bell bell) : clock_(std::move(clock)), bell_(std::move(bell)) {}

void QtHost::Beep() {
  const std::chrono::steady_clock::time_point now = clock_();
  // A suppressed beep leaves rang_ alone, so it does not prolong the silence: beeps at 0, 100, 200
  // and 260 ms ring at 0 and 260.
  if (rang_ && now - *rang_ < kBellQuiet) return;
  rang_ = now;
  bell_();
}

void QtHost::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (ending_) throw platform::ProgramEnd{};
}

void QtHost::EndProgram() {
  ending_ = true;
  // exit() rather than quit(): quit() would ask every window to close first,
  // and the window's close handler is what calls this.
  QCoreApplication::exit(0);
}

}  // namespace viewer
