#include "bulkship/shipping_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/event_pump.hpp"
#include "support/json_document.hpp"

namespace tessaloy {
namespace {

using Outcome = ConsignResult::Outcome;

ShippingRow Row(std::string courier, std::string trackingNumber, std::string tradeId, std::string state) {
  return {.order = {.courier = std::move(courier), .trackingNumber = std::move(trackingNumber), .tradeId = std::move(tradeId)},
          .state = std::move(state)};
}

ShippingRow Waiting(std::string tradeId, std::string trackingNumber = "YT100") {
  return Row("圆通速递", std::move(trackingNumber), std::move(tradeId), "待同步");
}

// Records what the run asked for and answers with scripted outcomes (Submitted unless told).
struct FakeShop {
  std::vector<ConsignmentRecord> consigned;
  std::map<std::string, Outcome> outcomes;
  std::vector<std::pair<int, int>> progress;
  int pauses = 0;
  int waitingQueries = 0;
  WaitingOrderIds stillWaiting = std::unordered_set<std::string>{};

  ShippingCallbacks Callbacks() {
    return ShippingCallbacks{
        .consign =
            [this](const std::string&, const ConsignmentRecord& record) {
              consigned.push_back(record);
              const auto scripted = outcomes.find(record.tradeId);
              return ConsignResult{.outcome = scripted == outcomes.end() ? Outcome::Submitted : scripted->second,
                                   .status = "500 Internal Server Error",
                                   .reason = "已发货"};
            },
        .progress = [this](int done, int total) { progress.emplace_back(done, total); },
        .pause = [this] { ++pauses; },
        .waitingOrderIds =
            [this](const std::string&) {
              ++waitingQueries;
              return stillWaiting;
            },
    };
  }
};

std::vector<std::string> States(const std::vector<ShippingRow>& rows) {
  std::vector<std::string> states;
  for (const ShippingRow& row : rows) states.push_back(row.state);
  return states;
}

TEST(StartShipping, ConsignsOnlyWaitingRowsTopToBottomAndPausesAfterEach) {
  std::vector<ShippingRow> rows{
      Waiting("101", "YT 1"),
      Row("圆通速递", "YT2", "102", "已发货"),
      Waiting("103", ""),
      Row("圆通速递", "YT4", "104", "待同步 "),
      Waiting("105", "YT5"),
  };
  FakeShop shop;
  const ShippingSummary summary = StartShipping(rows, shop.Callbacks());

  ASSERT_EQ(shop.consigned.size(), 2u);
  EXPECT_EQ(shop.consigned[0].companyCode, "圆通速递");
  EXPECT_EQ(shop.consigned[0].mailNo, "YT 1");
  EXPECT_EQ(shop.consigned[0].tradeId, "101");
  EXPECT_EQ(shop.consigned[1].tradeId, "105");
  EXPECT_EQ(shop.pauses, 2);
  EXPECT_EQ(shop.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(shop.waitingQueries, 1);
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "已发货", "待同步", "待同步 ", "已发货"}));
  EXPECT_EQ(summary.message, "同步完成\n已发货 2 单，发货未成功 0 单，未核对 0 单，1 单尚未出单号");
}

TEST(StartShipping, ListsWithNothingToSendEndAtOnce) {
  struct Case {
    const char* name;
    std::vector<ShippingRow> rows;
    std::string message;
  };
  const Case cases[] = {
      {"empty list", {}, "暂无订单需同步"},
      {"no tracking numbers", {Waiting("101", ""), Waiting("102", "")},
       "同步完成\n已发货 0 单，发货未成功 0 单，未核对 0 单，2 单尚未出单号"},
      {"every row handled", {Row("圆通速递", "YT1", "101", "已发货"), Row("圆通速递", "YT2", "102", "店铺登陆已过期，请重新登陆店铺")},
       "同步完成"},
  };
  for (const Case& c : cases) {
    std::vector<ShippingRow> rows = c.rows;
    FakeShop shop;
    const ShippingSummary summary = StartShipping(rows, shop.Callbacks());
    EXPECT_EQ(summary.message, c.message) << c.name;
    EXPECT_TRUE(shop.consigned.empty()) << c.name;
    EXPECT_EQ(shop.pauses, 0) << c.name;
    EXPECT_EQ(shop.waitingQueries, 0) << c.name;
    EXPECT_EQ(States(rows), States(c.rows)) << c.name;
  }
}

