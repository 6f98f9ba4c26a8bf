/*
 * Builds the viewer's window and turns its menu, mouse and resize events into calls on the host,
 * the decoder and the panning functions. Opening a file runs the whole decode inside the menu
 * handler, and this window's other handlers can run meanwhile. Mouse moves and resizes take a
 * fresh snapshot of Picture1 and the inner area, have a panning function compute a Placement from
 * it, and let Apply move the box.
 */
#include "viewer/form1.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "decoder/jpg.h"

namespace viewer {
namespace {

// The desktop's application-workspace colour, as Picture1's background.
const QColor kWorkspace(171, 171, 171);

// The inner area at start, in pixels.
constexpr int kInnerWidth = 486;
constexpr int kInnerHeight = 352;

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
  QAction* item = menu->addAction(caption);
  // The object name is a lookup key: the Open benchmark finds its command with findChild and
  // "mnuOpen", which gives null if the name changes.
  item->setObjectName(name);
  return item;
}

}  // namespace

// workspace_ must stay declared before Picture1 in the class: members are initialised in
// declaration order, and Picture1 takes it as parent.
Form1::Form1(QtHost& host, FileChooser& chooser)
    : host_(host),
      workspace_(new QWidget(this)),
      Picture1(new PictureBoxWidget(workspace_, 39, 6, 21, 21)),
      CommonDialog1(chooser) {
  setObjectName("Form1");
  setWindowTitle(QString("Tessaly by ") + kAuthor);
  QPalette palette = workspace_->palette();
  palette.setColor(QPalette::Window, kWorkspace);
  workspace_->setPalette(palette);
  workspace_->setAutoFillBackground(true);
  workspace_->installEventFilter(this);
  setCentralWidget(workspace_);
  BuildMenus();
  // The menus must exist by now: their bar's height is added so that 486 x 352 pixels are left for
  // the inner area.
  resize(kInnerWidth, kInnerHeight + menuBar()->sizeHint().height());

  connect(Picture1, &PictureBoxWidget::MouseDown, this, &Form1::Picture1_MouseDown);
  connect(Picture1, &PictureBoxWidget::MouseMove, this, &Form1::Picture1_MouseMove);
  connect(Picture1, &PictureBoxWidget::MouseUp, this, &Form1::Picture1_MouseUp);
  Form_Load();
}

void Form1::BuildMenus() {
  mnuFile = menuBar()->addMenu("&File");
  mnuFile->setObjectName("mnuFile");
  mnuOpen = AddItem(mnuFile, "mnuOpen", "&Open");
  mnuSep1 = mnuFile->addSeparator();
  mnuSep1->setObjectName("mnuSep1");
  mnuExit = AddItem(mnuFile, "mnuExit", "&Exit");
  mnuHelp = menuBar()->addMenu("&Help");
  mnuHelp->setObjectName("mnuHelp");
  mnuAbout = AddItem(mnuHelp, "mnuAbout", "&About");
  connect(mnuOpen, &QAction::triggered, this, &Form1::mnuOpen_Click);
  connect(mnuExit, &QAction::triggered, this, &Form1::mnuExit_Click);
  connect(mnuAbout, &QAction::triggered, this, &Form1::mnuAbout_Click);
}

float Form1::ScaleWidth() const { return static_cast<float>(workspace_->width()); }
float Form1::ScaleHeight() const { return static_cast<float>(workspace_->height()); }

void Form1::Form_Load() {
  Picture1->SetLeft(0);
  Picture1->SetTop(0);
}

void Form1::mnuOpen_Click() {
  try {
    CommonDialog1.DialogTitle = "Select a JPEG Image";
    CommonDialog1.Filter = "JPEG Images (*.jpg, *.jpeg)|*.jpg; *.jpeg" "|All Files (*.*)|*.*";
    // Cancelling throws from here, before anything is cleared, so the old picture stays and Open
    // remains enabled.
    CommonDialog1.ShowOpen();
    Picture1->Refresh();
    // The decoder lets window events run between bands; a second Open chosen then would start a
    // decode inside this one.
    mnuOpen->setEnabled(false);
    Picture1->Clear();
    modJPG::LoadJPG(CommonDialog1.FileName, *Picture1);
    // Ended while one of the decoder's message boxes was open.
    if (host_.Ending()) return;
    Picture1->Refresh();
    mnuOpen->setEnabled(true);
    platform::Beep();
  } catch (const platform::ProgramEnd&) {
    // Exit or a closed window during a yield: the program is ending.
  } catch (...) {
    // The command's failure trap (a cancelled dialog among others): the
    // command ends silently, undoing none of the steps already taken.
  }
}

// The decoder holds no file open past its load, so there is none to close.
void Form1::mnuExit_Click() { host_.EndProgram(); }

void Form1::closeEvent(QCloseEvent* event) {
  host_.EndProgram();
  event->accept();
}

void Form1::mnuAbout_Click() { platform::MsgBox(AboutText(), platform::MsgIcon::Information, "About Tessaly"); }

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == workspace_ && event->type() == QEvent::Resize) Form_Resize();
  return QMainWindow::eventFilter(watched, event);
}

// For example, Left -400, Width 800 and ScaleWidth 600 leave a gap of 200 on the right, so Left
// becomes 600 - 800 = -200.
void Form1::Form_Resize() { Apply(Reclamp(CurrentLayout())); }

void Form1::Picture1_MouseDown(float x, float y) { MouseDown(pan_, x, y); }

void Form1::Picture1_MouseMove(float x, float y) { Apply(PanStep(pan_, x, y, CurrentLayout())); }

void Form1::Picture1_MouseUp() { MouseUp(pan_); }

Layout Form1::CurrentLayout() const {
  // The values are matched to Layout's fields by position; all six are floats, so a swapped pair
  // would still compile.
  return {Picture1->Left(), Picture1->Top(), Picture1->Width(), Picture1->Height(), ScaleWidth(), ScaleHeight()};
}

void Form1::Apply(const Placement& placement) {
  if (placement.Left) Picture1->SetLeft(*placement.Left);
  if (placement.Top) Picture1->SetTop(*placement.Top);
}

std::string AboutText() {
  return std::string("Tessaly 1.0 by ") + kAuthor + " (" + kAuthorEmail + ")\r\n" +
         "A JPEG viewer that reads its pictures with a decoder of its own making.\r\n" + "\r\n" + kAuthorWeb;
}

}  // namespace viewer
