// The business centre's export of the checked list and recognition of pasted receivers, driven through the
// real main window against the in-process sandbox platform.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "settings/settings.hpp"
#include "app/program.hpp"
#include "app/program_state.hpp"
#include "sandbox/gift_platform.hpp"
#include "shell/program_window.hpp"
#include "testing/file_bytes.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/member_login.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/seeded_platform.hpp"
#include "testing/site_file.hpp"
#include "testing/table_files.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/qt_text.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using Strings = std::vector<std::string>;
using Table = std::vector<Strings>;

constexpr char kSeed[] = R"({
  "gifts": [{"item_id": "11", "lipin": "钥匙扣", "price": "2.5", "faddress": "浙江省义乌市一号仓", "kuadi": "圆通速递"}],
  "accounts": [
    {"username": "demo", "password": "demo1234", "balance": "100.00", "level": "黄金会员",
     "lipin_in": "11", "address_in": "51",
     "addresses": [
       {"address_id": "51", "consignee": "张晓红", "mobile": "13758231946", "province": "浙江省", "city": "杭州市",
        "district": "余杭区", "address": "文一西路998号", "zipcode": "311121"}
     ]}
  ]
})";

// The columns' names, without the list header's hint "(点击反选)".
const Strings kHeaders = {"序号", "姓名", "电话", "省", "市", "区", "详细地址", "订单编号"};

class BusinessCentreToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runDir.isValid());
    ASSERT_TRUE(QDir(runDir.path()).mkdir("config"));
    ASSERT_TRUE(QDir(runDir.path()).mkdir("out"));
    platform = testing::StartSeededPlatform(S(runDir.path()), kSeed);
    ASSERT_NE(platform, nullptr);
    testing::WriteSiteFile(S(runDir.path()), {.host = platform->Host()});
    LoadProgramState(program, RunPathsOf(S(runDir.path())));
    window = std::make_unique<ProgramWindow>(program, RunPathsOf(S(runDir.path())), views.Factory());
    receiverEdit = window->Find<QPlainTextEdit>("检测前地址_编辑框");
    checkedList = window->Find<QTreeWidget>("检测后地址_超级列表框");
    checkButton = window->Find<QPushButton>("按钮1");
    popupMenu = window->Find<QMenu>("右键菜单");
    ASSERT_TRUE(receiverEdit && checkedList && checkButton && popupMenu);
    window->window.show();
    testing::LogInDemoMember(*window);
    ASSERT_EQ(messages.Texts(), Strings{"用户登陆成功"});
    messages.Clear();
  }

  std::string OutFile(const char* name) const { return S(runDir.filePath(QString("out/") + name)); }
  Strings OutFiles() const {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(OutFile(""))) names.push_back(entry.path().filename());
    return names;
  }

  QAction* MenuItem(const QMenu* menu, const char* text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }

  Table ListedRows() {
    Table rows;
    for (int i = 0; i < checkedList->topLevelItemCount(); ++i) {
      Strings& cells = rows.emplace_back();
      for (int column = 0; column < checkedList->columnCount(); ++column) {
        cells.push_back(S(checkedList->topLevelItem(i)->text(column)));
      }
    }
    return rows;
  }

  void PressRecognise() {
    window->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window));
    receiverEdit->setFocus();
    QTest::keyClick(receiverEdit, Qt::Key_R, Qt::ControlModifier);
  }

  QTemporaryDir runDir;
  std::unique_ptr<sandbox::GiftPlatform> platform;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  Program program;
  std::unique_ptr<ProgramWindow> window;
  QPlainTextEdit* receiverEdit = nullptr;
  QTreeWidget* checkedList = nullptr;
  QPushButton* checkButton = nullptr;
  QMenu* popupMenu = nullptr;
};

