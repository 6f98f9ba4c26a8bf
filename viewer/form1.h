// Form1: Tessaly's one window. A menu bar (File: Open, Exit; Help: About)
// over the inner area in which Picture1 shows the decoded image and is
// panned by dragging. The Open command hands the chosen file to the decoder,
// which paints Picture1 band by band and lets this window's events run
// between bands.
#pragma once

#include <QMainWindow>

#include "viewer/common_dialog.h"
#include "viewer/panning.h"
#include "viewer/picture_box.h"
#include "viewer/qt_host.h"

class QAction;
class QMenu;

namespace viewer {

inline constexpr char kAuthor[] = "the Tessaly authors";
inline constexpr char kAuthorEmail[] = "authors@tessaly.example.org";
inline constexpr char kAuthorWeb[] = "https://tessaly.example.org/";

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  // host ends the program; chooser is the Open dialog. Neither is owned.
  Form1(QtHost& host, FileChooser& chooser);

  // Form1's inner width and height: the area under the menu bar.
  float ScaleWidth() const;
  float ScaleHeight() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void Form_Load();
  void Form_Resize();
  void mnuOpen_Click();
  void mnuExit_Click();
  void mnuAbout_Click();
  void Picture1_MouseDown(float x, float y);
  void Picture1_MouseMove(float x, float y);
  void Picture1_MouseUp();
  Layout CurrentLayout() const;
  void Apply(const Placement& placement);

  QtHost& host_;
  QWidget* workspace_;  // the inner area, parent of Picture1
  PictureBoxWidget* Picture1;
  CommonDialog CommonDialog1;
  QMenu* mnuFile = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuSep1 = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuAbout = nullptr;
  PanState pan_;
};

// The About box's text: four lines joined by CR LF, the third empty.
std::string AboutText();

}  // namespace viewer