TEST(StartShipping, ASecondRunSendsNothing) {
  std::vector<ShippingRow> rows{Waiting("101"), Waiting("102")};
  FakeShop shop;
  shop.outcomes["102"] = Outcome::SessionExpired;
  StartShipping(rows, shop.Callbacks());
  ASSERT_EQ(shop.consigned.size(), 2u);
  const ShippingSummary again = StartShipping(rows, shop.Callbacks());
  EXPECT_EQ(shop.consigned.size(), 2u);
  EXPECT_EQ(again.message, "同步完成");
}

TEST(StartShipping, TakesTheRowCountOnce) {
  std::vector<ShippingRow> rows{Waiting("101"), Waiting("102")};
  FakeShop shop;
  ShippingCallbacks callbacks = shop.Callbacks();
  // A row that turns up while the run lets events run waits for the next run.
  callbacks.consign = [&rows, &shop](const std::string&, const ConsignmentRecord& record) {
    shop.consigned.push_back(record);
    rows.push_back(Waiting("999"));
    return ConsignResult{.outcome = Outcome::Submitted};
  };
  StartShipping(rows, callbacks);
  ASSERT_EQ(shop.consigned.size(), 2u);
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].state, "待同步");
  EXPECT_EQ(rows[3].state, "待同步");
}

TEST(StartShipping, AStopKeepsTheRowsNotReachedWaiting) {
  std::vector<ShippingRow> rows{Waiting("101"), Row("圆通速递", "", "102", "待同步"), Waiting("103"), Waiting("104")};
  FakeShop shop;
  ShippingCallbacks callbacks = shop.Callbacks();
  callbacks.stopRequested = [&shop] { return !shop.consigned.empty(); };
  const ShippingSummary summary = StartShipping(rows, callbacks);
  ASSERT_EQ(shop.consigned.size(), 1u);
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "待同步", "待同步", "待同步"}));
  EXPECT_EQ(summary.notReached, 2);
  EXPECT_EQ(shop.progress.back(), (std::pair<int, int>{1, 3}));
  EXPECT_EQ(summary.message, "已停止发货：已处理 1 单，未处理 2 单\n已发货 1 单，发货未成功 0 单，未核对 0 单，1 单尚未出单号");
}

TEST(StartShipping, EachPostedRowIsCheckedAgainstTheShopsWaitingOrders) {
  const std::vector<ShippingRow> list{Waiting("101"), Waiting("102"), Waiting("103"), Waiting("104"), Waiting("1x")};
  const std::map<std::string, Outcome> outcomes{
      {"103", Outcome::SessionExpired}, {"104", Outcome::PostFailed}, {"1x", Outcome::BadOrderNumber}};

  // 101 has left the waiting orders, 102 still waits, 104's post failed but the order has gone.
  std::vector<ShippingRow> rows = list;
  FakeShop shop;
  shop.outcomes = outcomes;
  shop.stillWaiting = std::unordered_set<std::string>{"102", "103", "555"};
  std::vector<std::size_t> changed;
  ShippingCallbacks callbacks = shop.Callbacks();
  callbacks.rowChanged = [&changed](std::size_t row) { changed.push_back(row); };
  ShippingSummary summary = StartShipping(rows, callbacks);
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "发货未成功，请到淘宝后台核对", "店铺登陆已过期，请重新登陆店铺",
                                                    "已发货", "淘宝订单号不是数字，未发货"}));
  EXPECT_EQ(summary.message, "同步完成\n已发货 2 单，发货未成功 3 单，未核对 0 单");
  EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 0, 1, 3}));

  // The shop's orders could not be read: the posted rows keep what the consignment said.
  rows = list;
  FakeShop unreadable;
  unreadable.outcomes = outcomes;
  unreadable.stillWaiting = std::nullopt;
  summary = StartShipping(rows, unreadable.Callbacks());
  EXPECT_EQ(States(rows),
            (std::vector<std::string>{"发货状态请到淘宝后台核对", "发货状态请到淘宝后台核对", "店铺登陆已过期，请重新登陆店铺",
                                      "发货提交失败（HTTP 500），请到淘宝后台核对",
                                      "淘宝订单号不是数字，未发货"}));
  EXPECT_EQ(summary.message, "同步完成\n已发货 0 单，发货未成功 2 单，未核对 3 单");

  // Nothing posted: the shop's orders are not asked for.
  rows = {Waiting("201")};
  FakeShop expired;
  expired.outcomes["201"] = Outcome::SessionExpired;
  summary = StartShipping(rows, expired.Callbacks());
  EXPECT_EQ(expired.waitingQueries, 0);
  EXPECT_EQ(summary.message, "同步完成\n已发货 0 单，发货未成功 1 单，未核对 0 单");
}

