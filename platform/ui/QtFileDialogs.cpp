/*
 * Shows file dialogs over the active modal window and returns the chosen path, or nullopt when the
 * user cancels. OpenFile and SaveFile each set up a QFileDialog and share Run for the title, the
 * filters and the result; ChooseFolder uses Qt's ready-made folder call.
 */
#include "platform/ui/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace qv::ui {
namespace {

// Description "Video" with patterns "*.mpg" and "*.mpeg" gives "Video (*.mpg *.mpeg)". Both parts
// go into one arg call, so a "%2" inside a description is not taken for a placeholder.
QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    // Qt reads the patterns from the last parentheses, so a description with its own keeps them as text.
    out << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.description), patterns.join(' '));
  }
  return out;
}

std::optional<std::string> Run(QFileDialog& dialog, const FileRequest& request) {
  // An empty title or filter list leaves the dialog's own in place.
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
  if (!request.filters.empty()) dialog.setNameFilters(NameFilters(request.filters));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::OpenFile(const FileRequest& request) {
  QFileDialog dialog(QApplication::activeModalWidget(), QString(), QString::fromStdString(request.initialPath));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog, request);
}

std::optional<std::string> QtFileDialogs::SaveFile(const FileRequest& request) {
  QFileDialog dialog(QApplication::activeModalWidget(), QString(), QString::fromStdString(request.initialPath));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  auto path = Run(dialog, request);
  if (path) *path = WithDefaultExtension(*path, request.defaultExtension);
  return path;
}

std::optional<std::string> QtFileDialogs::ChooseFolder(const std::string& title, const std::string& initialFolder) {
  const QString folder = QFileDialog::getExistingDirectory(
      QApplication::activeModalWidget(), QString::fromStdString(title), QString::fromStdString(initialFolder));
  // An empty string is how Qt reports a cancelled folder dialog.
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace qv::ui
