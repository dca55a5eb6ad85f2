// "开始发货" through the real window, against the sandbox's Gift platform and shop sites.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "bulkship/ui/bulk_ship_window.hpp"
#include "orders/purchase_ledger.hpp"
#include "rundir/run_directory.hpp"
#include "sandbox/gift_platform.hpp"
#include "sandbox/shop_sites.hpp"
#include "support/event_pump.hpp"
#include "support/http_text.hpp"
#include "support/json_document.hpp"
#include "support/text.hpp"
#include "support/web_request.hpp"
#include "testing/qt/message_recorder.hpp"
#include "testing/shop_sites.hpp"
#include "testing/test_files.hpp"
#include "widgets/qt_text.hpp"
#include "widgets/ui_event_pump.hpp"

namespace tessaloy {
namespace {

using sandbox::ShopSites;

constexpr char kSoldPath[] = "/trade/itemlist/asyncSold.htm";
constexpr char kConsignPage[] = "GET /user/consign.htm";
constexpr char kConsignPost[] = "POST /user/consign.htm";

class BulkShipRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runDirectory = scratch.path();
    std::filesystem::create_directories(runDirectory + "/config/tmp");
    ASSERT_TRUE(platform.Loaded());
    ASSERT_TRUE(platform.Start());
    ASSERT_TRUE(sites.Start());
    ASSERT_TRUE(testing::TrustShopSites(sites, runDirectory + "/shop.crt"));
    InstallUiEventPump();

    program.siteProfile = SiteProfile(platform.Host(), "礼品云仓");
    sandbox::Account account;
    account.username = "shipper";
    account.password = "ship-pass";
    account.balanceCents = 100000;
    account.level = "金牌会员";
    account.addresses.push_back(
        sandbox::SenderAddress{"71", "李四", "13900139000", "浙江省", "杭州市", "余杭区", "仓前街道 8 号", "311100"});
    platform.PutAccount(account);
    program.memberClient.FetchUserInfo("shipper", "ship-pass");
    testing::SignInDemoShop(program.shop, sites);
  }

  void TearDown() override {
    SetEventPump({});
    SetExtraCaFile("");
    sites.Stop();
    platform.Stop();
  }

  // A purchase as the shop keeper makes it: the receiver lines of the shop's first paid orders, fetched from
  // their detail pages, each ending with its Taobao order number. Gives those numbers.
  std::vector<std::string> Purchase(int orders) {
    ReceiverBox box{.contains = [this](const std::string& text) { return FindText(receipt, text) > 0; },
                    .append = [this](const std::string& text) { receipt += text; }};
    std::vector<std::string> ids;
    for (int i = 0; i < orders; ++i) {
      ids.push_back(sites.PaidOrders()[static_cast<size_t>(i)].id);
      EXPECT_TRUE(program.shopClient.FetchOrderReceiver(program.shop, ids.back(), box));
    }
    const JsonDocument answer = program.memberClient.PlaceOrder(
        "type_id=" + platform.Gifts().front().itemId + "&delivery=71&receipt=" + EncodeParam(receipt));
    EXPECT_EQ(answer.GetText("status"), "1") << answer.GetText("msg");
    return ids;
  }

