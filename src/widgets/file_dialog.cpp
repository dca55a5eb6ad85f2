/*
 * Chooses a save dialog's start folder, gets the file name from the dialog or from an answer set
 * beforehand, and passes the chosen folder back to the caller's SaveFolder.
 */
#include "widgets/file_dialog.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <utility>

#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {
std::optional<std::string>& NextFileName() {
  static std::optional<std::string> next;
  return next;
}
}  // namespace

void SetNextSaveFileName(const std::string& fileName) { NextFileName() = fileName; }

std::string StartFolder(const SaveFolder& folder, FirstFolder first) {
  const std::string kept = folder.last ? folder.last() : std::string();
  if (!kept.empty() && QFileInfo(Q(kept)).isDir()) return kept;
  const QString usual = QStandardPaths::writableLocation(
      first == FirstFolder::Downloads ? QStandardPaths::DownloadLocation : QStandardPaths::DocumentsLocation);
  // The usual location is only a path and may not exist on disk; the home folder stands in then.
  return S(QDir(usual).exists() ? usual : QDir::homePath());
}

void KeepFolderOf(const SaveFolder& folder, const std::string& chosenFile) {
  if (chosenFile.empty() || !folder.keep) return;
  folder.keep(S(QFileInfo(Q(chosenFile)).absolutePath()));
}

std::string AskSaveFileName(QFileDialog& dialog) {
  // The exchange empties the slot, so the answer serves one call. The optional is tested, not its
  // text: a prepared "" also skips the dialog.
  if (std::optional<std::string> next = std::exchange(NextFileName(), std::nullopt)) return *next;
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? std::string() : S(chosen.front());
}

}  // namespace tessaloy
