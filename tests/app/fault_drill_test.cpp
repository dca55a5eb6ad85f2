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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.hpp"
#include "app/program_state.hpp"
#include "bulkship/placed_orders.hpp"
#include "bulkship/shipping_run.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "platform/differentiator.hpp"
#include "orders/purchase.hpp"
#include "platform/member_login.hpp"
#include "sandbox/gift_platform.hpp"
#include "sandbox/shop_sites.hpp"
#include "settings/settings.hpp"
#include "shell/program_window.hpp"
#include "support/event_pump.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "taobao/shop_client.hpp"
#include "taobao/store_capture.hpp"
#include "taobao/ui/shop_panel.hpp"
#include "taobao/ui/store_login_window.hpp"
#include "testing/qt/fake_web_view.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/qt/save_answer_probe.hpp"
#include "testing/seeded_platform.hpp"
#include "testing/shop_sites.hpp"
#include "testing/site_file.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"

namespace tessaloy {
namespace {

using testing::UnusedSaveAnswer;

using Strings = std::vector<std::string>;
using sandbox::Fault;
using sandbox::ShopSites;

constexpr char kSeed[] = R"({
  "gifts": [
    {"item_id": "11", "lipin": "钥匙扣", "price": "2.5", "faddress": "浙江省义乌市一号仓", "kuadi": "YTO"},
    {"item_id": "12", "lipin": "免费小样", "price": "免费", "faddress": "广州市白云区二号仓", "kuadi": "ZTO"}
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
constexpr char kSoldPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kDetailPath[] = "/trade/detail/trade_order_detail.htm";
constexpr char kConsignPage[] = "GET /user/consign.htm";
constexpr char kConsignPost[] = "POST /user/consign.htm";

// The message a failed drill must end with: the whole text, or (for a platform message cut for the box) its
// start; an empty text: the flow shows nothing when it fails.
struct Expect {
  std::string text;
  MessageKind kind = MessageKind::Warning;
  bool startOnly = false;
};
Expect Cut(const std::string& start) { return {start, MessageKind::Warning, true}; }
// What a stall ended by Esc tells: that it was stopped, never that it failed.
Expect Stopped(const std::string& text) { return {text, MessageKind::Information}; }


class FaultDrill;

const std::string kFourthDetailFailed = "读取订单 " + ShopSites::DemoOrders(ShopSites::kDemoPaidOrders)[3].id +
                                        " 的收货地址失败，获取未完成；已添加的 3 个收件人留在地址框中，请稍后重新获取";
const std::string kNoneShipped = "同步完成\n已发货 0 单，发货未成功 2 单，未核对 0 单";
const std::string kNoneChecked = "同步完成\n已发货 0 单，发货未成功 0 单，未核对 2 单";
// Esc during a run stops it: the row under way and the rest wait on, a post cut short is left to be checked.
const std::string kStoppedOnFirstPage = "已停止发货：已处理 0 单，未处理 2 单\n已发货 0 单，发货未成功 0 单，未核对 0 单";
const std::string kStoppedOnFirstPost = "已停止发货：已处理 1 单，未处理 1 单\n已发货 0 单，发货未成功 0 单，未核对 1 单";

enum class Site { Platform, Shop };

// One request of the program: where the sandbox answers it, how the shop keeper makes it, how its success
// shows, and what the shop keeper must be told when it fails. Network faults (a stall ended by Esc, 500, a
// page instead of JSON, a cut body, a reset) expect `unanswered`; the 5 MB refusal expects `huge`; `besides`
// holds the faults a flow tells apart. A shop request names the shop sites as its site: the fixture then
// starts them, signs the shop in and faults them the way it does the platform.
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
  Site site = Site::Platform;
  int faultAfter = 0;  // requests to the path that go through before the fault holds
  // What the flow must show after the fault besides its message; it may change what `Prepared` must give
  // now, for what a failed run keeps on purpose (lines fetched before the fault).
  void (FaultDrill::*alsoAfterFault)(const Flow& flow, Fault fault, std::vector<std::string>& prepared) = nullptr;
  void (FaultDrill::*retry)() = nullptr;  // how the shop keeper tries again; empty: `act` once more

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

// Presses Esc once the faulted request has reached the sandbox (`requests` counts past `after`) and the
// window shows its wait or runs its job; the key goes to the front window as the window system sends it.
class EscOnceWaiting {
 public:
  EscOnceWaiting(std::function<int()> requests, int after, QWidget* window, std::function<bool()> jobRuns) {
    const int before = requests() + after;
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this, requests, window, before, jobRuns] {
      if (requests() <= before || !(BusyCursor() || jobRuns())) return;
      poll_.stop();
      pressed = true;
      waitText = jobRuns() ? "job" : WaitText();
      QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                       : QApplication::activeWindow()    ? QApplication::activeWindow()
                                                         : window;
      QTest::keyClick(front->windowHandle(), Qt::Key_Escape);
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
    platform = testing::StartSeededPlatform(S(runDir.path()), kSeed);
    ASSERT_NE(platform, nullptr);
    testing::WriteSiteFile(S(runDir.path()), {.host = platform->Host()});
    InstallUiEventPump();
    LoadProgramState(program, RunPathsOf(S(runDir.path())));
    window = std::make_unique<ProgramWindow>(program, RunPathsOf(S(runDir.path())), views.Factory());
    window->window.show();
    target = S(runDir.filePath("orders.xls"));
    std::ofstream(target, std::ios::binary) << kEarlierFile;
  }

  void TearDown() override {
    bulk.reset();
    window.reset();
    platform->Stop();
    if (shop) {
      SetExtraCaFile("");
      shop->Stop();
    }
    SetEventPump({});
  }

  // The shop sites over https, their certificate trusted, the shop signed in on both hosts.
  void StartShop() {
    shop = std::make_unique<ShopSites>();
    ASSERT_TRUE(shop->Start());
    const std::string certificate = S(runDir.filePath("shop.crt"));
    ASSERT_TRUE(testing::TrustShopSites(*shop, certificate));
    testing::SignInDemoShop(program.shop, *shop);
    ASSERT_FALSE(program.shop.logisticsCookie.empty());
  }
  int Requests(const Flow& flow) const {
    return flow.site == Site::Shop ? shop->RequestCount(flow.path) : platform->RequestCount(flow.path);
  }
  void SetFault(const Flow& flow, sandbox::FaultSwitch fault) {
    if (flow.site == Site::Shop) {
      shop->SetFault(flow.path, fault);
    } else {
      platform->SetFault(flow.path, fault);
    }
  }
  void ClearFaults() {
    platform->ClearFaults();
    if (shop) shop->ClearFaults();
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
    auto* view = static_cast<testing::FakeWebView*>(Find<WebView>("会员中心网页"));
    view->cookieText = cookie.substr(0, cookie.find(';'));
    view->cookiesFor = [session = view->cookieText](const std::string&) { return session; };
  }

  // The box ends with a line break, so that fetched lines stand on lines of their own.
  void PrepareFetch() {
    PrepareWithChoice();
    ReceiverBox()->setPlainText(ReceiverBox()->toPlainText() + "\n");
  }
  // The shop's first two paid orders bought as gifts with tracking numbers, listed in the bulk-shipping
  // window and waiting to be shipped.
  void PrepareShipping() {
    PrepareWithChoice();
    platform->SetTrackingDelay(0);
    std::string receipt;
    const tessaloy::ReceiverBox box{.contains = [&](const std::string& text) { return receipt.find(text) != std::string::npos; },
                          .append = [&](const std::string& text) { receipt += text; }};
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(program.shopClient.FetchOrderReceiver(program.shop, shop->PaidOrders()[i].id, box));
    const JsonDocument placed = program.memberClient.PlaceOrder(OrderParameters("11", "52", EncodeParam(receipt)));
    ASSERT_EQ(placed.GetText("status"), "1") << placed.GetText("msg");
    std::filesystem::create_directories(S(runDir.filePath("config/tmp")));
    bulk = std::make_unique<BulkShipWindow>(
        program, &window->window,
        BulkShipFiles{RunPathsOf(S(runDir.path())).savedAnswers, RunPathsOf(S(runDir.path())).ledger});
    bulk->show();
    bulk->OnOpen();
    ASSERT_EQ(bulk->ui.orderList->topLevelItemCount(), 2);
    for (int row = 0; row < 2; ++row) ASSERT_TRUE(IsWaitingRow(ShipRow(row))) << ShipRow(row).state;
    ASSERT_TRUE(bulk->ui.startShippingButton->isEnabled());
  }

  // The shop signed in through the store login window once, its trade session confirmed and stored.
  void PrepareStoreLogin() {
    PrepareWithChoice();
    messages.Clear();
    StoreLogin();
    ASSERT_EQ(messages.Texts(), Strings{kStoreLoginConfirmed});
    ASSERT_FALSE(ReadStoredShop(RunPathsOf(S(runDir.path())).shopFile).tradeCookie.empty());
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
  // The fetch runs as a job: the click returns at once, the run ends with its message.
  void FetchOrders() {
    QSignalSpy ended(&window->shopPanel, &ShopPanel::fetchEnded);
    Click("订单获取_按扭1");
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the fetch ended";
  }
  // A new sign-in in the store login window: the logistics tools page names the seller, which has the trade
  // session confirmed; then the window is closed.
  void StoreLogin() {
    const std::string cookies = shop->SignIn(ShopSites::kAccount, ShopSites::kPassword);
    QObject guard;  // the timer does nothing once this step is over
    bool opened = false;
    QTimer::singleShot(0, &guard, [&] {
      auto* dialog = qobject_cast<StoreLoginWindow*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      opened = true;
      auto& view = *static_cast<testing::FakeWebView*>(dialog->View());
      view.markup = "<html><head><script>AES_CONFIG.username = \"" + std::string(ShopSites::kSellerNick) +
                    "\";</script></head><body>物流工具</body></html>";
      view.cookieText = cookies;
      view.FirePageLoaded();
      dialog->reject();
    });
    Click("添加店铺_按扭");
    EXPECT_TRUE(opened) << "no modal store login window";
  }
  // The run asks once before it posts anything; it runs as a job and ends with its message.
  void Ship() {
    if (RowsToPost(bulk->Rows()) > 0) messages.AnswerNext(true);
    QSignalSpy ended(bulk.get(), &BulkShipWindow::shippingEnded);
    QTest::mouseClick(bulk->ui.startShippingButton, Qt::LeftButton);
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the run ended";
  }
  // A row that did not ship waits again once the list is read anew.
  void QueryAndShip() {
    QueryPlacedOrders();
    Ship();
  }
  void Download() {
    SetNextSaveFileName(target);
    QSignalSpy ended(&window->memberCentre, &MemberCentreTab::downloadEnded);
    static_cast<testing::FakeWebView*>(Find<WebView>("会员中心网页"))
        ->FireDownloadRequested("http://" + platform->Host() + "/Order/export/orders.xls");
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the download ended";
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
  // Every paid order of the shop stands in the box once, behind the lines typed before.
  bool Fetched() {
    const std::string box = S(ReceiverBox()->toPlainText());
    for (const sandbox::PaidOrder& order : shop->PaidOrders()) {
      const size_t first = box.find(order.id);
      if (first == std::string::npos || box.find(order.id, first + 1) != std::string::npos) return false;
    }
    return messages.Texts() == Strings{kFetchDone} && BoxLines().size() == 3 + shop->PaidOrders().size();
  }
  // A row shipped by the faulted run reads so from the ledger once the list is read anew.
  bool Shipped() {
    for (int row = 0; row < 2; ++row)
      if (ShipRow(row).state != kShippedState && ShipRow(row).state != kShippedBeforeState) return false;
    return shop->Shipments().size() == 2 && shop->PaidOrders().size() == ShopSites::kDemoPaidOrders - 2 &&
           messages.LastText().starts_with(kShippingDone);
  }
  // The rows were consigned but their check failed: they are left to be checked in the shop, and a new run
  // finds nothing to send.
  bool NothingSentAgain() {
    return messages.Texts() == Strings{kShippingDone} && shop->RequestCount(kConsignPost) == 2 &&
           shop->Shipments().size() == 2;
  }

  // The new session is confirmed and stored.
  bool StoreConfirmed() {
    return messages.Texts() == Strings{kStoreLoginConfirmed} &&
           ReadStoredShop(RunPathsOf(S(runDir.path())).shopFile).tradeCookie == program.shop.tradeCookie;
  }

  Strings BoxLines() {
    Strings lines;
    for (const QString& line : ReceiverBox()->toPlainText().split('\n'))
      if (!line.trimmed().isEmpty()) lines.push_back(S(line.trimmed()));
    return lines;
  }
  ShippingRow ShipRow(int row) {
    const ShippingRow shown = bulk->Rows().at(static_cast<std::size_t>(row));
    EXPECT_EQ(S(bulk->ui.orderList->topLevelItem(row)->text(9)), shown.state) << "the list shows the row's state";
    return shown;
  }

  // The fetch keeps what the box held and the lines of the orders read before the fault, in their order.
  void FetchKeptItsLines(const Flow& flow, Fault, Strings& prepared) {
    const std::string typed = prepared.front().substr(std::string("box: ").size());
    const std::string box = S(ReceiverBox()->toPlainText());
    ASSERT_TRUE(box.starts_with(typed)) << box.substr(0, 300);
    const std::string fetched = box.substr(typed.size());
    const Strings lines = SplitNonEmpty(fetched, "\n");
    // Each sold-orders page that went through brought its orders; each detail page its line.
    const size_t expected = static_cast<size_t>(flow.path == kSoldPath ? flow.faultAfter * ShopSites::kPageSize
                                                                        : flow.faultAfter);
    ASSERT_EQ(lines.size(), expected) << fetched.substr(0, 300);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i].ends_with("," + shop->PaidOrders()[i].id)) << lines[i];
    prepared.front() = "box: " + box;
    EXPECT_TRUE(Find<QPushButton>("订单获取_按扭1")->isEnabled());
  }

  // Shipping keeps its rows, tells each one how it ended, calls a row shipped (or not) only as the shop
  // shows it, posts nothing for a row whose consign page failed, and counts as its rows say. Only a stop (Esc
  // on a stall) leaves rows waiting.
  void ShipKeptItsRows(const Flow&, Fault fault, Strings&) {
    ASSERT_EQ(bulk->ui.orderList->topLevelItemCount(), 2);
    SCOPED_TRACE(ShipRow(0).state + " / " + ShipRow(1).state);
    int shipped = 0, failed = 0, unchecked = 0, pageFailed = 0, notReached = 0;
    for (int row = 0; row < 2; ++row) {
      const ShippingRow r = ShipRow(row);
      bool waiting = false;
      for (const sandbox::PaidOrder& order : shop->PaidOrders()) waiting = waiting || order.id == r.order.tradeId;
      // A row left unchecked makes no claim; every other row says whether the shop still waits for it.
      const bool unsure = r.state == "发货状态请到淘宝后台核对" || r.state == "发货提交后已停止，请到淘宝后台核对";
      if (r.state == kWaitingShipState) {
        EXPECT_TRUE(waiting) << row;
      } else if (!unsure) {
        EXPECT_EQ(r.state == kShippedState, !waiting) << row << " " << r.state;
      }
      EXPECT_FALSE(r.state.empty()) << row;
      if (r.state.starts_with("读取发货页面失败") || r.state == "店铺登陆已过期，请重新登陆店铺") ++pageFailed;
      if (r.state == kWaitingShipState) {
        ++notReached;
      } else if (r.state == kShippedState) {
        ++shipped;
      } else if (unsure) {
        ++unchecked;
      } else {
        ++failed;
      }
    }
    if (fault != Fault::Delay) {
      EXPECT_EQ(notReached, 0);
    }
    // Only rows whose consign page came are posted (curl may send a post again on a kept-alive connection
    // that died before any answer, so posted rows are counted at least once).
    if (pageFailed + notReached > 0) {
      EXPECT_EQ(shop->RequestCount(kConsignPost), 2 - pageFailed - notReached);
    } else {
      EXPECT_GE(shop->RequestCount(kConsignPost), 2);
    }
    const std::string head = notReached == 0 ? std::string(kShippingDone)
                                             : "已停止发货：已处理 " + std::to_string(2 - notReached) + " 单，未处理 " +
                                                   std::to_string(notReached) + " 单";
    EXPECT_EQ(messages.LastText(), head + "\n已发货 " + std::to_string(shipped) + " 单，发货未成功 " +
                                       std::to_string(failed) + " 单，未核对 " + std::to_string(unchecked) + " 单");
    EXPECT_TRUE(bulk->ui.startShippingButton->isEnabled());
    EXPECT_FALSE(bulk->ui.stopShippingButton->isEnabled());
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
    state.push_back("kept entries: " + std::to_string(program.memberLists.gifts.size()) + " gifts, " +
                    std::to_string(program.memberLists.senderAddresses.size()) + " senders");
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
    if (shop) state.push_back("stored trade session: " + ReadStoredShop(RunPathsOf(S(runDir.path())).shopFile).tradeCookie);
    return state;
  }

  QTemporaryDir runDir;
  std::unique_ptr<sandbox::GiftPlatform> platform;
  std::unique_ptr<ShopSites> shop;  // only for the flows that need the shop
  testing::FakeWebViewFactory views;
  testing::MessageRecorder messages;
  Program program;
  std::unique_ptr<ProgramWindow> window;
  std::unique_ptr<BulkShipWindow> bulk;
  std::string target;  // where the member-centre download is saved
};

const Flow kFlows[] = {
    {"Login", "/Api/userinfo", &FaultDrill::PrepareWithChoice, &FaultDrill::LogIn, &FaultDrill::LoggedIn,
     kLoginSucceeded, {kLoginUnanswered}, {kLoginFailed}, {{Fault::Delay, Stopped("已停止登陆")}}},
    {"GiftList", "/Api/lipin_info", &FaultDrill::PrepareCommon, &FaultDrill::LogIn, &FaultDrill::ListsLoaded, "",
     {"读取礼品列表失败：没有得到平台的有效回复，请稍后重新登陆再试"}, Cut(std::string("读取礼品列表失败：") + kFlood),
     {{Fault::Delay, Stopped("已停止读取礼品列表")}}},
    {"SenderList", "/Api/get_address", &FaultDrill::PrepareCommon, &FaultDrill::LogIn, &FaultDrill::ListsLoaded, "",
     {"读取发货地址失败：没有得到平台的有效回复，请稍后重新登陆再试"}, Cut(std::string("读取发货地址失败：") + kFlood),
     {{Fault::Delay, Stopped("已停止读取发货地址")}}},
    {"Differentiator", "/Api/order_sn", &FaultDrill::PrepareWithChoice, &FaultDrill::Differentiate,
     &FaultDrill::Differentiated, "已找到", {kDifferentiateUnanswered}, Cut(kFlood),
     {{Fault::Delay, Stopped("已停止区分订单")}}},
    {"Purchase", "/Api/immediately_order", &FaultDrill::PrepareWithChoice, &FaultDrill::Purchase,
     &FaultDrill::Purchased, "下单成功", {kPurchaseUnanswered}, Cut(kFlood)},
    {"PlacedOrderQuery", "/Api/get_order", &FaultDrill::PrepareBulkShipping, &FaultDrill::QueryPlacedOrders,
     &FaultDrill::OrdersListed, "", {kOrdersUnanswered}, {"暂无订单", MessageKind::Information},
     {{Fault::Delay, Stopped("已停止查询已下的礼品订单")}}},
    {"MemberDownload", "/Order/export/orders.xls", &FaultDrill::PrepareDownload, &FaultDrill::Download,
     &FaultDrill::Downloaded, "下载完成", {"文件下载失败：没有收到完整的回答，请检查网络后重试"},
     {"文件下载失败：服务器给的是网页而不是文件，可能登录已过期，请重新登陆后再下载"},
     {{Fault::ServerError, {"文件下载失败：服务器回答 500，请稍后重试"}},
      {Fault::HtmlPage, {"文件下载失败：服务器给的是网页而不是文件，可能登录已过期，请重新登陆后再下载"}},
      {Fault::Delay, Stopped("已停止下载文件")}}},
    // The second sold-orders page fails: the first page's fifteen lines stay.
    {"OrderFetchSoldOrders", kSoldPath, &FaultDrill::PrepareFetch, &FaultDrill::FetchOrders, &FaultDrill::Fetched,
     kFetchDone, {kShopSessionExpired}, {kShopSessionExpired},
     {{Fault::Delay, Stopped("已停止获取，已添加的 15 个收件人留在地址框中")}}, Site::Shop, 1,
     &FaultDrill::FetchKeptItsLines},
    // The fourth detail page fails: three lines stay.
    {"OrderFetchDetail", kDetailPath, &FaultDrill::PrepareFetch, &FaultDrill::FetchOrders, &FaultDrill::Fetched,
     kFetchDone, {kFourthDetailFailed}, {kFourthDetailFailed},
     {{Fault::Delay, Stopped("已停止获取，已添加的 3 个收件人留在地址框中")}}, Site::Shop, 3,
     &FaultDrill::FetchKeptItsLines},
    // Nothing is posted for a row whose page failed; Esc on the stalled page of the first row stops the run
    // with both rows waiting.
    {"ShipConsignPage", kConsignPage, &FaultDrill::PrepareShipping, &FaultDrill::Ship, &FaultDrill::Shipped, "",
     {kNoneShipped}, {kNoneShipped}, {{Fault::Delay, Stopped(kStoppedOnFirstPage)}}, Site::Shop, 0,
     &FaultDrill::ShipKeptItsRows, &FaultDrill::QueryAndShip},
    // A post whose answer did not come is found out by the check, every failed one as not shipped; Esc on the
    // stalled first post stops the run, and that post, which the shop takes only later, is left to be checked.
    {"ShipConsignPost", kConsignPost, &FaultDrill::PrepareShipping, &FaultDrill::Ship, &FaultDrill::Shipped, "",
     {kNoneShipped}, {kNoneShipped}, {{Fault::Delay, {kStoppedOnFirstPost}}}, Site::Shop, 0,
     &FaultDrill::ShipKeptItsRows, &FaultDrill::QueryAndShip},
    // The check after the posts fails: the rows are left to be checked in the shop, none is called shipped.
    {"ShipCheck", kSoldPath, &FaultDrill::PrepareShipping, &FaultDrill::Ship, &FaultDrill::NothingSentAgain, "",
     {kNoneChecked}, {kNoneChecked}, {}, Site::Shop, 0, &FaultDrill::ShipKeptItsRows},
    // An unconfirmed session is kept for the run but not stored, and the window says nothing of it: the
    // confirmation answers only yes or no.
    {"StoreLoginConfirmation", kSoldPath, &FaultDrill::PrepareStoreLogin, &FaultDrill::StoreLogin,
     &FaultDrill::StoreConfirmed, kStoreLoginConfirmed, {""}, {""}, {}, Site::Shop},
};

TEST_P(FaultDrill, ToldClearlyNothingLostNoSuccessThenWorks) {
  const Flow& flow = kFlows[std::get<0>(GetParam())];
  const Fault fault = std::get<1>(GetParam());
  if (flow.site == Site::Shop) StartShop();
  ASSERT_FALSE(HasFatalFailure());
  (this->*flow.prepare)();
  ASSERT_FALSE(HasFatalFailure());
  Strings before = Prepared();

  SetFault(flow, {fault, fault == Fault::Delay ? kStallMs : 0, flow.faultAfter});
  messages.Clear();
  const int requestsBefore = Requests(flow);
  if (fault == Fault::Delay) {
    EscOnceWaiting esc([&] { return Requests(flow); }, flow.faultAfter, &window->window,
                       [&] {
                         return window->shopPanel.Fetching() || window->memberCentre.Downloading() ||
                                (bulk && bulk->Shipping());
                       });
    (this->*flow.act)();
    EXPECT_TRUE(esc.pressed);
    EXPECT_FALSE(esc.waitText.empty()) << "a wait says what it waits for";
  } else {
    (this->*flow.act)();
  }
  EXPECT_GT(Requests(flow), requestsBefore + flow.faultAfter) << "the faulted request was made";

  // Told clearly: the last message says what failed, in a box of readable length.
  const Expect expected = flow.Expected(fault);
  if (expected.text.empty()) {
    EXPECT_EQ(messages.Texts(), Strings{});
  } else {
    ASSERT_FALSE(messages.Messages().empty());
    const testing::MessageRecorder::Message& last = messages.Messages().back();
    if (expected.startOnly) {
      EXPECT_TRUE(last.text.starts_with(expected.text)) << last.text.substr(0, 300);
    } else {
      EXPECT_EQ(last.text, expected.text);
    }
    EXPECT_EQ(last.kind, expected.kind);
  }
  for (const auto& message : messages.Messages()) {
    EXPECT_LE(Q(message.text).size(), 1002) << message.text.substr(0, 300);
    if (!flow.successStart.empty()) {
      EXPECT_FALSE(message.text.starts_with(flow.successStart)) << message.text;
    }
  }
  if (flow.alsoAfterFault) (this->*flow.alsoAfterFault)(flow, fault, before);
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
  ClearFaults();
  messages.Clear();
  (this->*(flow.retry ? flow.retry : flow.act))();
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
