// Fault drills: every request the program makes from its windows, under every misbehaviour the sandbox can
// stage, driven through the assembled main window. Each drill checks that the shop keeper is told clearly,
// that nothing prepared is lost, that no success is claimed, and that the same request goes through once the
// fault is gone.
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.hpp"
#include "app/ui/file_dialog.hpp"
#include "app/ui/qt_text.hpp"
#include "app/ui/ui_event_pump.hpp"
#include "bulkship/placed_orders.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "orders/differentiator.hpp"
#include "orders/member_login.hpp"
#include "orders/purchase.hpp"
#include "sandbox/gift_platform.hpp"
#include "support/event_pump.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/qt/program_window.hpp"

namespace tessaloy {
namespace {

using Strings = std::vector<std::string>;
using sandbox::Fault;

constexpr char kSeed[] = R"({
  "gifts": [
    {"item_id": "11", "lipin": "钥匙扣", "price": "2.5", "faddress": "浙江省义乌市一号仓", "kuadi": "圆通速递"},
    {"item_id": "12", "lipin": "免费小样", "price": "免费", "faddress": "广州市白云区二号仓", "kuadi": "中通快递"}
  ],
  "accounts": [
    {"username": "demo", "password": "demo1234", "balance": "100.00", "level": "黄金会员",
     "lipin_in": "11", "address_in": "52",
     "addresses": [
       {"address_id": "51", "consignee": "张晓红", "mobile": "13758231946", "province": "浙江省", "city": "杭州市",
        "district": "余杭区", "address": "文一西路998号", "zipcode": "311121"},
       {"address_id": "52", "consignee": "李建国", "mobile": "13967124580", "province": "浙江省", "city": "金华市",
        "district": "", "address": "工人北路1089号", "zipcode": "322000"}
     ]}
  ]
})";

const std::string kLine1 = "刘芳,13812345678,江苏省 南京市 鼓楼区 中山北路200号,3871254490128863";
const std::string kLine2 = "赵伟,13605718842,浙江省 宁波市 鄞州区 天童南路588号,3871198820451297";
const std::string kLine3 = "孙晓燕,18907317725,湖南省 长沙市 岳麓区 麓山南路932号,3872010375549921";
const std::string kEarlierFile = "<table><tr><td>上次下载的表格</td></tr></table>";
constexpr char kFlood[] = "服务器繁忙，请稍后再试。";  // what the 5 MB refusal of the sandbox repeats
constexpr int kStallMs = 2000;                          // a stalled answer comes this late, long after Esc

// The message a failed drill must end with: the whole text, or (for a platform message cut for the box) its start.
struct Expect {
  std::string text;
  MessageKind kind = MessageKind::Warning;
  bool startOnly = false;
};
Expect Cut(const std::string& start) { return {start, MessageKind::Warning, true}; }

class FaultDrill;

// One request of the program: where the sandbox answers it, how the shop keeper makes it, how its success
// shows, and what the shop keeper must be told when it fails. Network faults (a stall ended by Esc, 500, a
// page instead of JSON, a cut body, a reset) expect `unanswered`; the 5 MB refusal expects `huge`; `besides`
// holds the faults a flow tells apart. A shop request joins as one more row; its path is on the shop sites,
// which the fixture then starts and faults the way it does the platform.
struct Flow {
  const char* name;
  std::string path;
  void (FaultDrill::*prepare)();
  void (FaultDrill::*act)();
  bool (FaultDrill::*succeeded)();
  std::string successStart;  // no message of a failed drill starts so; empty: the flow has no success message
  Expect unanswered;
  Expect huge;
  std::vector<std::pair<Fault, Expect>> besides = {};

  Expect Expected(Fault fault) const {
    for (const auto& [f, e] : besides)
      if (f == fault) return e;
    return fault == Fault::HugeAnswer ? huge : unanswered;
  }
};

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool BusyCursor() {
  return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Presses Esc once the request to `path` has reached the sandbox and the window shows its wait.
class EscOnceWaiting {
 public:
  EscOnceWaiting(sandbox::GiftPlatform& platform, std::string path, QWidget* window) {
    const int before = platform.RequestCount(path);
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this, &platform, path, window, before] {
      if (platform.RequestCount(path) == before || !BusyCursor()) return;
      poll_.stop();
      pressed = true;
      waitText = WaitText();
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
      QTest::keyClick(target, Qt::Key_Escape);
    });
    poll_.start();
  }
  bool pressed = false;
  std::string waitText;  // what the window said it waited for

 private:
  QTimer poll_;
};

