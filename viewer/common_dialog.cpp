#include "viewer/common_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace viewer {
namespace {

// "*.jpg" -> "*.[jJ][pP][gG]"; "*.*" -> "*".
QString DesktopPattern(const QString& pattern) {
  if (pattern == "*.*") return "*";
  QString glob;
  for (const QChar c : pattern) {
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    glob += lower == upper ? QString(c) : QString("[%1%2]").arg(lower, upper);
  }
  return glob;
}

// "*.jpg; *.jpeg" -> "*.[jJ][pP][gG] *.[jJ][pP][eE][gG]", as Qt separates them.
QString DesktopPatterns(const QString& patterns) {
  QStringList globs;
  for (const QString& pattern : patterns.split(';', Qt::SkipEmptyParts)) {
    const QString trimmed = pattern.trimmed();
    if (!trimmed.isEmpty()) globs << DesktopPattern(trimmed);
  }
  return globs.join(' ');
}

}  // namespace

std::optional<QString> QtFileChooser::ChooseFile(const QString& title, const QStringList& nameFilters) {
  QFileDialog dialog(QApplication::activeWindow());
  ConfigureOpenDialog(dialog, title, nameFilters);
  if (!folder_.isEmpty()) dialog.setDirectory(folder_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  folder_ = QFileInfo(chosen).absolutePath();
  return chosen;
}

void CommonDialog::ShowOpen() {
  const std::optional<QString> chosen = chooser_.ChooseFile(QString::fromStdString(DialogTitle), NameFilters(Filter));
  if (!chosen) throw DialogCancelled();
  FileName = QFile::encodeName(*chosen).toStdString();
}

QStringList NameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  // A description without patterns behind it offers nothing to match.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << QString("%1 (%2)").arg(parts[i], DesktopPatterns(parts[i + 1]));
  }
  return filters;
}

void ConfigureOpenDialog(QFileDialog& dialog, const QString& title, const QStringList& nameFilters) {
  dialog.setWindowTitle(title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog behaves the same on every desktop. The patterns stay
  // hidden: each choice shows its description exactly as the filter gives it.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(nameFilters);
}

}  // namespace viewer
