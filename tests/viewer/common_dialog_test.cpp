// CommonDialog1: the filter text as Qt's file dialog takes it, the dialog's
// settings, ShowOpen's answers, and Qt's own dialog answered by the test.
#include "viewer/common_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTimer>

#include "support/decode_harness.h"
#include "viewer_harness.h"

namespace viewer {
namespace {

// Descriptions and patterns alternate between the bars, two pairs here. The first description has
// brackets of its own, which is why the helpers below look for the last " (" or "(" in a name
// filter.
const std::string kOpenFilter = "JPEG Images (*.jpg, *.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*";

// The description Qt shows for a name filter with its details hidden, and
// the patterns it matches with.
QString Description(const QString& nameFilter) { return nameFilter.left(nameFilter.lastIndexOf(" (")); }

// Expects the filter to end with ")": the 2 taken off the length stands for the two brackets.
// "Text (*.txt)" has 12 characters and its "(" at 5, so 12 - 5 - 2 = 5 characters from 6 on give
// "*.txt".
QStringList Patterns(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf('(');
  return nameFilter.mid(open + 1, nameFilter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
}

// fromWildcard ignores case by default and anchors the pattern, so "*.jpg" takes "PHOTO.JPG" but
// not "photo.jpg.txt".
bool Matches(const QString& nameFilter, const QString& fileName) {
  for (const QString& pattern : Patterns(nameFilter)) {
    if (QRegularExpression::fromWildcard(pattern).match(fileName).hasMatch()) return true;
  }
  return false;
}

TEST(NameFilters, OpenFilterGivesTwoChoicesThatMatchLikeTheDesktop) {
  const QStringList filters = NameFilters(kOpenFilter);
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(Description(filters[0]), "JPEG Images (*.jpg, *.jpeg)");
  EXPECT_EQ(Description(filters[1]), "All Files (*.*)");
  // "jpg" and "README" have no dot, so a literal "*.*" would miss them; the second choice has to
  // carry a pattern that matches them too.
  const struct {
    const char* file;
    bool jpeg, all;
  } cases[] = {{"photo.jpg", true, true},   {"PHOTO.JPG", true, true},  {"scan.Jpeg", true, true},
               {"scan.jpeg", true, true},   {"photo.png", false, true}, {"jpg", false, true},
               {"photo.jpg.txt", false, true}, {"README", false, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Matches(filters[0], c.file), c.jpeg) << c.file;
    EXPECT_EQ(Matches(filters[1], c.file), c.all) << c.file;
  }
}

// A description without patterns behind it gives no choice: "Text|*.txt|Odd" has three parts but
// yields 1.
TEST(NameFilters, PairsOnly) {
  const struct {
    const char* filter;
    qsizetype choices;
  } cases[] = {{"", 0}, {"Text", 0}, {"Text|*.txt", 1}, {"Text|*.txt|Odd", 1}, {"A|*.a|B|*.b|C|*.c", 3}};
  for (const auto& c : cases) EXPECT_EQ(NameFilters(c.filter).size(), c.choices) << c.filter;
}

TEST(ConfigureOpenDialog, QtsOwnDialogForOneExistingFile) {
  QFileDialog dialog;
  ConfigureOpenDialog(dialog, "Select a JPEG Image", NameFilters(kOpenFilter));
  EXPECT_EQ(dialog.windowTitle(), "Select a JPEG Image");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
  // OpenFileDialog() can find and answer the dialog only when it is a Qt widget; a native one
  // would not show up with its widgets.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog.nameFilters(), NameFilters(kOpenFilter));
}

TEST(CommonDialog, ShowOpenKeepsTheChoiceAndCancelFails) {
  viewer_testing::ScriptedChooser chooser;
  CommonDialog dialog(chooser);
  dialog.DialogTitle = "Pick";
  dialog.Filter = kOpenFilter;
  chooser.answer = QString("/some/where/ä.jpg");
  dialog.ShowOpen();
  EXPECT_EQ(chooser.title, "Pick");
  EXPECT_EQ(chooser.filters, NameFilters(kOpenFilter));
  // The two escaped bytes are "ä" in UTF-8, so the QString answer must arrive in FileName in that
  // encoding.
  EXPECT_EQ(dialog.FileName, "/some/where/\xC3\xA4.jpg");

  chooser.answer.reset();
  EXPECT_THROW(dialog.ShowOpen(), DialogCancelled);
  EXPECT_EQ(dialog.FileName, "/some/where/\xC3\xA4.jpg") << "a cancel keeps the last choice";
}

// What the modal Qt dialog showed before the test answered it.
struct Shown {
  QString title;
  // AnswerDialog appends here without clearing, so a Shown used for a second dialog holds the
  // choices of both.
  QStringList choices;
};

QFileDialog* OpenFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Answers the file dialog that is about to open: selects file and accepts,
// or cancels when file is empty.
void AnswerDialog(const QString& file, Shown* shown) {
  // Must be set up before ChooseFile, which blocks: the timer fires once the dialog's own event
  // loop runs. file is captured by value because the caller's string may be gone by then; shown
  // has to outlive the dialog.
  QTimer::singleShot(0, [file, shown] {
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    shown->title = dialog->windowTitle();
    if (const auto* types = dialog->findChild<QComboBox*>("fileTypeCombo")) {
      for (int i = 0; i < types->count(); ++i) shown->choices << types->itemText(i);
    }
    if (file.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(file);
      // accept() is protected in QFileDialog but public in QDialog, hence the cast; being virtual,
      // it still runs QFileDialog's version.
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept checks the file
    }
  });
}

TEST(QtFileChooser, ShowsTheChoicesAndReturnsTheAnswer) {
  // A real file on disk, since accepting the dialog checks the selection.
  const testing_support::TempFile file({0xFF, 0xD8}, "picture.jpg");
  QtFileChooser chooser;
  Shown shown;
  AnswerDialog(QString::fromStdString(file.Path()), &shown);
  EXPECT_EQ(chooser.ChooseFile("Select a JPEG Image", NameFilters(kOpenFilter)),
            std::optional<QString>(QString::fromStdString(file.Path())));
  EXPECT_EQ(shown.title, "Select a JPEG Image");
  EXPECT_EQ(shown.choices, QStringList({"JPEG Images (*.jpg, *.jpeg)", "All Files (*.*)"}));

  AnswerDialog("", &shown);
  EXPECT_EQ(chooser.ChooseFile("Select a JPEG Image", NameFilters(kOpenFilter)), std::nullopt);
}

}  // namespace
}  // namespace viewer
