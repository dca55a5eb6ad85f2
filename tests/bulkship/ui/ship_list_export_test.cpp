// The bulk-shipping list handed to office programs: exported to CSV and XLSX, selected rows copied.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/program.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "sandbox/gift_platform.hpp"
#include "support/json_document.hpp"
#include "testing/file_bytes.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/table_files.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using Strings = std::vector<std::string>;
using Table = std::vector<Strings>;

const char kOrders[] =
    R"([{"order_no":"LP202612310001","lipin":"钥匙扣","kuadi":"圆通速递","note_no":"78912345678901234567",)"
    R"("rec_zipcode":"3871254490128863","rec_name":"张三","rec_mobile":"13800000000","rec_province":"浙江省",)"
    R"("rec_city":"杭州市","rec_district":"西湖区","rec_address":"文三路1号","order_time":"2026-12-31 09:15:22",)"
    R"("order_status":"2"},)"
    R"({"order_no":"LP202612310002","lipin":"抽纸","kuadi":"中通快递","note_no":"","rec_zipcode":"0012345678",)"
    R"("rec_name":"李四","order_status":"1"},)"
    R"({"order_no":"LP202612310003","lipin":"=1+1","kuadi":"韵达快递","note_no":"4300112233445566",)"
    R"("rec_zipcode":"3871254490128865","order_time":" \t-2","order_status":"0"}])";

const Table kRows = {
    {"1", "LP202612310001", "钥匙扣", "圆通速递", "78912345678901234567", "3871254490128863",
     "张三,13800000000,浙江省 杭州市 西湖区 文三路1号", "2026-12-31 09:15:22", "已出单号", "待同步"},
    {"2", "LP202612310002", "抽纸", "中通快递", "", "0012345678", "李四,,   ", "", "待出单号", "待同步"},
    {"3", "LP202612310003", "=1+1", "韵达快递", "4300112233445566", "3871254490128865", ",,   ", " \t-2", "已取消订单",
     "待同步"},
};

const Strings kHeaders = {"ID",         "订单编号", "礼品名称", "快递名称", "快递单号",
                          "商家订单号", "收货信息", "下单时间", "订单状态", "发货状态"};

class ShipListExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(platform.Loaded());
    ASSERT_TRUE(platform.Start());
    program.siteProfile = SiteProfile(platform.Host(), "礼品云仓");
    // Opening asks for the latest orders; no member is logged in, so there are none.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int waited = 0; waited < 5000 && messages.Texts().empty(); waited += 10) QTest::qWait(10);
    ASSERT_EQ(messages.Texts(), Strings{"暂无订单"});
    messages.Clear();
    JsonDocument list;
    list.Parse(kOrders);
    window.FillShipList(PlacedOrdersOf(list));
    ASSERT_EQ(Listed(), kRows);
  }

  Table Listed() const {
    Table rows;
    for (int i = 0; i < window.ui.orderList->topLevelItemCount(); ++i) {
      Strings& cells = rows.emplace_back();
      for (int column = 0; column < window.ui.orderList->columnCount(); ++column) {
        cells.push_back(S(window.ui.orderList->topLevelItem(i)->text(column)));
      }
    }
    return rows;
  }

  std::string Path(const char* name) const { return S(folder.filePath(name)); }

  QTemporaryDir folder;
  sandbox::GiftPlatform platform;
  Program program;
  BulkShipWindow window{program};
  testing::MessageRecorder messages;
};