  // A purchase over orders of several shops, each order's receiver read from its own shop; the fetch kept
  // the orders in `fetchedFrom` with their shop, as a fetch from every shop does.
  struct ShopOrder {
    const ShopSession* shop;
    std::string id;
    bool fetchedFrom = true;
  };
  void PurchaseFromShops(const std::vector<ShopOrder>& orders) {
    receipt.clear();
    ReceiverBox box{.contains = [this](const std::string& text) { return FindText(receipt, text) > 0; },
                    .append = [this](const std::string& text) { receipt += text; }};
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(RunPathsOf(runDirectory).ledger).ok());
    for (const ShopOrder& order : orders) {
      ASSERT_TRUE(program.shopClient.FetchOrderReceiver(*order.shop, order.id, box)) << order.id;
      if (order.fetchedFrom) ASSERT_TRUE(ledger.NoteFetchedOrders(order.shop->shopName, {order.id}, "t").ok());
    }
    const JsonDocument answer = program.memberClient.PlaceOrder(
        "type_id=" + platform.Gifts().front().itemId + "&delivery=71&receipt=" + EncodeParam(receipt));
    ASSERT_EQ(answer.GetText("status"), "1") << answer.GetText("msg");
  }
  std::vector<std::string> ShippedIds(const std::string& account) const {
    std::vector<std::string> ids;
    for (const ShopSites::Shipment& shipment : sites.Shipments(account)) ids.push_back(shipment.order.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::string State(int row) const { return S(window->ui.orderList->topLevelItem(row)->text(9)); }
  std::string Cell(int row, int column) const { return S(window->ui.orderList->topLevelItem(row)->text(column)); }
  int RowOf(const std::string& tradeId) const {
    for (int row = 0; row < window->ui.orderList->topLevelItemCount(); ++row)
      if (Cell(row, 5) == tradeId) return row;
    return -1;
  }
  bool ShopWaits(const std::string& tradeId) const {
    for (const sandbox::PaidOrder& order : sites.PaidOrders())
      if (order.id == tradeId) return true;
    return false;
  }

  void OpenWindow() {
    window = std::make_unique<BulkShipWindow>(program, nullptr, Files());
    window->show();
    window->OnOpen();
  }

  // A click or key as the window system delivers it: to the window's QWindow, at the control's place.
  void ClickThroughWindow(QWidget* control, QPoint at = {}) {
    if (at.isNull()) at = control->rect().center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window.get(), at));
  }
  void KeyThroughWindow(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->windowHandle(), static_cast<Qt::Key>(key), modifiers);
  }

  // Clicks "开始发货" through the window and waits for the run's end (its message answered). `watch` sees the
  // window each time the run writes a row's state.
  void Ship(const std::function<void(int row)>& watch = {}) {
    QObject guard;  // the watch ends with this step
    QObject::connect(window->ui.orderList, &QTreeWidget::itemChanged, &guard, [&](QTreeWidgetItem* item, int) {
      if (watch) watch(window->ui.orderList->indexOfTopLevelItem(item));
    });
    if (RowsToPost(window->Rows()) > 0) messages.AnswerNext(true);  // the one question before a run
    QSignalSpy ended(window.get(), &BulkShipWindow::shippingEnded);
    ClickThroughWindow(window->ui.startShippingButton);
    EXPECT_TRUE(ended.count() > 0 || ended.wait(60000)) << "the run ended";
  }

  testing::ScratchDir scratch;
  std::string runDirectory;
  BulkShipFiles Files() const { return {RunPathsOf(runDirectory).savedAnswers, RunPathsOf(runDirectory).ledger}; }
  sandbox::GiftPlatform platform;
  ShopSites sites;
  Program program;
  std::string receipt;
  testing::MessageRecorder messages;
  std::unique_ptr<BulkShipWindow> window;
};

TEST_F(BulkShipRunTest, ShipsThePurchasedOrdersWithVisibleProgressAndFindsThemGoneFromTheShop) {
  platform.SetTrackingDelay(3600);  // the third parcel has no tracking number yet
  const std::vector<std::string> ids = Purchase(3);
  OpenWindow();
  ASSERT_EQ(window->ui.orderList->topLevelItemCount(), 3);
  ASSERT_TRUE(window->ui.startShippingButton->isEnabled());
  EXPECT_FALSE(window->ui.stopShippingButton->isEnabled());

  std::set<std::string> progress;
  bool locked = true;  // start, query, refill and removal stay off for the whole run; stop and the list stay on
  Ship([&](int) {
    progress.insert(S(window->ui.shippingProgress->text()));
    locked = locked && window->Shipping() && !window->ui.startShippingButton->isEnabled() &&
             !window->ui.queryButton->isEnabled() && !window->ui.lastOrdersButton->isEnabled() &&
             !window->ui.removeSelectedAction->isEnabled() && window->ui.stopShippingButton->isEnabled() &&
             window->ui.orderList->isEnabled();
  });
  EXPECT_TRUE(locked);
  EXPECT_TRUE(progress.count("发货进度：1/2")) << progress.size();
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"开始发货 2 单？",
                                                        "同步完成\n已发货 2 单，发货未成功 0 单，未核对 0 单，1 单尚未出单号"}));
  EXPECT_EQ(S(window->ui.shippingProgress->text()), "同步完成\n已发货 2 单，发货未成功 0 单，未核对 0 单，1 单尚未出单号");
  EXPECT_TRUE(window->ui.startShippingButton->isEnabled());
  EXPECT_FALSE(window->ui.stopShippingButton->isEnabled());

  const std::vector<sandbox::Order> placed = platform.Orders();
  for (int i = 0; i < 3; ++i) {
    const int row = RowOf(ids[i]);
    ASSERT_GE(row, 0) << ids[i];
    const bool hasNumber = !Cell(row, 4).empty();
    EXPECT_EQ(hasNumber, i != 2) << ids[i];
    EXPECT_EQ(State(row), hasNumber ? "已发货" : "待同步") << ids[i];
    EXPECT_EQ(ShopWaits(ids[i]), !hasNumber) << ids[i];
    EXPECT_EQ(std::filesystem::exists(runDirectory + "/config/tmp/" + ids[i] + ".html"), hasNumber) << ids[i];
  }
  const std::vector<ShopSites::Shipment> shipments = sites.Shipments();
  ASSERT_EQ(shipments.size(), 2u);
  for (const ShopSites::Shipment& shipment : shipments) {
    const int row = RowOf(shipment.order.id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(shipment.companyCode, Cell(row, 3));
    EXPECT_EQ(shipment.mailNo, Cell(row, 4));
  }

  // A second run finds nothing to post, asks nothing and sends nothing; the parcel without a number still waits.
  messages.Clear();
  const int posts = sites.ConsignPostCount();
  Ship();
  EXPECT_EQ(sites.ConsignPostCount(), posts);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"同步完成\n已发货 0 单，发货未成功 0 单，未核对 0 单，1 单尚未出单号"});
}

