// The business-centre tab driven through the real main window against the in-process sandbox platform.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "platform/differentiator.hpp"
#include "orders/purchase.hpp"
#include "orders/purchase_ledger.hpp"
#include "orders/receiver_address.hpp"
#include "platform/member_login.hpp"
#include "sandbox/gift_platform.hpp"
#include "settings/settings.hpp"
#include "shell/program_window.hpp"
#include "support/event_pump.hpp"
#include "support/sqlite_database.hpp"
#include "testing/engine_module.hpp"
#include "testing/file_bytes.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/seeded_platform.hpp"
#include "testing/site_file.hpp"
#include "widgets/desktop_browser.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"
#include "widgets/web_view_loader.hpp"

namespace tessaloy {
namespace {

using testing::FileBytes;

using Strings = std::vector<std::string>;

constexpr char kSeed[] = R"({
  "gifts": [
    {"item_id": "11", "lipin": "钥匙扣", "price": "2.5", "faddress": "浙江省义乌市一号仓", "kuadi": "圆通速递"},
    {"item_id": "12", "lipin": "免费小样", "price": "免费", "faddress": "广州市白云区二号仓", "kuadi": "中通快递"},
    {"item_id": "13", "lipin": "待定价", "price": "", "faddress": "苏州市三号仓", "kuadi": "申通快递"}
  ],
  "accounts": [
    {"username": "demo", "password": "demo1234", "balance": "100.00", "level": "黄金会员",
     "lipin_in": "11", "address_in": "52",
     "addresses": [
       {"address_id": "51", "consignee": "张晓红", "mobile": "13758231946", "province": "浙江省", "city": "杭州市",
        "district": "余杭区", "address": "文一西路998号", "zipcode": "311121"},
       {"address_id": "52", "consignee": "李建国", "mobile": "13967124580", "province": "浙江省", "city": "金华市",
        "district": "", "address": "工人北路1089号", "zipcode": "322000"}
     ]},
    {"username": "amp", "password": "a&b=c+d%e", "balance": "1.00", "level": "普通会员",
     "lipin_in": "99", "address_in": "", "addresses": []}
  ]
})";

const std::string kLine1 = "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490128863";
const std::string kLine2 = "赵伟,13605718842,浙江省 宁波市 鄞州区 天童南路588号,3871198820451297";
const std::string kLine3 = "孙晓燕,18907317725,湖南省 长沙市 岳麓区 麓山南路932号,3872010375549921";
constexpr char kOrder1[] = "3871254490128863";
constexpr char kOrder2[] = "3871198820451297";
constexpr char kOrder3[] = "3872010375549921";

// The business centre's controls, found in the window by their names.
struct Controls {
  explicit Controls(const ProgramWindow& w)
      : userName(w.Find<QLineEdit>("用户帐号框")),
        password(w.Find<QLineEdit>("用户密码框")),
        loginButton(w.Find<QPushButton>("登陆按扭")),
        rememberPassword(w.Find<QCheckBox>("记住密码")),
        balanceLabel(w.Find<QLabel>("标签会员余额")),
        levelLabel(w.Find<QLabel>("标签会员等级")),
        giftList(w.Find<QComboBox>("礼品列表")),
        senderAddressList(w.Find<QComboBox>("发货地址列表")),
        giftAddressLabel(w.Find<QLabel>("当前选择的礼品地址")),
        giftPriceLabel(w.Find<QLabel>("标签礼品价格")),
        differentiatorButton(w.Find<QPushButton>("订单区分器_按钮")),
        checkButton(w.Find<QPushButton>("按钮1")),
        purchaseButton(w.Find<QPushButton>("下单按扭")),
        bulkShipButton(w.Find<QPushButton>("批量发货_按扭")),
        receiverEdit(w.Find<QPlainTextEdit>("检测前地址_编辑框")),
        checkedList(w.Find<QTreeWidget>("检测后地址_超级列表框")),
        differentiatorGroup(w.Find<QGroupBox>("订单区分器_分组框")),
        differentiatorEdit(w.Find<QPlainTextEdit>("订单区分器_编辑框")),
        differentiateButton(w.Find<QPushButton>("区分器_按扭")),
        popupMenu(w.Find<QMenu>("右键菜单")),
        deleteSelectedAction(popupMenu ? popupMenu->actions().value(0) : nullptr),
        memberCentreView(w.Find<WebView>("会员中心网页")) {}
  QLineEdit* userName;
  QLineEdit* password;
  QPushButton* loginButton;
  QCheckBox* rememberPassword;
  QLabel* balanceLabel;
  QLabel* levelLabel;
  QComboBox* giftList;
  QComboBox* senderAddressList;
  QLabel* giftAddressLabel;
  QLabel* giftPriceLabel;
  QPushButton* differentiatorButton;
  QPushButton* checkButton;
  QPushButton* purchaseButton;
  QPushButton* bulkShipButton;
  QPlainTextEdit* receiverEdit;
  QTreeWidget* checkedList;
  QGroupBox* differentiatorGroup;
  QPlainTextEdit* differentiatorEdit;
  QPushButton* differentiateButton;
  QMenu* popupMenu;
  QAction* deleteSelectedAction;
  WebView* memberCentreView;
};

class BusinessCentreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runDir.isValid());
    ASSERT_TRUE(QDir(runDir.path()).mkdir("config"));  // made by the start sequence in a real run
    platform = testing::StartSeededPlatform(S(runDir.path()), kSeed);
    ASSERT_NE(platform, nullptr);
    testing::WriteSiteFile(S(runDir.path()), {.host = platform->Host()});
    OpenWindow(views.Factory());
  }

  void OpenWindow(WebViewFactory factory) {
    controls.reset();
    window.reset();
    LoadProgramState(program, RunPathsOf(S(runDir.path())));
    window = std::make_unique<ProgramWindow>(program, RunPathsOf(S(runDir.path())), std::move(factory));
    controls = std::make_unique<Controls>(*window);
    window->window.show();
  }

  Controls& ui() { return *controls; }
  testing::FakeWebView& memberView() { return *static_cast<testing::FakeWebView*>(ui().memberCentreView); }
  std::string LoginFile() const { return RunPathsOf(S(runDir.path())).loginFile; }

  void LogIn(const std::string& name, const std::string& password) {
    ui().userName->setText(Q(name));
    ui().password->setText(Q(password));
    QTest::mouseClick(ui().loginButton, Qt::LeftButton);
  }

  // Logged in as demo with the receiver lines checked into the list.
  void CheckLines(const std::string& text) {
    ui().receiverEdit->setPlainText(Q(text));
    QTest::mouseClick(ui().checkButton, Qt::LeftButton);
  }

  Strings Rows() {
    Strings rows;
    for (int i = 0; i < ui().checkedList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = ui().checkedList->topLevelItem(i);
      std::string text = row->checkState(0) == Qt::Checked ? "[x]" : "[ ]";
      for (int column = 0; column < 8; ++column) text += " " + S(row->text(column));
      rows.push_back(text);
    }
    return rows;
  }

  std::string EditText() { return S(ui().receiverEdit->toPlainText()); }
  std::string LedgerFile() const { return RunPathsOf(S(runDir.path())).ledger; }

  // Which of kOrder1..3 the ledger file holds, read through a connection of its own.
  std::unordered_set<std::string> LedgerOrders() {
    PurchaseLedger ledger;
    std::unordered_set<std::string> bought;
    EXPECT_TRUE(ledger.Open(LedgerFile()).ok());
    EXPECT_TRUE(ledger.BoughtOrders({kOrder1, kOrder2, kOrder3}, bought).ok());
    return bought;
  }
  // "1:confirmed" / "2:unconfirmed" for each of the given lines the ledger holds, by position.
  Strings LedgerStates(const std::vector<std::string>& lines) {
    std::vector<ReceiverAddress> receivers;
    for (const std::string& line : lines) receivers.push_back(CheckReceiverText(line).receivers.at(0));
    PurchaseLedger ledger;
    std::vector<EarlierPurchase> earlier;
    EXPECT_TRUE(ledger.Open(LedgerFile()).ok());
    EXPECT_TRUE(ledger.FindEarlier(LedgerLinesOf(receivers), earlier).ok());
    Strings states;
    for (const EarlierPurchase& e : earlier)
      states.push_back(std::to_string(e.index + 1) + (e.state == PurchaseState::Confirmed ? ":confirmed" : ":unconfirmed"));
    return states;
  }
  std::string CheckMarks() {
    std::string marks;
    for (int i = 0; i < ui().checkedList->topLevelItemCount(); ++i)
      marks += ui().checkedList->topLevelItem(i)->checkState(0) == Qt::Checked ? 'x' : '-';
    return marks;
  }
  void Buy() {
    messages.AnswerNext(true);
    QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  }

  QTemporaryDir runDir;
  std::unique_ptr<sandbox::GiftPlatform> platform;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  Program program;
  std::unique_ptr<ProgramWindow> window;
  std::unique_ptr<Controls> controls;
};

TEST_F(BusinessCentreTest, LoginShowsTheAccountLoadsTheListsAndRemembersTheLogin) {
  ASSERT_TRUE(ui().rememberPassword->isChecked());  // no Login file yet
  bool buttonBusy = false;
  messages.onMessage = [&](const auto&) { buttonBusy = !ui().loginButton->isEnabled(); };
  LogIn("demo", "demo1234");

  EXPECT_EQ(messages.Texts(), Strings{"用户登陆成功"});
  EXPECT_TRUE(buttonBusy);
  EXPECT_TRUE(ui().loginButton->isEnabled());
  EXPECT_EQ(S(ui().balanceLabel->text()), "100.00");
  EXPECT_EQ(S(ui().levelLabel->text()), "黄金会员");

  // Gifts: item data k is entry k; the platform's "lipin_in" is preselected with its address and unit price.
  ASSERT_EQ(ui().giftList->count(), 3);
  EXPECT_EQ(S(ui().giftList->itemText(1)), "免费小样");
  EXPECT_EQ(ui().giftList->itemData(2).toInt(), 3);
  EXPECT_EQ(ui().giftList->currentIndex(), 0);
  EXPECT_EQ(S(ui().giftAddressLabel->text()), "浙江省义乌市一号仓");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元");
  ASSERT_EQ(program.memberLists.gifts.size(), 3u);
  EXPECT_EQ(program.memberLists.gifts[2].text, R"({"item_id":"13","lipin":"待定价","price":"","faddress":"苏州市三号仓"})");

  // Sender addresses: the default one is selected; an empty district leaves two spaces.
  ASSERT_EQ(ui().senderAddressList->count(), 2);
  EXPECT_EQ(ui().senderAddressList->currentIndex(), 1);
  EXPECT_EQ(S(ui().senderAddressList->itemText(1)), "李建国,13967124580,浙江省 金华市  工人北路1089号,322000");
  ASSERT_EQ(program.memberLists.senderAddresses.size(), 2u);
  EXPECT_NE(program.memberLists.senderAddresses[0].text.find(R"("address_id":"51")"), std::string::npos);

  // The member centre logs in from its page, then reloads the home page once the answer is in.
  testing::FakeWebView& view = memberView();
  const std::string home = "http://" + platform->Host();
  ASSERT_EQ(view.posts.size(), 1u);
  EXPECT_EQ(view.calls[view.calls.size() - 2], "ClearCookies");
  EXPECT_EQ(view.posts[0].url, home + "/Login/index.html");
  EXPECT_EQ(view.posts[0].body, "username=demo&password=demo1234");
  EXPECT_EQ(view.posts[0].headerLines,
            "Accept: application/json, text/javascript, */*; q=0.01\r\n"
            "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
            "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 9_3_2 like Mac OS X) AppleWebKit/601.1.46 "
            "(KHTML, like Gecko) Mobile/13F69\r\n"
            "Cookie: ");
  const std::size_t loads = view.navigations.size();
  ASSERT_TRUE(view.CompletePost());
  ASSERT_EQ(view.navigations.size(), loads + 1);
  EXPECT_EQ(view.navigations.back(), home);

  const RememberedLogin remembered = ReadRememberedLogin(RunPathsOf(S(runDir.path())).loginFile);
  EXPECT_TRUE(remembered.rememberPassword);
  EXPECT_EQ(remembered.loginName, "demo");
  EXPECT_EQ(remembered.password, "demo1234");
  EXPECT_EQ(FileBytes(LoginFile()).find("demo1234"), std::string::npos);  // stored scrambled only
}