TEST(ShippingRowsOf, ListsEveryOrderWaiting) {
  JsonDocument list;
  ASSERT_TRUE(list.Parse(R"([{"order_no":"G1","kuadi":"圆通速递","note_no":"YT1","rec_zipcode":"101","order_status":"2"}])"));
  const std::vector<ShippingRow> rows = ShippingRowsOf(PlacedOrdersOf(list));
  ASSERT_EQ(rows.size(), 1u);
  const ShippingRow& row = rows.front();
  EXPECT_EQ(row.order.courier, "圆通速递");
  EXPECT_EQ(row.order.trackingNumber, "YT1");
  EXPECT_EQ(row.order.tradeId, "101");
  EXPECT_EQ(row.state, "待同步");
  EXPECT_TRUE(IsWaitingRow(row));
}

// What the run tells the ledger, as the window writes it: "已提交" before each consignment, then its end.
struct FakeLedger {
  std::vector<ConsignmentEntry> notes;
  std::function<void(const ConsignmentEntry&)> Note() {
    return [this](const ConsignmentEntry& entry) { notes.push_back(entry); };
  }
  std::vector<std::string> Stages() const {
    std::vector<std::string> stages;
    for (const ConsignmentEntry& entry : notes) {
      const char* stage = entry.stage == ConsignmentStage::Submitted ? "提交"
                          : entry.stage == ConsignmentStage::Shipped ? "已发货"
                                                                      : "失败";
      stages.push_back(entry.taobaoOrder + " " + stage + (entry.reason.empty() ? "" : " " + entry.reason));
    }
    return stages;
  }
};

// A stop that cuts the request under way: during a consign page nothing went out and the row waits on; a
// cut post went out and is checked with the rows posted before it, called shipped once its order has left
// the shop's waiting orders and otherwise left "已提交" for the next run to ask about first.
TEST(StartShipping, AStopCuttingARequestStillChecksWhatWasPosted) {
  struct Case {
    const char* name;
    Outcome cut;         // what the stopped consignment of 102 gave
    bool cutOrderGone;   // its order had left the waiting orders by the check
    std::vector<std::string> states;
    std::vector<std::string> ledger;
    std::string message;
  };
  const Case cases[] = {
      {"stopped on the consign page", Outcome::Stopped, false,
       {"已发货", "待同步", "待同步"},
       {"101 提交", "102 提交", "102 失败 已停止，未发货", "101 已发货"},
       "已停止发货：已处理 1 单，未处理 2 单\n已发货 1 单，发货未成功 0 单，未核对 0 单"},
      {"post cut, order gone", Outcome::PostStopped, true,
       {"已发货", "已发货", "待同步"},
       {"101 提交", "102 提交", "101 已发货", "102 已发货"},
       "已停止发货：已处理 2 单，未处理 1 单\n已发货 2 单，发货未成功 0 单，未核对 0 单"},
      {"post cut, order still waiting", Outcome::PostStopped, false,
       {"已发货", "发货提交后已停止，请到淘宝后台核对", "待同步"},
       {"101 提交", "102 提交", "101 已发货"},
       "已停止发货：已处理 2 单，未处理 1 单\n已发货 1 单，发货未成功 0 单，未核对 1 单"},
  };
  for (const Case& c : cases) {
    std::vector<ShippingRow> rows{Waiting("101"), Waiting("102"), Waiting("103")};
    FakeShop shop;
    shop.outcomes["102"] = c.cut;
    shop.stillWaiting = c.cutOrderGone ? std::unordered_set<std::string>{"103"}
                                       : std::unordered_set<std::string>{"102", "103"};
    FakeLedger ledger;
    bool stopped = false;
    ShippingCallbacks callbacks = shop.Callbacks();
    callbacks.note = ledger.Note();
    callbacks.stopRequested = [&] { return stopped; };
    const auto consign = callbacks.consign;
    callbacks.consign = [&](const std::string& shopName, const ConsignmentRecord& record) {
      stopped = stopped || record.tradeId == "102";  // the stop comes while 102's request is under way
      return consign(shopName, record);
    };
    const ShippingSummary summary = StartShipping(rows, callbacks);
    EXPECT_EQ(shop.consigned.size(), 2u) << c.name;
    EXPECT_EQ(shop.waitingQueries, 1) << c.name;
    EXPECT_EQ(States(rows), c.states) << c.name;
    EXPECT_EQ(ledger.Stages(), c.ledger) << c.name;
    EXPECT_EQ(summary.message, c.message) << c.name;
  }
}