TEST_F(BulkShipRunTest, AnEndedShopSessionMarksTheRowsAndPostsNothing) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(2);
  OpenWindow();
  sites.ExpireSessions();
  const int queries = sites.RequestCount(kSoldPath);
  Ship();
  for (const std::string& id : ids) EXPECT_EQ(State(RowOf(id)), "店铺登陆已过期，请重新登陆店铺") << id;
  EXPECT_EQ(sites.ConsignPostCount(), 0);
  EXPECT_EQ(sites.RequestCount(kSoldPath), queries);  // nothing was posted, so nothing to check
  EXPECT_EQ(messages.LastText(), "同步完成\n已发货 0 单，发货未成功 2 单，未核对 0 单");
}

// Two shops signed in: each row goes through the shop its order was fetched from (the other would refuse
// it), an order the ledger does not know through the selected one, and the list names each row's shop. With
// one shop's session ended, its rows say so and the other shop's rows ship.
TEST_F(BulkShipRunTest, EachOrderShipsThroughItsOwnShop) {
  platform.SetTrackingDelay(0);
  const ShopSession& second = program.otherShops.emplace_back();
  testing::SignInSecondDemoShop(program.otherShops.back(), sites);
  const std::vector<sandbox::PaidOrder> firstOrders = sites.PaidOrders();
  const std::vector<sandbox::PaidOrder> secondOrders = sites.PaidOrders(ShopSites::kSecondAccount);
  PurchaseFromShops({{&second, secondOrders[0].id},
                     {&program.shop, firstOrders[0].id},
                     {&second, secondOrders[1].id},
                     {&program.shop, firstOrders[1].id, false}});
  OpenWindow();
  ASSERT_EQ(window->ui.orderList->columnCount(), 11);
  EXPECT_EQ(S(window->ui.orderList->headerItem()->text(10)), "店铺");
  ASSERT_EQ(window->ui.orderList->topLevelItemCount(), 4);
  for (const auto& [id, shop] : {std::pair{firstOrders[0].id, ShopSites::kSellerNick},
                                 std::pair{firstOrders[1].id, ShopSites::kSellerNick},
                                 std::pair{secondOrders[0].id, ShopSites::kSecondSellerNick},
                                 std::pair{secondOrders[1].id, ShopSites::kSecondSellerNick}}) {
    ASSERT_GE(RowOf(id), 0) << id;
    EXPECT_EQ(Cell(RowOf(id), 10), shop) << id;
  }
  Ship();
  EXPECT_EQ(messages.LastText(), "同步完成\n已发货 4 单，发货未成功 0 单，未核对 0 单");
  for (int row = 0; row < 4; ++row) EXPECT_EQ(State(row), "已发货") << Cell(row, 5);
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kAccount), 2);
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kSecondAccount), 2);
  EXPECT_EQ(ShippedIds(ShopSites::kAccount), (std::vector<std::string>{std::min(firstOrders[0].id, firstOrders[1].id),
                                                                        std::max(firstOrders[0].id, firstOrders[1].id)}));
  EXPECT_EQ(ShippedIds(ShopSites::kSecondAccount),
            (std::vector<std::string>{std::min(secondOrders[0].id, secondOrders[1].id),
                                      std::max(secondOrders[0].id, secondOrders[1].id)}));

  // The second shop's session ends: its row says so and sends nothing, the first shop's row ships.
  window.reset();
  messages.Clear();
  PurchaseFromShops({{&second, secondOrders[2].id}, {&program.shop, firstOrders[2].id}});
  sites.ExpireSessions(ShopSites::kSecondAccount);
  OpenWindow();
  Ship();
  EXPECT_EQ(State(RowOf(secondOrders[2].id)), "店铺 演示二店 登陆已过期，请重新登陆店铺");
  EXPECT_EQ(State(RowOf(firstOrders[2].id)), "已发货");
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kAccount), 3);
  EXPECT_EQ(sites.ConsignPostCount(ShopSites::kSecondAccount), 2);
  EXPECT_EQ(messages.LastText(), "同步完成\n已发货 1 单，发货未成功 1 单，未核对 0 单");
}

