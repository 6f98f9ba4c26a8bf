// CommonDialog1: the Open-file dialog as the Open command drives it. The
// command sets DialogTitle and Filter, calls ShowOpen and reads FileName.
// The dialog itself is a FileChooser: Qt's own file dialog in the program,
// a scripted one in tests.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

class QFileDialog;

namespace viewer {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows a modal Open dialog; the chosen path, or nothing when cancelled.
  virtual std::optional<QString> ChooseFile(const QString& title, const QStringList& nameFilters) = 0;
};

// Qt's own (non-native) file dialog over the active window, opening in the
// folder of the last choice.
class QtFileChooser : public FileChooser {
 public:
  std::optional<QString> ChooseFile(const QString& title, const QStringList& nameFilters) override;

 private:
  QString folder_;
};

// Cancelling the dialog is a failure of ShowOpen: it ends the Open command.
struct DialogCancelled : std::runtime_error {
  DialogCancelled() : std::runtime_error("Cancel was selected.") {}
};

class CommonDialog {
 public:
  explicit CommonDialog(FileChooser& chooser) : chooser_(chooser) {}

  std::string DialogTitle;
  // Pairs of a description and its patterns, all separated by '|'; patterns
  // are separated by ';'. For example "Text (*.txt)|*.txt|All Files (*.*)|*.*".
  std::string Filter;
  // The path chosen last, in the file system's encoding.
  std::string FileName;

  // Shows the dialog and waits for it; throws DialogCancelled on cancel.
  void ShowOpen();

 private:
  FileChooser& chooser_;
};

// Qt name filters for a Filter text: one per pair, the description as shown
// and the patterns for matching. Patterns match case-insensitively, as on the
// desktop the filter text was written for, and "*.*" matches every file.
QStringList NameFilters(const std::string& filter);

// The settings of the Open dialog that QtFileChooser shows.
void ConfigureOpenDialog(QFileDialog& dialog, const QString& title, const QStringList& nameFilters);

}  // namespace viewer