// Each row goes through its own shop: its order's shop as the fetch kept it, else the selected one. Once a
// shop's session is found ended its other rows say so and are not sent while the other shop's rows go on,
// and each shop is asked about the rows posted to it alone, also for an earlier post never checked.
TEST(StartShipping, EachRowGoesThroughItsOwnShop) {
  std::vector<ShippingRow> rows{Waiting("101"), Waiting("201"), Waiting("102"), Waiting("999"), Waiting("202")};
  AssignShops(rows, {{"101", "小店A"}, {"102", "小店A"}, {"201", "小店B"}, {"202", "小店B"}, {"999", ""}}, "小店A");
  std::vector<std::string> shops;
  for (const ShippingRow& row : rows) shops.push_back(row.shop);
  EXPECT_EQ(shops, (std::vector<std::string>{"小店A", "小店B", "小店A", "小店A", "小店B"}));

  std::vector<std::string> calls;
  std::map<std::string, std::unordered_set<std::string>> waiting{{"小店A", {"102"}}, {"小店B", {"201", "202"}}};
  bool postsTake = false;  // a post takes its order off the shop's waiting orders
  FakeLedger ledger;
  const ShippingCallbacks callbacks{
      .consign =
          [&](const std::string& shop, const ConsignmentRecord& record) {
            calls.push_back("post " + record.tradeId + " " + shop);
            if (shop == "小店B" && !postsTake) return ConsignResult{.outcome = Outcome::SessionExpired};
            if (postsTake) waiting[shop].erase(record.tradeId);
            return ConsignResult{.outcome = Outcome::Submitted};
          },
      .pause = [] {},
      .waitingOrderIds =
          [&](const std::string& shop) {
            calls.push_back("check " + shop);
            return WaitingOrderIds(waiting[shop]);
          },
      .note = ledger.Note()};
  ShippingSummary summary = StartShipping(rows, callbacks);
  EXPECT_EQ(calls, (std::vector<std::string>{"post 101 小店A", "post 201 小店B", "post 102 小店A", "post 999 小店A",
                                             "check 小店A"}));
  const std::string expired = "店铺 小店B 登陆已过期，请重新登陆店铺";
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", expired, "发货未成功，请到淘宝后台核对", "已发货", expired}));
  EXPECT_EQ(summary.message, "同步完成\n已发货 2 单，发货未成功 3 单，未核对 0 单");
  // The row not sent is kept as failed for that reason: the next list shows it waiting again.
  const std::vector<std::string> stages = ledger.Stages();
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "202 失败 " + expired), 1);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "202 提交"), 0);

  // Earlier posts never checked, one in each shop: each shop is asked about its own before anything is sent.
  const auto unsettled = [](std::string id, std::string shop) {
    ShippingRow row = Waiting(std::move(id));
    row.state = EarlierFailureState(kUnsettledReason);
    row.unsettled = true;
    row.shop = std::move(shop);
    return row;
  };
  rows = {unsettled("301", "小店A"), unsettled("401", "小店B")};
  waiting = {{"小店A", {}}, {"小店B", {"401"}}};
  postsTake = true;
  calls.clear();
  summary = StartShipping(rows, callbacks);
  EXPECT_EQ(calls, (std::vector<std::string>{"check 小店A", "check 小店B", "post 401 小店B", "check 小店B"}));
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "已发货"}));
}

