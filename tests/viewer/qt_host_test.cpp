// The Qt host: message boxes as the decoder and About need them, and the
// yield that ends a decode once the program is ending.
#include "viewer/qt_host.h"

#include <gtest/gtest.h>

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
