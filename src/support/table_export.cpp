#include "support/table_export.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/text.hpp"
#include "support/write_all.hpp"

namespace tessaloy {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Office programs show at most 15 significant digits of a number and switch to 1.23E+15 beyond 11.
bool LosesDigitsAsNumber(const std::string& cell) {
  return AllDigits(cell) && (cell.size() > 10 || (cell.size() > 1 && cell[0] == '0'));
}

// Office programs run a cell starting with = + - @ as a formula, and TAB, CR or LF in front of one (or
// spaces before any of them) do not stop them.
bool ReadAsFormula(const std::string& cell) {
  const std::size_t first = cell.find_first_not_of(' ');
  return first != std::string::npos && std::string_view("=+-@\t\r\n").find(cell[first]) != std::string_view::npos;
}

void AppendCsvField(std::string& out, const std::string& cell) {
  std::string value = cell;
  if (LosesDigitsAsNumber(cell)) {
    value = "=\"" + cell + "\"";
  } else if (ReadAsFormula(cell)) {
    value = "'" + cell;
  }
  if (value.find_first_of(",\"\r\n") == std::string::npos) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells, std::size_t columns) {
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) out += ',';
    if (i < cells.size()) AppendCsvField(out, cells[i]);
  }
  out += "\r\n";
}

std::size_t ColumnCount(const TextTable& table) {
  std::size_t columns = table.headers.size();
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  return columns;
}

void AppendTabRecord(std::string& out, const std::vector<std::string>& cells, std::size_t columns) {
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) out += '\t';
    if (i >= cells.size()) continue;
    if (ReadAsFormula(cells[i])) out += '\'';  // pasted into a sheet, it would run
    for (const char c : cells[i]) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  out += "\r\n";
}

// Display width in narrow characters: CJK and other wide characters count twice.
std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += DecodeUtf8(text, i) >= 0x1100 ? 2 : 1;
  return width;
}

ExportResult CannotWrite(const std::string& path, const std::string& reason) {
  return {false, "无法写入文件 " + path + "（" + reason + "）"};
}

// The longest start of the cell that a sheet cell holds (kXlsxCellLimit UTF-16 units), cut between
// characters.
std::string WithinCellLimit(const std::string& cell) {
  if (cell.size() <= kXlsxCellLimit) return cell;  // never more units than bytes
  std::size_t units = 0;
  for (std::size_t i = 0; i < cell.size();) {
    const std::size_t start = i;
    const char32_t c = DecodeUtf8(cell, i);
    units += c != kInvalidCodePoint && c > 0xFFFF ? 2 : 1;
    if (units > kXlsxCellLimit) return cell.substr(0, start);
  }
  return cell;
}

// "第 2 行「收货信息」": the row as counted below the headers, the column by its header.
std::string CellName(const TextTable& table, lxw_row_t sheetRow, std::size_t column) {
  const bool header = !table.headers.empty() && sheetRow == 0;
  const std::string row = header ? "表头" : "第 " + std::to_string(sheetRow + (table.headers.empty() ? 1 : 0)) + " 行";
  if (column < table.headers.size() && !table.headers[column].empty()) return row + "「" + table.headers[column] + "」";
  return row + "第 " + std::to_string(column + 1) + " 列";
}

ExportResult WriteWorkbook(const std::string& path, const TextTable& table, const std::string& sheetName);

}  // namespace

std::string CsvText(const TextTable& table) {
  const std::size_t columns = ColumnCount(table);
  std::string out = kByteOrderMark;
  if (!table.headers.empty()) AppendCsvRecord(out, table.headers, columns);
  for (const auto& row : table.rows) AppendCsvRecord(out, row, columns);
  return out;
}

std::string TabSeparatedText(const TextTable& table, bool withHeaders) {
  const std::size_t columns = ColumnCount(table);
  std::string out;
  if (withHeaders && !table.headers.empty()) AppendTabRecord(out, table.headers, columns);
  for (const auto& row : table.rows) AppendTabRecord(out, row, columns);
  return out;
}

