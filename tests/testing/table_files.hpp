#pragma once
// Exported lists read back as an office program reads them: CSV records, and the cells of an XLSX sheet.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessaloy::testing {

// An RFC 4180 reader: quoted fields with doubled quotes, CR LF between records (no byte order mark).
std::vector<std::vector<std::string>> ReadCsv(const std::string& text);

// The cell as an office program shows it: a text formula ="…" gives its text, a leading "'" is hidden.
std::string ShownCsvCell(const std::string& field);

// One entry of a zip archive, empty when it is missing.
std::string ZipEntry(const std::string& archive, const char* name);

struct XlsxSheet {
  std::map<std::pair<int, int>, std::string> cells;  // (row, column) from 0 → text
  std::vector<std::string> otherCells;                // cells that are not shared-string cells, as written
  std::size_t sharedStrings = 0;
};

// The first worksheet of the workbook, each string cell with its text from the shared strings.
XlsxSheet ReadXlsxSheet(const std::string& path);

}  // namespace tessaloy::testing
