// Lists written as CSV, XLSX and clipboard text come back cell for cell, long numbers with every digit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <unzip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/table_export.hpp"

namespace tessaloy {
namespace {

const TextTable kShipList = {
    {"ID", "订单编号", "礼品名称", "快递名称", "快递单号", "商家订单号", "收货信息", "下单时间", "订单状态", "发货状态"},
    {
        {"1", "LP202612310001", "钥匙扣", "圆通速递", "YT7654321098765", "3871254490128863",
         "张三,13800000000,浙江省 杭州市 西湖区 文三路1号", "2026-12-31 09:15:22", "已出单号", "待同步"},
        {"2", "LP202612310002", "抽纸", "中通快递", "78912345678901234567", "0012345678901234567",
         "李四,0571-88888888,\"北京市\" 北京市 朝阳区 建国路\r\n3号", "2026-12-31 09:15:23", "", "发货成功"},
        {"3", "13800000000", "=HYPERLINK(\"http://x\")", "", "", "@SUM(1)", "-1", "+1", "071", "1.5E+3"},
    }};

class ScratchFile {
 public:
  explicit ScratchFile(const char* suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaloy-export-XXXXXX").string() + suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd >= 0) ::close(fd);
    path_ = pattern;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An RFC 4180 reader: quoted fields with doubled quotes, CR LF between records.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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

// The cell as an office program shows it: a text formula ="…" gives its text, a leading "'" is hidden.
std::string Shown(const std::string& field) {
  if (field.size() >= 3 && field.starts_with("=\"") && field.ends_with("\"")) return field.substr(2, field.size() - 3);
  if (field.starts_with("'")) return field.substr(1);
  return field;
}

TEST(TableExport, CsvReadsBackEveryCellAsTextWithoutFormulas) {
  const std::string csv = CsvText(kShipList);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  const auto records = ReadCsv(csv.substr(3));
  ASSERT_EQ(records.size(), 1 + kShipList.rows.size());
  EXPECT_EQ(records[0], kShipList.headers);
  for (std::size_t r = 0; r < kShipList.rows.size(); ++r) {
    ASSERT_EQ(records[r + 1].size(), kShipList.rows[r].size()) << r;
    for (std::size_t c = 0; c < kShipList.rows[r].size(); ++c) {
      EXPECT_EQ(Shown(records[r + 1][c]), kShipList.rows[r][c]) << r << "," << c;
    }
  }
  // Long digit runs and leading zeros are text formulas; short numbers stay as they are.
  EXPECT_EQ(records[1][5], "=\"3871254490128863\"");
  EXPECT_EQ(records[2][5], "=\"0012345678901234567\"");
  EXPECT_EQ(records[3][1], "=\"13800000000\"");
  EXPECT_EQ(records[3][8], "=\"071\"");
  EXPECT_EQ(records[1][0], "1");
  // What an office program would run as a formula is shown as text.
  EXPECT_EQ(records[3][2], "'=HYPERLINK(\"http://x\")");
  EXPECT_EQ(records[3][5], "'@SUM(1)");
  EXPECT_EQ(records[3][6], "'-1");
  EXPECT_EQ(records[3][7], "'+1");
}

TEST(TableExport, CsvFileHoldsTheText) {
  ScratchFile file(".csv");
  ASSERT_TRUE(WriteCsvFile(file.path(), kShipList).ok);
  EXPECT_EQ(ReadWhole(file.path()), CsvText(kShipList));
  const ExportResult refused = WriteCsvFile("/nonexistent-folder/list.csv", kShipList);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("/nonexistent-folder/list.csv"), std::string::npos) << refused.message;
}

std::string Entry(const std::string& archive, const char* name) {
  unzFile zip = unzOpen64(archive.c_str());
  if (zip == nullptr) return {};
  std::string data;
  if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[8192];
    for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return data;
}

std::string XmlText(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#xD;", "\r"}, {"&#xA;", "\n"}, {"_x000D_", "\r"},
      {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), plain);
  }
  return text;
}

// Column letters and row number of a cell reference such as "J3", both from 0.
std::pair<int, int> CellAt(const std::string& reference) {
  int column = 0;
  std::size_t i = 0;
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) column = column * 26 + (reference[i] - 'A' + 1);
  return {std::stoi(reference.substr(i)) - 1, column - 1};
}

TEST(TableExport, XlsxHoldsEveryCellAsASharedString) {
  ScratchFile file(".xlsx");
  const ExportResult result = WriteXlsxFile(file.path(), kShipList, "淘宝批量发货");
  ASSERT_TRUE(result.ok) << result.message;

  std::vector<std::string> strings;
  const std::string shared = Entry(file.path(), "xl/sharedStrings.xml");
  const std::regex item("<si><t(?: [^>]*)?>([^<]*)</t></si>");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), item); it != std::sregex_iterator(); ++it) {
    strings.push_back(XmlText((*it)[1]));
  }
  ASSERT_FALSE(strings.empty()) << shared;

  const std::string sheet = Entry(file.path(), "xl/worksheets/sheet1.xml");
  std::map<std::pair<int, int>, std::string> cells;
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(.*?)</c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell); it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[2], content = (*it)[3];
    ASSERT_NE(attributes.find("t=\"s\""), std::string::npos) << "not a string cell: " << it->str();
    const std::size_t index = std::stoul(content.substr(content.find("<v>") + 3));
    ASSERT_LT(index, strings.size());
    cells[CellAt((*it)[1])] = strings[index];
  }
  const std::size_t written = cells.size();
  for (std::size_t c = 0; c < kShipList.headers.size(); ++c) EXPECT_EQ(cells[std::make_pair(0, int(c))], kShipList.headers[c]);
  std::size_t expected = kShipList.headers.size();
  for (std::size_t r = 0; r < kShipList.rows.size(); ++r) {
    for (std::size_t c = 0; c < kShipList.rows[r].size(); ++c) {
      const std::string& want = kShipList.rows[r][c];
      if (!want.empty()) ++expected;
      EXPECT_EQ(cells[std::make_pair(int(r) + 1, int(c))], want) << r << "," << c;
    }
  }
  EXPECT_EQ(written, expected);  // nothing written for an empty cell
  EXPECT_NE(Entry(file.path(), "xl/workbook.xml").find("name=\"淘宝批量发货\""), std::string::npos);

  EXPECT_FALSE(WriteXlsxFile("/nonexistent-folder/list.xlsx", kShipList, "x").ok);
}

TEST(TableExport, ClipboardTextIsOneLinePerRowAndOneTabPerCell) {
  const TextTable table = {{"订单编号", "收货信息"}, {{"3871254490128863", "张三\t浙江\r\n杭州"}, {"2"}}};
  EXPECT_EQ(TabSeparatedText(table, false), "3871254490128863\t张三 浙江  杭州\r\n2\t\r\n");
  EXPECT_EQ(TabSeparatedText(table, true), "订单编号\t收货信息\r\n3871254490128863\t张三 浙江  杭州\r\n2\t\r\n");
}

}  // namespace
}  // namespace tessaloy
