/*
 * Copies a tree widget's texts into a TextTable, which then goes to a file or to the clipboard.
 * The file path runs through the save dialog, keeps the chosen folder, writes and reports the
 * result; the clipboard path takes selected rows only.
 */
#include "widgets/list_export.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QTreeWidget>

#include "widgets/file_dialog.hpp"
#include "widgets/message_box.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

// These texts also identify the kind chosen: the dialog's current filter is compared with them.
const QString kCsvFilter = "CSV 文件 (*.csv)";
const QString kXlsxFilter = "Excel 工作簿 (*.xlsx)";

}  // namespace

TextTable ListTable(const QTreeWidget* list, bool selectedOnly) {
  TextTable table;
  const int columns = list->columnCount();
  for (int column = 0; column < columns; ++column) table.headers.push_back(S(list->headerItem()->text(column)));
  // Only top-level items count as rows; children of an item are left out.
  for (int index = 0; index < list->topLevelItemCount(); ++index) {
    const QTreeWidgetItem* row = list->topLevelItem(index);
    if (selectedOnly && !row->isSelected()) continue;
    std::vector<std::string>& cells = table.rows.emplace_back();
    for (int column = 0; column < columns; ++column) cells.push_back(S(row->text(column)));
  }
  return table;
}

void ExportTableToFile(QWidget* parent, const TextTable& table, const std::string& name, const SaveFolder& folder) {
  QFileDialog dialog(parent, "导出", QDir(Q(StartFolder(folder, FirstFolder::Documents))).filePath(Q(name) + ".csv"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({kCsvFilter, kXlsxFilter});
  dialog.setDefaultSuffix("csv");
  // The dialog adds the suffix of the kind chosen, not always ".csv".
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    // Used when the typed name has no suffix: "june" becomes june.xlsx under the Excel filter.
    dialog.setDefaultSuffix(filter == kXlsxFilter ? "xlsx" : "csv");
  });
  const std::string fileName = AskSaveFileName(dialog);
  if (fileName.empty()) return;
  // Kept before writing, so the folder is remembered even if the export then fails.
  KeepFolderOf(folder, fileName);
  const ExportResult result =
      ExportTableFile(ExportTargetOf(fileName, dialog.selectedNameFilter() == kXlsxFilter), table, name);
  ShowMessage(parent, result.message);
}

void CopySelectedRows(const QTreeWidget* list) {
  const TextTable table = ListTable(list, true);
  if (table.rows.empty()) return;
  QApplication::clipboard()->setText(Q(TabSeparatedText(table, false)));
}

}  // namespace tessaloy
