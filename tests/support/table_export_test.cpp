// Lists written as CSV, XLSX and clipboard text come back cell for cell, long numbers with every digit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/table_export.hpp"
#include "testing/file_size_limit.hpp"
#include "testing/table_files.hpp"
#include "testing/test_files.hpp"

namespace tessaloy {
namespace {

// Later tests address these cells by position, so changing a row means changing their checks.
// Record 0 of a reading is the headers, so records[2][5] is "0012345678901234567" in the second
// row and records[3][5] is "@SUM(1)" in the third. Between them the rows hold long digit runs,
// leading zeros, quotes, commas, a line break inside a cell, empty cells and cells that begin with
// "=", "@", "-" or "+".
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
  // mkstemps overwrites the six X in place and needs the suffix length to find them in front of
  // the ending. It also creates the file, so the writers under test replace an existing empty
  // file. The descriptor is closed at once because the tests work by path.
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

// Binary mode and the stream buffer iterator keep each byte, line breaks and spaces included, so
// results can be compared exactly. A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using testing::ReadCsv;
using testing::ShownCsvCell;

TEST(TableExport, CsvReadsBackEveryCellAsTextWithoutFormulas) {
  const std::string csv = CsvText(kShipList);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  // The three bytes of the byte order mark come off first, otherwise they would become part of the
  // first header and "ID" would not compare equal.
  const auto records = ReadCsv(csv.substr(3));
  // This and the size check in the loop are assertions because the code after them indexes the
  // records, and a short reading would run past the end.
  ASSERT_EQ(records.size(), 1 + kShipList.rows.size());
  EXPECT_EQ(records[0], kShipList.headers);
  for (std::size_t r = 0; r < kShipList.rows.size(); ++r) {
    ASSERT_EQ(records[r + 1].size(), kShipList.rows[r].size()) << r;
    for (std::size_t c = 0; c < kShipList.rows[r].size(); ++c) {
      // ShownCsvCell turns a stored cell back into what a sheet displays: the text formula ="071"
      // gives 071 and '-1 gives -1. The checks after the loop look at the stored form itself.
      EXPECT_EQ(ShownCsvCell(records[r + 1][c]), kShipList.rows[r][c]) << r << "," << c;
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
  // The folder does not exist, so the file cannot be created, and the message has to name the path
  // that failed.
  const ExportResult refused = WriteCsvFile("/nonexistent-folder/list.csv", kShipList);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("/nonexistent-folder/list.csv"), std::string::npos) << refused.message;
}

TEST(TableExport, XlsxHoldsEveryCellAsASharedString) {
  ScratchFile file(".xlsx");
  const ExportResult result = WriteXlsxFile(file.path(), kShipList, "淘宝批量发货");
  ASSERT_TRUE(result.ok) << result.message;

  const testing::XlsxSheet sheet = testing::ReadXlsxSheet(file.path());
  // A reading that found no strings at all would make the later checks misleading, so the test
  // stops here.
  ASSERT_GT(sheet.sharedStrings, 0u);
  EXPECT_EQ(sheet.otherCells, std::vector<std::string>{});  // every cell a shared-string cell
  std::map<std::pair<int, int>, std::string> cells = sheet.cells;
  // The count is taken before any lookup: cells[...] inserts an empty entry for a missing cell,
  // which lets empty cells compare equal below but would also raise the size.
  const std::size_t written = cells.size();
  for (std::size_t c = 0; c < kShipList.headers.size(); ++c) EXPECT_EQ(cells[std::make_pair(0, int(c))], kShipList.headers[c]);
  std::size_t expected = kShipList.headers.size();
  for (std::size_t r = 0; r < kShipList.rows.size(); ++r) {
    for (std::size_t c = 0; c < kShipList.rows[r].size(); ++c) {
      const std::string& want = kShipList.rows[r][c];
      // For this table the sum is 10 headers plus 10, 9 and 8 filled cells, 37 in all.
      if (!want.empty()) ++expected;
      EXPECT_EQ(cells[std::make_pair(int(r) + 1, int(c))], want) << r << "," << c;
    }
  }
  EXPECT_EQ(written, expected);  // nothing written for an empty cell
  EXPECT_NE(testing::ZipEntry(file.path(), "xl/workbook.xml").find("name=\"淘宝批量发货\""), std::string::npos);

  EXPECT_FALSE(WriteXlsxFile("/nonexistent-folder/list.xlsx", kShipList, "x").ok);
}

TEST(TableExport, TheChosenNameDecidesTheKindOfFile) {
  struct Case {
    const char* fileName;
    bool xlsxChosen;  // the dialog's filter
    const char* path;
    bool xlsx;
  };
  // An ending of .xlsx or .csv in either case wins over the dialog's filter. With any other
  // ending, or none, the filter's own is appended, so list.txt becomes list.txt.xlsx. A ".csv"
  // inside a folder name does not count.
  const Case cases[] = {
      {"/tmp/list.xlsx", false, "/tmp/list.xlsx", true}, {"/tmp/list.XLSX", false, "/tmp/list.XLSX", true},
      {"/tmp/list.csv", true, "/tmp/list.csv", false},   {"/tmp/list", true, "/tmp/list.xlsx", true},
      {"/tmp/list", false, "/tmp/list.csv", false},      {"/tmp/list.txt", true, "/tmp/list.txt.xlsx", true},
      {"/tmp/.csv.d/x", false, "/tmp/.csv.d/x.csv", false},
  };
  for (const Case& c : cases) {
    const ExportTarget target = ExportTargetOf(c.fileName, c.xlsxChosen);
    EXPECT_EQ(target.path, c.path) << c.fileName;
    EXPECT_EQ(target.xlsx, c.xlsx) << c.fileName;
  }

  for (const bool xlsx : {false, true}) {
    ScratchFile file(xlsx ? ".xlsx" : ".csv");
    const ExportResult written = ExportTableFile({file.path(), xlsx}, kShipList, "淘宝批量发货");
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.message, "已导出 3 行到 " + file.path());
    // The first bytes tell the kinds apart: a workbook is a ZIP archive and starts with "PK",
    // while the CSV starts with its three-byte mark.
    EXPECT_EQ(ReadWhole(file.path()).substr(0, xlsx ? 2 : 3), xlsx ? "PK" : "\xEF\xBB\xBF");
    const ExportResult refused = ExportTableFile({"/nonexistent-folder/list", xlsx}, kShipList, "x");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("无法写入文件 /nonexistent-folder/list"), std::string::npos) << refused.message;
  }
}

// A cell an office program would run, in a file or pasted from a copy, is shown as text instead.
TEST(TableExport, CellsASheetWouldRunGetALeadingApostropheInFilesAndCopies) {
  // A cell is neutralised if it starts with a tab, CR or LF, whatever follows, or if its first
  // character after blanks is "=", "@", "-" or "+". So "\tplain" qualifies by its tab alone, while
  // "a=1" and "1-2" do not, as their sign comes later.
  struct Case {
    std::string cell;
    bool neutralised;
  } cases[] = {
      {"=1+1", true},   {"\t=1+1", true}, {"\rcmd", true},   {"\n@SUM(1)", true}, {"  =1", true},
      {" \t-2", true},  {"   +3", true},   {"\tplain", true}, {"a=1", false},      {" a", false},
      {"  ", false},    {"", false},       {"1-2", false},
  };
  for (const Case& c : cases) {
    // Without headers the CSV has a single record. The second cell keeps that record from being a
    // blank line when the tested cell is empty.
    const TextTable table = {{}, {{c.cell, "x"}}};
    const auto records = ReadCsv(CsvText(table).substr(3));
    ASSERT_EQ(records.size(), 1u) << c.cell;
    EXPECT_EQ(records[0][0], (c.neutralised ? "'" : "") + c.cell) << c.cell;
    std::string flat = c.cell;
    // Tabs and line breaks would split a pasted cell, so the copy holds one space for each. The
    // apostrophe is still decided by the original cell: "\tplain" becomes "' plain".
    for (char& ch : flat) ch = (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
    EXPECT_EQ(TabSeparatedText(table, false), (c.neutralised ? "'" : "") + flat + "\tx\r\n") << c.cell;
  }
}

TEST(TableExport, AnExportThatCannotBeWrittenWholeLeavesTheEarlierFileAsItWas) {
  TextTable big{kShipList.headers, {}};
  // The three rows are repeated until either kind of file needs far more than the 4096 bytes
  // allowed below.
  for (int i = 0; i < 3000; ++i) big.rows.push_back(kShipList.rows[i % 3]);
  const testing::ScratchDir scratch;
  ASSERT_NE(scratch.path(), "");
  const std::string folder = scratch.path();
  for (const bool xlsx : {false, true}) {
    const std::string path = folder + (xlsx ? "/list.xlsx" : "/list.csv");
    { std::ofstream(path, std::ios::binary) << "the earlier export"; }
    ExportResult result;
    {
      // The limit lives only in this block, so it is gone before the results are read and before
      // the next round writes its earlier file.
      const testing::FileSizeLimit full(4096);
      result = ExportTableFile({path, xlsx}, big, "淘宝批量发货");
    }
    EXPECT_FALSE(result.ok) << xlsx;
    EXPECT_TRUE(result.message.starts_with("无法写入文件 " + path)) << result.message;
    EXPECT_TRUE(ReadWhole(path) == "the earlier export") << xlsx;
    // The CSV round runs first and leaves its file in the folder, so the XLSX round finds two. A
    // temporary file left by the failed export would add one more.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), xlsx ? 2 : 1);  // no part left
  }
}

// A sheet cell holds 32,767 UTF-16 units: a longer cell is cut between characters, and the message names it,
// instead of the whole workbook being refused.
TEST(TableExport, XlsxCellOverTheLimitIsCutAndNamed) {
  std::string chinese, emoji;
  for (int i = 0; i < 40000; ++i) chinese += "中";
  for (int i = 0; i < 20000; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  // The emoji cell needs 40,000 units. 16,383 emoji fill 32,766 of them, and the one unit left
  // cannot hold another pair, so the cut comes one unit early. The Chinese cell keeps 32,767
  // characters of three bytes each. The third cell is exactly at the limit and stays whole, so the
  // message does not name it.
  const TextTable table = {{"礼品名称", "收货信息", "备注"}, {{emoji, chinese, std::string(kXlsxCellLimit, 'a')}}};
  ScratchFile file(".xlsx");
  const ExportResult result = ExportTableFile({file.path(), true}, table, "x");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "已导出 1 行到 " + file.path() + "\n以下单元格超过 32767 个字符，已截断：第 1 行「礼品名称」、第 1 行「收货信息」");
  // The strings as the workbook holds them (too long for the sheet reader's patterns).
  const std::string strings = testing::ZipEntry(file.path(), "xl/sharedStrings.xml");
  for (const std::string& kept : {emoji.substr(0, 16383 * 4), chinese.substr(0, kXlsxCellLimit * 3),
                                  std::string(kXlsxCellLimit, 'a')}) {
    // The tags on both sides pin the exact length: a cut one character too early or too late would
    // not be found.
    EXPECT_NE(strings.find("<t>" + kept + "</t>"), std::string::npos) << kept.size();
  }
}

TEST(TableExport, ClipboardTextIsOneLinePerRowAndOneTabPerCell) {
  const TextTable table = {{"订单编号", "收货信息"}, {{"3871254490128863", "张三\t浙江\r\n杭州"}, {"2"}}};
  // The second row has one cell but the header has two, so it is filled up with an empty cell and
  // still gets its tab. CR and LF each become a space, hence two between 浙江 and 杭州.
  EXPECT_EQ(TabSeparatedText(table, false), "3871254490128863\t张三 浙江  杭州\r\n2\t\r\n");
  EXPECT_EQ(TabSeparatedText(table, true), "订单编号\t收货信息\r\n3871254490128863\t张三 浙江  杭州\r\n2\t\r\n");
}

}  // namespace
}  // namespace tessaloy
