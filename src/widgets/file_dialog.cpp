#include "widgets/file_dialog.hpp"

#include <QFileDialog>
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

std::string AskSaveFileName(QFileDialog& dialog) {
  if (std::optional<std::string> next = std::exchange(NextFileName(), std::nullopt)) return *next;
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? std::string() : S(chosen.front());
}

}  // namespace tessaloy