class FaultDrill : public ::testing::TestWithParam<std::tuple<int, Fault>> {
 public:  // the table below names the steps
  void SetUp() override {
    ASSERT_TRUE(runDir.isValid());
    ASSERT_TRUE(QDir(runDir.path()).mkdir("config"));
    const std::string seed = S(runDir.filePath("seed.json"));
    std::ofstream(seed, std::ios::binary) << kSeed;
    platform = std::make_unique<sandbox::GiftPlatform>(seed);
    ASSERT_TRUE(platform->Loaded());
    ASSERT_TRUE(platform->Start());
    program.siteProfile = SiteProfile(platform->Host(), "礼品云仓");
    InstallUiEventPump();
    window = std::make_unique<testing::ProgramWindow>(program, S(runDir.path()), views.Factory());
    window->window.show();
    target = S(runDir.filePath("orders.xls"));
    std::ofstream(target, std::ios::binary) << kEarlierFile;
  }

  void TearDown() override {
    bulk.reset();
    window.reset();
    platform->Stop();
    SetEventPump({});
  }

  template <typename Control>
  Control* Find(const char* name) {
    Control* control = window->Find<Control>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  void Click(const char* name) { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
  QPlainTextEdit* ReceiverBox() { return Find<QPlainTextEdit>("检测前地址_编辑框"); }
  QTreeWidget* CheckedList() { return Find<QTreeWidget>("检测后地址_超级列表框"); }
  QComboBox* GiftList() { return Find<QComboBox>("礼品列表"); }
  QComboBox* SenderList() { return Find<QComboBox>("发货地址列表"); }

  // What every drill starts from: logged in, three receivers checked of which one is unchecked again, a
  // differentiator text typed, and a table downloaded before.
  void PrepareCommon() {
    Find<QLineEdit>("用户帐号框")->setText("demo");
    Find<QLineEdit>("用户密码框")->setText("demo1234");
    Click("登陆按扭");
    ReceiverBox()->setPlainText(Q(kLine1 + "\n" + kLine2 + "\n" + kLine3));
    Click("按钮1");
    ASSERT_EQ(CheckedList()->topLevelItemCount(), 3);
    CheckedList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Find<QPlainTextEdit>("订单区分器_编辑框")->setPlainText("3871254490128863\n3872010375549921");
  }
  // The same, with a sender address other than the platform's default chosen: for the flows that do not
  // load the lists again when they succeed.
  void PrepareWithChoice() {
    PrepareCommon();
    SenderList()->setCurrentIndex(0);
  }
  // Two placed orders in the bulk-shipping window, one of them taken off its list, the range ending later.
  void PrepareBulkShipping() {
    PrepareWithChoice();
    const JsonDocument placed =
        program.memberClient.PlaceOrder(OrderParameters("11", "52", EncodeParam(kLine1 + "\r\n" + kLine2)));
    ASSERT_EQ(placed.GetText("status"), "1");
    bulk = std::make_unique<BulkShipWindow>(program, &window->window);
    bulk->show();
    bulk->OnOpen();
    ASSERT_EQ(bulk->ui.orderList->topLevelItemCount(), 2);
    const QDateTime end = QDateTime::currentDateTime().addSecs(120);
    bulk->ui.endDate->setDate(end.date());
    bulk->ui.endHour->setTime(end.time());
    bulk->ui.endMinute->setTime(end.time());
    bulk->ui.orderList->topLevelItem(0)->setSelected(true);
    bulk->RemoveSelectedOrders();
    ASSERT_EQ(bulk->ui.orderList->topLevelItemCount(), 1);
  }
  // The member-centre view holds the member's session, as after its own login.
  void PrepareDownload() {
    PrepareWithChoice();
    httplib::Client site("127.0.0.1", platform->Port());
    const auto login = site.Post("/Login/index.html", "username=demo&password=demo1234",
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const std::string cookie = login->get_header_value("Set-Cookie");
    ASSERT_FALSE(cookie.empty());
    static_cast<testing::FakeWebView*>(Find<WebView>("会员中心网页"))->cookieText = cookie.substr(0, cookie.find(';'));
  }

  void LogIn() { Click("登陆按扭"); }
  void Differentiate() {
    if (Find<QGroupBox>("订单区分器_分组框")->isHidden()) Click("订单区分器_按钮");
    Click("区分器_按扭");
  }
  void Purchase() {
    messages.AnswerNext(true);
    Click("下单按扭");
  }
  void QueryPlacedOrders() { QTest::mouseClick(bulk->ui.queryButton, Qt::LeftButton); }
  void Download() {
    SetNextSaveFileName(target);
    static_cast<testing::FakeWebView*>(Find<WebView>("会员中心网页"))
        ->FireDownloadRequested("http://" + platform->Host() + "/Order/export/orders.xls");
  }

  bool LoggedIn() { return messages.Texts() == Strings{kLoginSucceeded}; }
  bool ListsLoaded() { return LoggedIn() && GiftList()->count() == 2 && SenderList()->count() == 2; }
  bool Differentiated() {
    return messages.Texts() == Strings{"已找到2个订单的收货地址"} && CheckedList()->topLevelItemCount() == 2;
  }
  // After a lost answer the ledger first warns that the same lines may be bought already.
  bool Purchased() {
    Strings texts = messages.Texts();
    if (!texts.empty() && texts.front().find("（未确认）") != std::string::npos) texts.erase(texts.begin());
    return texts.size() == 3 && texts[1].starts_with("下单成功，共2单") && CheckedList()->topLevelItemCount() == 0;
  }
  bool OrdersListed() { return messages.Texts().empty() && bulk->ui.orderList->topLevelItemCount() == 2; }
  bool Downloaded() {
    return messages.Texts() == Strings{"下载完成"} && FileBytes(target).find("订单编号") != std::string::npos;
  }

  // Everything the shop keeper prepared, as text.
  Strings Prepared() {
    Strings state;
    state.push_back("box: " + S(ReceiverBox()->toPlainText()));
    for (int i = 0; i < CheckedList()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = CheckedList()->topLevelItem(i);
      std::string text = row->checkState(0) == Qt::Checked ? "row [x]" : "row [ ]";
      for (int column = 0; column < row->columnCount(); ++column) text += " " + S(row->text(column));
      state.push_back(text);
    }
    for (QComboBox* list : {GiftList(), SenderList()}) {
      state.push_back(S(list->objectName()) + ": " + std::to_string(list->currentIndex()) + " of " +
                      std::to_string(list->count()) + " " + S(list->currentText()));
    }
    state.push_back("kept entries: " + std::to_string(program.giftList.size()) + " gifts, " +
                    std::to_string(program.senderAddressList.size()) + " senders");
    state.push_back("member: " + S(Find<QLineEdit>("用户帐号框")->text()) + " / " +
                    S(Find<QLineEdit>("用户密码框")->text()) + " " + S(Find<QLabel>("标签会员余额")->text()) + " " +
                    S(Find<QLabel>("标签会员等级")->text()));
    state.push_back("differentiator: " + S(Find<QPlainTextEdit>("订单区分器_编辑框")->toPlainText()));
    if (bulk) {
      std::string rows = "ship list:";
      for (int i = 0; i < bulk->ui.orderList->topLevelItemCount(); ++i)
        rows += " " + S(bulk->ui.orderList->topLevelItem(i)->text(1));
      state.push_back(rows + " range " + RangeTimeText(bulk->StartTime()) + " - " + RangeTimeText(bulk->EndTime()) +
                      " key " + S(bulk->ui.orderNumber->text()));
    }
    state.push_back("file: " + FileBytes(target));
    return state;
  }

  // The save name prepared for a dialog that was never shown; "" when the dialog took it.
  static std::string UnusedSaveAnswer() {
    QFileDialog probe;
    probe.setOption(QFileDialog::DontUseNativeDialog);
    QTimer::singleShot(0, &probe, &QDialog::reject);
    return AskSaveFileName(probe);
  }

  QTemporaryDir runDir;
  std::unique_ptr<sandbox::GiftPlatform> platform;
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  Program program;
  std::unique_ptr<testing::ProgramWindow> window;
  std::unique_ptr<BulkShipWindow> bulk;
  std::string target;  // where the member-centre download is saved
};

const Flow kFlows[] = {
    {"Login", "/Api/userinfo", &FaultDrill::PrepareWithChoice, &FaultDrill::LogIn, &FaultDrill::LoggedIn,
     kLoginSucceeded, {kLoginUnanswered}, {kLoginFailed}},
    {"GiftList", "/Api/lipin_info", &FaultDrill::PrepareCommon, &FaultDrill::LogIn, &FaultDrill::ListsLoaded, "",
     {"读取礼品列表失败：没有得到平台的有效回复，请稍后重新登陆再试"}, Cut(std::string("读取礼品列表失败：") + kFlood)},
    {"SenderList", "/Api/get_address", &FaultDrill::PrepareCommon, &FaultDrill::LogIn, &FaultDrill::ListsLoaded, "",
     {"读取发货地址失败：没有得到平台的有效回复，请稍后重新登陆再试"}, Cut(std::string("读取发货地址失败：") + kFlood)},
    {"Differentiator", "/Api/order_sn", &FaultDrill::PrepareWithChoice, &FaultDrill::Differentiate,
     &FaultDrill::Differentiated, "已找到", {kDifferentiateUnanswered}, Cut(kFlood)},
    {"Purchase", "/Api/immediately_order", &FaultDrill::PrepareWithChoice, &FaultDrill::Purchase,
     &FaultDrill::Purchased, "下单成功", {kPurchaseUnanswered}, Cut(kFlood)},
    {"PlacedOrderQuery", "/Api/get_order", &FaultDrill::PrepareBulkShipping, &FaultDrill::QueryPlacedOrders,
     &FaultDrill::OrdersListed, "", {kOrdersUnanswered}, {"暂无订单", MessageKind::Information}},
    {"MemberDownload", "/Order/export/orders.xls", &FaultDrill::PrepareDownload, &FaultDrill::Download,
     &FaultDrill::Downloaded, "下载完成", {"文件下载失败：没有收到完整的回答，请检查网络后重试"},
     {"文件下载失败：服务器给的是网页而不是文件，可能登录已过期，请重新登陆后再下载"},
     {{Fault::ServerError, {"文件下载失败：服务器回答 500，请稍后重试"}},
      {Fault::HtmlPage, {"文件下载失败：服务器给的是网页而不是文件，可能登录已过期，请重新登陆后再下载"}}}},
};

TEST_P(FaultDrill, ToldClearlyNothingLostNoSuccessThenWorks) {
  const Flow& flow = kFlows[std::get<0>(GetParam())];
  const Fault fault = std::get<1>(GetParam());
  (this->*flow.prepare)();
  ASSERT_FALSE(HasFatalFailure());
  const Strings before = Prepared();

  platform->SetFault(flow.path, {fault, fault == Fault::Delay ? kStallMs : 0});
  messages.Clear();
  if (fault == Fault::Delay) {
    EscOnceWaiting esc(*platform, flow.path, &window->window);
    (this->*flow.act)();
    EXPECT_TRUE(esc.pressed);
    EXPECT_FALSE(esc.waitText.empty()) << "a wait says what it waits for";
  } else {
    (this->*flow.act)();
  }
  EXPECT_GT(platform->RequestCount(flow.path), 0);

  // Told clearly: the last message says what failed, in a box of readable length.
  ASSERT_FALSE(messages.Messages().empty());
  const Expect expected = flow.Expected(fault);
  const testing::MessageRecorder::Message& last = messages.Messages().back();
  if (expected.startOnly) {
    EXPECT_TRUE(last.text.starts_with(expected.text)) << last.text.substr(0, 300);
  } else {
    EXPECT_EQ(last.text, expected.text);
  }
  EXPECT_EQ(last.kind, expected.kind);
  for (const auto& message : messages.Messages()) {
    EXPECT_LE(Q(message.text).size(), 1002) << message.text.substr(0, 300);
    if (!flow.successStart.empty()) {
      EXPECT_FALSE(message.text.starts_with(flow.successStart)) << message.text;
    }
  }
  EXPECT_EQ(Prepared(), before);
  if (std::string(flow.name) == "MemberDownload") {
    EXPECT_EQ(UnusedSaveAnswer(), target) << "no file is offered for an answer that is no file";
  }

  // Usable: the wait is over and every button answers; the same request goes through once the fault is gone.
  EXPECT_FALSE(BusyCursor());
  for (const char* button : {"登陆按扭", "下单按扭", "区分器_按扭", "按钮1"})
    EXPECT_TRUE(Find<QPushButton>(button)->isEnabled()) << button;
  if (bulk) {
    EXPECT_TRUE(bulk->isVisible()) << "Esc ends the wait, not the window";
    EXPECT_TRUE(bulk->ui.queryButton->isEnabled());
  }
  platform->ClearFaults();
  messages.Clear();
  (this->*flow.act)();
  EXPECT_TRUE((this->*flow.succeeded)()) << ::testing::PrintToString(messages.Texts());
}

std::string FaultName(Fault fault) {
  switch (fault) {
    case Fault::None: return "None";
    case Fault::Delay: return "StallEndedByEsc";
    case Fault::ServerError: return "ServerError";
    case Fault::HtmlPage: return "HtmlPage";
    case Fault::TruncatedBody: return "TruncatedBody";
    case Fault::ResetConnection: return "ResetConnection";
    case Fault::HugeAnswer: return "HugeAnswer";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryFlowEveryFault, FaultDrill,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kFlows))),
                                            ::testing::Values(Fault::Delay, Fault::ServerError, Fault::HtmlPage,
                                                              Fault::TruncatedBody, Fault::ResetConnection,
                                                              Fault::HugeAnswer)),
                         [](const auto& info) {
                           return std::string(kFlows[std::get<0>(info.param)].name) + "_" +
                                  FaultName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tessaloy