// 停止 through the window ends the run at once: no request of the shop after it but the check of the row
// already posted.
TEST_F(BulkShipRunTest, StopEndsTheRunAtOnceAndTheRestKeepWaiting) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(4);
  OpenWindow();
  ASSERT_EQ(window->ui.orderList->topLevelItemCount(), 4);
  sites.SetAnswerDelay(150);  // a shop far away
  int pagesAtStop = -1;
  Ship([&](int row) {
    if (pagesAtStop >= 0 || row != 0) return;
    pagesAtStop = sites.RequestCount(kConsignPage);
    ClickThroughWindow(window->ui.stopShippingButton);
  });
  sites.SetAnswerDelay(0);
  ASSERT_EQ(pagesAtStop, 1);
  EXPECT_EQ(sites.RequestCount(kConsignPage), 1) << "nothing was asked of the shop after the stop";
  EXPECT_EQ(State(0), "已发货");
  for (int row = 1; row < 4; ++row) EXPECT_EQ(State(row), "待同步") << row;
  EXPECT_EQ(sites.Shipments().size(), 1u);
  EXPECT_EQ(messages.LastText(), "已停止发货：已处理 1 单，未处理 3 单\n已发货 1 单，发货未成功 0 单，未核对 0 单");
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Information);
  EXPECT_EQ(S(window->ui.rowCount->text()), "列表中共 4 条订单，待发货 3 条");

  // The next run ships the rest.
  Ship();
  for (int row = 0; row < 4; ++row) EXPECT_EQ(State(row), "已发货") << row;
  for (const std::string& id : ids) EXPECT_FALSE(ShopWaits(id)) << id;
}

// A stop while the consign post waits for its answer: the post went out, so the row is checked after the
// stop. The shop takes it only after the check: the row is left to be checked, and the next run asks the
// shop before posting again and posts nothing.
TEST_F(BulkShipRunTest, AStopWhileAConsignPostWaitsChecksThatRowAndTheNextRunAsksFirst) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(3);
  OpenWindow();
  sites.SetFault(kConsignPost, sandbox::FaultSwitch{sandbox::Fault::Delay, 1500});
  messages.AnswerNext(true);
  QSignalSpy ended(window.get(), &BulkShipWindow::shippingEnded);
  ClickThroughWindow(window->ui.startShippingButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sites.RequestCount(kConsignPost) == 1; }, 60000));
  const int checksAtStop = sites.RequestCount(kSoldPath);
  ClickThroughWindow(window->ui.stopShippingButton);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
  EXPECT_EQ(sites.RequestCount(kConsignPost), 1);
  EXPECT_GT(sites.RequestCount(kSoldPath), checksAtStop) << "the posted row was checked after the stop";
  EXPECT_EQ(State(0), "发货提交后已停止，请到淘宝后台核对");
  EXPECT_EQ(State(1), "待同步");
  EXPECT_EQ(State(2), "待同步");
  EXPECT_EQ(messages.LastText(), "已停止发货：已处理 1 单，未处理 2 单\n已发货 0 单，发货未成功 0 单，未核对 1 单");
  EXPECT_EQ(messages.Messages().back().kind, MessageKind::Warning);

  // The stalled post reaches the shop; read anew, the row asks the shop first and is found shipped.
  const std::string stalled = Cell(0, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ShopWaits(stalled); }, 60000));
  sites.ClearFaults();
  OpenWindow();
  EXPECT_EQ(State(RowOf(stalled)), "待同步（上次：已提交，结果未核对）");
  Ship();
  for (const std::string& id : ids) EXPECT_EQ(State(RowOf(id)), "已发货") << id;
  EXPECT_EQ(sites.RequestCount(kConsignPost), 3) << "the stalled order was not posted again";
  EXPECT_EQ(sites.Shipments().size(), 3u);
}

