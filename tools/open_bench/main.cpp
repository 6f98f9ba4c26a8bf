// tessaly-open-bench: the time from the viewer's Open command to its final
// picture. Form1 is shown as the program shows it, and its Open command is
// chosen with the Open dialog answering FILE; the command returns once the
// decode has painted its last band, been shown and beeped. Prints the
// median and the fastest of REPEATS runs for each thread count.
//   tessaly-open-bench [-r REPEATS] [-t COUNTS] FILE     COUNTS: e.g. 1,4,all (the default 1,all)
#include <QAction>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "decoder/jpg.h"
#include "tools/timing_options.h"
#include "viewer/common_dialog.h"
#include "viewer/form1.h"
#include "viewer/qt_host.h"

namespace {

class AnsweringChooser : public viewer::FileChooser {
 public:
  explicit AnsweringChooser(QString path) : path_(std::move(path)) {}
  std::optional<QString> ChooseFile(const QString&, const QStringList&) override { return path_; }

 private:
  QString path_;
};

// Beeps are not rung: a run of many Opens would ring many times.
class QuietHost : public viewer::QtHost {
 public:
  void Beep() override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const tools::TimingOptions options = tools::ReadTimingOptions(argc, argv, "1,all");
  if (options.files.size() != 1) {
    std::fprintf(stderr, "usage: tessaly-open-bench [-r REPEATS] [-t COUNTS] FILE\n");
    return 2;
  }
  QuietHost host;
  platform::SetHost(&host);
  AnsweringChooser chooser(QString::fromStdString(options.files.front()));
  viewer::Form1 form(host, chooser);
  form.show();
  QApplication::processEvents();
  QAction* open = form.findChild<QAction*>("mnuOpen");
  open->trigger();  // not counted: the picture's memory is the system's after it
  for (int threads : options.counts) {
    modJPG::SetDecodeThreads(threads);
    std::vector<double> ms;
    for (int r = 0; r < options.repeats; ++r) {
      const auto start = std::chrono::steady_clock::now();
      open->trigger();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("threads %-4s Open to final picture: median %.1f ms, fastest %.1f ms over %d runs\n",
                tools::CountName(threads).c_str(), ms[ms.size() / 2], ms.front(), options.repeats);
  }
  platform::SetHost(nullptr);
  return 0;
}