TEST_F(BusinessCentreTest, LoginWithoutRememberingForgetsTheStoredLogin) {
  LogIn("demo", "demo1234");
  ui().rememberPassword->setChecked(false);
  LogIn("demo", "demo1234");
  EXPECT_EQ(messages.Texts(), (Strings{"用户登陆成功", "用户登陆成功"}));
  const RememberedLogin remembered = ReadRememberedLogin(RunPathsOf(S(runDir.path())).loginFile);
  EXPECT_FALSE(remembered.rememberPassword);
  EXPECT_EQ(remembered.loginName, "");
  EXPECT_EQ(remembered.password, "");

  // The next window starts with the box unchecked and empty fields.
  OpenWindow(views.Factory());
  EXPECT_FALSE(ui().rememberPassword->isChecked());
  EXPECT_EQ(S(ui().userName->text()), "");
}

TEST_F(BusinessCentreTest, FailedLoginChangesNothing) {
  LogIn("demo", "wrong");
  EXPECT_EQ(messages.Texts(), Strings{"用户登陆失败"});
  EXPECT_FALSE(QFile::exists(Q(LoginFile())));
  EXPECT_EQ(S(ui().balanceLabel->text()), "");
  EXPECT_EQ(ui().giftList->count(), 0);
  EXPECT_TRUE(memberView().posts.empty());
  EXPECT_TRUE(ui().loginButton->isEnabled());

  LogIn("demo", "demo1234");
  const std::string stored = FileBytes(LoginFile());
  ASSERT_FALSE(stored.empty());
  messages.Clear();
  ui().rememberPassword->setChecked(false);
  LogIn("nobody", "demo1234");
  LogIn("demo", "wrong");
  EXPECT_EQ(messages.Texts(), (Strings{"用户登陆失败", "用户登陆失败"}));
  EXPECT_EQ(FileBytes(LoginFile()), stored);
  EXPECT_EQ(S(ui().levelLabel->text()), "黄金会员");
  EXPECT_EQ(ui().giftList->count(), 3);
  EXPECT_EQ(program.memberLists.senderAddresses.size(), 2u);
  EXPECT_EQ(memberView().posts.size(), 1u);
  EXPECT_EQ(program.memberClient.UserName(), "demo");
}

// A list that does not come after another member logs in must not leave the first member's gifts and
// addresses to buy with.
TEST_F(BusinessCentreTest, ListsThatDoNotComeForAnotherMemberLeaveNoneOfTheFirstMembers) {
  LogIn("demo", "demo1234");
  ASSERT_EQ(ui().giftList->count(), 3);
  ASSERT_EQ(ui().senderAddressList->count(), 2);
  platform->SetFault("/Api/lipin_info", {sandbox::Fault::ServerError});
  platform->SetFault("/Api/get_address", {sandbox::Fault::HtmlPage});
  messages.Clear();
  LogIn("amp", "a&b=c+d%e");
  EXPECT_EQ(messages.Texts(), (Strings{"用户登陆成功", "读取礼品列表失败：没有得到平台的有效回复，请稍后重新登陆再试",
                                       "读取发货地址失败：没有得到平台的有效回复，请稍后重新登陆再试"}));
  EXPECT_EQ(ui().giftList->count(), 0);
  EXPECT_EQ(ui().senderAddressList->count(), 0);
  EXPECT_TRUE(program.memberLists.gifts.empty());
  EXPECT_TRUE(program.memberLists.senderAddresses.empty());
  messages.Clear();
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{kChooseGiftFirst});
  EXPECT_EQ(platform->RequestCount("/Api/immediately_order"), 0);
}

TEST_F(BusinessCentreTest, PasswordWithFormCharactersStaysOneFieldAndUnmatchedPreselectionSelectsNothing) {
  LogIn("demo", "demo1234");  // leaves the labels of its preselected gift
  messages.Clear();
  LogIn("amp", "a&b=c+d%e");
  EXPECT_EQ(messages.Texts(), Strings{"用户登陆成功"});
  ASSERT_EQ(memberView().posts.size(), 2u);
  EXPECT_EQ(memberView().posts[1].body, "username=amp&password=a%26b%3Dc%2Bd%25e");
  // "lipin_in" 99 matches no gift: nothing is selected and the labels keep their texts.
  EXPECT_EQ(ui().giftList->count(), 3);
  EXPECT_EQ(ui().giftList->currentIndex(), -1);
  EXPECT_EQ(S(ui().giftAddressLabel->text()), "浙江省义乌市一号仓");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元");
  EXPECT_EQ(ui().senderAddressList->count(), 0);
}