// Closing the window during a run asks: 取消 lets the run go on, 关闭 stops it; the window closes once the
// run has ended.
TEST_F(BulkShipRunTest, ClosingTheWindowDuringARunAsksThenStopsItAndCloses) {
  platform.SetTrackingDelay(0);
  Purchase(3);
  OpenWindow();
  sites.SetAnswerDelay(100);
  int closes = 0;
  bool runningAfterCancel = false, heldAfterClose = false;
  Ship([&](int row) {
    if (closes == 0 && row == 0) {
      ++closes;
      messages.AnswerNext(false);  // 取消
      window->close();
      runningAfterCancel = window->Shipping() && window->isVisible();
    } else if (closes == 1 && row == 1) {
      ++closes;
      messages.AnswerNext(true);  // 关闭
      window->close();
      heldAfterClose = window->isVisible();  // until the run has ended
    }
  });
  sites.SetAnswerDelay(0);
  ASSERT_EQ(closes, 2);
  EXPECT_TRUE(runningAfterCancel);
  EXPECT_TRUE(heldAfterClose);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Shipping());
  const std::vector<testing::MessageRecorder::Message>& shown = messages.Messages();
  ASSERT_EQ(shown.size(), 4u);  // the start question, two close questions, the closing message
  EXPECT_EQ(shown[1].kind, MessageKind::Question);
  EXPECT_EQ(shown[1].text, shown[2].text);
  EXPECT_EQ(sites.Shipments().size(), 2u);
  EXPECT_EQ(messages.LastText(), "已停止发货：已处理 2 单，未处理 1 单\n已发货 2 单，发货未成功 0 单，未核对 0 单");
}

// The list stays the shop keeper's during a run: a click selects, End scrolls, Ctrl+C copies; Esc stops it.
TEST_F(BulkShipRunTest, TheListScrollsSelectsAndCopiesDuringARunAndEscStopsIt) {
  platform.SetTrackingDelay(0);
  Purchase(12);
  OpenWindow();
  window->setWindowState(Qt::WindowNoState);
  window->resize(1000, 330);  // room for a few rows
  QTreeWidget* list = window->ui.orderList;
  ASSERT_EQ(list->topLevelItemCount(), 12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->maximum() > 0; }, 10000))
      << "the list is longer than its view";
  bool acted = false, selected = false, scrolled = false, shippingMeanwhile = false;
  std::string copied;
  Ship([&](int row) {
    if (acted || row != 0) return;
    acted = true;
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    ClickThroughWindow(list->viewport(), second.center());
    selected = list->topLevelItem(1)->isSelected() && list->selectedItems().size() == 1;
    KeyThroughWindow(Qt::Key_End);
    scrolled = QTest::qWaitFor([&] { return list->verticalScrollBar()->value() > 0; }, 10000);
    KeyThroughWindow(Qt::Key_C, Qt::ControlModifier);
    copied = S(QApplication::clipboard()->text());
    shippingMeanwhile = window->Shipping();
    KeyThroughWindow(Qt::Key_Escape);
  });
  ASSERT_TRUE(acted);
  EXPECT_TRUE(selected);
  EXPECT_TRUE(scrolled);
  EXPECT_TRUE(shippingMeanwhile);
  EXPECT_NE(copied.find(Cell(11, 5)), std::string::npos) << copied;
  EXPECT_TRUE(window->isVisible()) << "Esc stops the run, not the window";
  EXPECT_TRUE(messages.LastText().starts_with("已停止发货：已处理 1 单，未处理 11 单")) << messages.LastText();
}

TEST_F(BulkShipRunTest, AFailedCheckLeavesTheRowsToBeCheckedInTheShop) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(2);
  OpenWindow();
  sites.SetFault(kSoldPath, sandbox::FaultSwitch{sandbox::Fault::ServerError});
  Ship();
  for (const std::string& id : ids) {
    EXPECT_EQ(State(RowOf(id)), "发货状态请到淘宝后台核对") << id;
    EXPECT_FALSE(ShopWaits(id)) << id;  // shipped all the same
  }
  EXPECT_EQ(messages.LastText(), "同步完成\n已发货 0 单，发货未成功 0 单，未核对 2 单");
}