TEST_F(BusinessCentreToolsTest, CheckedListExportsToCsvAndXlsxWithEveryDigit) {
  receiverEdit->setPlainText(
      "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490128863\n"
      "赵伟,13605718842,浙江省 宁波市 鄞州区 天童南路588号,0012345678901234567\n");
  QTest::mouseClick(checkButton, Qt::LeftButton);
  ASSERT_EQ(messages.Texts(), Strings{});
  const Table rows = {
      {"1", "刘芳", "13812345678", "江苏省", "南京市", "鼓楼区", "中山北路200号", "3871254490128863"},
      {"2", "赵伟", "13605718842", "浙江省", "宁波市", "鄞州区", "天童南路588号", "0012345678901234567"}};
  ASSERT_EQ(ListedRows(), rows);

  // The list's pop-up menu carries the export after the deletion.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20),
                               checkedList->viewport()->mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(checkedList->viewport(), &rightClick);
  EXPECT_TRUE(popupMenu->isVisible());
  popupMenu->hide();
  ASSERT_EQ(popupMenu->actions().size(), 2);
  EXPECT_EQ(S(popupMenu->actions()[0]->text()), "删除选中");
  QAction* exportAction = MenuItem(popupMenu, "导出");
  ASSERT_NE(exportAction, nullptr);

  // A name without a suffix is written as CSV, the kind the dialog offers first.
  SetNextSaveFileName(OutFile("地址"));
  exportAction->trigger();
  const std::string csvPath = OutFile("地址.csv");
  EXPECT_EQ(messages.Texts(), Strings{"已导出 2 行到 " + csvPath});
  const std::string csv = FileBytes(csvPath);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF")) << csv;
  Table records = testing::ReadCsv(csv.substr(3));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], kHeaders);
  EXPECT_EQ(records[1][7], "=\"3871254490128863\"");  // text, not a number that loses digits
  for (Strings& record : records) {
    for (std::string& cell : record) cell = testing::ShownCsvCell(cell);
  }
  EXPECT_EQ(Table(records.begin() + 1, records.end()), rows);
  // The export's folder is kept for the next save dialog of an export.
  const std::string loginFile = RunPathsOf(S(runDir.path())).loginFile;
  EXPECT_EQ(ReadSaveFolder(loginFile, "Export"), S(runDir.filePath("out")));

  messages.Clear();
  SetNextSaveFileName(OutFile("地址.xlsx"));
  exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{"已导出 2 行到 " + OutFile("地址.xlsx")});
  const testing::XlsxSheet sheet = testing::ReadXlsxSheet(OutFile("地址.xlsx"));
  EXPECT_EQ(sheet.otherCells, Strings{});
  for (int column = 0; column < 8; ++column) {
    EXPECT_EQ(sheet.cells.at({0, column}), kHeaders[column]) << column;
    for (int row = 0; row < 2; ++row) EXPECT_EQ(sheet.cells.at({row + 1, column}), rows[row][column]) << row << "," << column;
  }

  // A cancelled dialog writes and shows nothing; a file that cannot be written says why.
  messages.Clear();
  SetNextSaveFileName("");
  exportAction->trigger();
  EXPECT_EQ(messages.Texts(), Strings{});
  EXPECT_EQ(OutFiles().size(), 2u);
  EXPECT_EQ(ReadSaveFolder(loginFile, "Export"), S(runDir.filePath("out")));  // a cancel keeps the folder
  SetNextSaveFileName(OutFile("missing-folder/地址.csv"));
  exportAction->trigger();
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_TRUE(messages.LastText().starts_with("无法写入文件 " + OutFile("missing-folder/地址.csv")))
      << messages.LastText();
}

const char kChatSample[] = "张三 13800000000 浙江省杭州市西湖区文三路1号";
const char kLabelledSample[] = "收件人：李四，电话：139-0000-0000，地址：广东省深圳市南山区科技园科苑路15号";
const char kSheetSample[] = "王五\t137 0000 0000\t江苏省\t南京市\t鼓楼区\t中山北路88号\t3871254490128863";
const char kUnreadable[] = "杨九 13800000001 浙江省杭州市文三路1号";  // no district

TEST_F(BusinessCentreToolsTest, RecognisedSamplesPassTheCheck) {
  const QString pasted = QString::fromUtf8(kChatSample) + "\n" + kLabelledSample + "\n" + kSheetSample + "\n";
  receiverEdit->setPlainText(pasted);
  PressRecognise();
  EXPECT_EQ(messages.Texts(), Strings{"已识别 3 行地址。"});
  EXPECT_EQ(S(receiverEdit->toPlainText()),
            "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\n"
            "李四,13900000000,广东省 深圳市 南山区 科技园科苑路15号,,\n"
            "王五,13700000000,江苏省 南京市 鼓楼区 中山北路88号,3871254490128863\n");

  messages.Clear();
  QTest::mouseClick(checkButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{});
  EXPECT_EQ(ListedRows(), (Table{{"1", "张三", "13800000000", "浙江省", "杭州市", "西湖区", "文三路1号", ""},
                                 {"2", "李四", "13900000000", "广东省", "深圳市", "南山区", "科技园科苑路15号", ""},
                                 {"3", "王五", "13700000000", "江苏省", "南京市", "鼓楼区", "中山北路88号",
                                  "3871254490128863"}}));
}

TEST_F(BusinessCentreToolsTest, AnUnreadableLineStaysSelectedAndUndoBringsThePastedTextBack) {
  const QString pasted = QString::fromUtf8(kChatSample) + "\n" + kUnreadable + "\n" + kLabelledSample + "\n" +
                         kUnreadable + "x";
  receiverEdit->setPlainText(pasted);

  // The box's pop-up menu keeps its own edit actions and adds the recognition.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(10, 10),
                               receiverEdit->viewport()->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(receiverEdit->viewport(), &rightClick);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* recognise = MenuItem(menu, "识别地址");
  ASSERT_NE(recognise, nullptr);
  EXPECT_EQ(recognise->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_NE(menu->findChild<QAction*>("edit-paste"), nullptr);
  EXPECT_NE(menu->findChild<QAction*>("edit-undo"), nullptr);
  menu->hide();
  recognise->trigger();

  EXPECT_EQ(messages.Texts(), Strings{"已识别 2 行地址。2 行无法识别，保持原样（已选中第一行）。"});
  EXPECT_EQ(S(receiverEdit->toPlainText()), "张三,13800000000,浙江省 杭州市 西湖区 文三路1号,,\n" + std::string(kUnreadable) +
                                                "\n李四,13900000000,广东省 深圳市 南山区 科技园科苑路15号,,\n" +
                                                kUnreadable + "x");
  EXPECT_EQ(S(receiverEdit->textCursor().selectedText()), kUnreadable);
  EXPECT_EQ(receiverEdit->textCursor().blockNumber(), 1);

  // One undo step brings back the text as it was pasted.
  messages.Clear();
  PressRecognise();  // nothing left to recognise: the text stays, no new undo step
  EXPECT_EQ(messages.Texts(), Strings{"已识别 0 行地址。2 行无法识别，保持原样（已选中第一行）。"});
  QTest::keyClick(receiverEdit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(receiverEdit->toPlainText(), pasted);
}

}  // namespace
}  // namespace tessaloy