TEST_F(BusinessCentreTest, CheckMovesGoodLinesIntoTheListAndStopsAtTheFirstBadOne) {
  LogIn("demo", "demo1234");
  ASSERT_EQ(ui().checkedList->columnCount(), 8);
  const QTreeWidgetItem* header = ui().checkedList->headerItem();
  Strings headers;
  for (int column = 0; column < 8; ++column) headers.push_back(S(header->text(column)));
  EXPECT_EQ(headers, (Strings{"序号(点击反选)", "姓名", "电话", "省", "市", "区", "详细地址", "订单编号"}));

  struct Case {
    std::string text;
    std::string message;  // empty: every line accepted
    Strings rows;
    std::string editAfter;
  };
  const std::string row1 = "[x] 1 刘芳 13812345678 江苏省 南京市 鼓楼区 中山北路200号 3871254490128863";
  const std::string row2 = "[x] 2 赵伟 13605718842 浙江省 宁波市 鄞州区 天童南路588号 3871198820451297";
  const Case cases[] = {
      {"刘芳，13812345678，江苏省 南京市 鼓楼区 中山北路200号，3871254490128863", "", {row1}, kLine1},
      {" 　\n" + kLine1 + "\n   \n\n" + kLine2 + " ", "", {row1, row2}, "\n" + kLine1 + "\n   \n\n" + kLine2},
      {"刘芳,13812345678,江苏省 南京市 鼓楼区 中山 北路200号,3871254490128863,", "",
       {"[x] 1 刘芳 13812345678 江苏省 南京市 鼓楼区 中山北路200号 3871254490128863"}, ""},
      {"刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,,", "", {"[x] 1 刘芳 13812345678 江苏省 南京市 鼓楼区 中山北路200号 "}, ""},
      {kLine1 + "\n" + kLine2 + "\n" + "孙晓燕,18907317725,湖南省 长沙市 岳麓区,3872010375549921\n" + kLine3,
       "地址空格不对:孙晓燕,18907317725,湖南省 长沙市 岳麓区,3872010375549921", {row1, row2}, ""},
      {kLine1 + "\n\t\n" + kLine2, "地址逗号数量不对:\t", {row1}, ""},
      {"刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,", "地址逗号数量不对:刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,", {}, ""},
      {"刘芳,13812345678,江苏省  南京市 鼓楼区 中山北路200号,1", "地址格式不对:刘芳,13812345678,江苏省  南京市 鼓楼区 中山北路200号,1", {}, ""},
      {"", "", {}, ""},
  };
  for (const Case& c : cases) {
    messages.Clear();
    CheckLines(c.text);
    EXPECT_EQ(messages.LastText(), c.message) << c.text;
    EXPECT_EQ(Rows(), c.rows) << c.text;
    if (!c.editAfter.empty()) {
      EXPECT_EQ(EditText(), c.editAfter) << c.text;
    }
  }
}

TEST_F(BusinessCentreTest, CheckNeedsAGiftAndASenderAddress) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1);
  ASSERT_EQ(Rows().size(), 1u);
  messages.Clear();

  ui().giftList->setCurrentIndex(-1);
  CheckLines(kLine1 + "\n" + kLine2);
  ui().giftList->setCurrentIndex(0);
  ui().senderAddressList->setCurrentIndex(-1);
  CheckLines(kLine1 + "\n" + kLine2);
  EXPECT_EQ(messages.Texts(), (Strings{kChooseGiftFirst, kChooseSenderFirst}));
  EXPECT_EQ(Rows().size(), 1u);  // the list keeps its rows
}

TEST_F(BusinessCentreTest, PriceLabelSumsAllRowsOfTheSelectedGift) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【3单】=【7.5】元");

  // Unchecking does not count until the next refresh, and then every row counts still.
  ui().checkedList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  ui().giftList->setCurrentIndex(1);
  EXPECT_EQ(S(ui().giftAddressLabel->text()), "广州市白云区二号仓");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:免费元，需【免费元/单】*【3单】=【0】元");

  ui().giftList->setCurrentIndex(2);  // a gift without a price
  EXPECT_EQ(S(ui().giftAddressLabel->text()), "");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "");

  ui().giftList->setCurrentIndex(0);
  CheckLines("");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【0单】=【0】元");
}

TEST_F(BusinessCentreTest, PurchaseSendsTheCheckedRowsAndClearsThemWhenPlaced) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  ui().checkedList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  messages.Clear();
  bool buttonBusy = false;
  messages.onMessage = [&](const auto&) { buttonBusy = buttonBusy || !ui().purchaseButton->isEnabled(); };
  messages.AnswerNext(true);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);

  const std::string body = platform->LastBody("/Api/immediately_order");
  const std::string expected =
      "&type_id=11&delivery=52&receipt="
      "%E5%88%98%E8%8A%B3%2C13812345678%2C%E6%B1%9F%E8%8B%8F%E7%9C%81%20%E5%8D%97%E4%BA%AC%E5%B8%82%20"
      "%E9%BC%93%E6%A5%BC%E5%8C%BA%20%E4%B8%AD%E5%B1%B1%E5%8C%97%E8%B7%AF200%E5%8F%B7%2C3871254490128863%0D%0A"
      "%E5%AD%99%E6%99%93%E7%87%95%2C18907317725%2C%E6%B9%96%E5%8D%97%E7%9C%81%20%E9%95%BF%E6%B2%99%E5%B8%82%20"
      "%E5%B2%B3%E9%BA%93%E5%8C%BA%20%E9%BA%93%E5%B1%B1%E5%8D%97%E8%B7%AF932%E5%8F%B7%2C3872010375549921%0D%0A";
  ASSERT_GE(body.size(), expected.size());
  EXPECT_EQ(body.substr(body.size() - expected.size()), expected);
  EXPECT_EQ(body.rfind("username=demo&token=", 0), 0u);

  // One question first (parcels, gift, total of the checked rows), then the platform's message, then the
  // bulk shipping refuses without a shop.
  EXPECT_EQ(messages.Texts(), (Strings{"确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：100.00 元",
                                       "下单成功，共2单，扣款5.00元，余额95.00元", "请先登陆店铺。"}));
  ASSERT_EQ(messages.Messages().size(), 3u);
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Question);
  EXPECT_EQ(messages.Messages()[1].kind, MessageKind::Information);
  EXPECT_EQ(messages.Messages()[2].kind, MessageKind::Warning);
  EXPECT_TRUE(buttonBusy);
  EXPECT_TRUE(ui().purchaseButton->isEnabled());
  EXPECT_EQ(ui().checkedList->topLevelItemCount(), 0);
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【0单】=【0】元");
  EXPECT_EQ(EditText(), kLine2);  // the unchecked row was not bought: its line stays
  EXPECT_EQ(S(ui().balanceLabel->text()), "95.00");  // asked again after the order
  const std::vector<sandbox::Order> orders = platform->Orders();
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].recZipcode, "3871254490128863");
  EXPECT_EQ(orders[1].recName, "孙晓燕");
}