TEST(StartShipping, CancelledOrdersRepeatsAndRefusalsPostNothingMoreAndTheLedgerHearsEachStep) {
  ShippingRow cancelled = Waiting("102");
  cancelled.order.orderStatus = "0";
  ShippingRow cancelledWithoutNumber = Waiting("106", "");
  cancelledWithoutNumber.order.orderStatus = "0";
  ShippingRow own = Waiting("101");
  own.order.receiverName = "张三";
  own.order.receiverMobile = "13800138000";
  std::vector<ShippingRow> rows{own,          cancelled, Waiting("101", "YT200"), Waiting("103"),
                                Waiting("104"), Waiting("105", ""), cancelledWithoutNumber};
  FakeShop shop;
  shop.outcomes = {{"103", Outcome::Refused}, {"104", Outcome::ReceiverMismatch}};
  FakeLedger ledger;
  ShippingCallbacks callbacks = shop.Callbacks();
  callbacks.note = ledger.Note();
  const ShippingSummary summary = StartShipping(rows, callbacks);

  // One post per order; the parcel's receiver goes along to be compared with the order's.
  ASSERT_EQ(shop.consigned.size(), 3u);
  EXPECT_EQ(shop.consigned[0].tradeId, "101");
  EXPECT_EQ(shop.consigned[0].receiverName, "张三");
  EXPECT_EQ(shop.consigned[0].receiverMobile, "13800138000");
  EXPECT_EQ(shop.consigned[1].tradeId, "103");
  EXPECT_EQ(shop.consigned[2].tradeId, "104");
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "礼品订单已取消，未发货", "已发货（之前）",
                                                    "发货未成功：已发货", "收件人与淘宝订单不符，未发货", "待同步",
                                                    "礼品订单已取消，未发货"}));
  EXPECT_EQ(ledger.Stages(), (std::vector<std::string>{"101 提交", "103 提交", "103 失败 已发货", "104 提交",
                                                       "104 失败 收件人与淘宝订单不符，未发货", "101 已发货"}));
  EXPECT_EQ(ledger.notes.front().trackingNumber, "YT100");
  EXPECT_EQ(ledger.notes.front().courier, "圆通速递");
  EXPECT_FALSE(ledger.notes.front().at.empty());
  EXPECT_EQ(summary.message, "同步完成\n已发货 1 单，发货未成功 4 单，未核对 0 单，1 单尚未出单号");
}