TEST_F(BulkShipRunTest, AnEmptyListHasNothingToShipAndNoShopLeavesTheButtonOff) {
  OpenWindow();
  window->ui.orderList->clear();
  messages.Clear();
  Ship();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"暂无订单需同步"});
  EXPECT_TRUE(window->ui.startShippingButton->isEnabled());

  program.shop.shopName.clear();
  BulkShipWindow noShop(program, nullptr, Files());
  EXPECT_FALSE(noShop.ui.startShippingButton->isEnabled());
  program.shop.shopName = ShopSites::kSellerNick;
  BulkShipWindow noRunDirectory(program);
  EXPECT_FALSE(noRunDirectory.ui.startShippingButton->isEnabled());
}

// The ledger remembers: a second window, a query and 最后订单 all show the order shipped and post nothing,
// and the order-number query shows what was recorded.
TEST_F(BulkShipRunTest, AnOrderShippedInOneWindowIsNotPostedAgainAfterAReopenOrTheLatestOrders) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(2);
  OpenWindow();
  Ship();
  ASSERT_EQ(sites.Shipments().size(), 2u);
  const int posts = sites.ConsignPostCount();

  for (const char* how : {"reopened", "latest orders"}) {
    if (std::string(how) == "reopened") {
      OpenWindow();
    } else {
      window->ui.lastOrdersButton->click();
    }
    for (const std::string& id : ids) EXPECT_EQ(State(RowOf(id)), "已发货（之前）") << how << " " << id;
    EXPECT_EQ(S(window->ui.rowCount->text()), "列表中共 2 条订单，待发货 0 条") << how;
    messages.Clear();
    Ship();  // nothing to post: no question either
    EXPECT_EQ(sites.ConsignPostCount(), posts) << how;
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"同步完成"}) << how;
  }

  messages.Clear();
  window->ui.orderNumber->setText(Q(ids[0]));
  window->ui.queryButton->click();
  ASSERT_EQ(messages.Texts().size(), 1u);
  const std::string history = messages.Texts().front();
  EXPECT_TRUE(history.starts_with("淘宝订单 " + ids[0] + " 的发货记录：\n")) << history;
  const sandbox::Order* placed = nullptr;
  const std::vector<sandbox::Order> orders = platform.Orders();
  for (const sandbox::Order& order : orders)
    if (order.recZipcode == ids[0]) placed = &order;
  ASSERT_NE(placed, nullptr);
  EXPECT_NE(history.find("  " + placed->courier + "  " + placed->trackingNo + "  已发货"), std::string::npos) << history;
  EXPECT_EQ(window->ui.orderList->topLevelItemCount(), 1);
}

// A parcel whose receiver is not the Taobao order's, a cancelled gift order and an order someone else
// shipped: nothing posted for the first two, and no row reads shipped for any of them.
TEST_F(BulkShipRunTest, WrongReceiverCancelledOrShippedElsewhereNeverReadsShipped) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(4);
  ASSERT_TRUE(sites.SetReceiver(ids[0], "吴敏，13510298876，广东省 深圳市 南山区 科技园南区深南大道9988号，518057"));
  for (const sandbox::Order& order : platform.Orders())
    if (order.recZipcode == ids[1]) {
      ASSERT_TRUE(platform.CancelOrder(order.orderNo));
    }
  ASSERT_TRUE(sites.ShipElsewhere(ids[2]));
  OpenWindow();
  Ship();
  EXPECT_EQ(State(RowOf(ids[0])), "收件人与淘宝订单不符，未发货");
  EXPECT_EQ(State(RowOf(ids[1])), "礼品订单已取消，未发货");
  EXPECT_EQ(State(RowOf(ids[2])), "发货未成功：该订单已发货，不能重复发货");
  EXPECT_EQ(State(RowOf(ids[3])), "已发货");
  EXPECT_EQ(sites.ConsignPostCount(), 2);  // the one shipped elsewhere and the last
  EXPECT_TRUE(ShopWaits(ids[0]));
  EXPECT_TRUE(ShopWaits(ids[1]));
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"开始发货 3 单？",
                                                        "同步完成\n已发货 1 单，发货未成功 3 单，未核对 0 单"}));

  // Read anew, the failures wait again with their reasons; the cancelled order is marked again, not posted.
  OpenWindow();
  EXPECT_EQ(State(RowOf(ids[0])), "待同步（上次：收件人与淘宝订单不符，未发货）");
  EXPECT_EQ(State(RowOf(ids[2])), "待同步（上次：该订单已发货，不能重复发货）");
  EXPECT_EQ(State(RowOf(ids[3])), "已发货（之前）");
}