// After a purchase the member centre loads again the platform page it showed, for its balance; one purchase
// per row, in one window, with what the view met before it.
TEST_F(BusinessCentreTest, PurchaseReloadsTheMemberPageTheViewShowed) {
  std::vector<std::string> desktopBrowser;
  SetDesktopBrowserHandler([&](const std::string& url) { desktopBrowser.push_back(url); });
  struct Restore {
    ~Restore() { SetDesktopBrowserHandler({}); }
  } restore;
  LogIn("demo", "demo1234");
  testing::FakeWebView& view = memberView();
  const std::string site = "http://" + platform->Host();
  struct Row {
    const char* what;
    std::vector<std::string> navigations;  // main-frame navigations the engine met, in order
    std::string download;                  // then reported as a download; empty: none
    const std::string& line;
    std::string reloaded;                  // empty: the view is left alone
  };
  const Row rows[] = {
      {"no platform page shown", {}, "", kLine1, ""},
      {"another site's page is refused", {site + "/Member/index", "http://elsewhere.example/x"}, "", kLine2,
       site + "/Member/index"},
      {"a link that was a download", {site + "/Member/orders", site + "/Member/export.xls"},
       site + "/Member/export.xls", kLine3, site + "/Member/orders"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& url : row.navigations) view.FireNavigation(url);
    if (!row.download.empty()) {
      QSignalSpy ended(&window->memberCentre, &MemberCentreTab::downloadEnded);
      view.FireDownloadRequested(row.download);
      EXPECT_TRUE(ended.wait(60000)) << "the download ended";
    }
    CheckLines(row.line);
    const std::vector<std::string> before = view.navigations;
    const size_t orders = platform->Orders().size();
    Buy();
    ASSERT_EQ(platform->Orders().size(), orders + 1);
    std::vector<std::string> expected = before;
    if (!row.reloaded.empty()) expected.push_back(row.reloaded);
    EXPECT_EQ(view.navigations, expected);
  }
  EXPECT_EQ(desktopBrowser, std::vector<std::string>{"http://elsewhere.example/x"});
}

TEST_F(BusinessCentreTest, RefusedOrFailedPurchaseKeepsTheLinesAndTheList) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2);
  const std::string lines = EditText();

  // All rows unchecked: the request still goes out, with an empty receipt, and the platform refuses.
  QTreeWidget* list = ui().checkedList;
  for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  // Answering No sends nothing and keeps everything.
  messages.AnswerNext(false);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(platform->RequestCount("/Api/immediately_order"), 0);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(EditText(), lines);

  messages.Clear();
  messages.AnswerNext(true);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), (Strings{"确定购买吗？\n\n礼品：钥匙扣\n包裹数：0 单\n合计：0 元\n余额：100.00 元",
                                       "收货地址为空，请先检测收货地址"}));
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Warning);
  const std::string body = platform->LastBody("/Api/immediately_order");
  EXPECT_TRUE(body.ends_with("&type_id=11&delivery=52&receipt=")) << body;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(EditText(), lines);

  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  for (sandbox::Fault fault : {sandbox::Fault::ServerError, sandbox::Fault::HtmlPage, sandbox::Fault::TruncatedBody,
                               sandbox::Fault::ResetConnection}) {
    platform->SetFault("/Api/immediately_order", {fault});
    messages.Clear();
    messages.AnswerNext(true);
    QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
    EXPECT_EQ(messages.LastText(), kPurchaseUnanswered) << static_cast<int>(fault);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(EditText(), lines);
    EXPECT_TRUE(ui().purchaseButton->isEnabled());
  }
  EXPECT_TRUE(platform->Orders().empty());
}

// A check that stopped at a bad line bought only the lines before it: those leave the box, the rest stays.
TEST_F(BusinessCentreTest, PurchaseAfterAPartialCheckKeepsTheLinesNotBought) {
  LogIn("demo", "demo1234");
  const std::string bad = "孙晓燕,18907317725,湖南省 长沙市 岳麓区,3872010375549921";
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + bad + "\n" + kLine3);
  EXPECT_EQ(messages.LastText(), "地址空格不对:" + bad);
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Warning);
  // The line that stopped the check is highlighted, so it can be found in a long list.
  EXPECT_EQ(S(ui().receiverEdit->textCursor().selectedText()), bad);
  ASSERT_EQ(Rows().size(), 2u);
  ui().checkedList->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // only 赵伟 is bought

  messages.AnswerNext(true);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  ASSERT_EQ(platform->Orders().size(), 1u);
  EXPECT_EQ(platform->Orders()[0].recName, "赵伟");
  EXPECT_EQ(EditText(), kLine1 + "\n" + bad + "\n" + kLine3);
  EXPECT_EQ(ui().checkedList->topLevelItemCount(), 0);
}

const char kLeftOut[] = "\n这些行已取消勾选，本次不会购买；如确要再次购买，请重新勾选后再点击“购买当前类型”。\n\n";