// A post that went out before and was never checked (the program ended first) is settled by the shop's
// waiting orders before anything else: posted again only when the order still waits.
TEST(StartShipping, AnUnsettledEarlierPostIsCheckedBeforeAnyNewPost) {
  const auto unsettled = [](std::string tradeId) {
    ShippingRow row = Waiting(std::move(tradeId));
    row.state = EarlierFailureState(kUnsettledReason);
    row.unsettled = true;
    return row;
  };
  std::vector<ShippingRow> rows{unsettled("101"), unsettled("102"), Waiting("103")};
  FakeShop shop;
  shop.stillWaiting = std::unordered_set<std::string>{"102", "103"};
  FakeLedger ledger;
  ShippingCallbacks callbacks = shop.Callbacks();
  callbacks.note = ledger.Note();
  std::vector<std::string> order;
  callbacks.waitingOrderIds = [&](const std::string&) {
    order.push_back("check");
    ++shop.waitingQueries;
    return shop.stillWaiting;
  };
  const auto consign = callbacks.consign;
  callbacks.consign = [&](const std::string& shopName, const ConsignmentRecord& record) {
    order.push_back("post " + record.tradeId);
    shop.stillWaiting->erase(record.tradeId);
    return consign(shopName, record);
  };
  StartShipping(rows, callbacks);
  EXPECT_EQ(order, (std::vector<std::string>{"check", "post 102", "post 103", "check"}));
  EXPECT_EQ(States(rows), (std::vector<std::string>{"已发货", "已发货", "已发货"}));
  EXPECT_EQ(ledger.Stages(), (std::vector<std::string>{"101 已发货", "102 失败 发货后订单仍在淘宝待发货订单中",
                                                       "102 提交", "103 提交", "102 已发货", "103 已发货"}));

  // The shop's orders cannot be read: nothing is posted again for it.
  rows = {unsettled("201"), Waiting("202")};
  FakeShop blind;
  blind.stillWaiting = std::nullopt;
  const ShippingSummary summary = StartShipping(rows, blind.Callbacks());
  ASSERT_EQ(blind.consigned.size(), 1u);
  EXPECT_EQ(blind.consigned[0].tradeId, "202");
  EXPECT_EQ(rows[0].state, kUnsettledState);
  EXPECT_EQ(summary.unchecked, 2);
}

TEST(ReadWaitingOrderIds, ReadsEveryPageAndGivesNothingWhenAPageFailsOrAnswersForAnotherPage) {
  struct Case {
    const char* what;
    std::vector<SoldOrdersPage> pages;  // the answers to pages 1, 2, ...
    std::optional<std::vector<std::string>> ids;
    int asked;
  };
  const auto page = [](long long current, long long total, std::vector<std::string> ids) {
    return SoldOrdersPage{.valid = true, .pageSize = 2, .currentPage = current, .totalPage = total,
                          .orderIds = std::move(ids)};
  };
  const Case cases[] = {
      {"three pages", {page(1, 3, {"1", "2"}), page(2, 3, {"3", "4"}), page(3, 3, {"5"})},
       std::vector<std::string>{"1", "2", "3", "4", "5"}, 3},
      {"no order waits", {page(1, 0, {})}, std::vector<std::string>{}, 1},
      {"the second page fails", {page(1, 3, {"1", "2"}), SoldOrdersPage{}}, std::nullopt, 2},
      {"the pages stop advancing", {page(1, 3, {"1", "2"}), page(1, 3, {"1", "2"})}, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const WaitingOrderIds ids = ReadWaitingOrderIds([&](int number) {
      ++asked;
      return number <= static_cast<int>(c.pages.size()) ? c.pages[number - 1] : SoldOrdersPage{};
    });
    EXPECT_EQ(asked, c.asked) << c.what;
    ASSERT_EQ(ids.has_value(), c.ids.has_value()) << c.what;
    if (ids) {
      EXPECT_EQ(*ids, std::unordered_set<std::string>(c.ids->begin(), c.ids->end())) << c.what;
    }
  }

  // Whatever page count a host claims, the look ends at the page bound; a list past it is not known whole.
  for (const long long claimed : {1000LL, 1000000000LL}) {
    int asked = 0;
    const WaitingOrderIds ids = ReadWaitingOrderIds([&](int number) {
      ++asked;
      return page(number, claimed, {std::to_string(number)});
    });
    EXPECT_EQ(asked, kMostSoldOrderPages) << claimed;
    EXPECT_EQ(ids.has_value(), claimed == kMostSoldOrderPages) << claimed;
  }
}

TEST(PauseBetweenOrders, LetsTheWindowsEventsRunForTwoHundredMilliseconds) {
  int letEventsRun = 0, waiting = 0;
  SetEventPump([&](PumpMode mode) { ++(mode == PumpMode::LetEventsRun ? letEventsRun : waiting); });
  const auto start = std::chrono::steady_clock::now();
  PauseBetweenOrders();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  SetEventPump({});
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
  EXPECT_GE(letEventsRun, 5);
  EXPECT_EQ(waiting, 0);
}

}  // namespace
}  // namespace tessaloy
