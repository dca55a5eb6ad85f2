/*
 * Reads exported tables back for comparison: CSV text goes through a character state machine,
 * while a workbook is opened as a zip archive whose XML is searched with regular expressions.
 * ReadXlsxSheet() loads the shared strings first, because string cells hold only indexes into
 * them. Cells it can't resolve that way are kept as raw XML.
 */
#include "testing/table_files.hpp"

#include <unzip.h>

#include <cstring>
#include <regex>

namespace tessaloy::testing {
namespace {

std::string XmlText(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#xD;", "\r"}, {"&#xA;", "\n"}, {"_x000D_", "\r"},
      {"&amp;", "&"}};
  // The ampersand comes last, so "&amp;lt;" ends as the text "&lt;" and not as "<".
  for (const auto& [entity, plain] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), plain);
  }
  return text;
}

// Column letters and row number of a cell reference such as "J3", both from 0.
std::pair<int, int> CellAt(const std::string& reference) {
  int column = 0;
  std::size_t i = 0;
  // Letters count as base 26 digits from 1: "J" is 10 and "AA" is 27, so "J3" gives (2, 9), row
  // first.
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) column = column * 26 + (reference[i] - 'A' + 1);
  return {std::stoi(reference.substr(i)) - 1, column - 1};
}

}  // namespace

std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  // Starts with one record of one empty field, so the first character has a place to go. Empty
  // text gives no records, as this one is dropped at the end.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Looked up anew for each character, since adding a field or record can move the strings.
    std::string& field = records.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      records.emplace_back(1);
    } else {
      field += c;
    }
  }
  records.pop_back();  // after the last CR LF
  return records;
}

std::string ShownCsvCell(const std::string& field) {
  // The size check keeps a lone =" from using one quote as both ends. The field ="007" has 6
  // characters, so 3 from position 2 give 007.
  if (field.size() >= 3 && field.starts_with("=\"") && field.ends_with("\"")) return field.substr(2, field.size() - 3);
  if (field.starts_with("'")) return field.substr(1);
  return field;
}

std::string ZipEntry(const std::string& archive, const char* name) {
  unzFile zip = unzOpen64(archive.c_str());
  if (zip == nullptr) return {};
  std::string data;
  if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[8192];
    // Ends on 0 at the end of the entry or on a negative error code, keeping what was read so far.
    for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return data;
}

XlsxSheet ReadXlsxSheet(const std::string& path) {
  XlsxSheet sheet;
  std::vector<std::string> strings;
  const std::string shared = ZipEntry(path, "xl/sharedStrings.xml");
  const std::regex item("<si><t(?: [^>]*)?>([^<]*)</t></si>");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), item); it != std::sregex_iterator(); ++it) {
    strings.push_back(XmlText((*it)[1]));
  }
  sheet.sharedStrings = strings.size();

  const std::string cells = ZipEntry(path, "xl/worksheets/sheet1.xml");
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(.*?)</c>");
  for (auto it = std::sregex_iterator(cells.begin(), cells.end(), cell); it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[2], content = (*it)[3];
    const std::size_t value = content.find("<v>");
    if (attributes.find("t=\"s\"") == std::string::npos || value == std::string::npos) {
      sheet.otherCells.push_back(it->str());
      continue;
    }
    const std::size_t index = std::stoul(content.substr(value + 3));
    if (index >= strings.size()) {
      sheet.otherCells.push_back(it->str());
      continue;
    }
    // A string cell B2 with value 0 stores the first shared string at (1, 1).
    sheet.cells[CellAt((*it)[1])] = strings[index];
  }
  return sheet;
}

}  // namespace tessaloy::testing