TEST_F(BusinessCentreTest, LedgerRecordsOnlyPlacedOrdersBeforeTheBoxChanges) {
  LogIn("demo", "demo1234");
  // Refused with rows checked (a gift the platform no longer knows): nothing is recorded.
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  const GiftEntry knownGift = program.memberLists.gifts[0];
  program.memberLists.gifts[0] = {.caption = "钥匙扣", .itemId = "99", .price = "2.5"};
  Buy();
  EXPECT_EQ(messages.LastText(), "礼品类型不存在，请重新选择礼品");
  EXPECT_TRUE(LedgerOrders().empty());
  program.memberLists.gifts[0] = knownGift;

  // Placed: when the platform's message shows, every bought line is in the file and the box is unchanged.
  ui().checkedList->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  std::unordered_set<std::string> atMessage;
  std::string boxAtMessage;
  messages.onMessage = [&](const testing::MessageRecorder::Message& m) {
    if (m.text.starts_with("下单成功")) {
      atMessage = LedgerOrders();
      boxAtMessage = EditText();
    }
  };
  messages.Clear();
  Buy();
  EXPECT_EQ(messages.Texts(), (Strings{"确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：100.00 元",
                                       "下单成功，共2单，扣款5.00元，余额95.00元", "请先登陆店铺。"}));
  EXPECT_EQ(atMessage, (std::unordered_set<std::string>{kOrder1, kOrder3}));
  EXPECT_EQ(boxAtMessage, kLine1 + "\n" + kLine2 + "\n" + kLine3);
  EXPECT_EQ(LedgerStates({kLine1, kLine2, kLine3}), (Strings{"1:confirmed", "3:confirmed"}));
  struct stat mode{};
  ASSERT_EQ(::stat(LedgerFile().c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
}

// A second purchase of the same orders, in a new window on the same run directory: they are named in the
// confirmation and left out; checked again, they are bought on purpose.
TEST_F(BusinessCentreTest, SecondPurchaseOfTheSameOrdersWarnsAndLeavesThemOutUntilCheckedAgain) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2);
  Buy();
  ASSERT_EQ(platform->Orders().size(), 2u);

  OpenWindow(views.Factory());
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  std::string marksAtQuestion;
  messages.onMessage = [&](const testing::MessageRecorder::Message& m) {
    if (m.kind == MessageKind::Question) marksAtQuestion = CheckMarks();
  };
  messages.Clear();
  messages.AnswerNext(false);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{std::string("以下 2 个订单已经购买过礼品: ") + kOrder1 + ", " + kOrder2 + kLeftOut +
                                      "确定购买吗？\n\n礼品：钥匙扣\n包裹数：1 单\n合计：2.5 元\n余额：95.00 元"});
  EXPECT_EQ(marksAtQuestion, "--x");
  EXPECT_EQ(CheckMarks(), "--x");  // answered No: they stay unchecked
  EXPECT_EQ(platform->Orders().size(), 2u);

  // The shop keeper checks 刘芳 again: it is named as bought before and bought all the same.
  ui().checkedList->topLevelItem(0)->setCheckState(0, Qt::Checked);
  messages.Clear();
  Buy();
  ASSERT_FALSE(messages.Texts().empty());
  EXPECT_EQ(messages.Texts()[0], std::string("以下 1 个订单已经购买过礼品: ") + kOrder1 +
                                     "\n这些行已重新勾选，将再次购买。\n\n确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：95.00 元");
  EXPECT_EQ(marksAtQuestion, "x-x");
  const std::vector<sandbox::Order> orders = platform->Orders();
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[2].recZipcode, kOrder1);
  EXPECT_EQ(orders[3].recZipcode, kOrder3);
  EXPECT_EQ(EditText(), kLine2);  // the row left out is not bought: its line stays

  // Checked afresh, the rows start over: both bought orders are left out again.
  CheckLines(kLine1 + "\n" + kLine3);
  messages.Clear();
  messages.AnswerNext(false);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{std::string("以下 2 个订单已经购买过礼品: ") + kOrder1 + ", " + kOrder3 + kLeftOut +
                                      "确定购买吗？\n\n礼品：钥匙扣\n包裹数：0 单\n合计：0 元\n余额：90.00 元"});
}

TEST_F(BusinessCentreTest, LostAnswerIsRecordedUnconfirmedAndTheNextPurchaseWarnsFirst) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2);
  for (sandbox::Fault fault : {sandbox::Fault::TruncatedBody, sandbox::Fault::ResetConnection}) {
    platform->SetFault("/Api/immediately_order", {fault});
    messages.Clear();
    Buy();
    EXPECT_EQ(messages.LastText(), kPurchaseUnanswered) << static_cast<int>(fault);
    EXPECT_EQ(LedgerStates({kLine1, kLine2}), (Strings{"1:unconfirmed", "2:unconfirmed"})) << static_cast<int>(fault);
    EXPECT_EQ(EditText(), kLine1 + "\n" + kLine2);  // the lines are kept
    EXPECT_EQ(CheckMarks(), "xx");
  }
  platform->ClearFaults();

  messages.Clear();
  Buy();
  ASSERT_EQ(messages.Messages().size(), 4u);
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Warning);
  EXPECT_EQ(messages.Messages()[0].text,
            std::string("以下 2 个订单上次购买时没有得到平台的有效回复（未确认），可能已经购买过礼品: ") + kOrder1 + ", " +
                kOrder2 + "\n请先到网页版会员中心查看这些订单，确认没有购买后再继续。");
  // Unconfirmed lines are not left out: the shop keeper decides after looking.
  EXPECT_EQ(messages.Messages()[1].text, "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：100.00 元");
  EXPECT_EQ(messages.Messages()[2].text, "下单成功，共2单，扣款5.00元，余额95.00元");
  EXPECT_EQ(platform->Orders().size(), 2u);
  EXPECT_EQ(LedgerStates({kLine1, kLine2}), (Strings{"1:confirmed", "2:confirmed"}));
}