ExportResult WriteCsvFile(const std::string& path, const TextTable& table) {
  if (!ReplaceFileWith(path, CsvText(table))) return CannotWrite(path, std::strerror(errno));
  return {true, {}};
}

ExportResult WriteXlsxFile(const std::string& path, const TextTable& table, const std::string& sheetName) {
  // The workbook is written beside the file and replaces it only whole.
  const std::string temporary = NewFileBeside(path);
  if (temporary.empty()) return CannotWrite(path, std::strerror(errno));
  ExportResult result = WriteWorkbook(temporary, table, sheetName);
  if (!result.ok) {
    ::unlink(temporary.c_str());
    return CannotWrite(path, result.message);
  }
  if (!ReplaceWithFile(path, temporary)) return CannotWrite(path, std::strerror(errno));
  return result;
}

namespace {

ExportResult WriteWorkbook(const std::string& path, const TextTable& table, const std::string& sheetName) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (workbook == nullptr) return {false, "无法创建工作簿"};
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.empty() ? nullptr : sheetName.c_str());
  if (sheet == nullptr) sheet = workbook_add_worksheet(workbook, nullptr);  // a name Excel refuses
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);

  lxw_error failure = LXW_NO_ERROR;
  ExportResult result{true, {}};
  auto writeRow = [&](lxw_row_t row, const std::vector<std::string>& cells, lxw_format* format) {
    for (std::size_t column = 0; column < cells.size() && failure == LXW_NO_ERROR; ++column) {
      if (cells[column].empty()) continue;
      const std::string cell = WithinCellLimit(cells[column]);
      if (cell.size() < cells[column].size()) result.cutCells.push_back(CellName(table, row, column));
      failure = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), cell.c_str(), format);
    }
  };
  lxw_row_t row = 0;
  if (sheet == nullptr) failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
  if (!table.headers.empty() && failure == LXW_NO_ERROR) writeRow(row++, table.headers, bold);
  for (const auto& cells : table.rows) {
    if (failure != LXW_NO_ERROR) break;
    writeRow(row++, cells, nullptr);
  }
  // Columns wide enough for their longest cell, so that long numbers show whole.
  std::vector<std::size_t> widths(ColumnCount(table), 0);
  auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
      widths[column] = std::max(widths[column], DisplayWidth(cells[column]));
    }
  };
  measure(table.headers);
  for (const auto& cells : table.rows) measure(cells);
  for (std::size_t column = 0; column < widths.size() && sheet != nullptr; ++column) {
    const double width = static_cast<double>(std::min<std::size_t>(widths[column], 80)) + 2;
    worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
  }
  const lxw_error closed = workbook_close(workbook);  // writes the file and frees the workbook
  if (failure != LXW_NO_ERROR) return {false, lxw_strerror(failure)};
  if (closed != LXW_NO_ERROR) return {false, lxw_strerror(closed)};
  return result;
}

}  // namespace

ExportTarget ExportTargetOf(const std::string& fileName, bool xlsxChosen) {
  const auto endsWith = [&](std::string_view suffix) {
    return fileName.size() > suffix.size() &&
           EqualsNoCase(std::string_view(fileName).substr(fileName.size() - suffix.size()), suffix);
  };
  if (endsWith(".xlsx")) return {fileName, true};
  if (endsWith(".csv")) return {fileName, false};
  return {fileName + (xlsxChosen ? ".xlsx" : ".csv"), xlsxChosen};
}

ExportResult ExportTableFile(const ExportTarget& target, const TextTable& table, const std::string& sheetName) {
  ExportResult result =
      target.xlsx ? WriteXlsxFile(target.path, table, sheetName) : WriteCsvFile(target.path, table);
  if (result.ok) result.message = "已导出 " + std::to_string(table.rows.size()) + " 行到 " + target.path;
  if (result.ok && !result.cutCells.empty()) {
    result.message += "\n以下单元格超过 " + std::to_string(kXlsxCellLimit) + " 个字符，已截断：";
    for (std::size_t i = 0; i < result.cutCells.size(); ++i) result.message += (i ? "、" : "") + result.cutCells[i];
  }
  return result;
}

}  // namespace tessaloy
