// The Qt host: message boxes as the decoder and About need them, the bell
// that rings at most once in any 250 ms, and the yield that ends a decode
// once the program is ending.
#include "viewer/qt_host.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "viewer_harness.h"

namespace viewer {
namespace {

TEST(QtHost, MessageBoxesAreModalWithOneOkButton) {
  const struct {
    platform::MsgIcon icon;
    QMessageBox::Icon shown;
    const char* title;
  } cases[] = {{platform::MsgIcon::Critical, QMessageBox::Critical, "Error"},
               {platform::MsgIcon::Information, QMessageBox::Information, "About Tessaly"}};
  for (const auto& c : cases) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), c.title);
      EXPECT_EQ(box->icon(), c.shown);
      EXPECT_EQ(box->text(), "first line\nsecond line") << "CR LF breaks the line";
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      box->button(QMessageBox::Ok)->click();
    });
    QtHost host;
    host.MsgBox("first line\r\nsecond line", c.icon, c.title);
    EXPECT_TRUE(seen) << c.title;
  }
}

// Beeps at the given times (ms) and whether each rings: 250 ms after the
// last ring it rings again; beeps that did not ring do not put it off.
TEST(QtHost, BellRingsAtMostOnceInAnyQuarterSecond) {
  const struct {
    int at;
    bool rings;
  } beeps[] = {{0, true},    {0, false},   {1, false},    {249, false}, {250, true},
               {400, false}, {499, false}, {500, true},   {760, true},  {1009, false},
               {1010, true}, {9000, true}, {9000, false}, {9249, false}};
  std::chrono::steady_clock::time_point now{};
  int rings = 0;
  QtHost host([&] { return now; }, [&] { ++rings; });
  for (const auto& beep : beeps) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(beep.at);
    const int before = rings;
    host.Beep();
    EXPECT_EQ(rings - before, beep.rings ? 1 : 0) << "beep at " << beep.at << " ms";
  }
}

// A storm of 212,000 beeps over 53 s (a damaged file's failed symbols)
// rings four times a second, not 212,000 times.
TEST(QtHost, BeepStormRingsFourTimesASecond) {
  std::chrono::steady_clock::time_point now{};
  int rings = 0;
  QtHost host([&] { return now; }, [&] { ++rings; });
  for (int i = 0; i < 212'000; ++i) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::microseconds(250 * i);
    host.Beep();
  }
  EXPECT_EQ(rings, 53 * 4);
}

TEST(QtHost, YieldHandlesPendingEventsUntilTheProgramEnds) {
  QtHost host;
  const int status = viewer_testing::RunFromEventLoop(host, [&] {
    int handled = 0;
    QTimer::singleShot(0, [&] { ++handled; });
    EXPECT_NO_THROW(host.DoEvents());
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(host.Ending());

    QTimer::singleShot(0, [&] { host.EndProgram(); });
    EXPECT_THROW(host.DoEvents(), platform::ProgramEnd);
    EXPECT_TRUE(host.Ending());
    EXPECT_THROW(host.DoEvents(), platform::ProgramEnd) << "once ending, every yield ends the decode";
  });
  EXPECT_EQ(status, 0);
}

// A modal box's loop inside the program's: EndProgram leaves both.
TEST(QtHost, EndProgramLeavesNestedEventLoops) {
  QtHost host;
  int nested = -1;
  const int status = viewer_testing::RunFromEventLoop(host, [&] {
    QEventLoop loop;
    QTimer::singleShot(0, [&] { host.EndProgram(); });
    nested = loop.exec();
  });
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host.Ending());
}

}  // namespace
}  // namespace viewer