// Neither a damaged nor a locked ledger stops a purchase; each says what it means.
TEST_F(BusinessCentreTest, DamagedOrLockedLedgerGivesItsMessageAndThePurchaseGoesThrough) {
  LogIn("demo", "demo1234");
  std::ofstream(LedgerFile(), std::ios::binary) << std::string(4096, 'x');
  CheckLines(kLine1);
  messages.Clear();
  Buy();
  const Strings texts = messages.Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "购买记录文件已损坏：" + LedgerFile() + "。删除该文件后会重新开始记录。本次不能检查是否重复购买，购买照常进行。");
  EXPECT_EQ(messages.Messages()[0].kind, MessageKind::Warning);
  EXPECT_EQ(texts[1], "确定购买吗？\n\n礼品：钥匙扣\n包裹数：1 单\n合计：2.5 元\n余额：100.00 元");
  EXPECT_EQ(texts[2], "下单成功，共1单，扣款2.50元，余额97.50元");
  EXPECT_EQ(texts[3], "购买记录文件已损坏：" + LedgerFile() + "。删除该文件后会重新开始记录。这次购买没有记入购买记录，以后购买同样的订单时不会提醒。");
  EXPECT_EQ(messages.Messages()[3].kind, MessageKind::Warning);
  EXPECT_EQ(platform->Orders().size(), 1u);
  EXPECT_EQ(ui().checkedList->topLevelItemCount(), 0);
  EXPECT_EQ(FileBytes(LedgerFile()), std::string(4096, 'x'));  // left as it was for the shop keeper to look at

  // Deleted, the ledger starts over; held by another program, the look-up still works but the record waits
  // for no one, and none of the purchase's lines is written.
  ASSERT_TRUE(QFile::remove(Q(LedgerFile())));
  CheckLines(kLine1);
  Buy();
  ASSERT_EQ(LedgerOrders(), std::unordered_set<std::string>{kOrder1});
  SqliteDatabase other;
  ASSERT_TRUE(other.Open(LedgerFile(), 100));
  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE"));
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  messages.Clear();
  Buy();
  ASSERT_EQ(messages.Texts().size(), 4u);
  EXPECT_EQ(messages.Texts()[0], std::string("以下 1 个订单已经购买过礼品: ") + kOrder1 + kLeftOut +
                                     "确定购买吗？\n\n礼品：钥匙扣\n包裹数：2 单\n合计：5 元\n余额：95.00 元");
  EXPECT_EQ(messages.Texts()[1], "下单成功，共2单，扣款5.00元，余额90.00元");
  EXPECT_EQ(messages.Texts()[2], "购买记录文件正被另一个程序使用：" + LedgerFile() +
                                     "。这次购买没有记入购买记录，以后购买同样的订单时不会提醒。");
  EXPECT_EQ(messages.Messages()[2].kind, MessageKind::Warning);
  EXPECT_EQ(platform->Orders().size(), 4u);
  ASSERT_TRUE(other.Execute("COMMIT"));
  EXPECT_EQ(LedgerOrders(), std::unordered_set<std::string>{kOrder1});
}

TEST_F(BusinessCentreTest, PurchaseChecksComeFirstAndSendNothing) {
  LogIn("demo", "demo1234");
  messages.Clear();
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);  // nothing checked yet
  ui().senderAddressList->setCurrentIndex(-1);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  ui().giftList->setCurrentIndex(-1);
  QTest::mouseClick(ui().purchaseButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), (Strings{kCheckAddressesFirst, kChooseSenderFirst, kChooseGiftFirst}));
  EXPECT_EQ(platform->RequestCount("/Api/immediately_order"), 0);

  // The bulk-shipping button opens the same way as after a purchase: without a shop it refuses.
  messages.Clear();
  QTest::mouseClick(ui().bulkShipButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{"请先登陆店铺。"});
}

TEST_F(BusinessCentreTest, DifferentiatorKeepsTheLinesOfTheWantedOrders) {
  LogIn("demo", "demo1234");
  ASSERT_TRUE(ui().differentiatorGroup->isHidden());
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  ASSERT_FALSE(ui().differentiatorGroup->isHidden());
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  ASSERT_TRUE(ui().differentiatorGroup->isHidden());

  const std::string lines = kLine1 + "\n" + kLine2 + "\n" + kLine3;
  ui().receiverEdit->setPlainText(Q(lines));
  messages.Clear();

  // No number matches: the platform refuses and the lines stay.
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  ui().differentiatorEdit->setPlainText("1234");
  QTest::mouseClick(ui().differentiateButton, Qt::LeftButton);
  EXPECT_TRUE(ui().differentiatorGroup->isHidden());
  EXPECT_EQ(messages.Texts(), Strings{"没有找到与这些订单号对应的收货地址"});
  EXPECT_EQ(EditText(), lines);

  // No usable answer: a clear failure, lines unchanged.
  platform->SetFault("/Api/order_sn", {sandbox::Fault::ServerError});
  messages.Clear();
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  QTest::mouseClick(ui().differentiateButton, Qt::LeftButton);
  EXPECT_EQ(messages.Texts(), Strings{kDifferentiateUnanswered});
  EXPECT_EQ(EditText(), lines);
  platform->ClearFaults();

  messages.Clear();
  bool buttonBusy = false;
  messages.onMessage = [&](const auto&) { buttonBusy = !ui().differentiateButton->isEnabled(); };
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  ui().differentiatorEdit->setPlainText("3871254490128863\n3872010375549921");
  QTest::mouseClick(ui().differentiateButton, Qt::LeftButton);
  EXPECT_TRUE(ui().differentiatorGroup->isHidden());
  EXPECT_EQ(messages.Texts(), Strings{"已找到2个订单的收货地址"});
  EXPECT_EQ(EditText(), kLine1 + "\n" + kLine3 + "\n");  // line breaks are not trimmed
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Information);
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【2单】=【5】元");
  EXPECT_TRUE(buttonBusy);
  EXPECT_TRUE(ui().differentiateButton->isEnabled());

  // The replacement is an edit like any other: Ctrl+Z brings the earlier lines back.
  QTest::keyClick(ui().receiverEdit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(EditText(), lines);
}