// The program ended after "已提交" and before the look at the shop: the next run asks the shop first and
// posts again only an order that still waits.
TEST_F(BulkShipRunTest, AnOrderLeftSubmittedByACrashIsCheckedBeforeAnyNewPost) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(2);
  {
    PurchaseLedger ledger;
    ASSERT_TRUE(ledger.Open(RunPathsOf(runDirectory).ledger).ok());
    for (const sandbox::Order& order : platform.Orders()) {
      ASSERT_TRUE(ledger.NoteConsignment({order.recZipcode, order.courier, order.trackingNo,
                                          ConsignmentStage::Submitted, "", "2026-12-31 09:00:00"})
                      .ok());
    }
  }
  ASSERT_TRUE(sites.ShipElsewhere(ids[0]));  // that post went through before the end
  OpenWindow();
  for (const std::string& id : ids) EXPECT_EQ(State(RowOf(id)), "待同步（上次：已提交，结果未核对）") << id;
  Ship();
  EXPECT_EQ(State(RowOf(ids[0])), "已发货");
  EXPECT_EQ(State(RowOf(ids[1])), "已发货");
  EXPECT_EQ(sites.ConsignPostCount(), 1);  // only the order that still waited
  EXPECT_EQ(sites.Shipments().size(), 2u);
}

// The latest orders stop at 50: the window asks for the purchase's own time range.
TEST_F(BulkShipRunTest, APurchaseOfSixtyListsSixtyWhenTheLatestOrdersStopAtFifty) {
  platform.SetTrackingDelay(0);
  std::string receipt;
  for (int i = 0; i < 60; ++i)
    receipt += "收件人" + std::to_string(i) + ",1380000" + std::to_string(1000 + i) + ",浙江省 杭州市 西湖区 文三路" +
               std::to_string(i) + "号," + std::to_string(3000000 + i) + "\r\n";
  const std::time_t requestedAt = std::time(nullptr);
  const JsonDocument answer = program.memberClient.PlaceOrder(
      "type_id=" + platform.Gifts().front().itemId + "&delivery=71&receipt=" + EncodeParam(receipt));
  ASSERT_EQ(answer.GetText("status"), "1") << answer.GetText("msg");
  const PlacedPurchase purchase{.parcels = 60, .requestedAt = requestedAt, .answeredAt = std::time(nullptr)};

  window = std::make_unique<BulkShipWindow>(program, nullptr, Files(), purchase);
  window->show();
  window->OnOpen();
  EXPECT_EQ(platform.RequestCount("/Api/get_order"), 2);
  EXPECT_TRUE(platform.LastBody("/Api/get_order").ends_with(PurchaseQueryParameters(purchase)));
  EXPECT_EQ(window->ui.orderList->topLevelItemCount(), 60);
  EXPECT_EQ(S(window->ui.rowCount->text()), "列表中共 60 条订单，待发货 60 条");
  EXPECT_TRUE(messages.Texts().empty());

  // 最后订单 afterwards is the latest orders again.
  window->ui.lastOrdersButton->click();
  EXPECT_EQ(window->ui.orderList->topLevelItemCount(), 50);
}

// A ledger that cannot be opened is said once; shipping goes on, the shop refusing repeats itself.
TEST_F(BulkShipRunTest, ALedgerThatCannotBeOpenedIsToldAndShippingGoesOn) {
  platform.SetTrackingDelay(0);
  const std::vector<std::string> ids = Purchase(1);
  std::filesystem::create_directories(RunPathsOf(runDirectory).ledger);  // a folder where the file should be
  OpenWindow();
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_NE(messages.Texts().front().find(kConsignmentsConsequence), std::string::npos) << messages.Texts().front();
  messages.Clear();
  Ship();
  EXPECT_EQ(State(RowOf(ids[0])), "已发货");
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"开始发货 1 单？",
                                                        "同步完成\n已发货 1 单，发货未成功 0 单，未核对 0 单"}));
}

}  // namespace
}  // namespace tessaloy
