#pragma once
// A list as texts (header texts and rows of cell texts) written out for office programs: CSV, XLSX and
// tab-separated text for the clipboard. Every cell stays text, so long order and tracking numbers keep
// every digit.
#include <cstddef>
#include <string>
#include <vector>

namespace tessaloy {

struct TextTable {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // a short row leaves its last cells empty
};

// UTF-8 with a byte order mark (office programs then read it as UTF-8, not as the system code page),
// fields quoted as RFC 4180 wants them, CR LF after every record. A cell of digits that an office program
// would turn into a number losing digits (more than ten digits, or a leading zero) is written as the text
// formula ="…"; a cell that an office program would take as a formula (starting with =, +, -, @, TAB, CR
// or LF, after any leading spaces) gets a leading "'".
std::string CsvText(const TextTable& table);

// Rows of cells separated by tabs, each row ended by CR LF; tabs and line breaks inside a cell become
// spaces, and a cell read as a formula gets a leading "'" as in CsvText. The headers come first when
// withHeaders.
std::string TabSeparatedText(const TextTable& table, bool withHeaders);

struct ExportResult {
  bool ok = false;
  std::string message;  // for the shop keeper: what failed; from ExportTableFile also the confirmation
  std::vector<std::string> cutCells;  // XLSX: the cells cut to kXlsxCellLimit, "第 2 行「收货信息」"
};

// What one cell of a sheet holds, in UTF-16 units.
inline constexpr std::size_t kXlsxCellLimit = 32767;

// Writes CsvText(table) to the file, replacing it only once written whole.
ExportResult WriteCsvFile(const std::string& path, const TextTable& table);

// One worksheet named sheetName (at most 31 characters, none of []:*?/\), bold headers, every cell a
// string cell, a cell over kXlsxCellLimit cut there (and named in cutCells). Replaces the file only once
// written whole.
ExportResult WriteXlsxFile(const std::string& path, const TextTable& table, const std::string& sheetName);

// The file a save dialog answered with: a name ending in ".xlsx" or ".csv" (any case) keeps its kind, any
// other name gets the suffix of the kind chosen in the dialog.
struct ExportTarget {
  std::string path;
  bool xlsx = false;
};
ExportTarget ExportTargetOf(const std::string& fileName, bool xlsxChosen);

// Writes the table as its target's kind; the message confirms with the row count and file (and names the
// cells that were cut), or says what failed.
ExportResult ExportTableFile(const ExportTarget& target, const TextTable& table, const std::string& sheetName);

}  // namespace tessaloy