TEST_F(BusinessCentreTest, HeaderClickInvertsChecksAndDeleteRewritesTheLines) {
  LogIn("demo", "demo1234");
  CheckLines(kLine1 + "\n" + kLine2 + "\n" + kLine3);
  QTreeWidget* list = ui().checkedList;
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

  QHeaderView* header = list->header();
  const auto clickHeader = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  const auto marks = [&] {
    std::string m;
    for (int i = 0; i < list->topLevelItemCount(); ++i) m += list->topLevelItem(i)->checkState(0) == Qt::Checked ? 'x' : '-';
    return m;
  };
  clickHeader(0);
  EXPECT_EQ(marks(), "-x-");
  clickHeader(1);  // other headers do nothing
  EXPECT_EQ(marks(), "-x-");
  clickHeader(0);
  EXPECT_EQ(marks(), "x-x");

  // A right click in the list opens the pop-up menu.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), list->viewport()->mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(list->viewport(), &rightClick);
  EXPECT_TRUE(ui().popupMenu->isVisible());
  ui().popupMenu->hide();

  // Nothing highlighted: the rows stay, the box gets the list's own text.
  ui().receiverEdit->setPlainText("手写的内容");
  ui().deleteSelectedAction->trigger();
  EXPECT_EQ(EditText(), kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n");

  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  ui().deleteSelectedAction->trigger();
  EXPECT_EQ(Rows(), Strings{"[ ] 1 赵伟 13605718842 浙江省 宁波市 鄞州区 天童南路588号 3871198820451297"});
  EXPECT_EQ(EditText(), kLine2 + "\n");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【1单】=【2.5】元");

  // The rewrite of the box can be undone.
  QTest::keyClick(ui().receiverEdit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(EditText(), kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n");
  QTest::keyClick(ui().receiverEdit, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(EditText(), kLine2 + "\n");

  list->topLevelItem(0)->setSelected(true);
  ui().deleteSelectedAction->trigger();
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_EQ(EditText(), "");
  EXPECT_EQ(S(ui().giftPriceLabel->text()), "当前礼品单价:2.5元，需【2.5元/单】*【0单】=【0】元");
}

// Runs `step` once, from within the wait, as soon as the wait notice is up in the main window.
class WhileWaiting {
 public:
  WhileWaiting(QWidget* window, std::function<void(QWidget* notice)> step) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this, window, step = std::move(step)] {
      QWidget* notice = window->findChild<QWidget*>(kWaitNoticeName);
      if (notice == nullptr || !notice->isVisible()) return;
      poll_.stop();
      ran = true;
      step(notice);
    });
    poll_.start();
  }
  bool ran = false;

 private:
  QTimer poll_;
};

bool BusyCursor() {
  return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// A platform that does not answer: the wait is seen, input is held back, Esc ends it with a clear message
// (not the refusal of a wrong password), and the window goes on working.
TEST_F(BusinessCentreTest, StalledLoginShowsItsWaitAndEscEndsIt) {
  InstallUiEventPump();
  platform->SetFault("/Api/userinfo", {sandbox::Fault::Delay, 3000});
  bool busy = false;
  std::string noticeText;
  WhileWaiting esc(&window->window, [&](QWidget* notice) {
    busy = BusyCursor();
    noticeText = S(notice->findChild<QLabel*>(kWaitNoticeTextName)->text());
    QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);  // dropped while waiting
    QTest::keyClicks(ui().userName, "x");                           // dropped too
    QTest::keyClick(ui().userName, Qt::Key_Escape);
  });
  LogIn("demo", "demo1234");
  EXPECT_TRUE(esc.ran);
  EXPECT_TRUE(busy);
  EXPECT_EQ(noticeText, "正在登陆，请稍候……（按 Esc 取消）");
  EXPECT_EQ(messages.Texts(), Strings{"已停止登陆"});  // stopped, not a failure
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Information);
  EXPECT_TRUE(ui().differentiatorGroup->isHidden());
  EXPECT_EQ(S(ui().userName->text()), "demo");

  // The wait is over: normal cursor, no notice, the button back, and the next login goes through.
  EXPECT_FALSE(BusyCursor());
  QWidget* notice = window->window.findChild<QWidget*>(kWaitNoticeName);
  EXPECT_TRUE(notice == nullptr || !notice->isVisible());
  EXPECT_TRUE(ui().loginButton->isEnabled());
  platform->ClearFaults();
  messages.Clear();
  LogIn("demo", "demo1234");
  EXPECT_EQ(messages.Texts(), Strings{"用户登陆成功"});
  QTest::mouseClick(ui().differentiatorButton, Qt::LeftButton);
  EXPECT_FALSE(ui().differentiatorGroup->isHidden());
  SetEventPump({});
}

// Closing the window while a request waits ends the wait first, then closes the window.
TEST_F(BusinessCentreTest, CloseRequestDuringAWaitEndsTheWaitThenCloses) {
  InstallUiEventPump();
  platform->SetFault("/Api/userinfo", {sandbox::Fault::Delay, 3000});
  WhileWaiting close(&window->window, [&](QWidget*) { window->window.close(); });
  QTimer::singleShot(0, [&] { LogIn("demo", "demo1234"); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  guard.start(2500);  // before the platform's own answer would come
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(close.ran);
  EXPECT_FALSE(window->window.isVisible());
  EXPECT_EQ(messages.Texts(), Strings{"已停止登陆"});
  EXPECT_FALSE(BusyCursor());
  SetEventPump({});
}

// The real engine module logs the member centre in from the sandbox's home page.
TEST_F(BusinessCentreTest, EngineWebViewLoginShowsTheMemberCentreSignedIn) {
  const std::string module = testing::EngineModulePath();
  if (module.empty()) GTEST_SKIP() << "engine module not built";
  OpenWindow(LoadWebViewFactory(module, {}));
  WebView* view = ui().memberCentreView;
  ASSERT_FALSE(IsPlaceholderView(view));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("您尚未登录") != std::string::npos; }, 30000));

  LogIn("amp", "a&b=c+d%e");
  EXPECT_EQ(messages.Texts(), Strings{"用户登陆成功"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->Markup().find("欢迎您，amp") != std::string::npos; }, 30000))
      << view->Markup();
}

}  // namespace
}  // namespace tessaloy
