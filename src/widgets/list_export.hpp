#pragma once
// A report list handed to office programs: written to a CSV or XLSX file the shop keeper chooses, or its
// selected rows put on the clipboard.
#include <string>

#include "support/table_export.hpp"
#include "widgets/file_dialog.hpp"

class QTreeWidget;
class QWidget;

namespace tessaloy {

// The list's header texts and the texts of its rows (only the selected ones when selectedOnly), top to bottom.
TextTable ListTable(const QTreeWidget* list, bool selectedOnly);

// Asks for a file through the save dialog (CSV or XLSX; the name's suffix decides), writes the table there
// and shows the confirmation or what failed. A cancelled dialog writes nothing and shows nothing.
// The dialog starts in the folder kept for exports and keeps the one chosen.
void ExportTableToFile(QWidget* parent, const TextTable& table, const std::string& name,
                       const SaveFolder& folder = {});

// The selected rows as tab-separated text on the clipboard; with nothing selected the clipboard keeps its text.
void CopySelectedRows(const QTreeWidget* list);

}  // namespace tessaloy
