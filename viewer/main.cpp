// tessaly: shows Form1 and runs the event loop until Exit or the window is
// closed.
#include <QApplication>
#include <QIcon>

#include "viewer/common_dialog.h"
#include "viewer/form1.h"
#include "viewer/qt_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("tessaly");
  QApplication::setDesktopFileName("tessaly");
  QApplication::setWindowIcon(QIcon::fromTheme("tessaly"));

  viewer::QtHost host;
  platform::SetHost(&host);
  viewer::QtFileChooser chooser;
  viewer::Form1 form(host, chooser);
  form.show();
  const int status = QApplication::exec();
  platform::SetHost(nullptr);
  return status;
}