TEST_F(ShipListExportTest, PopupMenuExportsEveryRowToCsvAndXlsx) {
  EXPECT_EQ(window.ui.popupMenu->actions(),
            (QList<QAction*>{window.ui.removeSelectedAction, window.ui.copyRowsAction, window.ui.exportAction}));
  EXPECT_EQ(S(window.ui.copyRowsAction->text()), "复制选中行");
  EXPECT_EQ(S(window.ui.exportAction->text()), "导出");

  SetNextSaveFileName(Path("发货.CSV"));
  window.ui.exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{"已导出 3 行到 " + Path("发货.CSV")});
  const std::string csv = FileBytes(Path("发货.CSV"));
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  Table records = testing::ReadCsv(csv.substr(3));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], kHeaders);
  // Tracking and order numbers stay text; a gift name that looks like a formula is not run.
  EXPECT_EQ(records[1][4], "=\"78912345678901234567\"");
  EXPECT_EQ(records[2][5], "=\"0012345678\"");
  EXPECT_EQ(records[3][2], "'=1+1");
  EXPECT_EQ(records[3][7], "' \t-2");  // a tab after spaces does not stop a sheet from running it
  for (Strings& record : records) {
    for (std::string& cell : record) cell = testing::ShownCsvCell(cell);
  }
  EXPECT_EQ(Table(records.begin() + 1, records.end()), kRows);

  messages.Clear();
  SetNextSaveFileName(Path("发货.xlsx"));
  window.ui.exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{"已导出 3 行到 " + Path("发货.xlsx")});
  const testing::XlsxSheet sheet = testing::ReadXlsxSheet(Path("发货.xlsx"));
  EXPECT_EQ(sheet.otherCells, Strings{});
  for (int column = 0; column < 10; ++column) {
    EXPECT_EQ(sheet.cells.at({0, column}), kHeaders[column]);
    for (int row = 0; row < 3; ++row) {
      const auto cell = sheet.cells.find({row + 1, column});
      EXPECT_EQ(cell == sheet.cells.end() ? "" : cell->second, kRows[row][column]) << row << "," << column;
    }
  }
  EXPECT_NE(testing::ZipEntry(Path("发货.xlsx"), "xl/workbook.xml").find("name=\"淘宝批量发货\""), std::string::npos);

  // Cancelled: nothing written, nothing shown.
  messages.Clear();
  SetNextSaveFileName("");
  window.ui.exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(S(folder.path())), {}), 2);
}

TEST_F(ShipListExportTest, SelectedRowsGoToTheClipboardAsTabSeparatedText) {
  QTreeWidget* list = window.ui.orderList;
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  const std::string copied =
      "1\tLP202612310001\t钥匙扣\t圆通速递\t78912345678901234567\t3871254490128863\t"
      "张三,13800000000,浙江省 杭州市 西湖区 文三路1号\t2026-12-31 09:15:22\t已出单号\t待同步\r\n"
      "3\tLP202612310003\t'=1+1\t韵达快递\t4300112233445566\t3871254490128865\t,,   \t'  -2\t已取消订单\t待同步\r\n";

  // Ctrl+C in the list.
  QApplication::clipboard()->setText("earlier");
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(S(QApplication::clipboard()->text()), copied);

  // The menu item.
  QApplication::clipboard()->setText("earlier");
  window.ui.copyRowsAction->trigger();
  EXPECT_EQ(S(QApplication::clipboard()->text()), copied);
  EXPECT_EQ(messages.Texts(), Strings{});

  // Nothing selected: the clipboard keeps what it held.
  list->clearSelection();
  QApplication::clipboard()->setText("earlier");
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(S(QApplication::clipboard()->text()), "earlier");
}

// One receiver text too long for a sheet cell no longer refuses the whole workbook: the cell is cut and the
// message names it.
TEST_F(ShipListExportTest, XlsxExportCutsACellOverTheSheetLimitAndSaysWhich) {
  JsonDocument list;
  list.Parse(R"([{"order_no":"LP1","rec_name":"张三","rec_address":")" + std::string(40000, 'a') + R"("}])");
  window.FillShipList(PlacedOrdersOf(list));
  SetNextSaveFileName(Path("长.xlsx"));
  window.ui.exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{"已导出 1 行到 " + Path("长.xlsx") + "\n以下单元格超过 32767 个字符，已截断：第 1 行「收货信息」"});
  EXPECT_NE(testing::ZipEntry(Path("长.xlsx"), "xl/sharedStrings.xml").find("<t>张三,,   " + std::string(32767 - 7, 'a') + "</t>"),
            std::string::npos);
}

}  // namespace
}  // namespace tessaloy
